// The block path (block_path/block_path.h), in every build that this machine executes, against
// to_unit_vector and format_coordinate: the certainty of the codes at its boundaries, the known
// vertices, the edges, up to the coordinates' extremes, and the whole conversion of ten million
// vertices, compared in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block_path/block_path.h"
#include "block_path/certainty.h"
#include "conversion/polygon_loop.h"
#include "document_writer/point_lines.h"
#include "known_vertices.h"
#include "lurvo/document_writer.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"
#include "vector_variant_test.h"

namespace lurvo::detail {
namespace {

using test::known_vertices;
using test::VertexCase;

// A vertex is certain exactly when every component is farther than the margin from a rounding
// turn: one combined test, the same as the test of each component, however small the value.
TEST(VertexCertainty, IsEveryComponentsTestAtItsBoundaries) {
    const double margins[] = {0.0,
                              std::nextafter(decimal_margin, 0.0),
                              decimal_margin,
                              std::nextafter(decimal_margin, 1.0),
                              0.25,
                              0.5};
    const ComponentCode certain{0, 0.4};
    for (const double m : margins) {
        const ComponentCode c{0, m};
        const bool expected = m > decimal_margin;
        EXPECT_EQ(is_certain(c), expected) << m;
        for (int at = 0; at < 3; ++at) {
            const double certainty = vertex_certainty(at == 0 ? c : certain, at == 1 ? c : certain,
                                                      at == 2 ? c : certain);
            EXPECT_EQ(certainty > 0.0, expected) << m << " at " << at;
        }
    }
}

// The point line of the plain path: format_coordinate on each component.
std::string plain_line_of(const UnitVector& v) {
    return "<point x=\"" + test::coordinate_text(v.x) + "\" y=\"" + test::coordinate_text(v.y) +
           "\" z=\"" + test::coordinate_text(v.z) + "\"/>\r\n";
}

// Point line i of `block` as the writer writes it: from its codes, or for a fall-back point by
// format_coordinate.
std::string line_of(const PointCodeBlock& block, std::size_t i) {
    const std::uint16_t* const fallback_end = block.fallback + block.fallback_count;
    if (std::find(block.fallback, fallback_end, i) != fallback_end) {
        return plain_line_of(block.fallback_vectors[i]);
    }
    char text[max_point_code_line + point_line_overhang];
    const char* end = put_point_code_line(block, i, text);
    return {static_cast<const char*>(text), end};
}

// Points as the file holds them: big-endian records back to back.
test::Bytes records_of(const std::vector<ShorePoint>& points) {
    test::ShorelineBuilder builder;
    for (const ShorePoint& p : points) {
        builder.point(p.longitude, p.latitude);
    }
    return builder.bytes();
}

struct EdgeVertexCase {
    ShorePoint point;
    std::int16_t wrap_flag;
    std::int32_t east_limit;
};

// Vertices whose component lies within 6 * 10^-10 of a rounding turn of the fifth decimal, in
// units of 10^-5 (their x or y is 0.90199500000000499, 0.47592499999999943 and
// 0.034674999999998402): fall-back points in every build.
const ShorePoint near_turns[] = {{5591389, 25000085}, {40597969, 43000187}, {-86771288, 52000238}};

// Vertices whose components are zero or a rounding residue of zero (the sign shows), or one;
// the wrap edge under both limits; the extremes of the coordinates.
std::vector<EdgeVertexCase> edge_vertices() {
    std::vector<EdgeVertexCase> cases;
    const std::int32_t quarter = 90000000;
    for (std::int32_t lon_quarters = -8; lon_quarters <= 8; ++lon_quarters) {
        for (std::int32_t lat_quarters = -4; lat_quarters <= 4; ++lat_quarters) {
            for (const std::int32_t offset : {-1, 0, 1}) {
                for (const std::int32_t limit : {first_east_limit, later_east_limit}) {
                    for (const std::int16_t wrap : {std::int16_t{0}, std::int16_t{1}}) {
                        cases.push_back({{lon_quarters * quarter + offset, lat_quarters * quarter},
                                         wrap,
                                         limit});
                        cases.push_back({{lon_quarters * quarter, lat_quarters * quarter + offset},
                                         wrap,
                                         limit});
                    }
                }
            }
        }
    }
    for (const std::int32_t extreme : {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1}) {
        cases.push_back({{extreme, extreme}, 1, later_east_limit});
        cases.push_back({{extreme, 0}, 1, first_east_limit});
        cases.push_back({{0, extreme}, 0, first_east_limit});
    }
    return cases;
}

// Each test below runs once for every build of the kernels that this machine executes.
class BlockPath : public test::VectorVariantTest {
  protected:
    const BlockPathKernels& kernels() const { return kernels_of(block_path_variants()); }
};

TEST_P(BlockPath, GiveTheTextOfToUnitVectorAtTheEdges) {
    const auto block = std::make_unique<VertexBlock>();
    std::size_t fallback_total = 0;
    for (const EdgeVertexCase& c : edge_vertices()) {
        const test::Bytes record = records_of({c.point});
        fallback_total +=
            kernels().to_point_codes({record.data(), 1}, c.wrap_flag, c.east_limit, *block);
        ASSERT_EQ(line_of(block->codes, 0),
                  plain_line_of(to_unit_vector(c.point, c.wrap_flag, c.east_limit)))
            << c.point.longitude << ", " << c.point.latitude << " wrap " << c.wrap_flag << " limit "
            << c.east_limit;
    }
    // Components such as cos(90 degrees), about 6e-17, and zeros have their signs: no vertex at
    // or beside a multiple of 90 degrees, at a pole or on the antimeridian, is a fall-back point.
    EXPECT_EQ(fallback_total, 0U);
}

// A vertex near a rounding turn is a fall-back point, written as to_unit_vector and
// format_coordinate write it, wherever it lies in a block.
TEST_P(BlockPath, WriteTheFallBackPointsNearRoundingTurnsAsThePlainPath) {
    std::vector<ShorePoint> points(100);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        points[i] = {n * 1000003, n * 700001};
    }
    for (std::size_t k = 0; k < std::size(near_turns); ++k) {
        points[17 + 31 * k] = near_turns[k];
    }
    const test::Bytes records = records_of(points);
    const auto block = std::make_unique<VertexBlock>();
    EXPECT_EQ(
        kernels().to_point_codes({records.data(), points.size()}, 0, first_east_limit, *block),
        std::size(near_turns));
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(line_of(block->codes, i),
                  plain_line_of(to_unit_vector(points[i], 0, first_east_limit)))
            << points[i].longitude << ", " << points[i].latitude;
    }
}

