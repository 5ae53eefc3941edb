// The block path's own sine and cosine (block_path.h): approximate, not correctly rounded, but
// within a proven bound of the exact values and with their signs, which is all that the
// certainty of the block path's codes needs (certainty.h, block_path.cpp). Loop bodies written
// once, that every build of the kernels inlines (cpu/cpu_dispatch.h), plain (each product and
// sum rounded) or fused (each mul_add one rounding), with the proofs on the lines they justify.
// Included only by the code that builds or tests them.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <bit>
#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "geometry/quarter_turns.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Bound on |approximate - exact| for every sine and cosine of approximate_sin_cos_of, as an
// absolute error, for |angle| <= angle_limit (geometry/quarter_turns.h: every angle that
// to_unit_vector forms is below 43.8), plain or fused. The proofs below give 2.6u: half of it.
inline constexpr double approximate_error_bound = 0x1p-50;

// u = 2^-53, the unit roundoff; the error bounds are absolute unless said otherwise.
//
// Reduction. n = round(a * 2/pi) by the shift 1.5 * 2^52, which rounds a sum of magnitude
// below 2^51 to an integer. fl(a * 2/pi) (or, fused, the exact a * fl(2/pi)) is off by at most
// 2^-52 * 41 < 1e-14 for |a| <= 64, so r = a - n * pi/2 obeys |r| <= pi/4 + 2e-14 < 0.786, and
// |n| <= 41. pi/2 is split into H + L, H of 31 significant bits, so n * H is exact; a - n * H is
// exact by Sterbenz's lemma (for n != 0, |n * H|/2 <= |a| <= 2 |n * H|, since H/2 < pi/4 -
// 3e-11 and |a| >= (|n| - 1/2 - 1e-14) pi/2), fused or not. L is pi/2 - H rounded to double: it
// misses pi/2 - H by at most half its last place, 2^-87, so n * L misses n * (pi/2 - H) by at
// most 41 * 2^-87; plain, the product rounds by half a last place of at most 41 * 2^-33, below
// 2^-81, and the subtraction by at most u |r| (at most u/2 for |r| < 1); fused, the two are one
// rounding of at most u |r|. So the computed r is within u |r| + 2^-80 of the exact one, and sin
// and cos, 1-Lipschitz, move by no more.
inline constexpr double rounding_shift = 0x1.8p52;
inline constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
inline constexpr double half_pi_high = 0x1.921fb54400000p+0;
inline constexpr double half_pi_low = 0x1.0b4611a626331p-34;
static_assert(std::countr_zero(bit_cast<std::uint64_t>(half_pi_high)) == 52 - 30);  // 31 bits

// An angle reduced by a multiple n of pi/2: r = a - n pi/2 (|r| < 0.786), and `shifted`,
// 1.5 * 2^52 + n, whose low bits are n modulo 4.
struct ApproximateReduction {
    double r;
    double shifted;
};

template <bool fused>
LURVO_ALWAYS_INLINE ApproximateReduction reduce_approximately(double a) noexcept {
    const double shifted = mul_add<fused>(a, two_over_pi, rounding_shift);
    const double n = shifted - rounding_shift;
    // -n * H is exact, so a + -n * H is a - n * H, rounded or fused alike.
    return {mul_add<fused>(-n, half_pi_low, mul_add<fused>(-n, half_pi_high, a)), shifted};
}

// Minimax coefficients for |r| <= 0.786 (support/minimax_sin_cos.py): sin r = r + r z S(z) with
// terms up to r^13, cos r = 1 + z C(z) with -1/2 and terms up to r^12, z = r * r.
//
// With those rounded coefficients, evaluated exactly, the polynomials differ from sin and cos by
// at most 0.05u and 0.71u on a grid of 20001 points of [0, 0.786] (the errors equioscillate
// smoothly between their extrema, which the grid resolves), so below 0.1u and 0.8u. Both are
// evaluated by Estrin's scheme, z = r*r, z2 = z*z, z4 = z2*z2, which carry relative errors of at
// most u/2, 1.5u and 3.5u.
inline constexpr double sin_3 = -0x1.555555555553dp-3;
inline constexpr double sin_5 = 0x1.111111110ead4p-7;
inline constexpr double sin_7 = -0x1.a01a019aac375p-13;
inline constexpr double sin_9 = 0x1.71de346e7d645p-19;
inline constexpr double sin_11 = -0x1.ae5daf4877d77p-26;
inline constexpr double sin_13 = 0x1.5d6352daa9c7ap-33;
inline constexpr double cos_2 = -0x1p-1;
inline constexpr double cos_4 = 0x1.55555555530ccp-5;
inline constexpr double cos_6 = -0x1.6c16c16764568p-10;
inline constexpr double cos_8 = 0x1.a019faa2354c6p-16;
inline constexpr double cos_10 = -0x1.27e026c5ee751p-22;
inline constexpr double cos_12 = 0x1.1bc68a7affcd6p-29;

