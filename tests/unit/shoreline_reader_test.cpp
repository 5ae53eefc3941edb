// The reader: records in file order through its block buffer, the end of the data told from a
// point list cut short and from a read error, and the identity of the file it has open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "lurvo/shoreline_reader.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

using test::Bytes;

// A file of 52 bytes, every field set: polygon 7 with two points, attributes 1, -1, 0, 0, 0,
// 0, wrap flag 1 and attribute_short -2, then the points (10, 20) and (-25, -90) degrees.
const Bytes two_point_polygon = {
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFF,
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFE, 0x00, 0x98, 0x96,
    0x80, 0x01, 0x31, 0x2D, 0x00, 0xFE, 0x82, 0x87, 0xC0, 0xFA, 0xA2, 0xB5, 0x80,
};

// What a reader delivered from a file, in the order the run asks for records.
struct ReadLog {
    std::vector<PolygonHeader> headers;
    std::vector<ShorePoint> points;
    bool point_list_cut = false;
    bool read_failed = false;
};

// Points one by one (`block` 0, read_point) or in blocks of up to `block` undecoded records
// (read_point_records), as the converter reads them.
ReadLog read_all_in(const std::filesystem::path& path, std::size_t block) {
    ShorelineReader reader;
    EXPECT_TRUE(reader.open(test::path_text(path).c_str()));
    ReadLog log;
    PolygonHeader header;
    while (reader.read_header(header)) {
        log.headers.push_back(header);
        for (std::int32_t done = 0; done < header.point_count;) {
            if (block == 0) {
                ShorePoint point;
                if (!reader.read_point(point)) {
                    log.point_list_cut = true;
                    return log;
                }
                log.points.push_back(point);
                ++done;
                continue;
            }
            const auto wanted =
                std::min<std::size_t>(block, static_cast<std::size_t>(header.point_count - done));
            const PointRecords records = reader.read_point_records(wanted);
            for (std::size_t i = 0; i < records.count; ++i) {
                log.points.push_back(records.point(i));
            }
            if (records.cut_short) {
                log.point_list_cut = true;
                return log;
            }
            done += static_cast<std::int32_t>(records.count);
        }
    }
    log.read_failed = reader.read_failed();
    reader.close();
    return log;
}

// What the reader delivers one point at a time; reading in blocks (of 3, of the converter's
// 256, and beyond the cap of one call) must deliver the same.
ReadLog read_all(const Bytes& content) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "input.b", content);
    ReadLog log = read_all_in(dir / "input.b", 0);
    for (const std::size_t block : {std::size_t{3}, std::size_t{256}, std::size_t{200000}}) {
        const ReadLog in_blocks = read_all_in(dir / "input.b", block);
        EXPECT_EQ(in_blocks.headers.size(), log.headers.size()) << block;
        EXPECT_EQ(in_blocks.point_list_cut, log.point_list_cut) << block;
        EXPECT_EQ(in_blocks.read_failed, log.read_failed) << block;
        EXPECT_TRUE(std::equal(log.points.begin(), log.points.end(), in_blocks.points.begin(),
                               in_blocks.points.end(),
                               [](const ShorePoint& a, const ShorePoint& b) {
                                   return a.longitude == b.longitude && a.latitude == b.latitude;
                               }))
            << block;
    }
    return log;
}

TEST(ShorelineReader, DecodesEveryFieldOfATwoPointPolygon) {
    const ReadLog log = read_all(two_point_polygon);
    ASSERT_EQ(log.headers.size(), 1U);
    const PolygonHeader& h = log.headers[0];
    EXPECT_EQ(h.polygon_id, 7);
    EXPECT_EQ(h.point_count, 2);
    EXPECT_EQ(h.attributes, (std::array<std::int32_t, 6>{1, -1, 0, 0, 0, 0}));
    EXPECT_EQ(h.wrap_flag, 1);
    EXPECT_EQ(h.attribute_short, -2);
    ASSERT_EQ(log.points.size(), 2U);
    EXPECT_EQ(log.points[0].longitude, 10000000);
    EXPECT_EQ(log.points[0].latitude, 20000000);
    EXPECT_EQ(log.points[1].longitude, -25000000);
    EXPECT_EQ(log.points[1].latitude, -90000000);
    EXPECT_FALSE(log.point_list_cut);
    EXPECT_FALSE(log.read_failed);
}

