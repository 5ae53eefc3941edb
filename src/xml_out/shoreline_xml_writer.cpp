#include "xml_out/shoreline_xml_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "xml_out/coordinate_format.h"
#include "xml_out/fast_coordinate_text.h"

namespace lurvo {
namespace {

// Longest point line: 24 bytes of fixed text, the carriage return and three numbers.
constexpr std::size_t max_point_line = 25 + 3 * max_coordinate_length;

constexpr std::string_view document_head =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n";
constexpr std::string_view polygon_start = "<polygon>\r\n";
constexpr std::string_view polygon_end = "</polygon>\r\n";
constexpr std::string_view document_end = "</shorelinedata>";

char* format_point_line(const UnitVector& v, char* out) noexcept {
    out = put_text("<point x=\"", out);
    out = format_coordinate(v.x, out);
    out = put_text("\" y=\"", out);
    out = format_coordinate(v.y, out);
    out = put_text("\" z=\"", out);
    out = format_coordinate(v.z, out);
    return put_text("\"/>\r\n", out);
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

std::size_t ShorelineXmlWriter::write_prepared_lines(const double* xs, const double* ys,
                                                     const double* zs, const PointBlockTexts& texts,
                                                     std::size_t first,
                                                     std::size_t count) noexcept {
    // The buffer and its fill level in locals: the stores of a line may alias anything, members
    // included, and every value is loaded before them.
    char* const buffer = buffer_.get();
    std::size_t used = used_;
    std::size_t i = first;
    for (; i < count && buffer_size - used >= max_point_line && texts.margin[i] > 0.0; ++i) {
        const UnitVector v{xs[i], ys[i], zs[i]};
        const std::uint64_t x = texts.x[i];
        const std::uint64_t y = texts.y[i];
        const std::uint64_t z = texts.z[i];
        char* out = put_text("<point x=\"", buffer + used);
        out = put_signed_word(v.x, x, out);
        out = put_text(" y=\"", out);
        out = put_signed_word(v.y, y, out);
        out = put_text(" z=\"", out);
        out = put_signed_word(v.z, z, out);
        out = put_text("/>\r\n", out);
        used = static_cast<std::size_t>(out - buffer);
    }
    used_ = used;
    return i;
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
            i = write_prepared_lines(xs, ys, zs, texts, i, block);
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
            fail();
        }
        file_ = platform::invalid_file;
    }
    buffer_.reset();
    if (state_ != State::failed) {
        state_ = State::closed;
    }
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
}

}  // namespace lurvo
