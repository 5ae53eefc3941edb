// The polygon cursor on a table of files, each read in the ways its faces read (points decoded
// in chunks of several sizes, undecoded blocks, or none, skipped by the next header): the
// polygons it delivers with their east limits and points, and the record of how the reading
// ended; read errors of a failing disk where the read fault shim can stand in for one.
#include "lurvo/polygon_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support.h"
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
#include "read_fault_shim.h"
#endif

namespace lurvo {
namespace {

using test::Bytes;
using test::ShorelineBuilder;

// The most records one block holds, whatever the caller asks for. Files with more points than this
// in one polygon force the cursor to read it in several goes.
constexpr std::size_t cap = ShorelineReader::max_point_records;

// Point i of polygon `id` as the files here store it: known apart from every other point.
ShorePoint stored_point(std::int32_t id, std::size_t i) {
    // For id 7 and i 3 this gives longitude 7000003 and latitude -3. Points stay distinct while i
    // is below 1000000, and ids must stay within about 2146 either side of zero or the product
    // leaves 32 bits.
    return {id * 1000000 + static_cast<std::int32_t>(i), -static_cast<std::int32_t>(i)};
}

// A file of polygons, each with a header that announces `announced` points and `present` of
// them stored, then `tail` raw bytes.
struct Stored {
    std::int32_t id;
    // Goes into the header as it stands, so it may be zero, negative or more than `present`; more
    // than `present` in the last polygon makes a file that is cut short.
    std::int32_t announced;
    std::size_t present;
};

// Nothing here checks the counts against each other. After a complete last polygon the tail stands
// where a header is due; after an incomplete one it is the start of the next point record.
Bytes shoreline(const std::vector<Stored>& polygons,
                std::initializer_list<unsigned char> tail = {}) {
    ShorelineBuilder builder;
    for (const Stored& polygon : polygons) {
        builder.polygon(polygon.id, polygon.announced, 1);
        for (std::size_t i = 0; i < polygon.present; ++i) {
            const ShorePoint point = stored_point(polygon.id, i);
            builder.point(point.longitude, point.latitude);
        }
    }
    builder.raw(tail);
    return builder.bytes();
}

// How a case reads each polygon's points: `buffered` takes whole polygons of at most `chunk`
// points from the reader's buffer where it can (next_buffered_polygon), the others in blocks.
enum class Reading { decoded, records, skipped, buffered };

// `points` counts the points that were handed over and checked, not the header's count, so a
// skipped polygon has 0 here even when its header announces some.
struct Delivered {
    std::int32_t polygon_id;
    std::int32_t east_limit;
    std::size_t points;
    bool operator==(const Delivered&) const = default;
};

// Found by GoogleTest through argument-dependent lookup, so that a mismatch in the list of
// polygons prints its numbers rather than raw bytes.
void PrintTo(const Delivered& d, std::ostream* out) {
    *out << "{" << d.polygon_id << ", " << d.east_limit << ", " << d.points << "}";
}

// A tuple gives ReadingEnd an equality and a printed form in one go; the outcome becomes an int so
// that it prints as a number. A field missing from this list would not be compared by any case.
auto fields(const ReadingEnd& end) {
    return std::tuple(static_cast<int>(end.outcome), end.system_error, end.polygon_id,
                      end.point_index, end.trailing_bytes, end.polygon_count, end.point_count);
}

struct Case {
    const char* name;
    Bytes bytes;
    Reading reading;
    // Sizes the two arrays for decoded reading and is the limit passed on for blocks and buffered
    // polygons. Skipped reading uses it only for the calls made after the end.
    std::size_t chunk;  // points asked for at a time
    std::vector<Delivered> polygons;
    ReadingEnd end;
    // Counted from the start of the file. It takes effect only in builds with the read fault shim;
    // elsewhere the file is read to its real end.
    std::optional<std::size_t> fault_after = std::nullopt;  // reads fail with EIO past these bytes
};

constexpr std::int32_t first = first_east_limit;
constexpr std::int32_t later = later_east_limit;

// Reads `path` as the case says; checks every point delivered against the stored one, and that
// the reading stays ended as it ended.
void read_as_the_case_says(const Case& c, const std::string& path) {
    // A failed ASSERT leaves only this function, so the caller still clears the read fault and
    // goes on to the next case.
    PolygonCursor cursor;
    ASSERT_TRUE(cursor.open(path.c_str()));
    std::vector<Delivered> delivered;
    std::vector<std::int32_t> longitudes(c.chunk);
    std::vector<std::int32_t> latitudes(c.chunk);
    // Kept outside the lambda because the loop body must know how the current polygon came: set
    // means all its records are already here, empty means its points are still to be read.
    std::optional<PointRecords> buffered;
    const auto next = [&] {
        if (c.reading == Reading::buffered) {
            // Taken before the call, to show that a refusal changes neither the header nor the
            // record of the end. next_polygon relies on that, as it then reads the very header
            // that was refused.
            const std::int32_t current = cursor.header().polygon_id;
            const auto read = fields(cursor.end());
            buffered = cursor.next_buffered_polygon(c.chunk);
            if (buffered) {
                EXPECT_LE(buffered->count, c.chunk);
                return true;
            }
            EXPECT_EQ(cursor.header().polygon_id, current);  // nothing read
            EXPECT_EQ(fields(cursor.end()), read);
        }
        // Also reached at the end of the data in buffered reading, where the refusal alone does
        // not tell a longer polygon from no polygon; the false that ends the loop comes from here.
        return cursor.next_polygon();
    };
    while (next()) {
        const std::int32_t id = cursor.header().polygon_id;
        // The clamp comes before the cast: a count of -1 turned straight into size_t would be a
        // huge number instead of 0. A buffered polygon has nothing left because it was taken
        // whole.
        EXPECT_EQ(
            cursor.points_left(),
            buffered ? 0U : static_cast<std::size_t>(std::max(cursor.header().point_count, 0)));
        Delivered polygon{id, cursor.east_limit(), 0};
        const auto check = [&](ShorePoint point) {
            // The increment both picks the expected point and counts the delivered one, so the
            // number in a failure message is one past the index of the point.
            const ShorePoint expected = stored_point(id, polygon.points++);
            ASSERT_EQ(point.longitude, expected.longitude) << polygon.points;
            ASSERT_EQ(point.latitude, expected.latitude) << polygon.points;
        };
        if (buffered) {
            for (std::size_t i = 0; i < buffered->count; ++i) {
                check(buffered->point(i));
            }
        } else if (c.reading == Reading::decoded) {
            // Zero ends the loop both when the polygon is used up and when its data is cut; which
            // of the two it was shows in the record compared at the end. Only the first n entries
            // belong to this call.
            while (const std::size_t n = cursor.read_points(longitudes, latitudes)) {
                for (std::size_t i = 0; i < n; ++i) {
                    check({longitudes[i], latitudes[i]});
                }
            }
        } else if (c.reading == Reading::records || c.reading == Reading::buffered) {
            // Buffered reading comes here for polygons it was refused. With a chunk of 2, a
            // polygon of 3 points takes this way, in at least two blocks.
            while (cursor.points_left() != 0) {
                const PointRecords records = cursor.read_point_records(c.chunk);
                // The limit is the reader's cap and not the chunk, as some cases ask for cap +
                // 1005 records at once; the loop then needs further blocks for the rest.
                EXPECT_LE(records.count, cap);
                for (std::size_t i = 0; i < records.count; ++i) {
                    check(records.point(i));
                }
                // Tested after the block's points are checked, since whole records before the cut
                // still count. For 5 announced and 3 stored, 3 points are delivered and the cursor
                // has ended at once, before another header is asked for.
                if (records.cut_short) {
                    EXPECT_TRUE(cursor.ended());
                    break;
                }
            }
        }
        // A polygon that was cut short is listed too, with the points it did give. In skipped
        // reading no branch above ran, which leaves the next header call to pass over the points.
        delivered.push_back(polygon);
    }
    EXPECT_EQ(delivered, c.polygons);
    EXPECT_TRUE(cursor.ended());
    EXPECT_EQ(fields(cursor.end()), fields(c.end));
    // From here on each kind of read is tried once more: none may deliver anything, and the record
    // must still equal the expected one afterwards.
    EXPECT_FALSE(cursor.next_polygon());
    EXPECT_EQ(cursor.read_points(longitudes, latitudes), 0U);
    EXPECT_EQ(cursor.read_point_records(c.chunk).count, 0U);
    EXPECT_EQ(cursor.points_left(), 0U);
    EXPECT_EQ(fields(cursor.end()), fields(c.end));
}

// Takes the counts first, unlike ReadingEnd itself, so that a clean end needs only three
// arguments. The braces below must follow the order of ReadingEnd's members.
ReadingEnd ended(Outcome outcome, std::uint64_t polygons, std::uint64_t points,
                 std::uint32_t trailing = 0, std::int32_t polygon_id = 0,
                 std::int32_t point_index = 0, int system_error = 0) {
    return {outcome, system_error, polygon_id, point_index, trailing, polygons, points};
}

void read_every_case(const std::vector<Case>& cases) {
    const test::ScopedTempDir dir;
    const std::string path = test::path_text(dir / "in.b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir / "in.b", c.bytes);
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
        // Set after the file is written and cleared after it is read, so that a fault cannot reach
        // the next case or another test. A null path means no fault, and the 0 beside it is then
        // of no account.
        lurvo_test_fail_reads(c.fault_after ? path.c_str() : nullptr, c.fault_after.value_or(0));
#endif
        read_as_the_case_says(c, path);
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
        lurvo_test_fail_reads(nullptr, 0);
#endif
    }
}

TEST(PolygonCursor, DeliversEveryFileAsItsBytesSayAndRecordsHowItEnded) {
    const Bytes three = shoreline({{1, 2, 2}, {2, 0, 0}, {3, 3, 3}});
    // One polygon longer than a single block, then a short one that shows the next header is found
    // at the right place.
    const Bytes beyond_cap =
        shoreline({{7, static_cast<std::int32_t>(cap + 1000), cap + 1000}, {8, 1, 1}});
    // A remainder too short for a 36-byte header still counts as converted, with its length as
    // trailing bytes. A cut among points does not: with 1 point in the first polygon, then 3 of 5
    // and 4 spare bytes in polygon 7, the end has 2 polygons, 4 points, 4 trailing bytes and point
    // index 3, counted from zero. Skipped points count in the totals as well, so `three` ends with
    // 5 points however it is read.
    std::vector<Case> cases = {
        {"empty file", {}, Reading::decoded, 5, {}, ended(Outcome::converted, 0, 0)},
        {"a remainder shorter than a header",
         Bytes(35, 9),
         Reading::decoded,
         5,
         {},
         ended(Outcome::converted, 0, 0, 35)},
        {"zero and negative counts: no points, the next header at once",
         shoreline({{1, 0, 0}, {2, -1, 0}, {3, INT32_MIN, 0}, {4, 1, 1}}),
         Reading::decoded,
         5,
         {{1, first, 0}, {2, later, 0}, {3, later, 0}, {4, later, 1}},
         ended(Outcome::converted, 4, 1)},
        {"east limits of the first polygon, without points, and of later ones",
         shoreline({{5, 0, 0}, {6, 2, 2}}),
         Reading::decoded,
         5,
         {{5, first, 0}, {6, later, 2}},
         ended(Outcome::converted, 2, 2)},
        {"three polygons, a point at a time",
         three,
         Reading::decoded,
         1,
         {{1, first, 2}, {2, later, 0}, {3, later, 3}},
         ended(Outcome::converted, 3, 5)},
        {"three polygons, points skipped by the next header",
         three,
         Reading::skipped,
         1,
         {{1, first, 0}, {2, later, 0}, {3, later, 0}},
         ended(Outcome::converted, 3, 5)},
        {"cut inside a header",
         shoreline({{1, 2, 2}, {2, 1, 1}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
         Reading::decoded,
         2,
         {{1, first, 2}, {2, later, 1}},
         ended(Outcome::converted, 2, 3, 9)},
        {"cut inside a point record",
         shoreline({{1, 1, 1}, {7, 5, 3}}, {1, 2, 3, 4}),
         Reading::decoded,
         2,
         {{1, first, 1}, {7, later, 3}},
         ended(Outcome::point_cut_short, 2, 4, 4, 7, 3)},
        {"cut at a record boundary, in blocks",
         shoreline({{7, 5, 3}}),
         Reading::records,
         2,
         {{7, first, 3}},
         ended(Outcome::point_cut_short, 1, 3, 0, 7, 3)},
        {"cut while skipped",
         shoreline({{1, 1, 1}, {-7, 4, 1}}, {1}),
         Reading::skipped,
         1,
         {{1, first, 0}, {-7, later, 0}},
         ended(Outcome::point_cut_short, 2, 2, 1, -7, 1)},
        {"beyond the reader's cap, decoded in one call",
         beyond_cap,
         Reading::decoded,
         cap + 1005,
         {{7, first, cap + 1000}, {8, later, 1}},
         ended(Outcome::converted, 2, cap + 1001)},
        {"beyond the reader's cap, in blocks",
         beyond_cap,
         Reading::records,
         cap + 1005,
         {{7, first, cap + 1000}, {8, later, 1}},
         ended(Outcome::converted, 2, cap + 1001)},
        {"whole polygons from the buffer, the first and longer ones in blocks",
         shoreline({{1, 2, 2}, {2, 0, 0}, {3, -4, 0}, {4, 3, 3}, {5, 1, 1}}),
         Reading::buffered,
         2,
         {{1, first, 2}, {2, later, 0}, {3, later, 0}, {4, later, 3}, {5, later, 1}},
         ended(Outcome::converted, 5, 6)},
        {"whole polygons from the buffer until one is cut",
         shoreline({{1, 1, 1}, {2, 1, 1}, {7, 2, 1}}, {1, 2}),
         Reading::buffered,
         5,
         {{1, first, 1}, {2, later, 1}, {7, later, 1}},
         ended(Outcome::point_cut_short, 3, 3, 2, 7, 1)},
        {"whole polygons from the buffer around one beyond the reader's buffer",
         shoreline(
             {{1, 1, 1}, {2, 1, 1}, {7, static_cast<std::int32_t>(cap + 3), cap + 3}, {8, 1, 1}}),
         Reading::buffered,
         cap + 5,
         {{1, first, 1}, {2, later, 1}, {7, later, cap + 3}, {8, later, 1}},
         ended(Outcome::converted, 4, cap + 6)},
        {"beyond the reader's cap, skipped",
         beyond_cap,
         Reading::skipped,
         1,
         {{7, first, 0}, {8, later, 0}},
         ended(Outcome::converted, 2, cap + 1001)},
    };
    read_every_case(cases);
}

TEST(PolygonCursor, EndsOnAReadErrorWithTheSystemsNumber) {
#if !defined(LURVO_READ_FAULTS_IN_PROCESS)
    // Leaves the test here. Without the shim the faults would be ignored, the files would read
    // whole and the expected errors would not come.
    GTEST_SKIP() << "the read fault shim stands in for a POSIX read only";
#endif
    // Laid out as a header at 0, points at 36 and 44, the second header at 52 and its point at 88,
    // 96 bytes in all. The fault positions below are offsets into this.
    const Bytes two = shoreline({{5, 2, 2}, {6, 1, 1}});
    // A fault after 20 bytes is a header read error, though a file that simply stopped there would
    // be converted with 20 trailing bytes. Among points the outcome is the same as for a short
    // file, and only EIO tells them apart. A fault at byte 96 must not pass for the end of the
    // data, even with all 3 points delivered.
    const std::vector<Case> cases = {
        {"inside the first header",
         two,
         Reading::decoded,
         2,
         {},
         ended(Outcome::header_read_error, 0, 0, 20, 0, 0, EIO),
         20},
        {"inside a point record",
         two,
         Reading::decoded,
         2,
         {{5, first, 1}},
         ended(Outcome::point_cut_short, 1, 1, 4, 5, 1, EIO),
         36 + 8 + 4},
        {"where a point record is due, skipped",
         two,
         Reading::skipped,
         2,
         {{5, first, 0}},
         ended(Outcome::point_cut_short, 1, 0, 0, 5, 0, EIO),
         36},
        {"where the second header is due",
         two,
         Reading::records,
         2,
         {{5, first, 2}},
         ended(Outcome::header_read_error, 1, 2, 0, 0, 0, EIO),
         36 + 16},
        {"where the end of the data would be",
         two,
         Reading::decoded,
         2,
         {{5, first, 2}, {6, later, 1}},
         ended(Outcome::header_read_error, 2, 3, 0, 0, 0, EIO),
         two.size()},
    };
    read_every_case(cases);
}

TEST(PolygonCursor, OpensAgainFromTheStartAndRecordsAFailedOpen) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "in.b", shoreline({{1, 1, 1}, {2, 1, 1}}));
    const std::string path = test::path_text(dir / "in.b");
    PolygonCursor cursor;
    ASSERT_TRUE(cursor.open(path.c_str()));
    ASSERT_TRUE(cursor.next_polygon());
    // Goes on to the second polygon so that the cursor holds state which opening again has to
    // drop: the later limit, the header and the counts.
    ASSERT_TRUE(cursor.next_polygon());
    EXPECT_EQ(cursor.east_limit(), later);
    ASSERT_TRUE(cursor.open(path.c_str()));
    EXPECT_FALSE(cursor.ended());
    // A default ReadingEnd is what a fresh open must leave, with no counts carried over from the
    // earlier reading.
    EXPECT_EQ(fields(cursor.end()), fields(ReadingEnd()));
    ASSERT_TRUE(cursor.next_polygon());
    EXPECT_EQ(cursor.east_limit(), first);
    EXPECT_EQ(cursor.header().polygon_id, 1);
    // A file that starts at a later polygon of its shoreline file has no first polygon's limit;
    // opened again as a whole file, it has.
    for (const auto& [start, limit] :
         {std::pair(FileStart::first_polygon, first), std::pair(FileStart::later_polygon, later)}) {
        ASSERT_TRUE(cursor.open(path.c_str(), start));
        ASSERT_TRUE(cursor.next_polygon());
        EXPECT_EQ(cursor.east_limit(), limit);
        ASSERT_TRUE(cursor.next_polygon());
        EXPECT_EQ(cursor.east_limit(), later);
    }
    // The last pass of the loop opened the file as starting at a later polygon; an open without
    // that argument must not keep it.
    ASSERT_TRUE(cursor.open(path.c_str()));
    ASSERT_TRUE(cursor.next_polygon());
    EXPECT_EQ(cursor.east_limit(), first);

    EXPECT_FALSE(cursor.open(test::path_text(dir / "missing.b").c_str()));
    EXPECT_TRUE(cursor.ended());
    EXPECT_EQ(cursor.end().outcome, Outcome::input_not_found);
#if !defined(_WIN32)
    EXPECT_EQ(cursor.end().system_error, ENOENT);
    // A directory exists but cannot be read as a file, so open itself must refuse it rather than
    // leave it to the first read.
    EXPECT_FALSE(cursor.open(test::path_text(dir.path()).c_str()));
    EXPECT_EQ(cursor.end().system_error, EISDIR);
#endif
    // A read after a failed open must not replace the reason for the failure. Outside Windows the
    // last failed open was the directory's, so this also checks that it has the same outcome as a
    // missing file.
    EXPECT_FALSE(cursor.next_polygon());
    EXPECT_EQ(cursor.end().outcome, Outcome::input_not_found);

    // Without a file, a read is an error of its own, as the reader's.
    PolygonCursor closed;
    // This cursor was never opened, so its end has no open failure to keep, and the read records
    // its own error.
    EXPECT_FALSE(closed.next_polygon());
    EXPECT_EQ(closed.end().outcome, Outcome::header_read_error);
    EXPECT_EQ(closed.end().system_error, EBADF);
}

}  // namespace
}  // namespace lurvo
