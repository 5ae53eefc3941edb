#include "block_path/block_path.h"

#include <bit>
#include <cassert>
#include <cmath>

#include "block_path/approximate_sin_cos.h"
#include "block_path/certainty.h"
#include "compiler/floating_point.h"
#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

namespace {

// Why a component's code may be written (is_certain and vertex_certainty, certainty.h, which
// prove the text for any component of the same sign within component_error_bound of it).
//
// Let v be the component computed from the approximate sines and cosines (approximate_sin_cos.h,
// plain or fused) and w the one to_unit_vector computes from the correctly rounded ones
// (geometry/sin_cos.h), each within half an ulp of the truth: at most 2^-54 for values of at
// most 1. Each sine and cosine then differs between the two paths by at most e =
// approximate_error_bound + 2^-54 = 1.0625 * 2^-50. For x = cos(lambda) * k,
//   |v - w| <= e |k_approximate| + |cos(lambda)| e + two roundings of at most 2^-54 (products
//   of at most 1) <= 2.125 * 2^-50 + 2^-53 < 1.13 * 2^-49,
// below component_error_bound = 2^-47 by a factor of 3.5; with the kernel's proven 2.6 * 2^-53
// in place of its bound, |v - w| < 7.3 * 2^-53 < 2^-50.1, a factor of more than 8. The same holds
// for y, and z is a plain sine.
//
// The signs. Every approximate sine and cosine has the sign of the exact one and is zero exactly
// where it is (approximate_sin_cos.h), and so has the correctly rounded one: the nonzero values
// here are at least 2^-61.5 in magnitude, far above the subnormals. A product of two such values
// has the sign of their exact product and is zero exactly when it is, no product being as small
// as 2^-1022, so v and w have the same sign and are zero together, at the poles, on the
// antimeridian and at every other multiple of 90 degrees as anywhere. Only a component near a
// rounding turn is left uncertain: that vertex is a fall-back point, and to_unit_vector, the
// correctly rounded path, writes it.
static_assert(2 * (approximate_error_bound + 0x1p-54) + 0x1p-53 < component_error_bound);
static_assert(component_error_bound == 0x1p-47 && decimal_margin == 0x1p-30);

// The records decoded, the angles reduced, and their sines and cosines, in two loops: each
// one's chain of dependent operations short enough that the processor keeps several
// iterations in flight (one loop of it all is bound by that chain).
template <bool fused, bool shuffles_bytes>
LURVO_ALWAYS_INLINE void trigonometry_pass(PointRecords records, bool may_wrap,
                                           std::int32_t east_limit, VertexBlock& a) noexcept {
    const double limit = static_cast<double>(east_limit);
    const std::size_t count = records.count;
    if constexpr (!shuffles_bytes) {
        // Without a byte shuffle (the baseline instruction set), the byte swaps mixed with
        // doubles keep the loop below from vectorizing, so they come first, in a loop of their
        // own.
        for (std::size_t i = 0; i < count; ++i) {
            const ShorePoint point = records.point(i);
            a.coordinates[2 * i] = point.longitude;
            a.coordinates[2 * i + 1] = point.latitude;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ShorePoint point = shuffles_bytes
                                     ? records.point(i)
                                     : ShorePoint{a.coordinates[2 * i], a.coordinates[2 * i + 1]};
        const VertexAngles angles = angles_of(point, may_wrap, limit);
        const ApproximateReduction lambda = reduce_approximately<fused>(angles.lambda);
        const ApproximateReduction phi = reduce_approximately<fused>(angles.phi);
        a.reduced_lambda[i] = lambda.r;
        a.shifted_lambda[i] = lambda.shifted;
        a.reduced_phi[i] = phi.r;
        a.shifted_phi[i] = phi.shifted;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SinCos of_lambda =
            approximate_sin_cos_of<fused>({a.reduced_lambda[i], a.shifted_lambda[i]});
        const SinCos of_phi = approximate_sin_cos_of<fused>({a.reduced_phi[i], a.shifted_phi[i]});
        a.sin_lambda[i] = of_lambda.sine;
        a.cos_lambda[i] = of_lambda.cosine;
        a.sin_phi[i] = of_phi.sine;
        a.cos_phi[i] = of_phi.cosine;
    }
}

// The components as to_unit_vector forms them, their codes, and each vertex's certainty; true
// when every one is certain, so that the fall-back scan can be skipped.
template <bool fused>
LURVO_ALWAYS_INLINE bool codes_pass(std::size_t count, VertexBlock& a) noexcept {
    PointCodeBlock& out = a.codes;
    std::uint64_t uncertain = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double k = a.cos_phi[i];
        const ComponentCode x = component_code_of<fused>(a.cos_lambda[i] * k);
        const ComponentCode y = component_code_of<fused>(a.sin_lambda[i] * k);
        const ComponentCode z = component_code_of<fused>(a.sin_phi[i]);
        out.x_code[i] = x.code;
        out.y_code[i] = y.code;
        out.z_code[i] = z.code;
        const double certainty = vertex_certainty(x, y, z);
        a.certainty[i] = certainty;
        // Bit 63 of bits | (bits - 1) is set exactly when the certainty is +0 or has its sign
        // bit set (no certainty is NaN): bit arithmetic, which the baseline vectorizes too,
        // where a comparison reduced by OR does not.
        const auto bits = bit_cast<std::uint64_t>(certainty);
        uncertain |= bits | (bits - 1U);
    }
    return (uncertain >> 63U) == 0;
}

// to_point_codes with the loops of one build: each pass a function of its own, as the
// vectorizer does best with them.
template <auto trigonometry_build, auto codes_build>
std::size_t to_point_codes_with(PointRecords records, std::int16_t wrap_flag,
                                std::int32_t east_limit, VertexBlock& out) noexcept {
    assert(records.count <= point_block_size);
    const bool may_wrap = wrap_flag != 0;
    trigonometry_build(records, may_wrap, east_limit, out);
    PointCodeBlock& codes = out.codes;
    codes.fallback_count = 0;
    if (codes_build(records.count, out)) {
        return 0;
    }
    for (std::size_t i = 0; i < records.count; ++i) {
        if (!(out.certainty[i] > 0.0)) {
            codes.fallback[codes.fallback_count++] = static_cast<std::uint16_t>(i);
            codes.fallback_vectors[i] = to_unit_vector(records.point(i), wrap_flag, east_limit);
        }
    }
    return codes.fallback_count;
}

// The wide builds fuse and have a byte shuffle; the baseline does neither.
using Trigonometry =
    cpu::KernelBuilds<trigonometry_pass<false, false>, trigonometry_pass<true, true>>;
using Codes = cpu::KernelBuilds<codes_pass<false>, codes_pass<true>>;

constexpr cpu::VectorVariant<BlockPathKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512,
     {to_point_codes_with<Trigonometry::avx512, Codes::avx512>, Trigonometry::avx512,
      Codes::avx512}},
    {cpu::InstructionSet::avx2,
     {to_point_codes_with<Trigonometry::avx2, Codes::avx2>, Trigonometry::avx2, Codes::avx2}},
