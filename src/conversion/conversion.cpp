#include "lurvo/conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "conversion/polygon_loop.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/unit_vector.h"
#include "xml_out/writer_access.h"

namespace lurvo {
namespace detail {

PolygonLoopEnd convert_polygons(ShorelineReader& reader, ShorelineXmlWriter& writer,
                                const BlockPathKernels& kernels) noexcept {
    std::int32_t east_limit = first_east_limit;
    PolygonHeader header;
    UnitVectorBlock block;
    while (reader.read_header(header)) {
        writer.begin_polygon();
        // Points go through in blocks of whole records, in file order. A block is written up
        // to the first record that did not arrive, and only then is the cut reported, so the
        // writer sees exactly the points that it would see one at a time.
        for (std::int32_t point_index = 0; point_index < header.point_count;) {
            const auto wanted = static_cast<std::size_t>(
                std::min<std::int64_t>(std::int64_t{header.point_count} - point_index,
                                       std::int64_t{unit_vector_block_size}));
            const PointRecords records = reader.read_point_records(wanted);
            const std::size_t arrived = records.count;
            kernels.to_point_texts(records, header.wrap_flag, east_limit, block);
            WriterAccess::write_point_texts(writer, block.texts, arrived);
            if (writer.failed()) {
                return {PolygonLoopEnd::Reason::write_failed};
            }
            point_index += static_cast<std::int32_t>(arrived);
            if (arrived < wanted) {
                return {PolygonLoopEnd::Reason::point_cut_short, header.polygon_id, point_index};
            }
        }
        writer.end_polygon();
        if (writer.failed()) {
            return {PolygonLoopEnd::Reason::write_failed};
        }
        east_limit = later_east_limit;
    }
    if (reader.read_failed()) {
        return {PolygonLoopEnd::Reason::header_read_error};
    }
    return {PolygonLoopEnd::Reason::end_of_data};
}

// Fills in a result. Its message is composed in memory reserved before the conversion began,
// so that composing it needs no allocation that could fail half-way.
struct ConversionResultAccess {
    // The longest message for these paths: the read error's, with two numbers of at most 11
    // characters each, or the same-file message, both paths in it.
    static bool reserve_message(ConversionResult& result, std::string_view input,
                                std::string_view output) noexcept {
        try {
            result.message_.reserve(input.size() + output.size() + std::size_t{64 + 2 * 11});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The result, moved out (a move allocates nothing).
    static ConversionResult&& end(ConversionResult& result, Outcome outcome,
                                  std::initializer_list<std::string_view> pieces,
                                  int system_error = 0) noexcept {
        result.outcome_ = outcome;
        result.system_error_ = system_error;
        std::size_t size = 0;
        for (const std::string_view piece : pieces) {
            size += piece.size();
        }
        if (size <= result.message_.capacity()) {
            for (const std::string_view piece : pieces) {
                result.message_.append(piece);  // within the capacity: no allocation
            }
        }
        return std::move(result);
    }

    static void place(ConversionResult& result, std::int32_t polygon_id,
                      std::int32_t point_index) noexcept {
        result.polygon_id_ = polygon_id;
        result.point_index_ = point_index;
    }
};

namespace {

constexpr std::string_view lack_of_memory_message = "lurvo:  Not enough memory.\n";

// A signed 32-bit value in decimal: at most a minus sign and ten digits.
struct DecimalText {
    std::array<char, 11> digits{};
    std::size_t length = 0;

    explicit DecimalText(std::int32_t value) noexcept {
        length = static_cast<std::size_t>(
            std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
    }
    std::string_view text() const noexcept { return {digits.data(), length}; }
};

// Where a conversion's document goes: a file at a path, or a sink.
struct Destination {
    const char* path;  // nullptr for a sink
    ByteSink sink;
    const char* name;  // the output in messages
};

ConversionResult convert(const char* input_path, const Destination& to) noexcept {
    using Access = ConversionResultAccess;
    ConversionResult result;
    // Each buffer is allocated before the file it serves is opened, so that a lack of memory
    // ends the conversion before the output is touched.
    ShorelineReader reader;
    if (!Access::reserve_message(result, input_path, to.name) || !reader.allocate_buffer()) {
        return Access::end(result, Outcome::not_enough_memory, {lack_of_memory_message});
    }
    if (!reader.open(input_path)) {
        return Access::end(result, Outcome::input_not_found,
                           {"lurvo:  Could not find file ", input_path, ".\n"},
                           reader.system_error());
    }
    // Truncating the output would wipe an input that is the output itself.
    if (to.path != nullptr && reader.is_same_file_as(to.path)) {
        return Access::end(
            result, Outcome::input_is_output,
            {"lurvo:  Input file ", input_path, " is the output file ", to.name, ".\n"});
    }

    ShorelineXmlWriter writer;
    if (!writer.allocate_buffer()) {
        return Access::end(result, Outcome::not_enough_memory, {lack_of_memory_message});
    }
    if (to.path != nullptr) {
        writer.begin_document(to.path);
    } else {
        writer.begin_document(to.sink);
    }
    const auto write_failure = [&]() -> ConversionResult&& {
        const int error = writer.system_error();
        writer.abandon();
        return Access::end(result, Outcome::write_failed,
                           {"lurvo:  Could not write file ", to.name, ".\n"}, error);
    };
    if (writer.failed()) {
        return write_failure();
    }

    const PolygonLoopEnd end = convert_polygons(reader, writer);
    switch (end.reason) {
        case PolygonLoopEnd::Reason::end_of_data:
            break;
        case PolygonLoopEnd::Reason::point_cut_short: {
            // What the writer still buffers must not reach the output: the whole buffer loads
            // written so far are what a cut input leaves.
            writer.abandon();
            const DecimalText polygon(end.polygon_id);
            const DecimalText point(end.point_index);
            Access::place(result, end.polygon_id, end.point_index);
            return Access::end(result, Outcome::point_cut_short,
                               {"lurvo:  Error reading file ", input_path, " for polygon ",
                                polygon.text(), ", point ", point.text(), ".\n"},
                               reader.read_failed() ? reader.system_error() : 0);
        }
        case PolygonLoopEnd::Reason::header_read_error:
            writer.abandon();
            return Access::end(result, Outcome::header_read_error,
                               {"lurvo:  Error reading file ", input_path, ".\n"},
                               reader.system_error());
        case PolygonLoopEnd::Reason::write_failed:
            return write_failure();
    }

    reader.close();
    writer.end_document();
    if (writer.failed()) {
        return Access::end(result, Outcome::write_failed,
                           {"lurvo:  Could not write file ", to.name, ".\n"},
                           writer.system_error());
    }
    return result;
}

}  // namespace
}  // namespace detail

inline namespace v2 {

std::string_view ConversionResult::message() const noexcept {
    if (outcome_ != Outcome::converted && message_.empty()) {
        return detail::lack_of_memory_message;  // only when no memory was left for the message
    }
    return message_;
}

ConversionResult convert_file(const char* input_path, const char* output_path) noexcept {
    return detail::convert(input_path, {output_path, ByteSink(), output_path});
}

ConversionResult convert_to_sink(const char* input_path, ByteSink sink,
                                 const char* output_name) noexcept {
    return detail::convert(input_path, {nullptr, sink, output_name});
}

}  // namespace v2
}  // namespace lurvo
