// The block path's approximate sine and cosine (block_path/approximate_sin_cos.h), in every build
// that this machine executes, plain and fused, against the library's correctly rounded sine and
// cosine: within its error bound everywhere, and of the same sign, zero or not, however small.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "block_path/block_path_testing.h"
#include "geometry/sin_cos.h"
#include "geometry/sin_cos_tables.h"
#include "test_support.h"
#include "vector_variant_test.h"

namespace lurvo::detail {
namespace {

// Angles where a sine or cosine is zero or one, where the reduction changes quadrant, and the
// ends of the range, each with neighbours a few ulps away.
std::vector<double> edge_angles() {
    std::vector<double> angles;
    for (int quarter = -40; quarter <= 40; ++quarter) {
        const std::vector<double> near = test::neighbours(quarter * (3.141592653589793 / 4), 3);
        angles.insert(angles.end(), near.begin(), near.end());
    }
    for (const double a : {0.0, -0.0, angle_limit, -angle_limit, 1e-300, -1e-300,
                           0.7853981633974483, 0.7853981633974484}) {
        angles.push_back(a);
    }
    return angles;
}

class ApproximateSinCos : public test::VectorVariantTest {
  protected:
    // This build's approximate sines and cosines of `angles`.
    void compute(const std::vector<double>& angles, std::vector<double>& sines,
                 std::vector<double>& cosines) const {
        sines.resize(angles.size());
        cosines.resize(angles.size());
        kernels_of<ApproximateSinCosKernels>(approximate_sin_cos_variants)
            .sin_cos(angles.data(), angles.size(), sines.data(), cosines.data());
    }
};

TEST_P(ApproximateSinCos, StaysWithinItsErrorBoundOfTheLibrary) {
    std::vector<double> angles = edge_angles();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> anywhere(-angle_limit, angle_limit);
    std::uniform_real_distribution<double> small(-1e-3, 1e-3);
    for (int i = 0; i < 1000000; ++i) {
        angles.push_back(i % 8 == 0 ? small(random) : anywhere(random));
    }
    std::vector<double> sines;
    std::vector<double> cosines;
    compute(angles, sines, cosines);
    // The first runnable build of the same arithmetic (fused or plain): builds of one
    // arithmetic compute the same IEEE operations lane by lane, whatever their width.
    const bool fused = cpu::fuses_multiply_adds(GetParam());
    const cpu::VectorVariant<ApproximateSinCosKernels>* same_arithmetic = nullptr;
    for (const auto& variant : approximate_sin_cos_variants) {
        if (same_arithmetic == nullptr && cpu::can_run(variant.instruction_set) &&
            cpu::fuses_multiply_adds(variant.instruction_set) == fused) {
            same_arithmetic = &variant;
        }
    }
    ASSERT_NE(same_arithmetic, nullptr);
    std::vector<double> same_sines(angles.size());
    std::vector<double> same_cosines(angles.size());
    same_arithmetic->kernels.sin_cos(angles.data(), angles.size(), same_sines.data(),
                                     same_cosines.data());
    // The library is within half an ulp (at most 2^-54 here), the kernel within 2.6 * 2^-53:
    // half the bound on which the fall-back rests, plain or fused.
    constexpr double kernel_and_library_bound = approximate_error_bound / 2 + 0x1p-54;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const SinCos correct = sin_cos(angles[i]);
        ASSERT_LE(std::fabs(sines[i] - correct.sine), kernel_and_library_bound)
            << std::hexfloat << angles[i];
        ASSERT_LE(std::fabs(cosines[i] - correct.cosine), kernel_and_library_bound)
            << std::hexfloat << angles[i];
        ASSERT_EQ(sines[i], same_sines[i]) << std::hexfloat << angles[i];
        ASSERT_EQ(cosines[i], same_cosines[i]) << std::hexfloat << angles[i];
    }
}

// The block path writes a component near zero by its sign alone: at the angles nearest every
// multiple of pi/2 in the domain, where a sine or cosine is a residue of about 10^-16, the
// known angles of the multiples of 90 degrees among them, every approximate value has the sign
// of the correctly rounded one and is zero exactly where that is.
TEST_P(ApproximateSinCos, KeepsTheSignsOfTinySinesAndCosines) {
    std::vector<double> angles;
    for (int quarter = -40; quarter <= 40; ++quarter) {
        const std::vector<double> near = test::neighbours(quarter * (3.141592653589793 / 2), 8);
        angles.insert(angles.end(), near.begin(), near.end());
    }
    angles.insert(angles.end(), std::begin(known_angles), std::end(known_angles));
    std::vector<double> sines;
    std::vector<double> cosines;
    compute(angles, sines, cosines);
    const auto same_sign = [](double approximate, double correct) {
        return approximate == 0.0
                   ? correct == 0.0
                   : correct != 0.0 && std::signbit(approximate) == std::signbit(correct);
    };
    std::size_t tiny = 0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const SinCos correct = sin_cos(angles[i]);
        EXPECT_TRUE(same_sign(sines[i], correct.sine)) << std::hexfloat << angles[i];
        EXPECT_TRUE(same_sign(cosines[i], correct.cosine)) << std::hexfloat << angles[i];
        tiny += std::fmin(std::fabs(correct.sine), std::fabs(correct.cosine)) < 0x1p-47 ? 1 : 0;
    }
    EXPECT_GT(tiny, 80U);  // the angles nearest each multiple: the case that matters
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, ApproximateSinCos, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo::detail
