// lurvo's correctly rounded sine and cosine (geometry/sin_cos.h) in every build that this
// machine executes, and so under every emulator and under Wine: the angles of the set nearest a
// rounding midpoint, with the correctly rounded results MPFR gave for them (the exhaustive run,
// support/exhaustive_sin_cos.cpp), bit for bit; the table path against the exact path beyond
// the set; the known angles of the multiples of 90 degrees; the edges of the domain; and
// to_unit_vectors against to_unit_vector under any east limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "geometry/angles.h"
#include "geometry/exact_sin_cos.h"
#include "geometry/sin_cos.h"
#include "geometry/sin_cos_tables.h"
#include "geometry/sin_cos_testing.h"
#include "geometry/unit_vector.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"
#include "vector_variant_test.h"

namespace lurvo::detail {
namespace {

struct HardCase {
    double angle;
    bool cosine;         // which of the two lies nearest a midpoint
    std::uint64_t bits;  // its correctly rounded value, from MPFR
};

// The angles of the set whose sine or cosine lies nearest a rounding midpoint, nearest first,
// as `exhaustive_sin_cos --all --hardest 48` printed them (distance in ulps after each).
const HardCase hard_cases[] = {
#include "sin_cos_hard_cases.inc"
};

std::uint64_t bits_of(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

double value_of(SinCos v, bool cosine) {
    return cosine ? v.cosine : v.sine;
}

class SinCosBuild : public test::VectorVariantTest {
  protected:
    const VertexLoopKernels& kernels() const { return kernels_of(vertex_loop_variants()); }

    // Through this build: its table path, then the refused angles settled.
    std::vector<SinCos> each(const std::vector<double>& angles) const {
        std::vector<double> sines(angles.size());
        std::vector<double> cosines(angles.size());
        sin_cos_each_with(kernels_of<TablePathKernels>(table_path_variants), angles.data(),
                          angles.size(), sines.data(), cosines.data());
        std::vector<SinCos> out;
        for (std::size_t i = 0; i < angles.size(); ++i) {
            out.push_back({sines[i], cosines[i]});
        }
        return out;
    }
};

TEST_P(SinCosBuild, GivesMpfrsResultsOnTheHardestAnglesOfTheSet) {
    std::vector<double> angles;
    for (const HardCase& c : hard_cases) {
        angles.push_back(c.angle);
    }
    const std::vector<SinCos> results = each(angles);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const HardCase& c = hard_cases[i];
        SCOPED_TRACE(testing::Message()
                     << std::hexfloat << c.angle << (c.cosine ? " cos" : " sin"));
        EXPECT_EQ(bits_of(value_of(results[i], c.cosine)), c.bits);
        EXPECT_EQ(bits_of(value_of(sin_cos(c.angle), c.cosine)), c.bits);
        const detail::ExactSinCos exact = detail::exact_sin_cos(c.angle);
        EXPECT_TRUE(exact.certain);
        EXPECT_EQ(bits_of(value_of(exact.value, c.cosine)), c.bits);
    }
}

// Beyond the set too, wherever the table path accepts an angle both paths claim the correctly
// rounded result, so they must agree; the angles the table path refuses go to the exact path,
// and the scalar sin_cos must agree with every build.
TEST_P(SinCosBuild, FastAndExactPathsAgreeUpToTheDomainsEnd) {
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> anywhere(-64.0, 64.0);
    std::uniform_real_distribution<double> small(-0.02, 0.02);
    std::vector<double> angles;
    for (int quarter = -40; quarter <= 40; ++quarter) {
        // Next to the multiples of pi/4, where results are tiny, one, or change quadrant.
        const std::vector<double> near = test::neighbours(quarter * 0.7853981633974483, 4);
        angles.insert(angles.end(), near.begin(), near.end());
    }
    for (int i = 0; i < 20000; ++i) {
        angles.push_back(i % 4 == 0 ? small(random) : anywhere(random));
    }
    const std::vector<SinCos> results = each(angles);
    std::size_t uncertain = 0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << angles[i]);
        const detail::ExactSinCos exact = detail::exact_sin_cos(angles[i]);
        uncertain += exact.certain ? 0 : 1;
        ASSERT_EQ(bits_of(results[i].sine), bits_of(exact.value.sine));
        ASSERT_EQ(bits_of(results[i].cosine), bits_of(exact.value.cosine));
        const SinCos scalar = sin_cos(angles[i]);
        ASSERT_EQ(bits_of(scalar.sine), bits_of(exact.value.sine));
        ASSERT_EQ(bits_of(scalar.cosine), bits_of(exact.value.cosine));
    }
    EXPECT_EQ(uncertain, 0U);
}

