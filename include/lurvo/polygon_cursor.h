// A shoreline file polygon by polygon: each polygon's header with the east limit its points
// convert under, its points in any count, and one record of how the reading ended. The
// library's conversion, the C interface's reader (and so the page) and the Python module all
// read through it, so that every face reads a file alike.
//
//   lurvo::PolygonCursor cursor;
//   if (!cursor.open("coast.b")) {
//       // cursor.end().outcome: Outcome::input_not_found (end().system_error says why) or
//       // Outcome::not_enough_memory
//   }
//   std::int32_t longitudes[4096];
//   std::int32_t latitudes[4096];
//   double xyz[3 * 4096];
//   while (cursor.next_polygon()) {
//       const lurvo::PolygonHeader& header = cursor.header();
//       // cursor.east_limit(): first_east_limit for the file's first polygon, later after it
//       while (const std::size_t n = cursor.read_points(longitudes, latitudes)) {
//           lurvo::to_unit_vectors(std::span(longitudes, n), std::span(latitudes, n),
//                                  header.wrap_flag, cursor.east_limit(), xyz);
//       }
//   }
//   const lurvo::ReadingEnd& end = cursor.end();
//   // end.outcome: Outcome::converted at the end of the data (end.trailing_bytes after the last
//   // whole polygon), point_cut_short (end.polygon_id, end.point_index), or header_read_error
//   // (end.system_error); end.polygon_count, end.point_count: what was read
//
// One cursor serves one thread at a time; separate cursors are independent.
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "lurvo/outcome.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE

// Where the file that a cursor reads starts within its shoreline file: at the shoreline file's
// first byte, or at the header of a later polygon, the file being a stretch of the shoreline
// file cut at polygon boundaries (a part of its document, document_part.h). The first polygon
// of a shoreline file converts under first_east_limit, so a stretch that starts later converts
// every polygon under later_east_limit.
enum class FileStart { first_polygon, later_polygon };

// Reads a shoreline file through its own ShorelineReader, in file order: next_polygon reads a
// header, the point reads take the polygon's records, and next_polygon skips what of them was
// not read. The first false answer ends the reading; every later call answers as at the end and
// reads nothing, and end() keeps how it ended.
//
// The calls a conversion makes for each polygon and for each block of its points
// (next_polygon, next_buffered_polygon, read_point_records) are inline and cost a few integer
// operations beyond the reader's own; what happens once a reading (skipping, ending) is out of
// line.
class PolygonCursor {
  public:
    // A cursor with no file: next_polygon answers false with Outcome::header_read_error
    // (EBADF), as the reader does without a file.
    PolygonCursor() noexcept = default;

    // Opens the file at `path` (ShorelineReader::open) and reads it from its first polygon; a
    // file the cursor had open is closed first, and its counts start again. False, with the
    // reading ended, on Outcome::not_enough_memory (no memory for the reader's buffer, told
    // apart before anything is opened) or Outcome::input_not_found (the file cannot be opened,
    // or is a directory; end().system_error says why).
    LURVO_API bool open(const char* path) noexcept;
    // The same for a file that starts where `start` says: the first polygon it delivers is the
    // shoreline file's first (open(path) reads so) or a later one.
    LURVO_API bool open(const char* path, FileStart start) noexcept;

    // Reads the next polygon's header, after skipping the current polygon's points that were
    // not read. True when a whole header arrived: header() and east_limit() are the new
    // polygon's. False when the reading has ended: at the end of the data (Outcome::converted,
    // with the trailing bytes), on a read error where the header was due, or on a point list
    // that was cut short while it was skipped.
    bool next_polygon() noexcept {
        if (points_left_ != 0 || ended_) {
            return skip_to_next_polygon();
        }
        if (!reader_.read_header(header_)) {
            end_at_header();
            return false;
        }
        begin_polygon();
        return true;
    }