// sin(r + n pi/2) and cos(r + n pi/2) of a reduced angle.
template <bool fused>
LURVO_ALWAYS_INLINE SinCos approximate_sin_cos_of(ApproximateReduction angle) noexcept {
    const double r = angle.r;
    const double z = r * r;
    // Estrin's scheme: three short chains instead of one long one, for more work in flight.
    const double z2 = z * z;
    const double z4 = z2 * z2;
    // Sine, s = r + (r*z)*S with S = ((s3 + z s5) + z2 (s7 + z s9)) + z4 (s11 + z s13), s3 =
    // -1/6 to the nearest double. For z <= 0.618, A = s3 + z s5 is about -0.167 with an error of
    // at most 0.0052 * u (the product, plain; 0.0026u from z alone, fused) + u/2 * 0.167 (the
    // sum) < 0.09u; z2 (s7 + z s9) is at most 7.7e-5 with a relative error below 3.5u; z4 (s11 +
    // z s13) is below 4e-9; the two sums round by at most 0.084u each. So S, at least 0.16 in
    // magnitude, is within 0.26u, a relative error below 1.7u; r*z adds u, the product u/2
    // (fused: none), so the tail (r*z)*S, at most 0.786^3 / 6 < 0.081, is within 3.2u * 0.081 <
    // 0.26u; the last sum rounds by at most u/2 (|s| < 1). With the polynomial's own error and the
    // reduction's: 0.1u + 0.26u + 0.5u + 0.51u < 1.4u, plain or fused.
    const double sin_tail = mul_add<fused>(
        z4, mul_add<fused>(z, sin_13, sin_11),
        mul_add<fused>(z2, mul_add<fused>(z, sin_9, sin_7), mul_add<fused>(z, sin_5, sin_3)));
    const double sin_r = mul_add<fused>(r * z, sin_tail, r);
    // Cosine, c = 1 + z*C with C = ((-1/2 + z c4) + z2 (c6 + z c8)) + z4 (c10 + z c12). A' =
    // -1/2 + z c4 is within 0.026u + 0.25u; z2 (c6 + z c8) is at most 5.3e-4 with a relative
    // error below 3.5u; the rest is below 1e-6; the two sums round by at most 0.25u each. So C,
    // at least 0.47 in magnitude, is within 0.78u, a relative error below 1.7u, and the tail z*C,
    // at most 0.786^2 / 2 < 0.31 with a relative error below 2.7u (fused, without the product's
    // rounding: 2.2u), within 0.84u; the last sum rounds by u/2; the reduction error enters
    // multiplied by |sin r| < 0.71. Together below 0.8u + 0.84u + 0.5u + 0.37u < 2.6u, plain or
    // fused.
    const double cos_tail = mul_add<fused>(
        z4, mul_add<fused>(z, cos_12, cos_10),
        mul_add<fused>(z2, mul_add<fused>(z, cos_8, cos_6), mul_add<fused>(z, cos_4, cos_2)));
    const double cos_r = mul_add<fused>(z, cos_tail, 1.0);
    // The quarter turns are exact bit operations, so every result is within 2.6u < 2^-51 of the
    // true value: half of approximate_error_bound, which leaves a factor of two to spare. Neither
    // result exceeds 1 in magnitude: |s| <= |r| (S < 0 and |r*z*S| < |r|), and z*C <= 0 (C <
    // -0.47), so c <= 1; the products of two of them stay within [-1, 1] too. The plain and the
    // fused kernels may differ in the last bits; each keeps the bound, and the texts rest on the
    // bound alone.
    //
    // Signs. Every result has the sign of the exact sin a or cos a and is zero exactly where that
    // is (only sin 0 = 0), however small it is. Let e = a - n pi/2 exactly. For n = 0 the computed
    // r is a itself. For n != 0, |e| >= 2^-60.49 (no double of at most 64 in magnitude lies
    // nearer a nonzero multiple of pi/2: support/sin_cos_tables.py --facts), and the computed r
    // is within u |r| + 2^-80 of e, so it has e's sign and is not zero: a zero or a sign of its
    // own would put it |r| + |e| > u |r| + 2^-80 from e. Then s has r's sign, and is zero only
    // where r is (|r*z*S| < 0.11 |r|, and rounding to nearest keeps a sign and makes no zero of
    // a sum that is at least 0.89 |r|), as sin e has e's (|e| < pi); c >= 0.69 > 0, as cos e > 0.7.
    // The quarter turns take s, c and the exact sin e, cos e to the same places with the same
    // signs.
    return turn_by_quarters({sin_r, cos_r}, bit_cast<std::uint64_t>(angle.shifted));
}

// sines[i] and cosines[i] approximate sin(angles[i]) and cos(angles[i]) within
// approximate_error_bound, for each i below `count`. The arrays must not overlap. (The block path
// runs the reduction and the polynomials in loops of their own; this one loop is the kernel
// that the tests hold against the library.)
template <bool fused>
LURVO_ALWAYS_INLINE void approximate_sin_cos_loop(const double* angles, std::size_t count,
                                                  double* sines, double* cosines) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const SinCos result = approximate_sin_cos_of<fused>(reduce_approximately<fused>(angles[i]));
        sines[i] = result.sine;
        cosines[i] = result.cosine;
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
