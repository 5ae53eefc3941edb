// The fast path of the correctly rounded sine and cosine (geometry/sin_cos.h): a loop body
// written once, inlined into every build of the kernels (cpu/cpu_dispatch.h), plain or
// fused, that gives sin a and cos a rounded to nearest or refuses the angle; with the proof
// that it never accepts a wrong rounding. Included only by the code that builds or tests it.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "geometry/sin_cos.h"
#include "geometry/sin_cos_tables.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Why an accepted result is the double nearest the exact value. u = 2^-53: every rounding to
// nearest moves a value x by at most u |x| (and by at most half the spacing of the doubles
// around it); a fused multiply-add rounds once where the plain form rounds twice, so each bound
// below holds for both. The figures come from `support/sin_cos_tables.py --facts`.
//
// Reduction. h = pi/128 and k = round(a / h): the shift 1.5 * 2^52 added to fl(a * 128/pi)
// (or, fused, to the exact product) rounds the sum to an integer. For |a| <= 64, |k| <= 2609 <
// 2^12, and a misses k h by at most h/2 plus the error of fl(a * 128/pi) (below 2^-44, with
// 128/pi's own rounding), so t = a - k h1 obeys |t| <= h/2 + 2^-43 < 0.012272 where h = h1 +
// h2 + h3, h1 and h2 of 41 significant bits: k h1 and k h2 are exact, and a - k h1 is exact by
// Sterbenz's lemma (k != 0: a and k h1 lie within a factor two, since |a| >= (|k| - 0.51) h),
// fused or not. r1 is t rounded to a multiple of 2^-32 by the shift 1.5 * 2^20, exact, as is
// t - r1 (|t - r1| <= 2^-33; t is a multiple of 2^-59 when k != 0, and for k = 0 either r1 = 0
// or t is a multiple of 2^-85). rho = (t - r1) - k h2 - k h3:
// |k h2| < 2^-36.8 and |k h3| < 2^-80, so each of its two roundings is at most u 2^-32.9 and
// the exact h3 misses h - h1 - h2 by 2^-147.8 (times |k| < 2^12): rho is within 2^-84.7 of
// r - r1, where r = a - k h exactly, and |rho| < 2^-32.9; |r| <= 0.012272 = R (2^-6.349).
//
// The angle is then q pi/2 + theta + r with theta = j h, j = k mod 64, q = floor(k / 64)
// (both from the low bits of the shifted sum, negative k included), and the table gives S =
// sin theta = Sh + Sl and C = cos theta = Ch + Cl within 2^-81.0, Sh and Ch multiples of 2^-26
// in [0, 1], |Sl|, |Cl| <= 2^-27. sin(theta + r) = S cos r + C sin r and cos(theta + r) = C cos
// r - S sin r; the quadrant then only swaps the two and changes signs.
//
// The series, with z = fl(r^2), r = fl(r1 + rho) (within u R + 2^-84.7 of r):
//   ps = fl(r z) P(z) ~ sin r - r, P = s3 + z (s5 + z (s7 + z s9)) from 1/k! rounded;
//   cr = z^2 Q(z) - rho (r1 + rho/2) ~ cos r - 1 + w, Q = c4 + z (c6 + z c8), w = r1^2 / 2.
// sin r - r = -r^3/6 + ... is at most R^3/6 = 2^-21.63; the series cut after r^9 misses by
// 2^-95. Relative errors: r (u, with rho's 2^-84.7 / |r| folded in where |r| >= 2^-32; below
// that ps is under 2^-96 anyway), z (2u + u), r z (3u + u + u), P (its last sum u, s3's
// rounding u/2, the inner terms below 10^-5 of s3 and so their errors negligible: 1.6u), the
// product u: ps is within 8.6u of sin r - r in relative terms, 8.6 u 2^-21.63 = 2^-71.52
// absolute. cos r - 1 + r^2/2 = r^4/24 - ... is at most 2^-29.98, the series cut after r^8
// misses by 2^-85.3; r^2/2 - w = rho (r1 + rho/2) exactly (r = r1 + rho), at most 2^-39.2,
// with its own roundings below u 2^-39; cr is within 2^-82 of cos r - 1 + w. w = r1 * r1 * 0.5
// is exact (r1 has 26 significant bits), split as w1 (rounded to a multiple of 2^-39 by the
// shift 1.5 * 2^13) + w2, both exact, w1 <= 2^-13.7 with 26 significant bits. cw = cr - w2
// (error u 2^-29.9 = 2^-82.9) and cm = cw - w1 (~ cos r - 1, error below 2^-66.7, only ever
// multiplied by Sl or Cl, below 2^-27).
//
// Sine. The exact part: Sh + Ch r1 - Sh w1, each product exact (26 + 26 significant bits),
// summed by two Fast2Sums, which are exact: |Sh| >= sin(h) (as rounded, 0.02454) > R >= |Ch
// r1| for j > 0, and Sh = 0 for j = 0 (then the sum is Ch r1 and its error 0); the sum then
// exceeds 0.0122 > 2^-13.7 >= |Sh w1| for j > 0, and Sh w1 = 0 for j = 0. The rest, `small`:
//   Sl + e + e2 + Ch rho + Cl r + Sh cw + Sl cm + (Ch + Cl) ps
// whose terms are at most 2^-27, 2^-53 each, 2^-32.9, 2^-33.3, 2^-29.9, 2^-40.7 and 2^-21.63:
// every partial sum before the last term is below 2^-26.8, so its roundings (ten at most, its
// products' included) add at most 10 u 2^-26.8 < 2^-75.6; Cl r carries r's error times 2^-27; Sh cw
// carries cw's 2^-82.9 + 2^-82. The last term: (Ch + Cl) is within u, the product within u,
// the last sum within u 2^-21.5 (fused: one rounding for both): with ps's own 2^-71.52, at
// most 2^-71.52 + 3u 2^-21.6 = 2^-71.52 + 2^-73.0 = 2^-71.04 together. So `small` is within
// 2^-71.04 + 2^-75.6 + 2 * 2^-81 (the table) < 2^-70.95 of its exact value, and the exact
// value of sin(theta + r) misses S cos r + C sin r's exact parts by nothing else. The final
// Fast2Sum (|exact part| >= |small|: for j > 0 it exceeds 0.012 > 2^-21.5; for j = 0 it is
// r1, which is 0 or at least 2^-32 > |rho| + |r|^3/6 + 2^-52 >= |small|) is exact: hi + lo
// is within E = 2^-70.95 of sin(theta + r), and |lo| is at most half an ulp of hi.
//
// Cosine. The same with the roles of the table's columns swapped and signs changed: Ch - Sh
// r1 - Ch w1 (Ch >= 0.02454 > R for every j, and the difference exceeds 0.012 > 2^-13.7),
// and small = Cl + e + e2 - Sh rho - Sl r + Ch cw + Cl cm - (Sh + Sl) ps, bounded as above.
//
// The sine for j = 0, where its results are small (|r| <= R): Sh = Sl = Cl = 0 and Ch = 1, so
// the exact part is r1 with e = e2 = 0, s_rest is rho exactly, and small = fl(ps + rho). Its
// error: rho's 2^-84.7, ps's 8.6u |r|^3/6 <= 8.6u (R^2/6) |r| = 2^-65.2 |r|, and u |ps + rho| <
// 2^-85.8; |r| <= 1.001 |hi| + 2^-84: E <= 2^-84 + 2^-65 |hi|. The test takes E'0 = 2^-83 +
// 2^-64 |hi| there (computed with at most two roundings, which the factor two absorbs).
//
// The test. Let y be the exact value and E' = fast_path_error_bound = 2^-70 >= E + 2^-100 (or
// E'0 above). fl(lo + E') >= lo + E' - u (2^-53 + 2^-70) >= lo + E, and fl(lo - E') <= lo - E. When
// hi + both of those rounds to hi, then, as rounding to nearest is monotonic, hi + x rounds to hi
// for every x between them, and so y = hi + (y - hi), whose y - hi lies within E of lo, rounds
// to hi: y is irrational (a is a nonzero rational, so sin a and cos a are transcendental), no
// tie. Every other outcome refuses the angle: |a| > 64 or NaN (the reduction's bounds do not
// hold), a = 0 (hi = 0 cannot absorb E'), and any result within about E' of a rounding
// midpoint, which for results of at least 2^-4 in magnitude is a fraction of about 2^-16 to
// 2^-13 of the angles, more for smaller results. The quadrant's swap and sign changes are exact
// bit operations on the accepted hi. A table index from a refused angle's bits is masked to
// 0..63, so no angle reads outside the table.
inline constexpr double fast_path_error_bound = 0x1p-70;
inline constexpr double fast_path_first_sine_absolute = 0x1p-83;
inline constexpr double fast_path_first_sine_relative = 0x1p-64;
inline constexpr double fast_path_angle_limit = 64.0;

