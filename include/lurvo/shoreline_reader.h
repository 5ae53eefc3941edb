// The reader of the shoreline file (shoreline_records.h): its records in file order, through one
// block buffer.
//
//   lurvo::ShorelineReader reader;
//   if (!reader.open("coast.b")) { /* reader.system_error() says why */ }
//   lurvo::PolygonHeader header;
//   lurvo::ShorePoint point;
//   while (reader.read_header(header)) {
//       for (std::int32_t i = 0; i < header.point_count; ++i) {
//           if (!reader.read_point(point)) { /* cut short, or reader.read_failed() */ }
//       }
//   }
//   if (reader.read_failed()) { /* a read error where a header was due */ }
#pragma once

#include <cstddef>
#include <cstdint>

#include "lurvo/export.h"
#include "lurvo/shoreline_records.h"

namespace lurvo {
inline namespace v2 {

// Reads a shoreline file record by record, in file order, through a block buffer: a record
// costs a system call only when the block it lies in is used up.
//
// Every read answers whether the record arrived whole. A false answer ends the reading; the
// caller makes no further read. `read_failed` then tells an operating-system error apart from
// the end of the data. One reader serves one thread at a time; separate readers are
// independent.
class ShorelineReader {
  public:
    // Large enough that a read asks the disk for whole extents.
    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    LURVO_API ShorelineReader() noexcept;
    ShorelineReader(const ShorelineReader&) = delete;
    ShorelineReader& operator=(const ShorelineReader&) = delete;
    LURVO_API ~ShorelineReader();

    // Allocates the block buffer unless it is there already; false when there is not enough
    // memory. Called first, it tells a lack of memory apart from a file that cannot be opened,
    // before anything is opened.
    LURVO_API bool allocate_buffer() noexcept;

    // Opens an existing file (not a directory) read-only, in binary mode, sharing everything.
    // False on any failure, with nothing printed (system_error() says why); also when the
    // buffer is not there and cannot be allocated. On Windows the path is UTF-8 (WTF-8 for
    // names that are not valid UTF-16), opened by its wide name.
    LURVO_API bool open(const char* path) noexcept;

    // Fills `header` from the next 36 bytes. False when fewer arrive (the end of the data, a
    // partial header, or a read error); the bytes that did arrive are dropped.
    LURVO_API bool read_header(PolygonHeader& header) noexcept;

    // Fills `point` from the next 8 bytes. False when fewer arrive.
    bool read_point(ShorePoint& point) noexcept {
        if (end_ - next_ >= shore_point_size) {
            point = decode_shore_point(buffer_ + next_);
            next_ += shore_point_size;
            return true;
        }
        return read_point_across_refill(point);
    }

    // The records of up to `count` whole points (at most buffer_size / shore_point_size), as
    // that many calls of read_point would deliver them, but undecoded: the bytes stay valid
    // until the next read. Fewer than `count` records means that the next one did not arrive
    // (and, as after a false read_point, no further read is made); the bytes of a record cut
    // short are dropped.
    PointRecords read_point_records(std::size_t count) noexcept {
        const std::size_t wanted = count * shore_point_size;
        if (end_ - next_ < wanted && !make_available(wanted)) {
            const PointRecords arrived{buffer_ + next_, (end_ - next_) / shore_point_size};
            next_ = end_;
            return arrived;
        }
        const PointRecords records{buffer_ + next_, count};
        next_ += wanted;
        return records;
    }

    // Releases the file and the buffer; a failure to close is not reported.
    LURVO_API void close() noexcept;

    // True when a read ended because the operating system reported an error.
    bool read_failed() const noexcept { return read_failed_; }

    // The operating system's error number (errno on POSIX systems; the nearest errno for a
    // Windows error) of the failed open or read; 0 when none failed.
    int system_error() const noexcept { return system_error_; }

    // True when the open file is the file that `path` names, by whatever name or link.
    LURVO_API bool is_same_file_as(const char* path) const noexcept;

  private:
    LURVO_API bool read_point_across_refill(ShorePoint& point) noexcept;

    // The next `size` bytes of the file, consumed; nullptr when fewer remain.
    const unsigned char* take(std::size_t size) noexcept;

    // Makes at least `wanted` bytes (at most buffer_size) available from `next_` on, reading
    // as often as needed (a pipe delivers in pieces). False when the data ends first.
    LURVO_API bool make_available(std::size_t wanted) noexcept;

    std::intptr_t file_;               // a POSIX descriptor or a Windows handle; -1 when closed
    unsigned char* buffer_ = nullptr;  // buffer_size bytes from malloc, or none
    std::size_t next_ = 0;             // first unconsumed byte of the buffer
    std::size_t end_ = 0;              // one past the last byte read into the buffer
    bool read_failed_ = false;
    int system_error_ = 0;
};

}  // namespace v2
}  // namespace lurvo