#endif
    {cpu::InstructionSet::baseline,
     {to_point_codes_with<Trigonometry::baseline, Codes::baseline>, Trigonometry::baseline,
      Codes::baseline}},
};

}  // namespace

std::size_t vectors_to_point_codes(const UnitVector* points, std::size_t count, VertexBlock& out,
                                   const BlockPathKernels& kernels) noexcept {
    assert(count <= point_block_size);
    // Given as the codes pass takes a vertex: x = cos(lambda) * k with k = 1, y = sin(lambda) * k
    // and z = sin(phi), each product exact, so every code is that of the given component; a
    // given value is its own exact value, within any error bound of itself.
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const UnitVector& v = points[i];
        out.cos_lambda[i] = v.x;
        out.sin_lambda[i] = v.y;
        out.sin_phi[i] = v.z;
        out.cos_phi[i] = 1.0;
        const bool inside = std::fabs(v.x) <= 1.0 && std::fabs(v.y) <= 1.0 && std::fabs(v.z) <= 1.0;
        outside |= inside ? 0U : 1U;
    }
    PointCodeBlock& codes = out.codes;
    codes.fallback_count = 0;
    if (kernels.codes(count, out) && outside == 0) {
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const UnitVector& v = points[i];
        const bool inside = std::fabs(v.x) <= 1.0 && std::fabs(v.y) <= 1.0 && std::fabs(v.z) <= 1.0;
        if (!(out.certainty[i] > 0.0) || !inside) {
            codes.fallback[codes.fallback_count++] = static_cast<std::uint16_t>(i);
            codes.fallback_vectors[i] = v;
        }
    }
    return codes.fallback_count;
}

std::span<const cpu::VectorVariant<BlockPathKernels>> block_path_variants() noexcept {
    return variants;
}

const BlockPathKernels& block_path_kernels() noexcept {
    // A function-local static: initialised once, and safely when several threads call first.
    static const BlockPathKernels& chosen = cpu::widest_runnable(block_path_variants());
    return chosen;
}

}  // namespace detail
LURVO_END_NAMESPACE