// A correctly rounded sine and cosine of one angle, or a refusal.
struct FastSinCos {
    double sine;
    double cosine;
    std::uint64_t refused;  // all ones when refused (sine and cosine then mean nothing), else 0
};

// An angle reduced for the table (below): the shifted sum whose low bits are k, r = r1 + rho,
// w1, and the series ps, cw and cm.
struct ReducedForTable {
    double shifted;
    double r1;
    double rho;
    double r;
    double w1;
    double ps;
    double cw;
    double cm;
};

template <bool fused>
LURVO_ALWAYS_INLINE ReducedForTable reduce_for_table(double a) noexcept {
    constexpr double integer_shift = 0x1.8p52;  // sums near it are integers
    constexpr double r1_shift = 0x1.8p20;       // ... multiples of 2^-32
    constexpr double w1_shift = 0x1.8p13;       // ... multiples of 2^-39
    const double shifted = mul_add<fused>(a, inverse_step, integer_shift);
    const double k = shifted - integer_shift;
    const double t = mul_add<fused>(-k, step_1, a);
    const double r1 = (t + r1_shift) - r1_shift;
    const double rho = mul_add<fused>(-k, step_3, mul_add<fused>(-k, step_2, t - r1));
    const double r = r1 + rho;
    const double z = r * r;
    const double w = (r1 * r1) * 0.5;
    const double w1 = (w + w1_shift) - w1_shift;
    const double w2 = w - w1;
    const double ps =
        (r * z) *
        mul_add<fused>(
            z, mul_add<fused>(z, mul_add<fused>(z, series_sin_9, series_sin_7), series_sin_5),
            series_sin_3);
    const double cr = mul_add<fused>(
        z * z, mul_add<fused>(z, mul_add<fused>(z, series_cos_8, series_cos_6), series_cos_4),
        -(rho * mul_add<fused>(0.5, rho, r1)));
    const double cw = cr - w2;
    const double cm = cw - w1;
    return {shifted, r1, rho, r, w1, ps, cw, cm};
}

