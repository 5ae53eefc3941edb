// The table path of the correctly rounded sine and cosine (geometry/sin_cos.h): a loop body
// written once, inlined into every build of the vertex loops (cpu/cpu_dispatch.h), plain or
// fused, that gives sin a and cos a rounded to nearest or refuses the angle, which the exact
// path then takes (geometry/exact_sin_cos.h). Double-double arithmetic on a table of sin and
// cos of j pi/128, and a rounding test proven never to accept a wrong rounding: each step's
// proof sits at the step, and the error budget is held by static assertions (budget below).
//
// u = 2^-53: every rounding to nearest moves a value x by at most u |x| (and by at most half the
// spacing of the doubles around it); a fused multiply-add rounds once where the plain form
// rounds twice, so each bound below holds for both. The figures in brackets come from
// `support/sin_cos_tables.py --facts`; h = pi/128, and |a| <= angle_limit = 64 throughout.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "geometry/quarter_turns.h"
#include "geometry/sin_cos_tables.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// The figures of the proofs below as constant expressions, for the static assertions.
namespace table_path_budget {

inline constexpr double u = 0x1p-53;
// The largest |k| = |round(a / h)|, below 2^12 [2609, below 2^11.35].
inline constexpr double largest_k = 2609;
// |r| <= R for r = a - k h and its computed r (below): h/2 plus k's slack plus r's rounding
// [h/2 + 2^-46.58 + 2^-60 = 0.01227184630...].
inline constexpr double largest_r = 0.012272;
// |h - step_1 - step_2 - step_3| [2^-147.80] and the table's |sin - high - low| [2^-81.03].
inline constexpr double step_remainder = 0x1p-147;
inline constexpr double table_error = 0x1p-81;

// The number of significant bits of a double (0 for zero), and whether it is a multiple of
// `unit`, a power of two: for the exactness of products and sums below.
constexpr int significant_bits(double d) noexcept {
    const auto mantissa = bit_cast<std::uint64_t>(d) & ((std::uint64_t{1} << 52U) - 1U);
    return d == 0.0 ? 0 : 53 - std::countr_zero(mantissa | (std::uint64_t{1} << 52U));
}
constexpr bool is_multiple_of(double d, double unit) noexcept {
    const double units = d / unit;  // exact: unit is a power of two
    return units == static_cast<double>(static_cast<std::int64_t>(units));
}
constexpr bool table_is_of(const double (&table)[64], double unit, double largest) noexcept {
    for (const double value : table) {
        if (!is_multiple_of(value, unit) || !(value >= 0.0 && value <= largest)) {
            return false;
        }
    }
    return true;
}
constexpr double magnitude(double d) noexcept {
    return d < 0.0 ? -d : d;
}

static_assert(angle_limit * inverse_step + 1 <= largest_k && largest_k < 0x1p12);
static_assert(step_1 > 0 && step_2 < 0 && step_3 > 0);

}  // namespace table_path_budget

// The bound E' of the rounding test (table_sin_cos below), and the tighter one of the small sines
// of the first table entry, E'0 = absolute + relative |hi|.
inline constexpr double table_path_error_bound = 0x1p-70;
inline constexpr double table_path_small_sine_absolute = 0x1p-83;
inline constexpr double table_path_small_sine_relative = 0x1p-64;

// A correctly rounded sine and cosine of one angle, or a refusal.
struct TablePathResult {
    double sine;
    double cosine;
    std::uint64_t refused;  // all ones when refused (sine and cosine then mean nothing), else 0
};

// An angle reduced for the table: the shifted sum whose low bits are k, the remainder r = r1 +
// rho, w1, and the series ps, cw and cm (reduce_for_table says what each is).
struct TableReduction {
    double shifted;
    double r1;
    double rho;
    double r;
    double w1;
    double ps;
    double cw;
    double cm;
};