    // The next polygon, read as next_polygon and read_point_records would read it, when the
    // reader has it whole in its buffer (header and records) and it has at most `most_points`
    // points: its records, undecoded, valid until the next read; header() and east_limit() are
    // then the new polygon's, with no point left. Nothing when it does not lie whole in the
    // buffer or has more points, when the current polygon has points left, or once the reading
    // has ended: nothing is read then, and next_polygon reads on, refilling the buffer. A
    // conversion so takes runs of short polygons at a few integer operations each, into one
    // block of the block path.
    std::optional<PointRecords> next_buffered_polygon(std::size_t most_points) noexcept {
        const std::span<const unsigned char> bytes = reader_.buffered_bytes();
        if (points_left_ != 0 || ended_ || bytes.size() < polygon_header_size) {
            return std::nullopt;
        }
        // The count alone first: header_ stays the current polygon's unless this one is taken.
        const std::size_t points = points_due(decode_point_count(bytes.data()));
        if (points > most_points ||
            points > (bytes.size() - polygon_header_size) / shore_point_size) {
            return std::nullopt;
        }
        header_ = decode_polygon_header(bytes.data());
        begin_polygon();
        reader_.consume(polygon_header_size + points * shore_point_size);
        points_left_ = 0;
        end_.point_count += points;
        return PointRecords{bytes.data() + polygon_header_size, points, false};
    }

    // The current polygon's header as stored: point_count may be zero or negative (no points).
    const PolygonHeader& header() const noexcept { return header_; }

    // The east limit the current polygon's points convert under (unit_vector.h): the rule of a
    // conversion, spelled here alone (FileStart says whether the file starts the shoreline
    // file's polygons).
    std::int32_t east_limit() const noexcept { return east_limit_; }

    // The current polygon's points not yet read: max(point_count, 0) after next_polygon, fewer
    // as they are read, 0 once the reading has ended.
    std::size_t points_left() const noexcept { return points_left_; }

    // The records of the next min(count, points_left(), ShorelineReader::max_point_records)
    // points, undecoded, valid until the next read: the conversion's form, a block at a time
    // without a copy. When the data ends first, the records that arrived whole come with
    // cut_short true, and the reading has ended with Outcome::point_cut_short.
    PointRecords read_point_records(std::size_t count) noexcept {
        const PointRecords records =
            reader_.read_point_records(count < points_left_ ? count : points_left_);
        points_left_ -= records.count;
        end_.point_count += records.count;
        if (records.cut_short) {
            end_at_point();
        }
        return records;
    }

    // Up to min(longitudes.size(), latitudes.size(), points_left()) of the current polygon's
    // points, decoded into the two arrays in file order, across as many of the reader's blocks
    // as that takes; answers how many arrived. 0 when none is left. Fewer while the polygon had
    // more left: its point list was cut short, and the reading has ended.
    LURVO_API std::size_t read_points(std::span<std::int32_t> longitudes,
                                      std::span<std::int32_t> latitudes) noexcept;

    // True once the reading has ended: a false open or next_polygon, or a point list cut short.
    bool ended() const noexcept { return ended_; }

    // How the reading ended, once ended(); before, the counts so far with Outcome::converted.
    const ReadingEnd& end() const noexcept { return end_; }

    // The reader underneath, for what a cursor does not say itself (is_same_file_as).
    const ShorelineReader& reader() const noexcept { return reader_; }

    // Closes the file and frees the buffer (ShorelineReader::close); end() stays as it was.
    void close() noexcept { reader_.close(); }

  private:
    // What a whole header starts: the east limit rule, the counts, the points due.
    void begin_polygon() noexcept {
        // The first polygon of the shoreline file converts under first_east_limit, every later
        // one, whatever its wrap flag or count, under later_east_limit.
        east_limit_ = end_.polygon_count == 0 && starts_file_ ? first_east_limit : later_east_limit;
        ++end_.polygon_count;
        points_left_ = points_due(header_.point_count);
    }

    // The point records that follow a header with `point_count`: none for zero or less.
    static std::size_t points_due(std::int32_t point_count) noexcept {
        return point_count > 0 ? static_cast<std::size_t>(point_count) : 0;
    }

    // next_polygon with points to skip first, or after the end.
    LURVO_API bool skip_to_next_polygon() noexcept;

    // Ends the reading where a header was due: the end of the data or a read error.
    LURVO_API void end_at_header() noexcept;

    // Ends the reading after a point record that did not arrive whole.
    LURVO_API void end_at_point() noexcept;

    // Ends the reading with `outcome`.
    void end_with(Outcome outcome, int system_error) noexcept;

    ShorelineReader reader_;
    PolygonHeader header_;
    std::int32_t east_limit_ = first_east_limit;
    bool ended_ = false;
    bool starts_file_ = true;  // FileStart::first_polygon
    std::size_t points_left_ = 0;
    ReadingEnd end_;
};

LURVO_END_NAMESPACE