// The angles at the multiples of 90 degrees, which the table path always refuses, have the
// known values that the table gives: the exact path's, certain, in the scalar function and in
// each build.
TEST_P(SinCosBuild, GivesTheKnownAnglesTheExactPathsResults) {
    const std::vector<double> angles(std::begin(known_angles), std::end(known_angles));
    const std::vector<SinCos> results = each(angles);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << angles[i]);
        const ExactSinCos exact = exact_sin_cos(angles[i]);
        EXPECT_TRUE(exact.certain);
        EXPECT_EQ(bits_of(known_sines[i]), bits_of(exact.value.sine));
        EXPECT_EQ(bits_of(known_cosines[i]), bits_of(exact.value.cosine));
        for (const SinCos got : {results[i], sin_cos(angles[i])}) {
            EXPECT_EQ(bits_of(got.sine), bits_of(known_sines[i]));
            EXPECT_EQ(bits_of(got.cosine), bits_of(known_cosines[i]));
        }
    }
}

struct EdgeCase {
    double angle;
    double sine;
    double cosine;
};

// Zero keeps its sign; below 2^-27 the results are the angle and one; beyond 64, infinities and
// NaN give NaN (NaN below), which no angle of the set is.
TEST_P(SinCosBuild, KeepsZerosTinyAnglesAndTheDomainsEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const EdgeCase cases[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {0x1p-30, 0x1p-30, 1.0},
        {-0x1.8p-28, -0x1.8p-28, 1.0},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), 1.0},
        {0x1p-20, 0x1.ffffffffffaabp-21, 0x1.ffffffffffp-1},  // MPFR's
        {std::nextafter(64.0, 128.0), nan, nan},
        {-65.0, nan, nan},
        {infinity, nan, nan},
        {-infinity, nan, nan},
        {nan, nan, nan},
    };
    std::vector<double> angles;
    for (const EdgeCase& c : cases) {
        angles.push_back(c.angle);
    }
    const std::vector<SinCos> results = each(angles);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const EdgeCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.angle);
        for (const SinCos got : {results[i], sin_cos(c.angle)}) {
            if (std::isnan(c.sine)) {
                EXPECT_TRUE(std::isnan(got.sine) && std::isnan(got.cosine));
            } else {
                EXPECT_EQ(bits_of(got.sine), bits_of(c.sine));
                EXPECT_EQ(bits_of(got.cosine), bits_of(c.cosine));
            }
        }
    }
    // 64 itself is inside: sin 64 and cos 64 correctly rounded (MPFR).
    EXPECT_EQ(bits_of(sin_cos(64.0).sine), bits_of(0x1.d70da7230c1d8p-1));
    EXPECT_EQ(bits_of(sin_cos(64.0).cosine), bits_of(0x1.91430595958fp-2));
}

// to_unit_vectors through this build gives to_unit_vector's bits, vertex by vertex, for whole
// blocks and a ragged end, under the two limits of a conversion and others of the whole 32-bit
// range, with and without the wrap, at random and at the multiples of 90 degrees: from points
// into vectors, and from two coordinate arrays into rows of doubles.
TEST_P(SinCosBuild, ToUnitVectorsGivesToUnitVectorsBits) {
    std::mt19937_64 random(22);
    std::vector<ShorePoint> points;
    for (int i = 0; i < 3001; ++i) {
        const auto lon = static_cast<std::int32_t>(random());
        const auto lat = static_cast<std::int32_t>(random());
        points.push_back(i % 5 == 0 ? ShorePoint{lon % 360000000, lat % 90000000}
                                    : ShorePoint{lon, lat});
    }
    for (std::int32_t lon = -23; lon <= 23; ++lon) {
        for (std::int32_t lat = -23; lat <= 23; lat += 1) {
            points.push_back({lon * 90000000, lat * 90000000});
        }
    }
    points.push_back({INT32_MIN, INT32_MAX});
    points.push_back({INT32_MAX, INT32_MIN});
    std::vector<std::int32_t> longitudes;
    std::vector<std::int32_t> latitudes;
    for (const ShorePoint& point : points) {
        longitudes.push_back(point.longitude);
        latitudes.push_back(point.latitude);
    }
    std::vector<UnitVector> out(points.size());
    std::vector<double> rows(3 * points.size());
    for (const std::int32_t limit :
         {first_east_limit, later_east_limit, INT32_MIN, -1, 0, 45000001, INT32_MAX}) {
        for (const std::int16_t wrap : {std::int16_t{0}, std::int16_t{1}}) {
            unit_vectors_with(kernels(), points, wrap, limit, out.data());
            unit_vector_rows_with(kernels(), longitudes.data(), latitudes.data(), points.size(),
                                  wrap, limit, rows.data());
            for (std::size_t i = 0; i < points.size(); ++i) {
                const UnitVector want = to_unit_vector(points[i], wrap, limit);
                SCOPED_TRACE(testing::Message() << points[i].longitude << ", " << points[i].latitude
                                                << " wrap " << wrap << " limit " << limit);
                ASSERT_EQ(bits_of(out[i].x), bits_of(want.x));
                ASSERT_EQ(bits_of(out[i].y), bits_of(want.y));
                ASSERT_EQ(bits_of(out[i].z), bits_of(want.z));
                ASSERT_EQ(bits_of(rows[3 * i]), bits_of(want.x));
                ASSERT_EQ(bits_of(rows[3 * i + 1]), bits_of(want.y));
                ASSERT_EQ(bits_of(rows[3 * i + 2]), bits_of(want.z));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SinCosBuild, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo::detail