// The rest of correct_sin_cos_fast, from the reduced angle: the table's entries, the sums and
// the rounding test.
template <bool fused>
LURVO_ALWAYS_INLINE FastSinCos sin_cos_from_table(double a,
                                                  const ReducedForTable& reduced) noexcept {
    const double shifted = reduced.shifted;
    const double r1 = reduced.r1;
    const double rho = reduced.rho;
    const double r = reduced.r;
    const double w1 = reduced.w1;
    const double ps = reduced.ps;
    const double cw = reduced.cw;
    const double cm = reduced.cm;
    const auto bits = bit_cast<std::uint64_t>(shifted);
    const auto j = static_cast<std::size_t>(bits & 63U);
    const double sh = sin_high[j];
    const double sl = sin_low[j];
    const double ch = cos_high[j];
    const double cl = cos_low[j];

    // sin(theta + r): the exact part by two Fast2Sums, then the rest, the largest term last.
    const double sb = ch * r1;
    const double sd = sh * w1;
    const double ss = sh + sb;
    const double se = sb - (ss - sh);
    const double ss2 = ss - sd;
    const double se2 = (ss - ss2) - sd;
    const double s_rest =
        sl + ((se + se2) + (mul_add<fused>(ch, rho, cl * r) + mul_add<fused>(sh, cw, sl * cm)));
    const double s_small = mul_add<fused>(ch + cl, ps, s_rest);
    const double s_hi = ss2 + s_small;
    const double s_lo = s_small - (s_hi - ss2);

    // cos(theta + r), the same with the columns swapped and signs changed.
    const double cb = sh * r1;
    const double cd = ch * w1;
    const double cs = ch - cb;
    const double ce = (ch - cs) - cb;
    const double cs2 = cs - cd;
    const double ce2 = (cs - cs2) - cd;
    const double c_rest =
        cl + ((ce + ce2) + (mul_add<fused>(ch, cw, cl * cm) - mul_add<fused>(sh, rho, sl * r)));
    const double c_small = mul_add<fused>(-(sh + sl), ps, c_rest);
    const double c_hi = cs2 + c_small;
    const double c_lo = c_small - (c_hi - cs2);

    // The rounding test (above), as comparisons combined without branches, which vectorize.
    // The sine's bound: E' or, for j = 0, the tighter one of its small results.
    const double sine_bound = j == 0
                                  ? mul_add<fused>(std::fabs(s_hi), fast_path_first_sine_relative,
                                                   fast_path_first_sine_absolute)
                                  : fast_path_error_bound;
    const std::uint64_t accepted =
        static_cast<std::uint64_t>(s_hi + (s_lo + sine_bound) == s_hi) &
        static_cast<std::uint64_t>(s_hi + (s_lo - sine_bound) == s_hi) &
        static_cast<std::uint64_t>(c_hi + (c_lo + fast_path_error_bound) == c_hi) &
        static_cast<std::uint64_t>(c_hi + (c_lo - fast_path_error_bound) == c_hi) &
        static_cast<std::uint64_t>(std::fabs(a) <= fast_path_angle_limit);
    const std::uint64_t refused = accepted - 1U;  // 0 when accepted, else all ones

    // The quarter turns q: sin(q pi/2 + x) is sin x, cos x, -sin x, -cos x for q = 0, 1, 2, 3
    // modulo 4, and the cosine is the sine one quarter further on.
    const std::uint64_t quadrant = bits >> 6U;
    const std::uint64_t swap = 0U - (quadrant & 1U);
    const auto sin_bits = bit_cast<std::uint64_t>(s_hi);
    const auto cos_bits = bit_cast<std::uint64_t>(c_hi);
    const std::uint64_t sine = (cos_bits & swap) | (sin_bits & ~swap);
    const std::uint64_t cosine = (sin_bits & swap) | (cos_bits & ~swap);
    return {bit_cast<double>(sine ^ ((quadrant & 2U) << 62U)),
            bit_cast<double>(cosine ^ (((quadrant + 1U) & 2U) << 62U)), refused};
}

