// The reader of the shoreline file (shoreline_records.h): its records in file order, through one
// block buffer. PolygonCursor (polygon_cursor.h) reads through it polygon by polygon, with each
// polygon's east limit and one record of how the reading ended: the loop below, written once.
//
//   lurvo::ShorelineReader reader;
//   if (!reader.open("coast.b")) { /* reader.system_error() says why */ }
//   lurvo::PolygonHeader header;
//   while (reader.read_header(header)) {
//       // The points one by one (read_point), or in blocks of undecoded records, at most
//       // max_point_records at a time however many the header announces:
//       for (std::int32_t done = 0; done < header.point_count;) {
//           const lurvo::PointRecords records =
//               reader.read_point_records(static_cast<std::size_t>(header.point_count - done));
//           for (std::size_t i = 0; i < records.count; ++i) {
//               const lurvo::ShorePoint point = records.point(i);  // in file order
//           }
//           if (records.cut_short) { /* the point list ended early, or reader.read_failed() */ }
//           done += static_cast<std::int32_t>(records.count);
//       }
//   }
//   if (reader.read_failed()) { /* a read error where a header was due */ }
//   if (reader.trailing_bytes() != 0) { /* 1 to 35 bytes after the last polygon, dropped */ }
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstddef>
#include <cstdint>
#include <span>

#include "lurvo/shoreline_records.h"

LURVO_BEGIN_NAMESPACE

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
    // The most records one read_point_records call delivers: those of one buffer, 131072.
    static constexpr std::size_t max_point_records = buffer_size / shore_point_size;

    LURVO_API ShorelineReader() noexcept;
    ShorelineReader(const ShorelineReader&) = delete;
    ShorelineReader& operator=(const ShorelineReader&) = delete;
    // A reader moves with its file, its buffer and its place in the file, so that it can be
    // returned from a function or kept in a container. The reader moved from is as a new one
    // (no file, no buffer): it may be destroyed, or open a file of its own. A reader assigned
    // to closes its own file first.
    LURVO_API ShorelineReader(ShorelineReader&& other) noexcept;
    LURVO_API ShorelineReader& operator=(ShorelineReader&& other) noexcept;
    LURVO_API ~ShorelineReader();

    // Allocates the block buffer unless it is there already; false when there is not enough
    // memory. Called first, it tells a lack of memory apart from a file that cannot be opened,
    // before anything is opened.
    LURVO_API bool allocate_buffer() noexcept;

    // Opens an existing file (not a directory) read-only, in binary mode, sharing everything,
    // and reads it from its first byte. A file the reader had open is closed first, so one
    // reader may read one file after another. False on any failure, with nothing printed
    // (system_error() says why); also when the buffer is not there and cannot be allocated. On
    // Windows the path is UTF-8 (WTF-8 for names that are not valid UTF-16), opened by its wide
    // name.
    LURVO_API bool open(const char* path) noexcept;

    // Fills `header` from the next 36 bytes. False when fewer arrive (the end of the data, a
    // partial header, or a read error); the bytes that did arrive are dropped, and
    // trailing_bytes() counts them. A reader with no file open (never opened, or closed)
    // answers false with read_failed() true and system_error() EBADF, unlike an empty file.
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

    // The records of the next min(count, max_point_records) points, as that many calls of
    // read_point would deliver them, but undecoded: the bytes stay valid until the next read.
    // Asked for more than max_point_records, it delivers that many and the caller asks again
    // for the rest (the loop at the top of this header): records.cut_short stays false. When
    // the data ends first, the records that arrived whole come with cut_short true (and, as
    // after a false read_point, no further read is made); the bytes of a record cut short are
    // dropped.
    PointRecords read_point_records(std::size_t count) noexcept {
        const std::size_t wanted =
            (count < max_point_records ? count : max_point_records) * shore_point_size;
        if (end_ - next_ < wanted && !make_available(wanted)) {
            return point_records_cut_short();
        }
        const PointRecords records{buffer_ + next_, wanted / shore_point_size, false};
        next_ += wanted;
        return records;
    }

    // The bytes read ahead from the file and not yet consumed, in file order: what the next
    // reads deliver first, valid until the next read. Empty before the first read, after close
    // and once the reading has ended. With `consume`, a caller takes whole records straight from
    // the buffer (PolygonCursor::next_buffered_polygon, the polygons lying whole in it).
    std::span<const unsigned char> buffered_bytes() const noexcept {
        return {buffer_ + next_, end_ - next_};
    }

    // Consumes the first `count` bytes of buffered_bytes(), at most its size, as the reads of
    // the records they hold would.
    void consume(std::size_t count) noexcept { next_ += count; }

    // Releases the file and the buffer; a failure to close is not reported.
    LURVO_API void close() noexcept;

    // True when a read ended because the operating system reported an error, or because the
    // reader had no file open.
    bool read_failed() const noexcept { return read_failed_; }

    // The operating system's error number (errno on POSIX systems; the nearest errno for a
    // Windows error) of the failed open or read; EBADF for a read without an open file; 0 when
    // none failed.
    int system_error() const noexcept { return system_error_; }

    // After a read that answered false: the bytes that arrived after the last whole record and
    // were dropped. 1 to 35 after read_header when a file ends inside a header (which is the end
    // of the data: the format has no trailer to say otherwise), 1 to 7 when a point record is
    // cut; 0 when the data ended at a record boundary, and before any read answered false.
    std::size_t trailing_bytes() const noexcept { return trailing_bytes_; }

    // True when the open file is the file that `path` names, by whatever name or link.
    LURVO_API bool is_same_file_as(const char* path) const noexcept;

  private:
    LURVO_API bool read_point_across_refill(ShorePoint& point) noexcept;

    // What read_point_records answers when the data ends first: the whole records that
    // arrived, the reading ended.
    LURVO_API PointRecords point_records_cut_short() noexcept;

    // The next `size` bytes of the file, consumed; nullptr when fewer remain.
    const unsigned char* take(std::size_t size) noexcept;

    // Makes at least `wanted` bytes (at most buffer_size) available from `next_` on, reading
    // as often as needed (a pipe delivers in pieces). False when the data ends first, or when
    // there is no file to read (read_failed_ is then set, EBADF).
    LURVO_API bool make_available(std::size_t wanted) noexcept;

    std::intptr_t file_;               // a POSIX descriptor or a Windows handle; -1 when closed
    unsigned char* buffer_ = nullptr;  // buffer_size bytes from malloc, or none
    std::size_t next_ = 0;             // first unconsumed byte of the buffer
    std::size_t end_ = 0;              // one past the last byte read into the buffer
    std::size_t trailing_bytes_ = 0;   // dropped after the last whole record, once reading ended
    bool read_failed_ = false;
    int system_error_ = 0;
};

LURVO_END_NAMESPACE
