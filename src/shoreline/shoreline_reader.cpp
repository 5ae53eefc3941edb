#include "shoreline/shoreline_reader.h"

#include <cstring>

namespace lurvo {

ShorelineReader::~ShorelineReader() {
    close();
}

bool ShorelineReader::allocate_buffer() noexcept {
    if (!buffer_) {
        // Not zero-filled: only bytes that a read delivered are ever looked at.
        buffer_ = platform::allocate_bytes<unsigned char>(buffer_size);
    }
    return buffer_ != nullptr;
}

bool ShorelineReader::open(const char* path) {
    if (!allocate_buffer()) {
        return false;
    }
    file_ = platform::open_for_reading(path);
    if (file_ == platform::invalid_file) {
        return false;
    }
    next_ = 0;
    end_ = 0;
    read_failed_ = false;
    return true;
}

bool ShorelineReader::read_header(PolygonHeader& header) {
    const unsigned char* bytes = take(polygon_header_size);
    if (bytes == nullptr) {
        return false;
    }
    header = decode_polygon_header(bytes);
    return true;
}

bool ShorelineReader::read_point_across_refill(ShorePoint& point) {
    const unsigned char* bytes = take(shore_point_size);
    if (bytes == nullptr) {
        return false;
    }
    point = decode_shore_point(bytes);
    return true;
}

const unsigned char* ShorelineReader::take(std::size_t size) {
    if (!make_available(size)) {
        next_ = end_;  // what did arrive is dropped: the reading has ended
        return nullptr;
    }
    const unsigned char* bytes = buffer_.get() + next_;
    next_ += size;
    return bytes;
}

void ShorelineReader::close() {
    if (file_ != platform::invalid_file) {
        platform::close_file(file_);
        file_ = platform::invalid_file;
    }
    buffer_.reset();
}

bool ShorelineReader::is_same_file_as(const char* path) const {
    return file_ != platform::invalid_file && platform::is_same_file(file_, path);
}

bool ShorelineReader::make_available(std::size_t wanted) {
    if (end_ - next_ >= wanted) {
        return true;
    }
    if (file_ == platform::invalid_file || read_failed_) {
        return false;
    }
    // Keep the unconsumed tail (less than one record) and fill the rest of the block behind it.
    const std::size_t kept = end_ - next_;
    std::memmove(buffer_.get(), buffer_.get() + next_, kept);
    next_ = 0;
    end_ = kept;
    while (end_ < wanted) {
        const std::ptrdiff_t count =
            platform::read_some(file_, buffer_.get() + end_, buffer_size - end_);
        if (count <= 0) {
            read_failed_ = count < 0;
            return false;
        }
        end_ += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace lurvo
