#include "xml_out/shoreline_xml_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lurvo {
namespace {

constexpr std::string_view document_head =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n";
constexpr std::string_view polygon_start = "<polygon>\r\n";
constexpr std::string_view polygon_end = "</polygon>\r\n";
constexpr std::string_view document_end = "</shorelinedata>";

char* put(std::string_view text, char* out) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* format_point_line(const UnitVector& v, char* out) noexcept {
    out = put("<point x=\"", out);
    out = format_coordinate(v.x, out);
    out = put("\" y=\"", out);
    out = format_coordinate(v.y, out);
    out = put("\" z=\"", out);
    out = format_coordinate(v.z, out);
    return put("\"/>\r\n", out);
}

// Writes the prepared point lines from `first` on while they fit whole in the buffer, into
// `buffer` from `used` on; returns the new `used` and sets `first` to the first line not
// written. Every value is loaded before the line's stores, which may alias anything.
std::size_t write_prepared_point_lines(const double* xs, const double* ys, const double* zs,
                                       const PointBlockTexts& texts, std::size_t count,
                                       std::size_t& first, char* buffer, std::size_t used,
                                       std::size_t room_needed, std::size_t capacity) noexcept {
    std::size_t i = first;
    for (; i < count && capacity - used >= room_needed && texts.slack[i] > 0.0; ++i) {
        const UnitVector v{xs[i], ys[i], zs[i]};
        const std::uint64_t x = texts.x[i];
        const std::uint64_t y = texts.y[i];
        const std::uint64_t z = texts.z[i];
        char* out = put("<point x=\"", buffer + used);
        out = write_fast_text(v.x, x, out);
        out = put(" y=\"", out);
        out = write_fast_text(v.y, y, out);
        out = put(" z=\"", out);
        out = write_fast_text(v.z, z, out);
        out = put("/>\r\n", out);
        used = static_cast<std::size_t>(out - buffer);
    }
    first = i;
    return used;
}

}  // namespace

ShorelineXmlWriter::~ShorelineXmlWriter() {
    if (file_ != platform::invalid_file) {
        platform::close_file(file_);
    }
}

bool ShorelineXmlWriter::allocate_buffer() noexcept {
    if (!buffer_) {
        // Not zero-filled: only the `used_` bytes written so far are ever handed over.
        buffer_ = platform::allocate_bytes<char>(buffer_size);
    }
    return buffer_ != nullptr;
}

void ShorelineXmlWriter::begin_document() {
    if (!allocate_buffer()) {
        fail();
        return;
    }
    file_ = platform::create_for_writing(output_file_name);
    if (file_ == platform::invalid_file) {
        fail();
        return;
    }
    used_ = 0;
    state_ = State::writing;
    append(document_head);
}

void ShorelineXmlWriter::begin_polygon() {
    append(polygon_start);
}

void ShorelineXmlWriter::write_point(const UnitVector& v) {
    write_points(&v.x, &v.y, &v.z, 1);
}

void ShorelineXmlWriter::write_point_line_exactly(const UnitVector& v) {
    if (buffer_size - used_ >= max_point_line) {
        // Formatted in place: no copy of the text on the way to the file.
        used_ =
            static_cast<std::size_t>(format_point_line(v, buffer_.get() + used_) - buffer_.get());
        return;
    }
    // Near the end of the buffer the line may straddle two loads; every load but the last
    // stays exactly full.
    std::array<char, max_point_line> line{};
    const char* end = format_point_line(v, line.data());
    append(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
}

void ShorelineXmlWriter::write_points(const double* xs, const double* ys, const double* zs,
                                      std::size_t count) {
    PointBlockTexts texts;
    while (count > 0) {
        const std::size_t block = std::min(count, point_block_size);
        kernels_->prepare_point_block(xs, ys, zs, block, texts);
        for (std::size_t i = 0; i < block;) {
            if (state_ != State::writing) {
                return;
            }
            used_ = write_prepared_point_lines(xs, ys, zs, texts, block, i, buffer_.get(), used_,
                                               max_point_line, buffer_size);
            // A line that may straddle two loads, or a value that the fast path refuses.
            if (i < block) {
                write_point_line_exactly({xs[i], ys[i], zs[i]});
                ++i;
            }
        }
        xs += block;
        ys += block;
        zs += block;
        count -= block;
    }
}

void ShorelineXmlWriter::end_polygon() {
    append(polygon_end);
}

void ShorelineXmlWriter::end_document() {
    append(document_end);
    if (state_ == State::writing && used_ > 0) {
        hand_over_buffer();
    }
    if (file_ != platform::invalid_file) {
        if (!platform::close_file(file_)) {
            failed_ = true;
        }
        file_ = platform::invalid_file;
    }
    buffer_.reset();
    state_ = State::closed;
}

void ShorelineXmlWriter::append(std::string_view text) {
    while (state_ == State::writing && !text.empty()) {
        const std::size_t room = buffer_size - used_;
        const std::size_t count = std::min(room, text.size());
        std::memcpy(buffer_.get() + used_, text.data(), count);
        used_ += count;
        text.remove_prefix(count);
        if (used_ == buffer_size) {
            hand_over_buffer();
        }
    }
}

void ShorelineXmlWriter::hand_over_buffer() {
    const bool written =
        platform::write_all(file_, reinterpret_cast<const unsigned char*>(buffer_.get()), used_);
    used_ = 0;
    if (!written) {
        fail();
    }
}

void ShorelineXmlWriter::fail() {
    state_ = State::failed;
    failed_ = true;
}

}  // namespace lurvo