TEST(ShorelineReader, IgnoresARemainderShorterThanAHeader) {
    for (std::size_t extra = 1; extra < polygon_header_size; ++extra) {
        Bytes content = two_point_polygon;
        content.insert(content.end(), extra, 0xAB);
        const ReadLog log = read_all(content);
        EXPECT_EQ(log.headers.size(), 1U) << extra;
        EXPECT_EQ(log.points.size(), 2U) << extra;
        EXPECT_FALSE(log.point_list_cut) << extra;
    }
}

TEST(ShorelineReader, ReadsThirtySixTrailingBytesAsTheNextHeader) {
    Bytes content = two_point_polygon;
    content.insert(content.end(), polygon_header_size, 0x00);
    const ReadLog log = read_all(content);
    ASSERT_EQ(log.headers.size(), 2U);
    EXPECT_EQ(log.headers[1].point_count, 0);
}

// Cutting the file at every length shows where a header ends the data normally and where a
// point list is cut short.
TEST(ShorelineReader, FileCutAtEveryLength) {
    for (std::size_t length = 0; length <= two_point_polygon.size(); ++length) {
        const ReadLog log = read_all(Bytes(two_point_polygon.begin(),
                                           two_point_polygon.begin() + static_cast<long>(length)));
        if (length < polygon_header_size) {
            EXPECT_TRUE(log.headers.empty()) << length;
            EXPECT_FALSE(log.point_list_cut) << length;
        } else {
            EXPECT_EQ(log.headers.size(), 1U) << length;
            EXPECT_EQ(log.points.size(), (length - polygon_header_size) / shore_point_size)
                << length;
            EXPECT_EQ(log.point_list_cut, length < two_point_polygon.size()) << length;
        }
        EXPECT_FALSE(log.read_failed) << length;
    }
}

TEST(ShorelineReader, ReadsNoPointsForZeroOrNegativeCounts) {
    for (const std::int32_t count : {0, -5, INT32_MIN}) {
        const Bytes content =
            test::ShorelineBuilder().polygon(1, count).polygon(2, 1).point(5, 6).bytes();
        const ReadLog log = read_all(content);
        ASSERT_EQ(log.headers.size(), 2U) << count;
        EXPECT_EQ(log.headers[1].polygon_id, 2) << count;
        ASSERT_EQ(log.points.size(), 1U) << count;
        EXPECT_EQ(log.points[0].longitude, 5) << count;
    }
}

TEST(ShorelineReader, ReadsLineEndAndEndOfFileBytesAsData) {
    const Bytes content = test::ShorelineBuilder()
                              .polygon(1, 2)
                              .raw({0x00, 0x00, 0x0D, 0x0A, 0x00, 0x1A, 0x00, 0x1A})
                              .point(1, 2)
                              .bytes();
    const ReadLog log = read_all(content);
    ASSERT_EQ(log.points.size(), 2U);
    EXPECT_EQ(log.points[0].longitude, 3338);
    EXPECT_EQ(log.points[0].latitude, 1703962);
    EXPECT_EQ(log.points[1].latitude, 2);
}

