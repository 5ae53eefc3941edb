// A whole shoreline file converted into a document, in one call: to a file at any path (as it
// goes, or all or nothing), or to a sink of the caller's (document_writer.h). The first polygon
// is converted under first_east_limit, every later one under later_east_limit (unit_vector.h).
//
//   const lurvo::ConversionResult result = lurvo::convert_file_atomically("coast.b", "coast.xml");
//   if (!result.ok()) {
//       std::fprintf(stderr, "%.*s\n", static_cast<int>(result.sentence().size()),
//                    result.sentence().data());
//       // "Error reading file coast.b for polygon 7, point 3."; coast.xml is as it was
//   } else if (result.trailing_bytes() != 0) {
//       // converted, but the file ended inside a header: perhaps cut short there
//   }
//
// Every outcome is a value; nothing is printed and the process is never ended. Separate calls
// may run in separate threads at once; two conversions to one output exclude each other (the
// second fails at once with Outcome::write_failed, see document_writer.h).
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstdint>
#include <string>
#include <string_view>

#include "lurvo/document_writer.h"
#include "lurvo/outcome.h"

LURVO_BEGIN_NAMESPACE
namespace detail {
struct ConversionResultAccess;  // how the library fills in a result
}  // namespace detail

// How a conversion ended (its ReadingEnd, outcome.h) and the sentence that says so.
class ConversionResult {
  public:
    // A result of Outcome::converted with nothing counted. The special members are the
    // library's own, out of line, so that the sentence's memory is allocated and freed by the
    // library's C++ runtime, also where a DLL carries a runtime of its own.
    LURVO_API ConversionResult() noexcept;
    LURVO_API ConversionResult(const ConversionResult& other);
    LURVO_API ConversionResult(ConversionResult&& other) noexcept;
    LURVO_API ConversionResult& operator=(const ConversionResult& other);
    LURVO_API ConversionResult& operator=(ConversionResult&& other) noexcept;
    LURVO_API ~ConversionResult();

    // The result of a reading that ended as `end` says, with the sentence a conversion of
    // `input_path` into `output_path` would give it: for a reader's or a writer's failure of a
    // caller's own, which no conversion reported. Should there be no memory for the sentence,
    // sentence() reads "Not enough memory." (the outcome stays end's).
    //   lurvo::ConversionResult(cursor.end(), "coast.b").sentence()
    //   // "Error reading file coast.b for polygon 7, point 3."
    LURVO_API explicit ConversionResult(const ReadingEnd& end, std::string_view input_path,
                                        std::string_view output_path = {}) noexcept;

    // True exactly for Outcome::converted.
    bool ok() const noexcept { return end_.outcome == Outcome::converted; }
    Outcome outcome() const noexcept { return end_.outcome; }

    // The sentence that says how the conversion failed, with the input's and the output's
    // paths as given, as a caller's own log or exception would hold it; empty after success.
    // The lurvo program writes it to standard error behind its prefix "lurvo:  ".
    //   "Could not find file coast.b."
    //   "Input file coast.xml is the output file coast.xml."
    //   "Not enough memory."
    //   "Error reading file coast.b for polygon 7, point 3."
    //   "Error reading file coast.b."
    //   "Could not write file coast.xml."
    // The system's own words for the reason, where there is one, are
    // std::strerror(system_error()) ("No such file or directory").
    LURVO_API std::string_view sentence() const noexcept;

    // The error number (errno, or the nearest one on Windows) of the failed open, read or
    // write; EWOULDBLOCK when another writer holds the output's lock; 0 for the other
    // outcomes, and when a sink refused or the input was merely cut.
    int system_error() const noexcept { return end_.system_error; }

    // For point_cut_short: the polygon whose point list ended early and the 0-based index of
    // the first point that did not arrive whole (the count of its points written).
    std::int32_t polygon_id() const noexcept { return end_.polygon_id; }
    std::int32_t point_index() const noexcept { return end_.point_index; }

    // What was converted: the polygons begun in the document and the points written, in all
    // (after a failure, those before it).
    std::uint64_t polygon_count() const noexcept { return end_.polygon_count; }
    std::uint64_t point_count() const noexcept { return end_.point_count; }

    // The bytes after the last whole record, which the conversion dropped: after success 1 to
    // 35 when the file ends inside a header (the format has no trailer, so that is the end of
    // the data; yet a file cut there looks the same), 0 when it ends after a whole polygon;
    // after point_cut_short the 0 to 7 bytes of the record cut short.
    std::uint32_t trailing_bytes() const noexcept { return end_.trailing_bytes; }

    // All of the above but the sentence, as one record.
    const ReadingEnd& end() const noexcept { return end_; }

  private:
    friend struct detail::ConversionResultAccess;

    ReadingEnd end_;
    std::string sentence_;
};

// Converts the shoreline file at `input_path` into a document at `output_path`, which is
// created or truncated once the input is open, the buffers are there and the output's lock is
// held. Afterwards the output is, by outcome: untouched (the input missing or the output
// itself, no memory, the output not creatable or locked by another writer), the whole buffer
// loads written so far (a cut or failed read, a refused write), or the complete document. Paths are
// bytes as given; on Windows UTF-8 (WTF-8), opened by their wide names.
LURVO_API ConversionResult convert_file(const char* input_path, const char* output_path) noexcept;

// Converts all or nothing: the document is written into a new temporary file beside the
// output (in its directory, created exclusively, with the permissions a new output would get)
// and renamed over the output only once it is complete, in one step, so that the output is at
// every moment either as it was or the whole new document; on any failure the temporary file is
// removed and the output is untouched, a missing one not created. An existing output is locked
// as convert_file locks it while it is being replaced: a writer already at it makes this fail
// at once (Outcome::write_failed), and none gets in meanwhile. An output that must be writable
// for convert_file must be so here (a read-only file is refused, not replaced). A symbolic link
// at the output is followed, and the file it leads to replaced (POSIX systems). An output that
// is no regular file (a device such as /dev/null, a named pipe) has no file to replace: it is
// written directly, as convert_file writes it.
//
// The promise holds across a crash of the machine too (a power loss, a system failure): the
// document is synced to the storage device before the rename (fsync; FlushFileBuffers on
// Windows), and a sync that fails fails the conversion (Outcome::write_failed with its error
// number, the temporary file removed, the output untouched); after the rename the directory
// that holds the output is synced (POSIX systems; on Windows the move is made write-through).
// So after a crash at any moment the output is the old one (or still missing) or the whole new
// document, never an empty or partial file; and once the conversion has returned success it is
// the new document. Except where the directory's sync fails: that comes after the rename, when
// the output already is the whole new document for every reader, so it fails nothing, and a
// crash soon after may bring back the old output (never a partial one). A crash before the
// rename may leave the temporary file beside the output (OUTPUT.lurvo-*.tmp), which no later
// conversion removes. All of this as far as the storage device honours a sync (on macOS, fsync
// leaves the data in the drive's cache). The syncs cost time on a disk; convert_file syncs
// nothing.
LURVO_API ConversionResult convert_file_atomically(const char* input_path,
                                                   const char* output_path) noexcept;

// The same into `sink`, which receives the document in buffer loads of
// ShorelineXmlWriter::buffer_size bytes and the rest at the end; the same bytes as the file.
// `output_name` stands for the output in the message of a refused write.
LURVO_API ConversionResult convert_to_sink(const char* input_path, ByteSink sink,
                                           const char* output_name = "the sink") noexcept;

LURVO_END_NAMESPACE
