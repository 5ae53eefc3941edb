#include "lurvo/shoreline_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/file_io.h"

LURVO_BEGIN_NAMESPACE

namespace os = detail::os;

ShorelineReader::ShorelineReader() noexcept : file_(os::invalid_file) {}

ShorelineReader::ShorelineReader(ShorelineReader&& other) noexcept
    : file_(std::exchange(other.file_, os::invalid_file)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      next_(std::exchange(other.next_, 0)),
      end_(std::exchange(other.end_, 0)),
      trailing_bytes_(std::exchange(other.trailing_bytes_, 0)),
      read_failed_(std::exchange(other.read_failed_, false)),
      system_error_(std::exchange(other.system_error_, 0)) {}

ShorelineReader& ShorelineReader::operator=(ShorelineReader&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, os::invalid_file);
        buffer_ = std::exchange(other.buffer_, nullptr);
        next_ = std::exchange(other.next_, 0);
        end_ = std::exchange(other.end_, 0);
        trailing_bytes_ = std::exchange(other.trailing_bytes_, 0);
        read_failed_ = std::exchange(other.read_failed_, false);
        system_error_ = std::exchange(other.system_error_, 0);
    }
    return *this;
}

ShorelineReader::~ShorelineReader() {
    close();
}

bool ShorelineReader::allocate_buffer() noexcept {
    if (buffer_ == nullptr) {
        // By malloc, which answers a lack of memory with a null pointer (os/memory.h).
        // Not zero-filled: only bytes that a read delivered are ever looked at.
        buffer_ = static_cast<unsigned char*>(std::malloc(buffer_size));
    }
    return buffer_ != nullptr;
}

bool ShorelineReader::open(const char* path) noexcept {
    if (file_ != os::invalid_file) {
        os::close_file(file_);  // its descriptor would otherwise be lost
        file_ = os::invalid_file;
    }
    next_ = 0;
    end_ = 0;
    trailing_bytes_ = 0;
    read_failed_ = false;
    system_error_ = 0;
    if (!allocate_buffer()) {
        system_error_ = ENOMEM;
        return false;
    }
    file_ = os::open_for_reading(path);
    if (file_ == os::invalid_file) {
        system_error_ = os::last_error();
        return false;
    }
    return true;
}

bool ShorelineReader::read_header(PolygonHeader& header) noexcept {
    const unsigned char* bytes = take(polygon_header_size);
    if (bytes == nullptr) {
        return false;
    }
    header = decode_polygon_header(bytes);
    return true;
}

bool ShorelineReader::read_point_across_refill(ShorePoint& point) noexcept {
    const unsigned char* bytes = take(shore_point_size);
    if (bytes == nullptr) {
        return false;
    }
    point = decode_shore_point(bytes);
    return true;
}

PointRecords ShorelineReader::point_records_cut_short() noexcept {
    const std::size_t arrived = end_ - next_;
    const PointRecords records{buffer_ + next_, arrived / shore_point_size, true};
    trailing_bytes_ = arrived % shore_point_size;
    next_ = end_;  // the reading has ended
    return records;
}

const unsigned char* ShorelineReader::take(std::size_t size) noexcept {
    if (!make_available(size)) {
        trailing_bytes_ = end_ - next_;
        next_ = end_;  // what did arrive is dropped: the reading has ended
        return nullptr;
    }
    const unsigned char* bytes = buffer_ + next_;
    next_ += size;
    return bytes;
}

void ShorelineReader::close() noexcept {
    if (file_ != os::invalid_file) {
        os::close_file(file_);
        file_ = os::invalid_file;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    next_ = 0;
    end_ = 0;
}

bool ShorelineReader::is_same_file_as(const char* path) const noexcept {
    return file_ != os::invalid_file && os::is_same_file(file_, path);
}

bool ShorelineReader::make_available(std::size_t wanted) noexcept {
    if (end_ - next_ >= wanted) {
        return true;
    }
    if (file_ == os::invalid_file) {
        // A read without a file is an error of its own, not an empty file's end of the data.
        read_failed_ = true;
        system_error_ = EBADF;
        return false;
    }
    if (read_failed_) {
        return false;
    }
    // Keep the unconsumed tail (the start of a record, or of a block of records) and fill the
    // rest of the buffer behind it.
    const std::size_t kept = end_ - next_;
    std::memmove(buffer_, buffer_ + next_, kept);
    next_ = 0;
    end_ = kept;
    while (end_ < wanted) {
        const std::ptrdiff_t count = os::read_some(file_, buffer_ + end_, buffer_size - end_);
        if (count <= 0) {
            read_failed_ = count < 0;
            if (read_failed_) {
                system_error_ = os::last_error();
            }
            return false;
        }
        end_ += static_cast<std::size_t>(count);
    }
    return true;
}

LURVO_END_NAMESPACE