// a = k h + r with the integer k = round(a / h), r split as r1 + rho, and the series of sin r - r
// and cos r - 1 from which the sums take the sine and cosine of j h + r.
template <bool fused>
LURVO_ALWAYS_INLINE TableReduction reduce_for_table(double a) noexcept {
    using namespace table_path_budget;
    // k: the shift 1.5 * 2^52 added to fl(a * 128/pi) (or, fused, to the exact product) rounds
    // the sum, below 2^51 in magnitude, to an integer. fl(a * 128/pi) misses a / h by at most
    // |a / h| 2^-53.84 (128/pi's rounding) plus half an ulp of 2607.6, 2^-42: |k - a/h| <= 1/2
    // + 2^-41.23, so r = a - k h obeys |r| <= h/2 + 2^-46.58 < R, and |k| <= 2609.
    constexpr double integer_shift = 0x1.8p52;  // sums near it are integers
    const double shifted = mul_add<fused>(a, inverse_step, integer_shift);
    const double k = shifted - integer_shift;
    // t = a - k h1, exact, fused or not: k h1 is exact (|k| < 2^12, h1 of 41 significant bits).
    // For k = 0, t = a. For k != 0, |a| >= (1 - 0.51) h > 2^-7, so a is a multiple of 2^-59,
    // and so is k h1 (h1 is one of 2^-46); |t| <= |r| + |k (h - h1)| <= R + 2^-37.11 < 2^-6,
    // and a multiple of 2^-59 below 2^-6 is a double.
    static_assert(significant_bits(step_1) + 12 <= 53 && is_multiple_of(step_1, 0x1p-46));
    static_assert(0.49 * step_1 > 0x1p-7 && largest_r + largest_k * -step_2 * 1.01 < 0x1p-6);
    const double t = mul_add<fused>(-k, step_1, a);
    // r1: t rounded to a multiple of 2^-32 by the shift 1.5 * 2^20 (sums near it are spaced
    // 2^-32 apart), the subtraction exact; |t - r1| <= 2^-33, and r1, below 2^-6, has 26
    // significant bits at most. t - r1 is exact: a multiple of 2^-59 below 2^-33 when k != 0;
    // for k = 0 either r1 = 0 or |t| = |a| >= 2^-33, a multiple of 2^-85.
    constexpr double r1_shift = 0x1.8p20;
    const double r1 = (t + r1_shift) - r1_shift;
    // rho = ((t - r1) - k h2) - k h3 ~ r - r1: k h2 is exact (h2 of 40 significant bits), and
    // |(t - r1) - k h2| <= 2^-33 + 2609 |h2| = 2^-32.92, so each of the two roundings is at most
    // u 2^-32.92 = 2^-85.92; k h3, below 2^-80.3, rounds by less than 2^-133, and the
    // exact h3 misses h - h1 - h2 by 2^-147.80 (times |k|): rho is within 2^-84.92 of r - r1,
    // and |rho| <= 2^-32.92 < 0.53 2^-32.
    static_assert(significant_bits(step_2) + 12 <= 53);
    const double rho = mul_add<fused>(-k, step_3, mul_add<fused>(-k, step_2, t - r1));
    // r = fl(r1 + rho): within half an ulp of R, 2^-60, plus rho's 2^-84.92 of the exact r.
    const double r = r1 + rho;
    const double z = r * r;
    // w = r1^2 / 2, exact (r1 of 26 significant bits), split as w1 (rounded to a multiple of
    // 2^-39 by the shift 1.5 * 2^13) + w2, both exact; w1 <= R^2/2 = 2^-13.70 has 26
    // significant bits at most, and |w2| <= 2^-40.
    constexpr double w1_shift = 0x1.8p13;
    const double w = (r1 * r1) * 0.5;
    const double w1 = (w + w1_shift) - w1_shift;
    const double w2 = w - w1;
    // ps = fl(r z) P(z) ~ sin r - r = -r^3/6 + ..., P = s3 + z (s5 + z (s7 + z s9)) from 1/k!
    // rounded; at most R^3/6 = 2^-21.63, and the series cut after r^9 misses by 2^-95.08.
    // Against sin r_c - r_c of the computed r_c: z (u), r z (u), P (its last sum 0.75u, s3's
    // rounding u/2, the inner terms below 10^-5 of s3) and the product (u) make 4.25u
    // relatively. r_c misses r by u |r| + 2^-84.92, which moves sin r - r by at most r^2/2
    // times that: 3u |r|^3/6 + 2^-98.6. So ps is within 7.25u |r|^3/6 + 2^-95 of sin r - r:
    // at most 2^-71.77 (ps_error), and 2^-65.43 |r| relatively.
    const double ps =
        (r * z) *
        mul_add<fused>(
            z, mul_add<fused>(z, mul_add<fused>(z, series_sin_9, series_sin_7), series_sin_5),
            series_sin_3);
    // cr = z^2 Q(z) - rho (r1 + rho/2) ~ cos r - 1 + w, Q = c4 + z (c6 + z c8): since r = r1 +
    // rho exactly, r^2/2 - w = rho (r1 + rho/2), and cos r - 1 + r^2/2 = r^4/24 - ..., at most
    // R^4/24 = 2^-29.98, is cut after r^8 by 2^-85.28. Errors: z^2 (3u relatively) and Q (its
    // last sum 0.75u, c4's rounding u/2) 4.25u of 2^-29.98, 2^-80.89; r_c's 2^-60 moves
    // r^4/24 - ... by r^3/6 = 2^-21.63 times that, 2^-81.63; the product (plain only) and the
    // sum, u 2^-29.98 each, 2^-82.98; the rho term below 2^-90. So cr is within 2^-79.8 of
    // cos r - 1 + w (cr_error).
    const double cr = mul_add<fused>(
        z * z, mul_add<fused>(z, mul_add<fused>(z, series_cos_8, series_cos_6), series_cos_4),
        -(rho * mul_add<fused>(0.5, rho, r1)));
    // cw ~ cos r - 1 + w1 (one more rounding, u 2^-29.96) and cm ~ cos r - 1 (u 2^-13.7 more,
    // 2^-66.7 in all; only ever multiplied by Sl or Cl, below 2^-27).
    const double cw = cr - w2;
    const double cm = cw - w1;
    return {shifted, r1, rho, r, w1, ps, cw, cm};
}