// The document lines of the known vertices above, as each build of the block path writes them.
TEST_P(BlockPath, WriteTheKnownVerticesLines) {
    const auto block = std::make_unique<VertexBlock>();
    for (const VertexCase& c : known_vertices) {
        const test::Bytes record = records_of({{c.longitude, c.latitude}});
        kernels().to_point_codes({record.data(), 1}, c.wrap_flag, c.east_limit, *block);
        EXPECT_EQ(line_of(block->codes, 0),
                  std::string("<point x=\"") + c.x + "\" y=\"" + c.y + "\" z=\"" + c.z + "\"/>\r\n")
            << c.longitude << ", " << c.latitude << " wrap " << c.wrap_flag;
    }
}

// Whole blocks of the angles that 32-bit coordinates reach, up to both extremes, so that every
// lane of the vector loops meets them.
TEST_P(BlockPath, GiveTheTextOfToUnitVectorUpToTheCoordinateExtremes) {
    std::mt19937_64 random(3);
    std::vector<ShorePoint> points;
    for (std::int64_t step = 0; step < 4096; ++step) {
        const auto spread = static_cast<std::int64_t>(random() % 1000);
        const std::int64_t near_extreme = step % 2 == 0 ? INT32_MIN + step / 2 * 1000 + spread
                                                        : INT32_MAX - step / 2 * 1000 - spread;
        points.push_back(
            {static_cast<std::int32_t>(near_extreme), static_cast<std::int32_t>(random())});
        points.push_back(
            {static_cast<std::int32_t>(random()), static_cast<std::int32_t>(near_extreme)});
    }
    const test::Bytes records = records_of(points);
    const auto block = std::make_unique<VertexBlock>();
    for (std::size_t first = 0; first < points.size(); first += point_block_size) {
        const std::int16_t wrap_flag = first % 512 == 0 ? 1 : 0;
        kernels().to_point_codes({&records[first * shore_point_size], point_block_size}, wrap_flag,
                                 later_east_limit, *block);
        for (std::size_t i = 0; i < point_block_size; ++i) {
            const ShorePoint p = points[first + i];
            ASSERT_EQ(line_of(block->codes, i),
                      plain_line_of(to_unit_vector(p, wrap_flag, later_east_limit)))
                << p.longitude << ", " << p.latitude;
        }
    }
}