template <bool fused>
LURVO_ALWAYS_INLINE FastSinCos correct_sin_cos_fast(double a) noexcept {
    return sin_cos_from_table<fused>(a, reduce_for_table<fused>(a));
}

// The fast path over `count` angles: sines[i] and cosines[i] correctly rounded where
// refused[i] is 0; returns true when any angle was refused. The arrays must not overlap.
//
// The fused builds (AVX-512, AVX2) run it as one loop; the baseline, whose narrow vectors keep
// fewer angles in flight, as two loops over groups of angles, the reduction and series, then
// the table and the sums, each with a shorter chain of dependent operations (measured: one
// loop is the faster for the wide builds, two for the baseline). The same operations on each
// angle either way.
template <bool fused>
LURVO_ALWAYS_INLINE bool correct_sin_cos_fast_loop(const double* angles, std::size_t count,
                                                   double* sines, double* cosines,
                                                   std::uint64_t* refused) noexcept {
    std::uint64_t any = 0;
    if constexpr (fused) {
        for (std::size_t i = 0; i < count; ++i) {
            const FastSinCos result = correct_sin_cos_fast<fused>(angles[i]);
            sines[i] = result.sine;
            cosines[i] = result.cosine;
            refused[i] = result.refused;
            any |= result.refused;
        }
        return any != 0;
    }
    constexpr std::size_t group = 128;
    for (std::size_t first = 0; first < count; first += group) {
        const std::size_t n = std::min(group, count - first);  // at least 1
        const double* in = angles + first;
        // As arrays of each field, which the loops read and write as whole vectors.
        double shifted[group], r1[group], rho[group], r[group], w1[group], ps[group], cw[group],
            cm[group];
        for (std::size_t i = 0; i < n; ++i) {
            const ReducedForTable x = reduce_for_table<fused>(in[i]);
            shifted[i] = x.shifted;
            r1[i] = x.r1;
            rho[i] = x.rho;
            r[i] = x.r;
            w1[i] = x.w1;
            ps[i] = x.ps;
            cw[i] = x.cw;
            cm[i] = x.cm;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const FastSinCos result = sin_cos_from_table<fused>(
                in[i], {shifted[i], r1[i], rho[i], r[i], w1[i], ps[i], cw[i], cm[i]});
            sines[first + i] = result.sine;
            cosines[first + i] = result.cosine;
            refused[first + i] = result.refused;
            any |= result.refused;
        }
    }
    return any != 0;
}

}  // namespace detail
LURVO_END_NAMESPACE