namespace table_path_budget {

inline constexpr double cube_sixth = largest_r * largest_r * largest_r / 6;  // 2^-21.63
inline constexpr double fourth_24th =
    largest_r * largest_r * largest_r * largest_r / 24;  // 2^-29.98
inline constexpr double largest_rho = 0x1.1p-33;         // 2^-32.92
inline constexpr double rho_error = 0x1.1p-85;           // 2^-84.92
inline constexpr double r_error = 0x1p-60 + rho_error;
inline constexpr double ps_error = 7.25 * u * cube_sixth + 0x1p-95;
inline constexpr double cr_error = (3 * u + 1.25 * u) * fourth_24th + r_error * cube_sixth +
                                   0x1p-85 + 2 * u * (fourth_24th + 0x1p-39) + 0x1p-90;
inline constexpr double cw_error = cr_error + u * 0x1p-29;
inline constexpr double cm_error = cw_error + u * 0x1p-13;
static_assert(ps_error < 0x1.3p-72 && cr_error < 0x1.28p-80);  // 2^-71.77 and 2^-79.81

}  // namespace table_path_budget

// The table's entry j = k mod 64 (from the low bits of the shifted sum, negative k included),
// and the quarter turns q = floor(k / 64): the angle is q pi/2 + theta + r with theta = j h.
// S = sin theta = sh + sl and C = cos theta = ch + cl within 2^-81.03, sh and ch multiples of
// 2^-26 in [0, 1], |sl|, |cl| <= 2^-27. A refused angle's index is masked to 0..63 all the same,
// so no angle reads outside the table.
struct TableEntry {
    std::uint64_t quarters;
    bool first;  // j = 0: sh = sl = cl = 0 and ch = 1
    double sh;
    double sl;
    double ch;
    double cl;
};

static_assert(table_path_budget::table_is_of(sin_high, 0x1p-26, 1.0) &&
              table_path_budget::table_is_of(cos_high, 0x1p-26, 1.0));

LURVO_ALWAYS_INLINE TableEntry table_entry(double shifted) noexcept {
    const auto bits = bit_cast<std::uint64_t>(shifted);
    const auto j = static_cast<std::size_t>(bits & 63U);
    return {bits >> 6U, j == 0, sin_high[j], sin_low[j], cos_high[j], cos_low[j]};
}

// A value as hi + lo, |lo| at most half an ulp of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

// Fast2Sum: hi + lo = a + b, and a - b, exactly when |a| >= |b| (or a = 0), as each use below
// shows.
LURVO_ALWAYS_INLINE DoubleDouble fast_two_sum(double a, double b) noexcept {
    const double hi = a + b;
    return {hi, b - (hi - a)};
}
LURVO_ALWAYS_INLINE DoubleDouble fast_two_difference(double a, double b) noexcept {
    const double hi = a - b;
    return {hi, (a - hi) - b};
}