// Records that straddle the block boundary must be put together from both blocks.
TEST(ShorelineReader, ReadsRecordsAcrossBlockBoundaries) {
    test::ShorelineBuilder builder;
    const std::int32_t count =
        3 * static_cast<std::int32_t>(ShorelineReader::buffer_size / shore_point_size) + 7;
    builder.polygon(1, count);
    for (std::int32_t i = 0; i < count; ++i) {
        builder.point(i, -i);
    }
    builder.polygon(2, 0);
    const ReadLog log = read_all(builder.bytes());
    ASSERT_EQ(log.points.size(), static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(log.points[static_cast<std::size_t>(i)].longitude, i);
        ASSERT_EQ(log.points[static_cast<std::size_t>(i)].latitude, -i);
    }
    ASSERT_EQ(log.headers.size(), 2U);
    EXPECT_EQ(log.headers[1].polygon_id, 2);
}

TEST(ShorelineReader, RefusesMissingFilesAndDirectories) {
    const test::ScopedTempDir dir;
    ShorelineReader reader;
    EXPECT_FALSE(reader.open(test::path_text(dir / "missing.b").c_str()));
    EXPECT_FALSE(reader.open(test::path_text(dir.path()).c_str()));
}

TEST(ShorelineReader, TellsAReadErrorFromTheEndOfTheData) {
#if defined(_WIN32)
    GTEST_SKIP() << "no file on Windows that opens and then fails every read";
#endif
    // Offset 0 of a process's own memory is never mapped: the open succeeds, the read fails.
    ShorelineReader reader;
    ASSERT_TRUE(reader.open("/proc/self/mem"));
    PolygonHeader header;
    EXPECT_FALSE(reader.read_header(header));
    EXPECT_TRUE(reader.read_failed());
}

// By a hard link everywhere, and by a symbolic link where making one needs no privilege.
TEST(ShorelineReader, KnowsTheFileItHasOpenByAnyName) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "input.b", Bytes{});
    std::filesystem::create_hard_link(dir / "input.b", dir / "hard.b");
    test::write_file(dir / "other.b", Bytes{});
    ShorelineReader reader;
    ASSERT_TRUE(reader.open(test::path_text(dir / "input.b").c_str()));
    EXPECT_TRUE(reader.is_same_file_as(test::path_text(dir / "hard.b").c_str()));
#if !defined(_WIN32)
    std::filesystem::create_symlink(dir / "input.b", dir / "link.b");
    EXPECT_TRUE(reader.is_same_file_as(test::path_text(dir / "link.b").c_str()));
#endif
    EXPECT_FALSE(reader.is_same_file_as(test::path_text(dir / "other.b").c_str()));
    EXPECT_FALSE(reader.is_same_file_as(test::path_text(dir / "missing.b").c_str()));
}

// A valid polygon larger than one call delivers, read as the header's example reads it: the
// cap gives its own answer (the cap's count of records, not cut short), so the whole polygon
// arrives and the next header after it; a polygon of the same count cut one record short is
// still told apart.
TEST(ShorelineReader, AValidPolygonBeyondTheCapOfOneCallArrivesWhole) {
    const std::int32_t count = 200000;
    ASSERT_GT(static_cast<std::size_t>(count), ShorelineReader::max_point_records);
    test::ShorelineBuilder builder;
    builder.polygon(1, count);
    for (std::int32_t i = 0; i < count; ++i) {
        builder.point(i, -i);
    }
    const Bytes whole = test::ShorelineBuilder(builder).polygon(2, 0).bytes();
    const Bytes cut(builder.bytes().begin(), builder.bytes().end() - 8);
    const test::ScopedTempDir dir;
    for (const bool is_cut : {false, true}) {
        SCOPED_TRACE(is_cut ? "cut one record short" : "whole");
        test::write_file(dir / "input.b", is_cut ? cut : whole);
        ShorelineReader reader;
        ASSERT_TRUE(reader.open(test::path_text(dir / "input.b").c_str()));
        PolygonHeader header;
        ASSERT_TRUE(reader.read_header(header));
        const PointRecords first = reader.read_point_records(static_cast<std::size_t>(count));
        EXPECT_EQ(first.count, ShorelineReader::max_point_records);
        EXPECT_FALSE(first.cut_short);
        std::int32_t done = static_cast<std::int32_t>(first.count);
        bool cut_short = false;
        bool in_order = first.point(0).longitude == 0;
        while (done < header.point_count && !cut_short) {
            const PointRecords records =
                reader.read_point_records(static_cast<std::size_t>(header.point_count - done));
            for (std::size_t i = 0; i < records.count; ++i) {
                in_order = in_order && records.point(i).longitude == done + static_cast<int>(i);
            }
            done += static_cast<std::int32_t>(records.count);
            cut_short = records.cut_short;
        }
        EXPECT_TRUE(in_order);
        EXPECT_EQ(cut_short, is_cut);
        EXPECT_EQ(done, is_cut ? count - 1 : count);
        if (!is_cut) {
            ASSERT_TRUE(reader.read_header(header));
            EXPECT_EQ(header.polygon_id, 2);
        }
    }
}

