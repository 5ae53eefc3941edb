// The vectorized sine and cosine of the block path (unit_vector.h): one loop body, written once,
// that every build of the kernels inlines (platform/cpu_dispatch.h), with the bound on its
// error and the proof of that bound. Included only by the code that builds or tests it.
#pragma once

#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace lurvo {

// Largest |angle| in radians for which fast_sin_cos keeps its error bound. Every angle that
// `to_unit_vector` forms from 32-bit coordinates lies below 2507.5 degrees, about 43.8 radians.
inline constexpr double fast_trig_angle_limit = 64.0;

// Bound on |fast - exact| for every sine and cosine of fast_sin_cos, as an absolute error, for
// |angle| <= fast_trig_angle_limit (proof below).
inline constexpr double fast_trig_error_bound = 0x1p-50;

namespace sin_cos_detail {

// Error bound of fast_sin_cos (u = 2^-53, the unit roundoff; all bounds absolute).
//
// Reduction. n = round(a * 2/pi) by the shift 1.5 * 2^52, which rounds a sum of magnitude
// below 2^51 to an integer. fl(a * 2/pi) is off by at most 2^-52 * 41 < 1e-14 for |a| <= 64,
// so r = a - n * pi/2 obeys |r| <= pi/4 + 2e-14 < 0.786, and |n| <= 41. pi/2 is split into
// P1 + P2 + P3, P1 and P2 of 33 significant bits, so n*P1 and n*P2 are exact; a - n*P1 is exact
// by Sterbenz's lemma (for n != 0, |n*P1|/2 <= |a| <= 2|n*P1|, since P1/2 < pi/4 - 3e-11);
// subtracting n*P2 and then fl(n*P3) rounds twice by at most u/2 each (|r| < 1); what P1 + P2 +
// P3 misses of pi/2 (1e-37) and the rounding of n*P3 stay below 2^-110. So the computed r is
// within u + 2^-110 of the exact one, and sin and cos, 1-Lipschitz, move by no more.
//
// Sine, s = r + r*z*S(z) with z = r*r and the Taylor terms up to r^15. The alternating series
// cuts off with an error below its first omitted term, 0.786^17 / 17! < 4.7e-17 < 0.43u. The
// tail r*z*S is at most 0.786^3 / 6 < 0.081; z, the Horner sums (dominated by -1/6, every
// later term at least 20 times smaller), the rounded coefficients and the two products give it
// a relative error below 7.1u, so at most 0.58u; the last sum rounds by u/2. With the
// reduction: 0.43u + 0.58u + 0.5u + u < 2.6u.
//
// Cosine, c = 1 + z*C(z), Taylor terms up to r^16: cut-off below 0.786^18 / 18! < 0.02u. The
// tail z*C is at most 0.786^2 / 2 < 0.31 with a relative error below 3.2u (z, the product, and
// C, dominated by the exact -1/2), so at most u; the last sum rounds by u/2; the reduction
// error enters multiplied by |sin r| < 0.71. Together below 0.02u + u + 0.5u + 0.71u < 2.3u.
//
// The quadrant's swap and sign changes are exact. So every result is within 2.6u < 2^-51 of
// the true value: half of fast_trig_error_bound, which leaves a factor of two to spare.
inline constexpr double rounding_shift = 0x1.8p52;
inline constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
inline constexpr double half_pi_1 = 0x1.921fb54400000p+0;
inline constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
inline constexpr double half_pi_3 = 0x1.3198a2e037073p-69;

// 1/n! rounded to double, with the signs of the Taylor series.
inline constexpr double sin_3 = -0x1.5555555555555p-3;
inline constexpr double sin_5 = 0x1.1111111111111p-7;
inline constexpr double sin_7 = -0x1.a01a01a01a01ap-13;
inline constexpr double sin_9 = 0x1.71de3a556c734p-19;
inline constexpr double sin_11 = -0x1.ae64567f544e4p-26;
inline constexpr double sin_13 = 0x1.6124613a86d09p-33;
inline constexpr double sin_15 = -0x1.ae7f3e733b81fp-41;
inline constexpr double cos_2 = -0x1p-1;
inline constexpr double cos_4 = 0x1.5555555555555p-5;
inline constexpr double cos_6 = -0x1.6c16c16c16c17p-10;
inline constexpr double cos_8 = 0x1.a01a01a01a01ap-16;
inline constexpr double cos_10 = -0x1.27e4fb7789f5cp-22;
inline constexpr double cos_12 = 0x1.1eed8eff8d898p-29;
inline constexpr double cos_14 = -0x1.93974a8c07c9dp-37;
inline constexpr double cos_16 = 0x1.ae7f3e733b81fp-45;

// floor(x) for x an integer or an integer plus a half, |x| < 2^50: x - 0.25 lies a quarter
// from the nearest integer, to which the shift by 1.5 * 2^52 rounds it exactly.
inline double floor_of_half_integer(double x) {
    return ((x - 0.25) + rounding_shift) - rounding_shift;
}

}  // namespace sin_cos_detail

// sines[i] and cosines[i] approximate sin(angles[i]) and cos(angles[i]) within
// fast_trig_error_bound, for each i below `count`. The arrays must not overlap.
LURVO_ALWAYS_INLINE void fast_sin_cos_loop(const double* angles, std::size_t count, double* sines,
                                           double* cosines) noexcept {
    using namespace sin_cos_detail;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = angles[i];
        const double n = (a * two_over_pi + rounding_shift) - rounding_shift;
        const double r = ((a - n * half_pi_1) - n * half_pi_2) - n * half_pi_3;
        const double z = r * r;
        const double sin_tail =
            sin_3 +
            z * (sin_5 + z * (sin_7 + z * (sin_9 + z * (sin_11 + z * (sin_13 + z * sin_15)))));
        const double sin_r = r + (r * z) * sin_tail;
        const double cos_tail =
            cos_2 +
            z * (cos_4 +
                 z * (cos_6 +
                      z * (cos_8 + z * (cos_10 + z * (cos_12 + z * (cos_14 + z * cos_16))))));
        const double cos_r = 1.0 + z * cos_tail;
        // sin(r + n pi/2) is sin r, cos r, -sin r, -cos r for n = 0, 1, 2, 3 modulo 4; the
        // cosine is the sine one quadrant further on. The quadrant is taken apart in doubles
        // (halving and floor are exact on these small integers), and the signs are products
        // with +1 or -1, so that the loop vectorizes with the baseline instruction set too.
        const double half = floor_of_half_integer(n * 0.5);
        const double odd = n - 2.0 * half;                                         // n mod 2
        const double second_bit = half - 2.0 * floor_of_half_integer(half * 0.5);  // (n / 2) mod 2
        const double sine = odd != 0.0 ? cos_r : sin_r;
        const double cosine = odd != 0.0 ? sin_r : cos_r;
        // The sine changes sign in quadrants 2 and 3, the cosine in 1 and 2.
        const double cosine_sign_bit = odd + second_bit - 2.0 * (odd * second_bit);  // xor
        sines[i] = sine * (1.0 - 2.0 * second_bit);
        cosines[i] = cosine * (1.0 - 2.0 * cosine_sign_bit);
    }
}

}  // namespace lurvo