// sin(theta + r) = S cos r + C sin r. With cos r = 1 + cm, sin r = r + ps, r = r1 + rho and
// cm = cw - w1, it is the exact part sh + ch r1 - sh w1 plus the rest, `small`:
//   sl + e + e2 + ch rho + cl r + sh cw + sl cm + (ch + cl) ps
// where e and e2 are the exact part's two Fast2Sum errors.
//
// The exact part: each product exact (26 + 26 significant bits), summed by two Fast2Sums: sh >=
// sin_high[1] = 0.02454 > R >= |ch r1| for j > 0, and sh = 0 for j = 0 (then the sum is ch r1
// and its error 0); the sum then exceeds 0.0122 > 2^-13.7 >= |sh w1| for j > 0, and sh w1 = 0
// for j = 0.
//
// `small`: its terms are at most 2^-27, 2^-53 each, 2^-32.92, 2^-33.35, 2^-29.96, 2^-40.7 and
// 2^-21.63. Every partial sum before the last term is below 2^-26.79, so its roundings (ten at
// most, its products' included) add at most 10u 2^-26.79 = 2^-76.47 (rest_rounding); the terms
// carry rho's error, r's times 2^-27, cw's and cm's times 2^-27 (carried). The last term:
// (ch + cl) is within u, the product within u, the last sum within u 2^-21.59 (fused: one
// rounding for both), with ps's own error (ps_error): last_term. So `small` is within E <
// 2^-71 of its exact value (sum_error, 2^-71.2), the table's error included, and the exact value of
// sin(theta + r) misses the exact part plus the exact `small` by nothing else.
//
// The final Fast2Sum is exact: for j > 0 the exact part exceeds 0.0122 > 2^-21.5 >= |small|;
// for j = 0 it is r1, either 0 or, as |t| >= 2^-33 then, at least 2^-32, with |small| <=
// (|rho| + |ps|)(1 + u) <= 0.55 |r1| (|rho| < 0.53 2^-32 and |ps| <= (1.53 |r1|)^3/6). So hi +
// lo is within E of sin(theta + r), and |lo| is at most half an ulp of hi.
template <bool fused>
LURVO_ALWAYS_INLINE DoubleDouble sine_of_sum(const TableEntry& e,
                                             const TableReduction& x) noexcept {
    const DoubleDouble first = fast_two_sum(e.sh, e.ch * x.r1);
    const DoubleDouble exact = fast_two_difference(first.hi, e.sh * x.w1);
    const double rest = e.sl + ((first.lo + exact.lo) + (mul_add<fused>(e.ch, x.rho, e.cl * x.r) +
                                                         mul_add<fused>(e.sh, x.cw, e.sl * x.cm)));
    return fast_two_sum(exact.hi, mul_add<fused>(e.ch + e.cl, x.ps, rest));
}

// cos(theta + r) = C cos r - S sin r: the same with the table's columns swapped and signs
// changed, ch - sh r1 - ch w1 and
//   small = cl + e + e2 - sh rho - sl r + ch cw + cl cm - (sh + sl) ps,
// bounded as above term by term: ch >= cos_high[63] = 0.02454 > R >= |sh r1| for every j, the
// difference exceeds 0.012 > 2^-13.7, and the exact part exceeds 0.012 > 2^-21.5 >= |small|.
template <bool fused>
LURVO_ALWAYS_INLINE DoubleDouble cosine_of_sum(const TableEntry& e,
                                               const TableReduction& x) noexcept {
    const DoubleDouble first = fast_two_difference(e.ch, e.sh * x.r1);
    const DoubleDouble exact = fast_two_difference(first.hi, e.ch * x.w1);
    const double rest = e.cl + ((first.lo + exact.lo) + (mul_add<fused>(e.ch, x.cw, e.cl * x.cm) -
                                                         mul_add<fused>(e.sh, x.rho, e.sl * x.r)));
    return fast_two_sum(exact.hi, mul_add<fused>(-(e.sh + e.sl), x.ps, rest));
}

namespace table_path_budget {

inline constexpr double partial_sums =
    0x1p-27 + 2 * 0x1p-53 + largest_rho + 0x1p-27 * largest_r + 0x1.1p-30 + 0x1p-40;
inline constexpr double rest_rounding = 10 * u * partial_sums;
inline constexpr double carried = rho_error + 0x1p-27 * r_error + cw_error + 0x1p-27 * cm_error;
inline constexpr double last_term = ps_error + 2 * u * cube_sixth * (1 + 0x1p-27) + u * 0x1p-21;
inline constexpr double sum_error =
    last_term + rest_rounding + carried + table_error * (1 + largest_r);
static_assert(partial_sums < 0x1.3p-27 && sum_error < 0x1p-71);  // 2^-26.79 and 2^-71.2

// The sine of the first entry: small = fl(ps + rho) and its error, rho's, ps's, and the sum's
// rounding u |rho| + u |ps|: 2^-84.33 plus 2^-65.24 |r| (the relative parts of ps_error and of
// the rounding), and |r| <= 1.001 |hi| + 2^-84.
inline constexpr double first_sine_absolute = rho_error + u * largest_rho + 0x1p-95 + 0x1p-98;
inline constexpr double first_sine_relative =
    (7.25 * u + u) * (largest_r * largest_r / 6) * 1.001 * (1 + 0x1p-20);

}  // namespace table_path_budget

