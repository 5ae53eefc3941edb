#include "document_writer/writer_access.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include "block_path/block_path.h"
#include "coordinate_format/fast_coordinate_text.h"
#include "document_writer/point_lines.h"
#include "lurvo/coordinate_format.h"
#include "lurvo/document_writer.h"
#include "os/file_io.h"

LURVO_BEGIN_NAMESPACE
namespace detail {
namespace {

// Longest point line: the fixed text with its carriage return and three numbers.
constexpr std::size_t max_point_line = point_line_start.size() + component_ends[0].size() +
                                       component_ends[1].size() + component_ends[2].size() +
                                       3 * max_coordinate_length;

constexpr std::string_view document_end = "</shorelinedata>";

// One point line by format_coordinate, the general path for any doubles.
char* format_point_line(const UnitVector& v, char* out) noexcept {
    out = put_text(point_line_start, out);
    out = format_coordinate(v.x, out);
    out = put_text(component_ends[0], out);
    out = format_coordinate(v.y, out);
    out = put_text(component_ends[1], out);
    out = format_coordinate(v.z, out);
    return put_text(component_ends[2], out);
}

}  // namespace

void WriterAccess::write_fallback_line(ShorelineXmlWriter& w, const UnitVector& v) noexcept {
    if (ShorelineXmlWriter::buffer_size - w.used_ >= max_point_line) {
        // Formatted in place: no copy of the text on the way to the file.
        w.used_ = static_cast<std::size_t>(format_point_line(v, w.buffer_ + w.used_) - w.buffer_);
        return;
    }
    // Near the end of the buffer the line may straddle two loads; every load but the last
    // stays exactly full.
    std::array<char, max_point_line> line{};
    const char* end = format_point_line(v, line.data());
    w.append(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
}

void WriterAccess::write_code_lines(ShorelineXmlWriter& w, const PointCodeBlock& block,
                                    std::size_t from, std::size_t to) noexcept {
    constexpr std::size_t size = ShorelineXmlWriter::buffer_size;
    while (from < to && w.state_ == ShorelineXmlWriter::State::writing) {
        // As many lines as surely fit whole, without a test each; then a line that may
        // straddle two loads, so that every load but the last stays exactly full. The
        // buffer and its fill level in locals: the stores of a line may alias anything,
        // members included.
        const std::size_t fitting = std::min(to - from, (size - w.used_) / max_point_code_line);
        char* const start = w.buffer_;
        char* out = start + w.used_;
        for (const std::size_t end = from + fitting; from < end; ++from) {
            out = put_point_code_line(block, from, out);
        }
        w.used_ = static_cast<std::size_t>(out - start);
        if (w.used_ == size) {
            w.hand_over_buffer();
        } else if (fitting == 0) {
            std::array<char, max_point_code_line + point_line_overhang> line;
            const char* end = put_point_code_line(block, from, line.data());
            w.append(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
            ++from;
        }
    }
}

void WriterAccess::write_point_codes(ShorelineXmlWriter& writer, const PointCodeBlock& block,
                                     std::size_t count) noexcept {
    if (!writer.in_order(true)) {
        return;
    }
    std::size_t next = 0;
    for (std::size_t f = 0; f < block.fallback_count; ++f) {
        const std::size_t fallback = block.fallback[f];
        write_code_lines(writer, block, next, fallback);
        if (writer.state_ == ShorelineXmlWriter::State::writing) {
            write_fallback_line(writer, block.fallback_vectors[fallback]);
        }
        next = fallback + 1;
    }
    write_code_lines(writer, block, next, count);
}

void WriterAccess::begin_document_in(ShorelineXmlWriter& writer, std::intptr_t file) noexcept {
    if (!writer.first_call() || !writer.allocate_buffer()) {
        os::close_file(file);
        if (writer.state_ != ShorelineXmlWriter::State::failed) {
            writer.fail(ENOMEM);
        }
        return;
    }
    writer.start(file, nullptr);
}

std::intptr_t WriterAccess::end_document_keeping_file(ShorelineXmlWriter& writer) noexcept {
    // Out of order (never begun, a polygon still open, ended before) the writer fails, and
    // still lets go of its file and buffer.
    if (writer.in_order(false)) {
        writer.append(document_end);
        if (writer.state_ == ShorelineXmlWriter::State::writing && writer.used_ > 0) {
            writer.hand_over_buffer();
        }
    }
    std::intptr_t file = std::exchange(writer.file_, os::invalid_file);
    std::free(writer.buffer_);
    writer.buffer_ = nullptr;
    if (writer.state_ == ShorelineXmlWriter::State::failed) {
        if (file != os::invalid_file) {
            os::close_file(file);
        }
        return os::invalid_file;
    }
    writer.state_ = ShorelineXmlWriter::State::closed;
    return file;
}

}  // namespace detail

namespace os = detail::os;

// The writer's public functions that run the loops above, here beside them, so that
// document_writer.cpp (the buffer, its destination, the order of the calls, the tags) needs no
// friend that includes its header in turn.
void ShorelineXmlWriter::write_point(const UnitVector& v) noexcept {
    if (in_order(true)) {
        detail::WriterAccess::write_fallback_line(*this, v);
    }
}

void ShorelineXmlWriter::write_points(std::span<const UnitVector> points) noexcept {
    if (!in_order(true)) {
        return;
    }
    detail::VertexBlock block;
    while (!points.empty() && state_ == State::writing) {
        const std::size_t count = std::min(points.size(), detail::point_block_size);
        detail::vectors_to_point_codes(points.data(), count, block);
        detail::WriterAccess::write_point_codes(*this, block.codes, count);
        points = points.subspan(count);
    }
}

void ShorelineXmlWriter::end_document() noexcept {
    const std::intptr_t file = detail::WriterAccess::end_document_keeping_file(*this);
    if (file != os::invalid_file && !os::close_file(file)) {
        fail(os::last_error());
    }
}

LURVO_END_NAMESPACE
