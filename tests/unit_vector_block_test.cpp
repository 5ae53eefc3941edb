#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/conversion_run.h"
#include "app/fast_sin_cos.h"
#include "app/unit_vector.h"
#include "test_support.h"
#include "vector_variant_test.h"
#include "xml_out/coordinate_format.h"

namespace lurvo {
namespace {

// Angles where a sine or cosine is zero or one, where the reduction changes quadrant, and the
// ends of the range, each with neighbours a few ulps away.
std::vector<double> edge_angles() {
    std::vector<double> angles;
    for (int quarter = -40; quarter <= 40; ++quarter) {
        double near = quarter * (3.141592653589793 / 4);
        angles.push_back(near);
        double below = near;
        double above = near;
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -fast_trig_angle_limit);
            above = std::nextafter(above, fast_trig_angle_limit);
            angles.push_back(below);
            angles.push_back(above);
        }
    }
    for (const double a : {0.0, -0.0, fast_trig_angle_limit, -fast_trig_angle_limit, 1e-300,
                           -1e-300, 0.7853981633974483, 0.7853981633974484}) {
        angles.push_back(a);
    }
    return angles;
}

// Each test below runs once for every build of the kernels that this machine executes.
class FastSinCos : public test::VectorVariantTest {};
class ToUnitVectors : public test::VectorVariantTest {
  protected:
    const UnitVectorKernels& kernels() const { return kernels_of(unit_vector_variants()); }
};

TEST_P(FastSinCos, StaysWithinItsErrorBoundOfTheLibrary) {
    std::vector<double> angles = edge_angles();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> anywhere(-fast_trig_angle_limit, fast_trig_angle_limit);
    std::uniform_real_distribution<double> small(-1e-3, 1e-3);
    for (int i = 0; i < 1000000; ++i) {
        angles.push_back(i % 8 == 0 ? small(random) : anywhere(random));
    }
    std::vector<double> sines(angles.size());
    std::vector<double> cosines(angles.size());
    kernels_of(unit_vector_variants())
        .fast_sin_cos(angles.data(), angles.size(), sines.data(), cosines.data());
    // The library is within one ulp (at most 2^-53 here); the kernel within half the bound.
    for (std::size_t i = 0; i < angles.size(); ++i) {
        ASSERT_LE(std::fabs(sines[i] - std::sin(angles[i])), fast_trig_error_bound)
            << std::hexfloat << angles[i];
        ASSERT_LE(std::fabs(cosines[i] - std::cos(angles[i])), fast_trig_error_bound)
            << std::hexfloat << angles[i];
    }
}

std::string text_of(const UnitVector& v) {
    char text[3 * max_coordinate_length];
    char* end = format_coordinate(v.x, text);
    *end++ = ' ';
    end = format_coordinate(v.y, end);
    *end++ = ' ';
    end = format_coordinate(v.z, end);
    return {text, end};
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
    EXPECT_TRUE(reader.open(input.string().c_str()));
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
// Why the fall-back suffices (the proofs are in unit_vector_block.cpp): fast_sin_cos is within
// 2^-51 of the true sine and cosine, and the library within 2^-50, so a component of the two
// paths differs by less than 2^-47. The block path keeps its own component only when that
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

INSTANTIATE_TEST_SUITE_P(EveryVariant, FastSinCos, test::every_vector_variant,
                         test::vector_variant_name);
INSTANTIATE_TEST_SUITE_P(EveryVariant, ToUnitVectors, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo
