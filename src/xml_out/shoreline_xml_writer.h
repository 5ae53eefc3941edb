// The shoreline document, output.xml:
//
//   <?xml version="1.0" encoding="iso-8859-1"?>
//   <shorelinedata>
//   <polygon>
//   <point x="1.00000" y="0.00000" z="0.00000"/>
//   </polygon>
//   </shorelinedata>
//
// Every line but the last ends with carriage return and line feed, written as bytes on every
// platform, so that the file is the same everywhere; the last byte is the ">" of the root end
// tag. Numbers are in the format of coordinate_format.h. Nothing comes from user data, so
// nothing is escaped.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/file_io.h"
#include "platform/memory.h"
#include "xml_out/point_text_block.h"
#include "xml_out/unit_vector_type.h"

namespace lurvo {

inline constexpr const char* output_file_name = "output.xml";

// Writes one document to output.xml through one buffer: text reaches the file only in whole
// buffer loads, one write each, and in one last write at `end_document`. Nothing else flushes,
// so a process that ends without `end_document` leaves only the whole loads on disk.
//
// No operation reports a failure. A failed open, a refused write or a failed close puts the
// writer in the state `failed`, where all later text is dropped and which it never leaves; the
// caller asks `failed()` and decides.
class ShorelineXmlWriter {
  public:
    enum class State { unopened, writing, closed, failed };

    // Sized like the reader's block: one write hands the disk a large extent.
    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    // Prepares the text of point blocks with the build of the kernel that the processor runs
    // best, or with the one given (tests try each).
    ShorelineXmlWriter() = default;
    explicit ShorelineXmlWriter(const PointTextKernels& kernels) noexcept : kernels_(&kernels) {}
    ShorelineXmlWriter(const ShorelineXmlWriter&) = delete;
    ShorelineXmlWriter& operator=(const ShorelineXmlWriter&) = delete;
    // Closes a file still open without writing what is buffered: only `end_document` finishes
    // a document.
    ~ShorelineXmlWriter();

    // Allocates the buffer unless it is there already; false when there is not enough memory.
    // A run calls this before `begin_document`, so that a failed allocation is told apart from
    // a failed open and output.xml is not touched when there is no memory to write it.
    bool allocate_buffer() noexcept;

    // Allocates the buffer if that was not done, then creates or truncates output.xml in the
    // current directory and writes the head. Without a buffer the writer is Failed and
    // output.xml is not touched.
    void begin_document();
    void begin_polygon();
    // One point line by format_coordinate, as the plain path writes it.
    void write_point(const UnitVector& v);
    // Writes `count` point lines, exactly as write_point({xs[i], ys[i], zs[i]}) would for each
    // i in turn. The three columns let the formatting loop vectorize without reshuffling.
    void write_points(const double* xs, const double* ys, const double* zs, std::size_t count);
    // Writes the point lines 0 to count - 1 (at most point_block_size) of `block`.
    void write_point_texts(const PointTextBlock& block, std::size_t count);
    void end_polygon();
    // Writes the root end tag, hands over the buffer and closes the file: the state is then
    // `closed`, or `failed` when any of this or anything before it failed.
    void end_document();

    State state() const { return state_; }
    bool failed() const { return state_ == State::failed; }
    // The text written since the last buffer load was handed to the file, not yet in it: with
    // the file's content, the whole document so far (tests and fuzzing look at it).
    std::string_view buffered_text() const {
        return buffer_ ? std::string_view(buffer_.get(), used_) : std::string_view();
    }

  private:
    // Lines `from` to `to` - 1 of `block`, none of them exact; whole buffer loads are handed
    // over.
    void write_code_lines(const PointTextBlock& block, std::size_t from, std::size_t to);
    // One point line by format_coordinate, also where it straddles two buffer loads.
    void write_point_line_exactly(const UnitVector& v);
    void append(std::string_view text);
    void hand_over_buffer();
    void fail();

    const PointTextKernels* kernels_ = &point_text_kernels();
    platform::NativeFile file_ = platform::invalid_file;
    platform::ByteBuffer<char> buffer_;
    std::size_t used_ = 0;
    State state_ = State::unopened;
};

// Writes point line i of `block` at `out`, as write_point_texts writes it, and returns one past
// its last character; the point_line_overhang bytes after it may be overwritten. (For tests:
// the writer writes the lines into its buffer itself.)
char* format_point_text_line(const PointTextBlock& block, std::size_t i, char* out) noexcept;

}  // namespace lurvo