// The rounding test. Let y be the exact value and E' = table_path_error_bound = 2^-70 >= E +
// 2^-100 (or E'0 below). fl(lo + E') >= lo + E' - u (2^-53 + 2^-70) >= lo + E, and fl(lo - E')
// <= lo - E. When hi + both of those rounds to hi, then, as rounding to nearest is monotonic,
// hi + x rounds to hi for every x between them, and so y = hi + (y - hi), whose y - hi lies
// within E of lo, rounds to hi: y is irrational (a is a nonzero rational, so sin a and cos a are
// transcendental), no tie. Every other outcome refuses the angle: |a| > 64 or NaN (the
// reduction's bounds do not hold), a = 0 (hi = 0 cannot absorb E'), and any result within
// about E' of a rounding midpoint, which for results of at least 2^-4 in magnitude is a fraction
// of about 2^-16 to 2^-13 of the angles, more for smaller results.
//
// The sine of the first entry (j = 0), whose results are small (|r| <= R), takes the tighter
// E'0 = 2^-83 + 2^-64 |hi|, twice the proven E0 = 2^-84.33 + 2^-65.24 |hi| (budget above), so
// that its two roundings change nothing.
static_assert(table_path_budget::sum_error + 0x1p-100 <= table_path_error_bound);
static_assert(table_path_small_sine_absolute >= 2 * table_path_budget::first_sine_absolute &&
              table_path_small_sine_relative >= 2 * table_path_budget::first_sine_relative);

// All ones when hi + lo rounds as hi for every value within `bound` of lo, else 0.
LURVO_ALWAYS_INLINE std::uint64_t rounds_alike(DoubleDouble v, double bound) noexcept {
    return static_cast<std::uint64_t>(v.hi + (v.lo + bound) == v.hi) &
           static_cast<std::uint64_t>(v.hi + (v.lo - bound) == v.hi);
}

// sin a and cos a correctly rounded, or refused, from the reduced angle: comparisons combined
// without branches, which vectorize; the quarter turns then swap the two and change signs, exact
// bit operations on the accepted hi parts.
template <bool fused>
LURVO_ALWAYS_INLINE TablePathResult table_sin_cos_of(double a,
                                                     const TableReduction& reduced) noexcept {
    const TableEntry entry = table_entry(reduced.shifted);
    const DoubleDouble sine = sine_of_sum<fused>(entry, reduced);
    const DoubleDouble cosine = cosine_of_sum<fused>(entry, reduced);
    const double sine_bound =
        entry.first ? mul_add<fused>(std::fabs(sine.hi), table_path_small_sine_relative,
                                     table_path_small_sine_absolute)
                    : table_path_error_bound;
    const std::uint64_t accepted = rounds_alike(sine, sine_bound) &
                                   rounds_alike(cosine, table_path_error_bound) &
                                   static_cast<std::uint64_t>(std::fabs(a) <= angle_limit);
    const SinCos turned = turn_by_quarters({sine.hi, cosine.hi}, entry.quarters);
    return {turned.sine, turned.cosine, accepted - 1U};  // refused: 0 when accepted, else all ones
}

template <bool fused>
LURVO_ALWAYS_INLINE TablePathResult table_sin_cos(double a) noexcept {
    return table_sin_cos_of<fused>(a, reduce_for_table<fused>(a));
}

// The table path over `count` angles: sines[i] and cosines[i] correctly rounded where
// refused[i] is 0 (else all ones); returns true when any angle was refused. The arrays must
// not overlap.
//
// The fused builds (AVX-512, AVX2) run it as one loop; the baseline, whose narrow vectors keep
// fewer angles in flight, as two loops over groups of angles, the reduction and series, then
// the table and the sums, each with a shorter chain of dependent operations (measured: one
// loop is the faster for the wide builds, two for the baseline). The same operations on each
// angle either way.
template <bool fused>
LURVO_ALWAYS_INLINE bool table_sin_cos_loop(const double* angles, std::size_t count, double* sines,
                                            double* cosines, std::uint64_t* refused) noexcept {
    std::uint64_t any = 0;
    if constexpr (fused) {
        for (std::size_t i = 0; i < count; ++i) {
            const TablePathResult result = table_sin_cos<fused>(angles[i]);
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
            const TableReduction x = reduce_for_table<fused>(in[i]);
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
            const TablePathResult result = table_sin_cos_of<fused>(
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
