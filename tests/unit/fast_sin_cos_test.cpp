// The sine and cosine kernel of the block path (fast_sin_cos.h), in every build that this machine
// executes, plain and fused, against the library's correctly rounded sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "block_path/block_path.h"
#include "geometry/fast_sin_cos.h"
#include "geometry/sin_cos.h"
#include "lurvo/unit_vector.h"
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
    for (const double a : {0.0, -0.0, fast_trig_angle_limit, -fast_trig_angle_limit, 1e-300,
                           -1e-300, 0.7853981633974483, 0.7853981633974484}) {
        angles.push_back(a);
    }
    return angles;
}

class FastSinCos : public test::VectorVariantTest {};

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
    kernels_of(block_path_variants())
        .fast_sin_cos(angles.data(), angles.size(), sines.data(), cosines.data());
    // The first runnable build of the same arithmetic (fused or plain): builds of one
    // arithmetic compute the same IEEE operations lane by lane, whatever their width.
    const bool fused = cpu::fuses_multiply_adds(GetParam());
    const cpu::VectorVariant<BlockPathKernels>* same_arithmetic = nullptr;
    for (const auto& variant : block_path_variants()) {
        if (same_arithmetic == nullptr && cpu::can_run(variant.instruction_set) &&
            cpu::fuses_multiply_adds(variant.instruction_set) == fused) {
            same_arithmetic = &variant;
        }
    }
    ASSERT_NE(same_arithmetic, nullptr);
    std::vector<double> same_sines(angles.size());
    std::vector<double> same_cosines(angles.size());
    same_arithmetic->kernels.fast_sin_cos(angles.data(), angles.size(), same_sines.data(),
                                          same_cosines.data());
    // The library is within half an ulp (at most 2^-54 here), the kernel within 2.6 * 2^-53:
    // half the bound on which the fall-back rests, plain or fused.
    constexpr double kernel_and_library_bound = fast_trig_error_bound / 2 + 0x1p-54;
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

INSTANTIATE_TEST_SUITE_P(EveryVariant, FastSinCos, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo::detail
