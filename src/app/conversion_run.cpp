#include "app/conversion_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "app/help_and_version.h"
#include "platform/diagnostics.h"
#include "platform/process.h"

namespace lurvo {
namespace {

[[noreturn]] void end_process_now() {
    // No unwinding and no flushing: what the writer still buffers must not reach the file.
    std::_Exit(1);
}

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

[[noreturn]] void exit_on_point_read_error(const char* path, std::int32_t polygon_id,
                                           std::int32_t point_index) {
    const DecimalText polygon(polygon_id);
    const DecimalText point(point_index);
    platform::write_error_line({"lurvo:  Error reading file ", path, " for polygon ",
                                polygon.text(), ", point ", point.text(), ".\n"});
    end_process_now();
}

[[noreturn]] void exit_on_header_read_error(const char* path) {
    platform::write_error_line({"lurvo:  Error reading file ", path, ".\n"});
    end_process_now();
}

void report_lack_of_memory() {
    platform::write_error_line({"lurvo:  Not enough memory.\n"});
}

void report_write_failure() {
    platform::write_error_line({"lurvo:  Could not write file ", output_file_name, ".\n"});
}

[[noreturn]] void exit_on_write_failure() {
    report_write_failure();
    end_process_now();
}

}  // namespace

PolygonLoopEnd convert_polygons(ShorelineReader& reader, ShorelineXmlWriter& writer,
                                const UnitVectorKernels& kernels) {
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
            kernels.to_unit_vectors(records, header.wrap_flag, east_limit, block);
            writer.write_point_texts(block.texts, arrived);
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

int run_conversion(const char* path) {
    // Each buffer is allocated before the file it serves is opened, so that a lack of memory
    // ends the run before output.xml is touched.
    ShorelineReader reader;
    if (!reader.allocate_buffer()) {
        report_lack_of_memory();
        return 1;
    }
    if (!reader.open(path)) {
        if (is_help_or_version_option(path)) {
            return print_help_or_version(path);
        }
        platform::write_error_line({"lurvo:  Could not find file ", path, ".\n"});
        return 1;
    }
    // Truncating output.xml would wipe an input that is output.xml itself.
    if (reader.is_same_file_as(output_file_name)) {
        platform::write_error_line(
            {"lurvo:  Input file ", path, " is the output file ", output_file_name, ".\n"});
        return 1;
    }

    ShorelineXmlWriter writer;
    if (!writer.allocate_buffer()) {
        report_lack_of_memory();
        return 1;
    }
    writer.begin_document();
    if (writer.failed()) {
        exit_on_write_failure();
    }

    const PolygonLoopEnd end = convert_polygons(reader, writer);
    switch (end.reason) {
        case PolygonLoopEnd::Reason::end_of_data:
            break;
        case PolygonLoopEnd::Reason::point_cut_short:
            exit_on_point_read_error(path, end.polygon_id, end.point_index);
        case PolygonLoopEnd::Reason::header_read_error:
            exit_on_header_read_error(path);
        case PolygonLoopEnd::Reason::write_failed:
            exit_on_write_failure();
    }

    reader.close();
    writer.end_document();
    if (writer.failed()) {
        report_write_failure();
        return 1;
    }
    return 0;
}

int run_main(int argc, const char* const* argv) {
    // Before anything is opened. When a closed standard descriptor cannot be occupied, the
    // next file opened could become standard error, so the run opens none (and, with
    // standard error perhaps among the closed ones, says nothing).
    if (!platform::prepare_process()) {
        return 1;
    }
    if (argc != 2) {
        platform::write_error_line({"usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n"});
        return 1;
    }
    return run_conversion(argv[1]);
}

}  // namespace lurvo
