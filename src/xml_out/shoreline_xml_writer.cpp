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

}  // namespace

ShorelineXmlWriter::~ShorelineXmlWriter() {
    if (file_ != platform::invalid_file) {
        platform::close_file(file_);
    }
}

void ShorelineXmlWriter::begin_document() {
    file_ = platform::create_for_writing(output_file_name);
    if (file_ == platform::invalid_file) {
        fail();
        return;
    }
    // Not zero-filled: only the `used_` bytes written so far are ever handed over.
    buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size);
    used_ = 0;
    state_ = State::writing;
    append(document_head);
}

void ShorelineXmlWriter::begin_polygon() {
    append(polygon_start);
}

void ShorelineXmlWriter::write_point(const UnitVector& v) {
    if (state_ != State::writing) {
        return;
    }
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
