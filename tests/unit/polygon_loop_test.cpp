// The polygon loop (conversion/polygon_loop.h), in every build that this machine executes,
// against the loop of one polygon at a time through to_unit_vector and write_point: the same
// document and the same end on files of short polygons, which the loop gathers into blocks
// (across the reader's buffer, at a block's end, between wrap flags, with counts of zero and
// less, with the first polygon's limit, before a cut or a read error), and the same counts when
// the output refuses a load at any byte of a polygon's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "block_path/block_path.h"
#include "block_path/point_codes.h"
#include "conversion/polygon_loop.h"
#include "document_writer/writer_access.h"
#include "lurvo/document_writer.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"
#include "vector_variant_test.h"
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
#include "read_fault_shim.h"
#endif

namespace lurvo::detail {
namespace {

using test::Bytes;
using test::ShorelineBuilder;

// What the output received, with the text the writer still held when the conversion stopped.
struct Converted {
    ReadingEnd end;
    std::string document;
};

auto fields(const ReadingEnd& end) {
    return std::tuple(static_cast<int>(end.outcome), end.system_error, end.polygon_id,
                      end.point_index, end.trailing_bytes, end.polygon_count, end.point_count);
}

// A sink that refuses its `refused`-th load (none when 0) and keeps the ones before.
struct RefusingSink {
    int refused = 0;
    int loads = 0;
    std::string document;
    bool operator()(std::string_view bytes) {
        if (++loads == refused) {
            return false;
        }
        document += bytes;
        return true;
    }
};

// The loop of one polygon at a time: each polygon begun, its points in blocks of
// point_block_size by to_unit_vector and write_point, ended; the writer's failure asked after
// each block and each end, and then the counts less the block that failed.
ReadingEnd convert_one_polygon_at_a_time(PolygonCursor& cursor, ShorelineXmlWriter& writer) {
    const auto refused = [&](std::size_t unwritten) {
        ReadingEnd end = cursor.end();
        end.outcome = Outcome::write_failed;
        end.system_error = writer.system_error();
        end.point_count -= unwritten;
        return end;
    };
    std::array<std::int32_t, point_block_size> longitudes{};
    std::array<std::int32_t, point_block_size> latitudes{};
    while (cursor.next_polygon()) {
        writer.begin_polygon();
        while (cursor.points_left() != 0) {
            const std::size_t count = cursor.read_points(longitudes, latitudes);
            for (std::size_t i = 0; i < count; ++i) {
                writer.write_point(to_unit_vector({longitudes[i], latitudes[i]},
                                                  cursor.header().wrap_flag, cursor.east_limit()));
            }
            if (writer.failed()) {
                return refused(count);
            }
            if (cursor.ended()) {
                return cursor.end();
            }
        }
        writer.end_polygon();
        if (writer.failed()) {
            return refused(0);
        }
    }
    return cursor.end();
}

class PolygonLoop : public test::VectorVariantTest {
  protected:
    // `input` converted into a sink that refuses load `refused`, by the polygon loop with
    // this test's build or, without one, a polygon at a time; with `fault_after`, the reads of
    // `input` fail with EIO after so many bytes.
    Converted convert(const std::string& input, const BlockPathKernels* kernels, int refused,
                      std::optional<std::size_t> fault_after) {
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
        lurvo_test_fail_reads(fault_after ? input.c_str() : nullptr, fault_after.value_or(0));
#else
        static_cast<void>(fault_after);  // no fault shim here: the read-error cases are skipped
#endif
        PolygonCursor cursor;
        EXPECT_TRUE(cursor.open(input.c_str()));
        RefusingSink sink;
        sink.refused = refused;
        ShorelineXmlWriter writer;
        writer.begin_document(ByteSink(sink));
        Converted converted;
        converted.end = kernels != nullptr ? convert_polygons(cursor, writer, *kernels)
                                           : convert_one_polygon_at_a_time(cursor, writer);
        if (converted.end.outcome == Outcome::converted) {
            writer.end_document();
        }
        converted.document = sink.document + std::string(WriterAccess::buffered_text(writer));
#if defined(LURVO_READ_FAULTS_IN_PROCESS)
        lurvo_test_fail_reads(nullptr, 0);
#endif
        return converted;
    }

