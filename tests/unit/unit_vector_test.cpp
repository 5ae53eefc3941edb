// The vertex's geometry (unit_vector.h): to_unit_vector on vertices whose text is known, and the
// block path, in every build that this machine executes, against to_unit_vector: at the edges,
// and through the whole conversion of ten million vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/conversion_run.h"
#include "app/unit_vector.h"
#include "test_support.h"
#include "vector_variant_test.h"

namespace lurvo {
namespace {

struct VertexCase {
    std::int32_t longitude;
    std::int32_t latitude;
    std::int16_t wrap_flag;
    std::int32_t east_limit;
    const char* x;
    const char* y;
    const char* z;
};

// The axes, the poles, the diagonal vertex, a city, a latitude beyond the pole, the
// antimeridian and the wrap edge, as the document shows them. The zeros with and without a minus
// sign are the rounding residues of sin and cos, which decide the sign that the text keeps.
const VertexCase known_vertices[] = {
    {0, 0, 0, first_east_limit, "1.00000", "0.00000", "0.00000"},
    {90000000, 0, 0, first_east_limit, "0.00000", "1.00000", "0.00000"},
    {0, 90000000, 0, first_east_limit, "0.00000", "0.00000", "1.00000"},
    {0, -90000000, 0, first_east_limit, "0.00000", "0.00000", "-1.00000"},
    {45000000, 45000000, 0, first_east_limit, "0.50000", "0.50000", "0.70711"},
    {-73985000, 40758000, 0, first_east_limit, "0.20898", "-0.72808", "0.65287"},
    {10000000, 100000000, 0, first_east_limit, "-0.17101", "-0.03015", "0.98481"},
    {0, 100000000, 0, first_east_limit, "-0.17365", "0.00000", "0.98481"},  // y is -0.0
    {-180000000, 0, 0, first_east_limit, "-1.00000", "-0.00000", "0.00000"},
    // The wrap edge: 270 degrees does not wrap under the first limit, and wraps to -90 under
    // the later one; only the sign of the zero x tells them apart.
    {270000000, 0, 1, first_east_limit, "-0.00000", "-1.00000", "0.00000"},
    {270000000, 0, 1, later_east_limit, "0.00000", "-1.00000", "0.00000"},
    {270000000, 0, 0, later_east_limit, "-0.00000", "-1.00000", "0.00000"},
    {270000000, 0, -1, later_east_limit, "0.00000", "-1.00000", "0.00000"},
    {200000000, 30000000, 1, first_east_limit, "-0.81380", "-0.29620", "0.50000"},
    {200000000, 30000000, 1, later_east_limit, "-0.81380", "-0.29620", "0.50000"},
};

TEST(ToUnitVector, GivesTheAxesThePolesTheDiagonalAndTheWrapEdge) {
    for (const VertexCase& c : known_vertices) {
        const UnitVector v = to_unit_vector({c.longitude, c.latitude}, c.wrap_flag, c.east_limit);
        SCOPED_TRACE(testing::Message() << c.longitude << ", " << c.latitude << " wrap "
                                        << c.wrap_flag << " limit " << c.east_limit);
        EXPECT_EQ(test::coordinate_text(v.x), c.x);
        EXPECT_EQ(test::coordinate_text(v.y), c.y);
        EXPECT_EQ(test::coordinate_text(v.z), c.z);
    }
}

TEST(ToUnitVector, WrapsOnlyStrictlyBeyondTheLimitAndOnlyWithTheFlag) {
    const std::int32_t limit = later_east_limit;
    const UnitVector at_limit = to_unit_vector({limit, 0}, 1, limit);
    const UnitVector beyond = to_unit_vector({limit + 1, 0}, 1, limit);
    const UnitVector beyond_unflagged = to_unit_vector({limit + 1, 0}, 0, limit);
    // At the limit: 180 degrees exactly, unwrapped, so y = sin(pi) is positive.
    EXPECT_GT(at_limit.y, 0.0);
    // One unit beyond: -179.999999 degrees when wrapped, 180.000001 when not; the same
    // direction, but reached through different roundings.
    EXPECT_LT(beyond.y, 0.0);
    EXPECT_LT(beyond_unflagged.y, 0.0);
    EXPECT_NE(beyond.y, beyond_unflagged.y);
}

std::string text_of(const UnitVector& v) {
    return test::coordinate_text(v.x) + " " + test::coordinate_text(v.y) + " " +
           test::coordinate_text(v.z);
}

struct EdgeVertexCase {
    ShorePoint point;
    std::int16_t wrap_flag;
    std::int32_t east_limit;
};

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
class ToUnitVectors : public test::VectorVariantTest {
  protected:
    const UnitVectorKernels& kernels() const { return kernels_of(unit_vector_variants()); }
};

TEST_P(ToUnitVectors, GiveTheTextOfToUnitVectorAtTheEdges) {
    std::size_t exact_total = 0;
    for (const EdgeVertexCase& c : edge_vertices()) {
        UnitVectorBlock block;
        exact_total += kernels().to_unit_vectors(&c.point, 1, c.wrap_flag, c.east_limit, block);
        const UnitVector plain = to_unit_vector(c.point, c.wrap_flag, c.east_limit);
        ASSERT_EQ(text_of({block.x[0], block.y[0], block.z[0]}), text_of(plain))
            << c.point.longitude << ", " << c.point.latitude << " wrap " << c.wrap_flag << " limit "
            << c.east_limit;
    }
    // Components such as cos(90 degrees), about 6e-17, are too close to zero for the fast
    // sign: those vertices must have taken the exact path.
    EXPECT_GT(exact_total, 0U);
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
                const ShorePoint p = edges[edge++ % edges.size()].point;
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

// Plainly, or through the block path with the builds of one instruction set.
std::string convert_in(const std::filesystem::path& dir, const std::filesystem::path& input,
                       const platform::InstructionSet* block_path) {
    const test::ScopedCurrentDirectory in_dir(dir);
    ShorelineReader reader;
    EXPECT_TRUE(reader.open(test::path_text(input).c_str()));
    const PointTextKernels& text_kernels =
        block_path == nullptr ? point_text_kernels()
                              : platform::find_variant(point_text_variants(), *block_path)->kernels;
    ShorelineXmlWriter writer(text_kernels);
    writer.begin_document();
    if (block_path == nullptr) {
        convert_plainly(reader, writer);
    } else {
        const UnitVectorKernels& kernels =
            platform::find_variant(unit_vector_variants(), *block_path)->kernels;
        EXPECT_EQ(convert_polygons(reader, writer, kernels).reason,
                  PolygonLoopEnd::Reason::end_of_data);
    }
    writer.end_document();
    EXPECT_FALSE(writer.failed());
    return test::read_file(dir / output_file_name);
}

// Ten million vertices through the block path and through the plain std::sin / std::cos path
// give the same document, byte for byte.
//
// Why the fall-back suffices (the proofs are in unit_vector.cpp and fast_sin_cos.h): fast_sin_cos
// is within 2^-51 of the true sine and cosine, and the library within 2^-50, so a component of the
// two paths differs by less than 2^-47. The block path keeps its own component only when that
// component is more than 2^-47 from zero (so both have its sign) and 10^5 times its magnitude
// lies more than 2^-30 from a half-integer: the 2^-47 difference, the rounding of the scaling
// and the rounding to 17 digits together move that product by less than 7.3e-10 < 2^-30, so
// both values round to the same five decimals. Every other vertex is computed by
// to_unit_vector itself. The edge vertices mixed in hit the near-zero case; near-halves occur
// too seldom to be found at random, and the bound test above checks the error bound they rest
// on.
TEST_P(ToUnitVectors, WriteTheDocumentOfThePlainPathOnTenMillionVertices) {
    const test::ScopedTempDir dir;
    const std::filesystem::path input = dir / "mixed.b";
    const std::filesystem::path plain_dir = dir / "plain";
    const std::filesystem::path block_dir = dir / "block";
    std::filesystem::create_directory(plain_dir);
    std::filesystem::create_directory(block_dir);
    constexpr int chunks = 10;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        test::write_file(input, mixed_shoreline(static_cast<std::uint64_t>(chunk) + 1, 1000000));
        const platform::InstructionSet block_path = GetParam();
        const std::string plain = convert_in(plain_dir, input, nullptr);
        const std::string block = convert_in(block_dir, input, &block_path);
        ASSERT_GT(plain.size(), 47000000U);
        const auto difference =
            std::mismatch(plain.begin(), plain.end(), block.begin(), block.end());
        ASSERT_TRUE(difference.first == plain.end() && difference.second == block.end())
            << "chunk " << chunk << " differs at byte " << (difference.first - plain.begin());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, ToUnitVectors, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo
