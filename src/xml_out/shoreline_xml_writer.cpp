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

char* format_point_text_line(const PointTextBlock& block, std::size_t i, char* out) noexcept {
    const std::uint16_t* const exact_end = block.exact + block.exact_count;
    if (std::find(block.exact, exact_end, i) != exact_end) {
        return format_point_line(block.exact_vectors[i], out);
    }
    return put_point_text_line(block, i, out);
}

ShorelineXmlWriter::~ShorelineXmlWriter() {
    if (file_ != platform::invalid_file) {
        platform::close_file(file_);
    }
}

bool ShorelineXmlWriter::allocate_buffer() noexcept {
    if (!buffer_) {
        // Not zero-filled: only the `used_` bytes written so far are ever handed over. The
        // stores of a line from codes may reach beyond a full buffer's end.
        buffer_ = platform::allocate_bytes<char>(buffer_size + point_line_overhang);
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
    if (state_ == State::writing) {
        write_point_line_exactly(v);
    }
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
    PointBlockTexts prepared;
    PointTextBlock& texts = prepared.texts;
    while (count > 0) {
        const std::size_t block = std::min(count, point_block_size);
        kernels_->prepare_point_block(xs, ys, zs, block, prepared);
        // A value that the fast path refuses: its line by format_coordinate.
        texts.exact_count = 0;
        for (std::size_t i = 0; i < block; ++i) {
            if (!(prepared.margin[i] > 0.0)) {
                texts.exact[texts.exact_count++] = static_cast<std::uint16_t>(i);
                texts.exact_vectors[i] = {xs[i], ys[i], zs[i]};
            }
        }
        write_point_texts(texts, block);
        xs += block;
        ys += block;
        zs += block;
        count -= block;
    }
}

void ShorelineXmlWriter::write_point_texts(const PointTextBlock& block, std::size_t count) {
    std::size_t next = 0;
    for (std::size_t e = 0; e < block.exact_count; ++e) {
        const std::size_t exact = block.exact[e];
        write_code_lines(block, next, exact);
        if (state_ == State::writing) {
            write_point_line_exactly(block.exact_vectors[exact]);
        }
        next = exact + 1;
    }
    write_code_lines(block, next, count);
}

void ShorelineXmlWriter::write_code_lines(const PointTextBlock& block, std::size_t from,
                                          std::size_t to) {
    while (from < to && state_ == State::writing) {
        // As many lines as surely fit whole, without a test each; then a line that may
        // straddle two loads, so that every load but the last stays exactly full. The buffer
        // and its fill level in locals: the stores of a line may alias anything, members
        // included.
        const std::size_t fitting =
            std::min(to - from, (buffer_size - used_) / max_point_text_line);
        char* const start = buffer_.get();
        char* out = start + used_;
        for (const std::size_t end = from + fitting; from < end; ++from) {
            out = put_point_text_line(block, from, out);
        }
        used_ = static_cast<std::size_t>(out - start);
        if (used_ == buffer_size) {
            hand_over_buffer();
        } else if (fitting == 0) {
            std::array<char, max_point_text_line + point_line_overhang> line;
            const char* end = put_point_text_line(block, from, line.data());
            append(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
            ++from;
        }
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