// After a read that answered false, the reader says how many bytes arrived after the last
// whole record: what a file cut inside a header, or inside a point record, leaves.
TEST(ShorelineReader, CountsTheBytesAfterTheLastWholeRecord) {
    for (std::size_t extra = 0; extra < polygon_header_size; ++extra) {
        SCOPED_TRACE(extra);
        Bytes content = two_point_polygon;
        content.insert(content.end(), extra, 0xAB);
        const test::ScopedTempDir dir;
        test::write_file(dir / "input.b", content);
        ShorelineReader reader;
        ASSERT_TRUE(reader.open(test::path_text(dir / "input.b").c_str()));
        PolygonHeader header;
        ShorePoint point;
        EXPECT_EQ(reader.trailing_bytes(), 0U);
        ASSERT_TRUE(reader.read_header(header));
        ASSERT_TRUE(reader.read_point(point));
        ASSERT_TRUE(reader.read_point(point));
        EXPECT_FALSE(reader.read_header(header));
        EXPECT_EQ(reader.trailing_bytes(), extra);
        EXPECT_FALSE(reader.read_failed());
    }
    for (const std::size_t partial : {std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(partial);
        const test::ScopedTempDir dir;
        test::write_file(dir / "input.b",
                         Bytes(two_point_polygon.begin(),
                               two_point_polygon.begin() + static_cast<long>(36 + 8 + partial)));
        for (const bool in_a_block : {false, true}) {
            ShorelineReader reader;
            ASSERT_TRUE(reader.open(test::path_text(dir / "input.b").c_str()));
            PolygonHeader header;
            ShorePoint point;
            ASSERT_TRUE(reader.read_header(header));
            if (in_a_block) {
                const PointRecords records = reader.read_point_records(2);
                EXPECT_TRUE(records.cut_short);
                EXPECT_EQ(records.count, 1U);
            } else {
                ASSERT_TRUE(reader.read_point(point));
                EXPECT_FALSE(reader.read_point(point));
            }
            EXPECT_EQ(reader.trailing_bytes(), partial);
        }
    }
}

// A reader without a file (never opened, or closed) fails every read as an error of its own,
// where an empty file ends its data normally.
TEST(ShorelineReader, AReadWithoutAnOpenFileIsAFailureNotAnEmptyFile) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "empty.b", Bytes{});
    enum class Reader { never_opened, opened_empty_file, closed };
    for (const Reader kind : {Reader::never_opened, Reader::opened_empty_file, Reader::closed}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ShorelineReader reader;
        if (kind != Reader::never_opened) {
            ASSERT_TRUE(reader.open(test::path_text(dir / "empty.b").c_str()));
        }
        if (kind == Reader::closed) {
            reader.close();
        }
        PolygonHeader header;
        ShorePoint point;
        EXPECT_FALSE(reader.read_header(header));
        const bool without_file = kind != Reader::opened_empty_file;
        EXPECT_EQ(reader.read_failed(), without_file);
        EXPECT_EQ(reader.system_error(), without_file ? EBADF : 0);
        if (without_file) {
            EXPECT_FALSE(reader.read_point(point));
            EXPECT_TRUE(reader.read_point_records(4).cut_short);
            EXPECT_EQ(reader.system_error(), EBADF);
        }
    }
}

