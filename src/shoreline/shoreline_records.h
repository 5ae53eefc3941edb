// The shoreline file: polygons back to back, each a 36-byte header followed by its 8-byte point
// records, every field a big-endian two's-complement integer. There is no file header and no
// trailer; the data ends where no further whole header can be read.
//
// This module decodes and nothing else: no decoded value is checked or interpreted here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"
#include "platform/memory.h"

namespace lurvo {

inline constexpr std::size_t polygon_header_size = 36;
inline constexpr std::size_t shore_point_size = 8;

// The 36-byte polygon header, decoded to host values.
struct PolygonHeader {
    std::int32_t polygon_id = 0;
    std::int32_t point_count = 0;  // zero or negative: no point records follow
    std::array<std::int32_t, 6> attributes{};
    std::int16_t wrap_flag = 0;  // nonzero allows the longitude wrap
    std::int16_t attribute_short = 0;
};

// One vertex, in millionths of a degree; no range is enforced.
struct ShorePoint {
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
};

// The signed 32-bit value of bytes[0..3], most significant first, whatever the host's byte
// order. Example: 10 17 DF 80 gives 270000000; F5 45 6B 00 gives -180000000.
constexpr std::int32_t decode_be32(const unsigned char* bytes) noexcept {
    const std::uint32_t u = (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
                            (std::uint32_t{bytes[2]} << 8U) | std::uint32_t{bytes[3]};
    // Conversion to a signed type is modular since C++20: u - 2^32 when u >= 2^31.
    return static_cast<std::int32_t>(u);
}

// The signed 16-bit value of bytes[0..1], most significant first.
// Example: 01 80 gives 384; FF FE gives -2.
constexpr std::int16_t decode_be16(const unsigned char* bytes) noexcept {
    const auto u = static_cast<std::uint16_t>((unsigned{bytes[0]} << 8U) | unsigned{bytes[1]});
    return static_cast<std::int16_t>(u);
}

// Decodes a whole header from `bytes[0..35]`.
PolygonHeader decode_polygon_header(const unsigned char* bytes) noexcept;

// Decodes a whole point from `bytes[0..7]`.
constexpr ShorePoint decode_shore_point(const unsigned char* bytes) noexcept {
    return ShorePoint{decode_be32(bytes), decode_be32(bytes + 4)};
}

// Reads a shoreline file record by record, in file order, through a block buffer: a record
// costs a system call only when the block it lies in is used up.
//
// Every read answers whether the record arrived whole. A false answer ends the reading; the
// caller makes no further read. `read_failed` then tells an operating-system error apart from
// the end of the data.
class ShorelineReader {
  public:
    // Large enough that a read asks the disk for whole extents; small enough to stay in cache.
    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    ShorelineReader() = default;
    ShorelineReader(const ShorelineReader&) = delete;
    ShorelineReader& operator=(const ShorelineReader&) = delete;
    ~ShorelineReader();

    // Allocates the block buffer unless it is there already; false when there is not enough
    // memory. A run calls this first, so that a failed allocation is told apart from a file
    // that cannot be opened and comes before anything is opened.
    bool allocate_buffer() noexcept;

    // Opens an existing file (not a directory) read-only, in binary mode, sharing everything.
    // False on any failure, with nothing printed; also when the buffer is not there and cannot
    // be allocated.
    bool open(const char* path);

    // Fills `header` from the next 36 bytes. False when fewer arrive (the end of the data, a
    // partial header, or a read error); the bytes that did arrive are dropped.
    bool read_header(PolygonHeader& header);

    // Fills `point` from the next 8 bytes. False when fewer arrive.
    bool read_point(ShorePoint& point) {
        if (end_ - next_ >= shore_point_size) {
            point = decode_shore_point(buffer_.get() + next_);
            next_ += shore_point_size;
            return true;
        }
        return read_point_across_refill(point);
    }

    // Fills points[0..] with up to `count` whole points, as that many calls of read_point
    // would, and returns how many arrived; fewer than `count` means that the next one did not
    // (and, as after a false read_point, no further read is made).
    std::size_t read_points(ShorePoint* points, std::size_t count) {
        std::size_t arrived = 0;
        while (arrived < count) {
            const std::size_t buffered =
                std::min((end_ - next_) / shore_point_size, count - arrived);
            const unsigned char* bytes = buffer_.get() + next_;
            for (std::size_t i = 0; i < buffered; ++i) {
                points[arrived + i] = decode_shore_point(bytes + i * shore_point_size);
            }
            next_ += buffered * shore_point_size;
            arrived += buffered;
            if (arrived < count) {
                if (!read_point_across_refill(points[arrived])) {
                    break;
                }
                ++arrived;
            }
        }
        return arrived;
    }

    // Releases the file and the buffer; a failure to close is not reported.
    void close();

    // True when a read ended because the operating system reported an error.
    bool read_failed() const { return read_failed_; }

    // True when the open file is the file that `path` names, by whatever name or link.
    bool is_same_file_as(const char* path) const;

  private:
    bool read_point_across_refill(ShorePoint& point);

    // The next `size` bytes of the file, consumed; nullptr when fewer remain.
    const unsigned char* take(std::size_t size);

    // Makes at least `wanted` bytes (at most buffer_size) available from `next_` on, reading
    // as often as needed (a pipe delivers in pieces). False when the data ends first.
    bool make_available(std::size_t wanted);

    platform::NativeFile file_ = platform::invalid_file;
    platform::ByteBuffer<unsigned char> buffer_;
    std::size_t next_ = 0;  // first unconsumed byte of the buffer
    std::size_t end_ = 0;   // one past the last byte read into the buffer
    bool read_failed_ = false;
};

}  // namespace lurvo
