#include "app/unit_vector.h"

#include <bit>
#include <cassert>
#include <cmath>

#include "app/fast_sin_cos.h"
#include "platform/cpu_dispatch.h"
#include "platform/floating_point.h"
#include "xml_out/fast_coordinate_text.h"

namespace lurvo {

UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept {
    double longitude_degrees = static_cast<double>(point.longitude) * micro_degree;
    if (wrap_flag != 0 && point.longitude > east_limit) {
        longitude_degrees = longitude_degrees - full_turn;
    }
    const double lambda = longitude_degrees * radians_per_degree;
    const double phi = (static_cast<double>(point.latitude) * micro_degree) * radians_per_degree;
    const double k = std::cos(phi);
    return UnitVector{std::cos(lambda) * k, std::sin(lambda) * k, std::sin(phi)};
}

namespace {

// Why a fast component is written with the exact component's code (is_certain,
// vertex_certainty in unit_vector.h).
//
// Let v be the component computed from the fast sines and cosines (fast_sin_cos.h, plain or
// fused) and w the one to_unit_vector computes from the platform's std::sin and std::cos, which
// are assumed within 2^-50 of the truth (a few units in the last place; common libraries are
// within one). Each sine and cosine then differs between the two paths by at most e = 2^-50 +
// 2^-50 = 2^-49. For x = cos(lambda) * k,
//   |v - w| <= e |k_fast| + |cos(lambda)| e + two roundings of 2^-53 < 1.001 * 2^-48 + 2^-52,
// below component_error_bound = 2^-47; the same holds for y, and z is a plain sine.
//
// The text is fixed by the sign and by floor(R + 0.5), where R is 10^5 times the value rounded
// to 17 significant digits; that rounding moves 10^5 |value| by at most 0.5e-16 * 10^5 = 5e-12.
// Let t = fl(10^5 |v|), rounded by at most 2^-53 * 10^5 < 1.2e-11. R for w and R for v then
// both lie within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 < decimal_margin = 2^-30 of t. When
// t's fraction is farther than decimal_margin from one half, no k + 0.5 lies that close to t,
// so both round to t's nearest integer, which the code spells; and when |v| >
// component_error_bound, w has v's sign and neither is zero. Both tests passed, v and w have
// the same text. fast_code_of computes t's distance d to the nearest integer exactly, so the
// distance to the nearest half, 1/2 - d, exceeds decimal_margin exactly when d < 1/2 -
// decimal_margin, the first test of is_certain and vertex_certainty.
//
// Components too near zero for their fast sign (the second test) are settled without the
// exact path where that can be proven (settle_tiny_components). Such a component v = a * b
// (x = cos(lambda) * cos(phi), y = sin(lambda) * cos(phi)) or v = a (z = sin(phi)) has |v| <=
// component_error_bound, so |w| < 2^-46 for the component w of to_unit_vector: its text is
// "0.00000", with a minus sign exactly when w < 0. w = fl(a_p * b_p) with a_p, b_p the
// platform's values of the factors. A factor whose fast value exceeds certain_sign_bound =
// 2^-49 in magnitude has the platform's sign and is not zero (the two differ by at most 2^-50 +
// 2^-51). For one that does not, the platform's value itself is taken from the memo: std::sin
// and std::cos of that very angle, by the same library function, give the very doubles
// to_unit_vector multiplies. Then w is zero when a factor is zero, and otherwise not zero, with
// the product's sign, when neither is below 2^-1000 in magnitude (|w| >= 2^-1049, above the
// smallest subnormal; every factor is at most 1). In every other case the vertex takes the
// exact path.
constexpr double certain_sign_bound = 0x1p-49;
constexpr double underflow_guard = 0x1p-1000;

static_assert(2 * fast_trig_error_bound <= 0x1p-49);
static_assert(fast_trig_error_bound + fast_trig_error_bound / 2 < certain_sign_bound);
static_assert(component_error_bound == 0x1p-47 && decimal_margin == 0x1p-30);

struct VertexAngles {
    double lambda;
    double phi;
};

// The angles of to_unit_vector, by the same operations in the same order, so bit for bit the
// same values. Compared as doubles, which hold both integers exactly; subtracting 0 changes no
// double, so the unwrapped longitude is the plain product.
LURVO_ALWAYS_INLINE VertexAngles angles_of(ShorePoint point, bool may_wrap,
                                           double east_limit) noexcept {
    const double longitude = static_cast<double>(point.longitude);
    const double turn = (may_wrap && longitude > east_limit) ? full_turn : 0.0;
    return {(longitude * micro_degree - turn) * radians_per_degree,
            (static_cast<double>(point.latitude) * micro_degree) * radians_per_degree};
}

// The records decoded, the angles reduced, and their sines and cosines, in two loops: each
// one's chain of dependent operations short enough that the processor keeps several
// iterations in flight (one loop of it all is bound by that chain).
template <bool fused>
LURVO_ALWAYS_INLINE void trigonometry_pass(PointRecords records, bool may_wrap,
                                           std::int32_t east_limit, UnitVectorBlock& a) noexcept {
    const double limit = static_cast<double>(east_limit);
    const std::size_t count = records.count;
    if constexpr (!fused) {
        // The baseline instruction set has no byte shuffle: mixed with doubles, the byte swaps
        // keep the loop below from vectorizing, so they come first, in a loop of their own.
        for (std::size_t i = 0; i < count; ++i) {
            const ShorePoint point = records.point(i);
            a.coordinates[2 * i] = point.longitude;
            a.coordinates[2 * i + 1] = point.latitude;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ShorePoint point =
            fused ? records.point(i) : ShorePoint{a.coordinates[2 * i], a.coordinates[2 * i + 1]};
        const VertexAngles angles = angles_of(point, may_wrap, limit);
        const ReducedAngle lambda = reduce_angle<fused>(angles.lambda);
        const ReducedAngle phi = reduce_angle<fused>(angles.phi);
        a.reduced_lambda[i] = lambda.r;
        a.shifted_lambda[i] = lambda.shifted;
        a.reduced_phi[i] = phi.r;
        a.shifted_phi[i] = phi.shifted;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SinCos of_lambda =
            sin_cos_of_reduced<fused>({a.reduced_lambda[i], a.shifted_lambda[i]});
        const SinCos of_phi = sin_cos_of_reduced<fused>({a.reduced_phi[i], a.shifted_phi[i]});
        a.sin_lambda[i] = of_lambda.sine;
        a.cos_lambda[i] = of_lambda.cosine;
        a.sin_phi[i] = of_phi.sine;
        a.cos_phi[i] = of_phi.cosine;
    }
}

// The components as to_unit_vector forms them, their codes, and each vertex's certainty; true
// when every one is certain, so that the fall-back scan can be skipped.
template <bool fused>
LURVO_ALWAYS_INLINE bool codes_pass(std::size_t count, UnitVectorBlock& a) noexcept {
    PointTextBlock& out = a.texts;
    std::uint64_t uncertain = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double k = a.cos_phi[i];
        const FastCode x = fast_code_of<fused>(a.cos_lambda[i] * k);
        const FastCode y = fast_code_of<fused>(a.sin_lambda[i] * k);
        const FastCode z = fast_code_of<fused>(a.sin_phi[i]);
        out.x_code[i] = x.code;
        out.y_code[i] = y.code;
        out.z_code[i] = z.code;
        const double certainty = vertex_certainty(x, y, z);
        a.certainty[i] = certainty;
        // Bit 63 of bits | (bits - 1) is set exactly when the certainty is +0 or has its sign
        // bit set (no certainty is NaN): bit arithmetic, which the baseline vectorizes too,
        // where a comparison reduced by OR does not.
        const auto bits = std::bit_cast<std::uint64_t>(certainty);
        uncertain |= bits | (bits - 1U);
    }
    return (uncertain >> 63U) == 0;
}

// A factor of a component: its fast value, and the angle it is the sine or cosine of.
struct Factor {
    double fast;
    double angle;
    bool cosine;  // the factor is the angle's cosine, else its sine
};

// The sign of the platform's value of a factor as -1, 0 or +1, or 2 when it cannot be settled.
int platform_sign(const Factor& f, PlatformTrigMemo& memo) noexcept {
    if (std::fabs(f.fast) > certain_sign_bound) {
        return f.fast < 0.0 ? -1 : 1;
    }
    const PlatformTrigMemo::Values platform = memo.look_up(f.angle);
    const double value = f.cosine ? platform.cosine : platform.sine;
    if (value == 0.0) {
        return 0;
    }
    if (std::fabs(value) < underflow_guard) {
        return 2;
    }
    return value < 0.0 ? -1 : 1;
}

// Settles vertex i of `block`, whose certainty failed, when every component that failed is
// too near zero for its fast sign and its factors' signs can be settled. False: it must take
// the exact path.
bool settle_tiny_components(ShorePoint point, bool may_wrap, std::int32_t east_limit, std::size_t i,
                            UnitVectorBlock& block) noexcept {
    const VertexAngles angles = angles_of(point, may_wrap, static_cast<double>(east_limit));
    const Factor cos_lambda{block.cos_lambda[i], angles.lambda, true};
    const Factor sin_lambda{block.sin_lambda[i], angles.lambda, false};
    const Factor cos_phi{block.cos_phi[i], angles.phi, true};
    const Factor sin_phi{block.sin_phi[i], angles.phi, false};
    struct Component {
        double fast;
        const Factor* a;
        const Factor* b;  // nullptr for z
    };
    const double k = block.cos_phi[i];
    const Component components[] = {{block.cos_lambda[i] * k, &cos_lambda, &cos_phi},
                                    {block.sin_lambda[i] * k, &sin_lambda, &cos_phi},
                                    {block.sin_phi[i], &sin_phi, nullptr}};
    PointTextBlock& texts = block.texts;
    std::uint64_t* const codes[] = {&texts.x_code[i], &texts.y_code[i], &texts.z_code[i]};
    std::uint64_t settled[] = {*codes[0], *codes[1], *codes[2]};
    for (std::size_t c = 0; c < 3; ++c) {
        const Component& component = components[c];
        if (is_certain(fast_code_of<false>(component.fast))) {
            continue;
        }
        if (std::fabs(component.fast) > component_error_bound) {
            return false;  // near a rounding turn
        }
        const int a = platform_sign(*component.a, block.memo);
        const int b = component.b != nullptr ? platform_sign(*component.b, block.memo) : 1;
        if (a == 2 || b == 2) {
            return false;
        }
        // "-0.00000" or "0.00000"
        settled[c] = fast_rounded_code<false>(a * b < 0 ? -1.0 : 1.0, 0.0);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        *codes[c] = settled[c];
    }
    return true;
}

// to_unit_vectors with the loops of one build: each pass a function of its own, as the
// vectorizer does best with them.
template <auto trigonometry_build, auto codes_build>
std::size_t to_unit_vectors_through(PointRecords records, std::int16_t wrap_flag,
                                    std::int32_t east_limit, UnitVectorBlock& out) noexcept {
    assert(records.count <= unit_vector_block_size);
    const bool may_wrap = wrap_flag != 0;
    trigonometry_build(records, may_wrap, east_limit, out);
    PointTextBlock& texts = out.texts;
    texts.exact_count = 0;
    out.settled_count = 0;
    if (codes_build(records.count, out)) {
        return 0;
    }
    for (std::size_t i = 0; i < records.count; ++i) {
        if (out.certainty[i] > 0.0) {
            continue;
        }
        const ShorePoint point = records.point(i);
        if (settle_tiny_components(point, may_wrap, east_limit, i, out)) {
            ++out.settled_count;
        } else {
            texts.exact[texts.exact_count++] = static_cast<std::uint16_t>(i);
            texts.exact_vectors[i] = to_unit_vector(point, wrap_flag, east_limit);
        }
    }
    return texts.exact_count;
}

using Trigonometry = platform::KernelBuilds<trigonometry_pass<false>, trigonometry_pass<true>>;
using Codes = platform::KernelBuilds<codes_pass<false>, codes_pass<true>>;
using SinCosLoop = platform::KernelBuilds<fast_sin_cos_loop<false>, fast_sin_cos_loop<true>>;

constexpr platform::VectorVariant<UnitVectorKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {platform::InstructionSet::avx512,
     {to_unit_vectors_through<Trigonometry::avx512, Codes::avx512>, Trigonometry::avx512,
      Codes::avx512, SinCosLoop::avx512}},
    {platform::InstructionSet::avx2,
     {to_unit_vectors_through<Trigonometry::avx2, Codes::avx2>, Trigonometry::avx2, Codes::avx2,
      SinCosLoop::avx2}},
#endif
    {platform::InstructionSet::baseline,
     {to_unit_vectors_through<Trigonometry::baseline, Codes::baseline>, Trigonometry::baseline,
      Codes::baseline, SinCosLoop::baseline}},
};

}  // namespace

PlatformTrigMemo::Values PlatformTrigMemo::look_up(double angle) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(angle);
    const std::size_t slot = (bits ^ (bits >> 29U) ^ (bits >> 47U)) % slots;
    if (angle_bits[slot] != bits) {
        angle_bits[slot] = bits;
        sine[slot] = std::sin(angle);
        cosine[slot] = std::cos(angle);
    }
    return {sine[slot], cosine[slot]};
}

std::span<const platform::VectorVariant<UnitVectorKernels>> unit_vector_variants() noexcept {
    return variants;
}

const UnitVectorKernels& unit_vector_kernels() noexcept {
    static const UnitVectorKernels& chosen = platform::widest_runnable(unit_vector_variants());
    return chosen;
}

std::size_t to_unit_vectors(PointRecords records, std::int16_t wrap_flag, std::int32_t east_limit,
                            UnitVectorBlock& out) noexcept {
    return unit_vector_kernels().to_unit_vectors(records, wrap_flag, east_limit, out);
}

}  // namespace lurvo