// A deterministic shoreline file of about `vertices` vertices: polygons of 0 to 700 points
// (blocks split at every offset), the first with the wrap flag, the rest with and without;
// most coordinates plausible, some anywhere in 32 bits, and the edge vertices among them.
test::Bytes mixed_shoreline(std::uint64_t seed, std::int64_t vertices) {
    std::mt19937_64 random(seed);
    const std::vector<EdgeVertexCase> edges = edge_vertices();
    test::ShorelineBuilder builder;
    std::int32_t id = 0;
    std::size_t edge = 0;
    for (std::int64_t written = 0; written < vertices;) {
        if (id == 3) {
            builder.polygon(id++, -3, 1);  // no points: the next header follows at once
        }
        const auto count = static_cast<std::int32_t>(random() % 701);
        const auto wrap_flag = static_cast<std::int16_t>(id == 0 ? 1 : random() % 2);
        builder.polygon(id++, count, wrap_flag);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint64_t kind = random() % 64;
            if (kind == 0) {
                const ShorePoint p = edge % 16 == 15 ? near_turns[edge / 16 % std::size(near_turns)]
                                                     : edges[edge % edges.size()].point;
                ++edge;
                builder.point(p.longitude, p.latitude);
            } else if (kind == 1) {
                builder.point(static_cast<std::int32_t>(random()),
                              static_cast<std::int32_t>(random()));
            } else {
                builder.point(static_cast<std::int32_t>(random() % 450000001) - 180000000,
                              static_cast<std::int32_t>(random() % 180000001) - 90000000);
            }
        }
        written += count;
    }
    return builder.bytes();
}

// The plain conversion, record by record through to_unit_vector and write_point, as the
// reference for the block path.
void convert_plainly(ShorelineReader& reader, ShorelineXmlWriter& writer) {
    std::int32_t east_limit = first_east_limit;
    PolygonHeader header;
    ShorePoint point;
    while (reader.read_header(header)) {
        writer.begin_polygon();
        for (std::int32_t i = 0; i < header.point_count && reader.read_point(point); ++i) {
            writer.write_point(to_unit_vector(point, header.wrap_flag, east_limit));
        }
        writer.end_polygon();
        east_limit = later_east_limit;
    }
}

// The document of `input`, in memory: plainly, or through the block path with the builds of
// one instruction set.
std::string convert_in_memory(const std::filesystem::path& input,
                              const cpu::InstructionSet* block_path) {
    test::StringSink sink;
    ShorelineXmlWriter writer;
    writer.begin_document(ByteSink(sink));
    if (block_path == nullptr) {
        ShorelineReader reader;
        EXPECT_TRUE(reader.open(test::path_text(input).c_str()));
        convert_plainly(reader, writer);
    } else {
        const BlockPathKernels& kernels =
            cpu::find_variant(block_path_variants(), *block_path)->kernels;
        PolygonCursor cursor;
        EXPECT_TRUE(cursor.open(test::path_text(input).c_str()));
        EXPECT_EQ(detail::convert_polygons(cursor, writer, kernels).outcome, Outcome::converted);
    }
    writer.end_document();
    EXPECT_FALSE(writer.failed());
    return sink.document;
}

// Ten million vertices through the block path and, one by one, through to_unit_vector and
// write_point give the same document, byte for byte (why: block_path.cpp and certainty.h). The
// vertices near rounding turns mixed in are fall-back points; such vertices occur too seldom to
// be found at random, and the bound test of the approximate sine and cosine checks the error
// bound they rest on.
TEST_P(BlockPath, WriteTheDocumentOfThePlainPathOnTenMillionVertices) {
    const test::ScopedTempDir dir;
    const std::filesystem::path input = dir / "mixed.b";
    constexpr int chunks = 10;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        test::write_file(input, mixed_shoreline(static_cast<std::uint64_t>(chunk) + 1, 1000000));
        const cpu::InstructionSet block_path = GetParam();
        const std::string plain = convert_in_memory(input, nullptr);
        const std::string block = convert_in_memory(input, &block_path);
        ASSERT_GT(plain.size(), 47000000U);
        const auto difference =
            std::mismatch(plain.begin(), plain.end(), block.begin(), block.end());
        ASSERT_TRUE(difference.first == plain.end() && difference.second == block.end())
            << "chunk " << chunk << " differs at byte " << (difference.first - plain.begin());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, BlockPath, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo::detail
