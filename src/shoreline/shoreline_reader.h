// The reader of the shoreline file (shoreline_records.h): its records in file order, through one
// block buffer.
#pragma once

#include <cstddef>

#include "platform/file_io.h"
#include "platform/memory.h"
#include "shoreline/shoreline_records.h"

namespace lurvo {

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

    // The records of up to `count` whole points (at most buffer_size / shore_point_size), as
    // that many calls of read_point would deliver them, but undecoded: the bytes stay valid
    // until the next read. Fewer than `count` records means that the next one did not arrive
    // (and, as after a false read_point, no further read is made); the bytes of a record cut
    // short are dropped.
    PointRecords read_point_records(std::size_t count) {
        const std::size_t wanted = count * shore_point_size;
        if (end_ - next_ < wanted && !make_available(wanted)) {
            const PointRecords arrived{buffer_.get() + next_, (end_ - next_) / shore_point_size};
            next_ = end_;
            return arrived;
        }
        const PointRecords records{buffer_.get() + next_, count};
        next_ += wanted;
        return records;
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