// Opening a reader again closes the file it had open: a thousand opens hold one descriptor,
// and each open reads its own file from its first byte.
TEST(ShorelineReader, OpeningAgainClosesTheFileItHadOpen) {
#if !defined(__linux__)
    GTEST_SKIP() << "counts the process's descriptors in /proc/self/fd, which only Linux has";
#else
    const auto open_descriptors = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/self/fd")) {
            ++count;
        }
        return count;
    };
    const test::ScopedTempDir dir;
    test::write_file(dir / "a.b", test::ShorelineBuilder().polygon(1, 0).bytes());
    test::write_file(dir / "b.b", test::ShorelineBuilder().polygon(2, 0).bytes());
    ShorelineReader reader;
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(reader.open(test::path_text(dir / (i % 2 == 0 ? "a.b" : "b.b")).c_str()));
        PolygonHeader header;
        ASSERT_TRUE(reader.read_header(header));
        ASSERT_EQ(header.polygon_id, i % 2 == 0 ? 1 : 2);
    }
    EXPECT_LE(open_descriptors(), before + 1);
    EXPECT_FALSE(reader.open(test::path_text(dir / "missing.b").c_str()));
    EXPECT_EQ(open_descriptors(), before);
#endif
}

// A reader moves with its file and its place in it: returned from a function, kept in a
// vector, assigned. The reader moved from is as a new one (its reads fail without a file) and
// may open a file of its own; a reader assigned to lets go of its own file (one descriptor per
// file in the end).
TEST(ShorelineReader, MovesWithItsFileAndItsPlaceAndLeavesAnEmptyReader) {
    const test::ScopedTempDir dir;
    test::write_file(dir / "a.b",
                     test::ShorelineBuilder().polygon(1, 1).point(10, 20).polygon(2, 0).bytes());
    test::write_file(dir / "b.b", test::ShorelineBuilder().polygon(3, 0).bytes());
    const auto opened = [&dir](const char* name) {
        ShorelineReader reader;
        EXPECT_TRUE(reader.open(test::path_text(dir / name).c_str()));
        return reader;
    };
    PolygonHeader header;
    ShorePoint point;

    ShorelineReader first = opened("a.b");
    ASSERT_TRUE(first.read_header(header));
    EXPECT_EQ(header.polygon_id, 1);
    std::vector<ShorelineReader> readers;
    readers.push_back(std::move(first));
    // The moved reader goes on where the first one was.
    ASSERT_TRUE(readers[0].read_point(point));
    EXPECT_EQ(point.longitude, 10);
    ASSERT_TRUE(readers[0].read_header(header));
    EXPECT_EQ(header.polygon_id, 2);

    // The reader moved from is empty: no file, no data, and safe to open again.
    EXPECT_FALSE(first.read_header(header));  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(first.read_failed());
    EXPECT_EQ(first.system_error(), EBADF);
    ASSERT_TRUE(first.open(test::path_text(dir / "b.b").c_str()));
    ASSERT_TRUE(first.read_header(header));
    EXPECT_EQ(header.polygon_id, 3);

    // Assigned to, a reader closes its own file and reads the other's from its place.
    ShorelineReader second = opened("a.b");
    second = std::move(readers[0]);
    EXPECT_FALSE(second.read_header(header));  // a.b ends after its second polygon
    EXPECT_FALSE(second.read_failed());
    second = opened("b.b");
    ASSERT_TRUE(second.read_header(header));
    EXPECT_EQ(header.polygon_id, 3);
    EXPECT_FALSE(readers[0].read_header(header));  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(readers[0].system_error(), EBADF);
}

}  // namespace
}  // namespace lurvo::detail
