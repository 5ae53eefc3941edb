#include "document_writer/writer_access.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "block_path/block_path.h"
#include "coordinate_format/fast_coordinate_text.h"
#include "document_writer/document_text.h"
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

namespace {

// Lines `from` to `to` - 1 of `block`, its fall-back points among them by format_coordinate.
// `fallback` is the index in block.fallback of the first fall-back point from `from` on; it is
// moved past those below `to`.
void write_lines(ShorelineXmlWriter& writer, const PointCodeBlock& block, std::size_t from,
                 std::size_t to, std::size_t& fallback) noexcept {
    for (; fallback < block.fallback_count && block.fallback[fallback] < to; ++fallback) {
        const std::size_t at = block.fallback[fallback];
        WriterAccess::write_code_lines(writer, block, from, at);
        if (writer.state() == ShorelineXmlWriter::State::writing) {
            WriterAccess::write_fallback_line(writer, block.fallback_vectors[at]);
        }
        from = at + 1;
    }
    WriterAccess::write_code_lines(writer, block, from, to);
}

// `text`, at most 16 bytes, padded with zero bytes to one 16-byte store.
struct PaddedLine {
    std::array<char, 16> bytes;
    std::size_t size;
};

constexpr PaddedLine padded(std::string_view text) noexcept {
    PaddedLine line{{}, text.size()};
    for (std::size_t i = 0; i < text.size(); ++i) {
        line.bytes[i] = text[i];
    }
    return line;
}

constexpr PaddedLine padded_polygon_start = padded(polygon_start);
constexpr PaddedLine padded_polygon_end = padded(polygon_end);
static_assert(polygon_start.size() <= 16 && polygon_end.size() <= 16);

}  // namespace

void WriterAccess::write_point_codes(ShorelineXmlWriter& writer, const PointCodeBlock& block,
                                     std::size_t count) noexcept {
    if (!writer.in_order(true)) {
        return;
    }
    std::size_t fallback = 0;
    write_lines(writer, block, 0, count, fallback);
}

WriterAccess::PolygonsWritten WriterAccess::write_polygons(
    ShorelineXmlWriter& w, const PointCodeBlock& block,
    std::span<const std::uint16_t> polygon_ends) noexcept {
    PolygonsWritten written;
    if (!w.in_order(false)) {
        return written;
    }
    const std::size_t points = polygon_ends.empty() ? 0 : polygon_ends.back();
    const std::size_t longest = polygon_ends.size() * (polygon_start.size() + polygon_end.size()) +
                                points * max_point_code_line;
    if (block.fallback_count == 0 && ShorelineXmlWriter::buffer_size - w.used_ > longest) {
        // Room for the whole batch, so that no load is handed over: every line one store or
        // three, without a test each. The stores reach at most 16 bytes beyond the text, inside
        // the buffer's point_line_overhang.
        char* const start = w.buffer_;
        char* out = start + w.used_;
        std::size_t line = 0;
        for (const std::size_t end : polygon_ends) {
            std::memcpy(out, padded_polygon_start.bytes.data(), padded_polygon_start.bytes.size());
            out += padded_polygon_start.size;
            for (; line < end; ++line) {
                out = put_point_code_line(block, line, out);
            }
            std::memcpy(out, padded_polygon_end.bytes.data(), padded_polygon_end.bytes.size());
            out += padded_polygon_end.size;
        }
        w.used_ = static_cast<std::size_t>(out - start);
        return {polygon_ends.size(), points};
    }
    // A start or end line in one store where the buffer has more room than the store takes, so
    // that it cannot fill the buffer; nearer its end by append, which hands over a full load and
    // may find the write refused. Answers whether the writer still writes.
    const auto put_line = [&w](const PaddedLine& line) {
        if (ShorelineXmlWriter::buffer_size - w.used_ > line.bytes.size()) {
            std::memcpy(w.buffer_ + w.used_, line.bytes.data(), line.bytes.size());
            w.used_ += line.size;
        } else {
            w.append(std::string_view(line.bytes.data(), line.size));
        }
        return w.state_ == ShorelineXmlWriter::State::writing;
    };
    std::size_t from = 0;
    std::size_t fallback = 0;
    for (const std::size_t end : polygon_ends) {
        ++written.polygons;
        put_line(padded_polygon_start);
        write_lines(w, block, from, end, fallback);
        from = end;
        if (w.state_ != ShorelineXmlWriter::State::writing) {
            return written;
        }
        written.points = end;
        if (!put_line(padded_polygon_end)) {
            return written;
        }
    }
    return written;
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

std::intptr_t WriterAccess::end_document_keeping_file(ShorelineXmlWriter& writer,
                                                      bool end_tag) noexcept {
    // Out of order (never begun, a polygon still open, ended before) the writer fails, and
    // still lets go of its file and buffer.
    if (writer.in_order(false)) {
        if (end_tag) {
            writer.append(document_end);
        }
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

void WriterAccess::begin_document_part(ShorelineXmlWriter& writer, ByteSink sink,
                                       bool head) noexcept {
    writer.begin_document(sink);
    if (!head && writer.state_ == ShorelineXmlWriter::State::writing) {
        // The head is all the buffer holds, none of it handed over (it is far shorter than a
        // load): a later part drops it.
        writer.used_ = 0;
    }
}

void WriterAccess::end_document_part(ShorelineXmlWriter& writer, bool end_tag) noexcept {
    const std::intptr_t file = end_document_keeping_file(writer, end_tag);
    if (file != os::invalid_file && !os::close_file(file)) {
        writer.fail(os::last_error());
    }
}

}  // namespace detail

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
    detail::WriterAccess::end_document_part(*this, true);
}

LURVO_END_NAMESPACE
