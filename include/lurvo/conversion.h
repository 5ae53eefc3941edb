// A whole shoreline file converted into a document, in one call: to a file at any path, or to a
// sink of the caller's (document_writer.h). The first polygon is converted under
// first_east_limit, every later one under later_east_limit (unit_vector.h).
//
//   const lurvo::ConversionResult result = lurvo::convert_file("coast.b", "coast.xml");
//   if (!result.ok()) {
//       std::fputs(std::string(result.message()).c_str(), stderr);
//       // "lurvo:  Error reading file coast.b for polygon 7, point 3.\n"
//   }
//
// Every outcome is a value; nothing is printed and the process is never ended. Separate calls
// may run in separate threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lurvo/document_writer.h"
#include "lurvo/export.h"

namespace lurvo {
namespace detail {
struct ConversionResultAccess;
}  // namespace detail

inline namespace v2 {

// How a conversion ended, and what the output then holds.
enum class Outcome {
    converted,          // the whole input converted, the document complete
    not_enough_memory,  // no memory for the buffers: the output untouched
    input_not_found,    // the input could not be opened, or is a directory: output untouched
    input_is_output,    // the input is the output file, by whatever name: output untouched
    point_cut_short,    // a point list ended early or its read failed: the whole buffer loads
                        // so far (`polygon_id`, `point_index` say where)
    header_read_error,  // the system reported a read error where a header was due: likewise
    write_failed,       // the output could not be created (untouched), written or closed
};

class ConversionResult {
  public:
    // True exactly for Outcome::converted.
    bool ok() const noexcept { return outcome_ == Outcome::converted; }
    Outcome outcome() const noexcept { return outcome_; }

    // The line, line feed included, that the lurvo program writes to standard error for this
    // outcome, with the input's and the output's paths as given; empty after success.
    //   "lurvo:  Could not find file coast.b.\n"
    //   "lurvo:  Input file coast.xml is the output file coast.xml.\n"
    //   "lurvo:  Not enough memory.\n"
    //   "lurvo:  Error reading file coast.b for polygon 7, point 3.\n"
    //   "lurvo:  Error reading file coast.b.\n"
    //   "lurvo:  Could not write file coast.xml.\n"
    LURVO_API std::string_view message() const noexcept;

    // The error number (errno, or the nearest one on Windows) of the failed open, read or
    // write; 0 for the other outcomes, and when a sink refused or the input was merely cut.
    int system_error() const noexcept { return system_error_; }

    // For point_cut_short: the polygon whose point list ended early and the 0-based index of
    // the first point that did not arrive whole (the count of its points written).
    std::int32_t polygon_id() const noexcept { return polygon_id_; }
    std::int32_t point_index() const noexcept { return point_index_; }

  private:
    friend struct detail::ConversionResultAccess;

    Outcome outcome_ = Outcome::converted;
    int system_error_ = 0;
    std::int32_t polygon_id_ = 0;
    std::int32_t point_index_ = 0;
    std::string message_;
};

// Converts the shoreline file at `input_path` into a document at `output_path`, which is
// created or truncated once the input is open and the buffers are there. Afterwards the output
// is, by outcome: untouched (the input missing or the output itself, no memory, the output not
// creatable), the whole buffer loads written so far (a cut or failed read, a refused write), or
// the complete document. Paths are bytes as given; on Windows UTF-8 (WTF-8), opened by their
// wide names.
LURVO_API ConversionResult convert_file(const char* input_path, const char* output_path) noexcept;

// The same into `sink`, which receives the document in buffer loads of
// ShorelineXmlWriter::buffer_size bytes and the rest at the end; the same bytes as the file.
// `output_name` stands for the output in the message of a refused write.
LURVO_API ConversionResult convert_to_sink(const char* input_path, ByteSink sink,
                                           const char* output_name = "the sink") noexcept;

}  // namespace v2
}  // namespace lurvo