    // The polygon loop converts `bytes` as one polygon at a time does, the output refusing
    // load `refused`; answers how the reference ended.
    ReadingEnd expect_the_reference(const Bytes& bytes, int refused = 0,
                                    std::optional<std::size_t> fault_after = std::nullopt) {
        const test::ScopedTempDir dir;
        test::write_file(dir / "in.b", bytes);
        const std::string input = test::path_text(dir / "in.b");
        const Converted reference = convert(input, nullptr, refused, fault_after);
        const Converted loop =
            convert(input, &kernels_of(block_path_variants()), refused, fault_after);
        EXPECT_EQ(fields(loop.end), fields(reference.end));
        EXPECT_EQ(loop.document.size(), reference.document.size());
        EXPECT_TRUE(loop.document == reference.document);
        return reference.end;
    }
};

// Vertices whose text tells the east limit and the wrap flag apart (270 and 200 degrees, wrapped
// or not) or that are fall-back points (a pole, the antimeridian), and an ordinary one.
constexpr std::array<ShorePoint, 5> telling_points = {
    {{270000000, 0}, {200000000, 30000000}, {0, 90000000}, {-180000000, 0}, {12345678, -3456789}}};

// Polygons of the given counts, each announcing as many points as it stores, with the given
// wrap flags in turn; every point one of telling_points, in turn.
Bytes short_polygons(const std::vector<std::int32_t>& counts,
                     const std::vector<std::int16_t>& wrap_flags = {1}) {
    ShorelineBuilder builder;
    std::size_t point = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        builder.polygon(static_cast<std::int32_t>(i), counts[i], wrap_flags[i % wrap_flags.size()]);
        for (std::int32_t p = 0; p < counts[i]; ++p, ++point) {
            const ShorePoint& at = telling_points[point % telling_points.size()];
            builder.point(at.longitude, at.latitude);
        }
    }
    return builder.bytes();
}

Bytes with_tail(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::vector<std::int32_t> repeated(std::size_t times, std::vector<std::int32_t> counts) {
    std::vector<std::int32_t> all;
    for (std::size_t t = 0; t < times; ++t) {
        all.insert(all.end(), counts.begin(), counts.end());
    }
    return all;
}

TEST_P(PolygonLoop, GathersShortPolygonsAndWritesWhatOnePolygonAtATimeWrites) {
    const Bytes one_point = short_polygons(repeated(30000, {1}));  // beyond the reader's buffer
    struct Case {
        const char* name;
        Bytes bytes;
        Outcome outcome;
    };
    const Case cases[] = {
        {"1-point polygons across the reader's buffer", one_point, Outcome::converted},
        {"the first polygon's limit, then the later one, with and without the wrap flag",
         short_polygons({1, 1, 1, 1}, {1, 1, 0, 1}), Outcome::converted},
        {"wrap flags changing between short polygons",
         short_polygons(repeated(300, {1, 2, 1, 5, 3}), {0, 1, 1, -2, 0, 0, 7}),
         Outcome::converted},
        {"zero and negative counts inside a batch",
         short_polygons(repeated(200, {0, 1, -1, 3, INT32_MIN, 0, 2})), Outcome::converted},
        {"only polygons without points, more than a block holds",
         short_polygons(repeated(700, {0, -5})), Outcome::converted},
        {"polygons that fill a block exactly, straddle its end, or exceed it",
         short_polygons({1, 255, 256, 100, 100, 57, 255, 2, 257, 1, 600, 3}), Outcome::converted},
        {"a cut inside a point record after short polygons",
         with_tail(short_polygons(repeated(50, {1, 4})),
                   ShorelineBuilder().polygon(9, 5).point(1, 1).raw({1, 2, 3, 4}).bytes()),
         Outcome::point_cut_short},
        {"a cut at a record boundary after short polygons",
         with_tail(short_polygons(repeated(50, {2})),
                   ShorelineBuilder().polygon(-9, 3).point(1, 1).bytes()),
         Outcome::point_cut_short},
        {"a cut inside a header after short polygons", with_tail(one_point, Bytes(35, 1)),
         Outcome::converted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_the_reference(c.bytes).outcome, c.outcome);
    }
}

TEST_P(PolygonLoop, EndsOnAReadErrorAmongShortPolygonsAsOnePolygonAtATime) {
#if !defined(LURVO_READ_FAULTS_IN_PROCESS)
    GTEST_SKIP() << "the read fault shim stands in for a POSIX read only";
#endif
    const Bytes one_point = short_polygons(repeated(30000, {1}));
    // Inside the first read, where a point record and where a header is due after the first
    // buffer's short polygons, and inside a header there.
    for (const std::size_t after : {std::size_t{400}, std::size_t{1048576} + 8,
                                    std::size_t{1048576} + 36, std::size_t{1048576} + 20}) {
        SCOPED_TRACE(after);
        const Outcome outcome = expect_the_reference(one_point, 0, after).outcome;
        EXPECT_TRUE(outcome == Outcome::point_cut_short || outcome == Outcome::header_read_error);
    }
}

// A refused load ends the conversion with the counts of one polygon at a time wherever it falls:
// a prefix polygon shifts the end of the writer's first load over each byte of a short polygon's
// text (its start line, its point lines, its end line and each boundary between them).
TEST_P(PolygonLoop, CountsARefusedWriteAsOnePolygonAtATimeWhereverItFalls) {
    struct Family {
        const char* name;
        std::int32_t points;  // of each polygon after the prefix
        std::vector<std::int16_t> wrap_flags;
    };
    const Family families[] = {
        {"1-point polygons, full blocks", 1, {0}},
        {"1-point polygons, wrap flags changing every third", 1, {0, 0, 0, 1, 1, 1}},
        {"5-point polygons", 5, {0}},
        {"polygons longer than a block", 300, {0}},
    };
    // A polygon's text: an 11-byte start line, 46-byte point lines, a 12-byte end line.
    constexpr std::int32_t most_shifts = 11 + 5 * 46 + 12;
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        const std::int32_t text = 11 + family.points * 46 + 12;
        for (std::int32_t shift = 0; shift < std::min(text, most_shifts); ++shift) {
            SCOPED_TRACE(shift);
            // The prefix's point lines: `shift` of them a byte longer (a minus sign).
            ShorelineBuilder builder;
            builder.polygon(-1, most_shifts, 0)
                .repeated_point(shift, -45000000, 45000000)
                .repeated_point(most_shifts - shift, 45000000, 45000000);
            for (std::int32_t i = 0; i < 1100000 / text; ++i) {
                const auto at = static_cast<std::size_t>(i) % family.wrap_flags.size();
                builder.polygon(i, family.points, family.wrap_flags[at])
                    .repeated_point(family.points, 45000000, 45000000);
            }
            EXPECT_EQ(expect_the_reference(builder.bytes(), 1).outcome, Outcome::write_failed);
            if (HasFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, PolygonLoop, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo::detail
