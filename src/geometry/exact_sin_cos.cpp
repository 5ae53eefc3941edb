// The exact path of sin_cos (geometry/exact_sin_cos.h): fixed-point integer arithmetic on
// 32-bit limbs, whose products are 32 x 32 -> 64 bits, so that it is the same on every processor
// and compiler (no 128-bit integers, no floating point until the final rounding).
//
// A fixed-point value here is limb[0] + limb[1] 2^-32 + ... + limb[6] 2^-192; a product keeps the
// limbs above 2^-192 and drops the rest, so it is at most 2^-192 below the exact product; sums
// and differences are exact. Constants (sin_cos_tables.h) are truncated to their last limb, at
// most 2^-192 below the truth (2/pi to 2^-288). Each step's error is proven where it is taken.
#include "geometry/exact_sin_cos.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "compiler/compiler.h"
#include "geometry/quarter_turns.h"
#include "geometry/sin_cos_tables.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

namespace {

constexpr int limb_count = 7;  // one integer limb and six of the fraction

struct Fixed {
    std::uint32_t limb[limb_count];
};

Fixed multiply(const Fixed& a, const Fixed& b) noexcept {
    std::uint32_t product[2 * limb_count] = {};
    for (int i = limb_count - 1; i >= 0; --i) {
        if (a.limb[i] == 0) {
            continue;  // adds nothing (small values have leading zero limbs)
        }
        std::uint64_t carry = 0;
        for (int j = limb_count - 1; j >= 0; --j) {
            // At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: no overflow.
            const std::uint64_t t =
                std::uint64_t{a.limb[i]} * b.limb[j] + product[i + j + 1] + carry;
            product[i + j + 1] = static_cast<std::uint32_t>(t);
            carry = t >> 32U;
        }
        product[i] = static_cast<std::uint32_t>(carry);
    }
    // product[m] has the weight 2^(-32 (m - 1)); product[0] is 0 for factors below 2.
    Fixed out{};
    for (int k = 0; k < limb_count; ++k) {
        out.limb[k] = product[k + 1];
    }
    return out;
}

// a - b for a >= b.
Fixed subtract(const Fixed& a, const Fixed& b) noexcept {
    Fixed out{};
    std::uint64_t borrow = 0;
    for (int k = limb_count - 1; k >= 0; --k) {
        const std::uint64_t t = std::uint64_t{a.limb[k]} - b.limb[k] - borrow;
        out.limb[k] = static_cast<std::uint32_t>(t);
        borrow = (t >> 32U) & 1U;
    }
    return out;
}

Fixed constant(const std::uint32_t (&limbs)[limb_count]) noexcept {
    Fixed out{};
    for (int k = 0; k < limb_count; ++k) {
        out.limb[k] = limbs[k];
    }
    return out;
}

Fixed reciprocal_factorial(int k) noexcept {
    return constant(exact_reciprocal_factorials[k - 2]);
}

// Bits [position, position + 32) of the little-endian integer `words` (zero outside it).
std::uint32_t bits_at(const std::uint32_t* words, int count, int position) noexcept {
    const int first = position >= 0 ? position / 32 : -((-position + 31) / 32);
    const int offset = position - 32 * first;  // 0 to 31
    const auto word_at = [&](int index) -> std::uint64_t {
        return index >= 0 && index < count ? words[index] : 0U;
    };
    return static_cast<std::uint32_t>((word_at(first) | (word_at(first + 1) << 32U)) >>
                                      static_cast<unsigned>(offset));
}

// How many bits after the point precede the first one of 0 < x < 1: x < 2^-result.
int leading_zeros(const Fixed& x) noexcept {
    int zeros = 0;
    for (int k = 1; k < limb_count; ++k) {
        if (x.limb[k] != 0) {
            return zeros + std::countl_zero(x.limb[k]);
        }
        zeros += 32;
    }
    return zeros;
}

// The last term k (of the parity of `first`) of a series in r^k / k! to evaluate for r <
// 2^-small: the first term left out, k + 2, is below 2^-200, as m (k + 2) + log2((k + 2)!) >=
// 200 shows, log2(n!) bounded below by the sum of floor(log2 j) for j <= n; never beyond
// `last`, the table's, whose next term is below 2^-200 for every r <= pi/4. Small angles need
// a few terms only (the poles' and the antimeridian's, two or three).
int last_term(int small, int first, int last) noexcept {
    int log2_factorial = 0;  // a lower bound of log2(k!) for the k reached
    int next = 2;
    const auto advance_to = [&](int n) {
        for (; next <= n; ++next) {
            log2_factorial += static_cast<int>(std::bit_width(static_cast<unsigned>(next))) - 1;
        }
    };
    int k = first;
    for (; k + 2 <= last; k += 2) {
        advance_to(k + 2);
        if (small * (k + 2) + log2_factorial >= 200) {
            break;
        }
    }
    return k;
}

struct Rounded {
    double value;
    bool certain;
};

// The double nearest a fixed-point value 0 < y < 2 within 2^-186 of the truth (the series'
// bound). A result y >= 2^-62 (every sine here: a double |a| <= 64 lies at least 2^-60.49 from
// every nonzero multiple of pi/2, and for n = 0, |r| = |a| >= 2^-27) has an ulp of at least
// 2^-114, so the error is below 2^-72 ulp. Its leading 128 bits after the leading one decide the
// rounding: the tail below the 53rd bit, read to 2^-75 ulp, is compared with one half; the
// result is certain when it lies farther than 2^-64 ulp from one half (more than the error and
// the bits left unread together), else the rounding of the computed value is returned, which is
// one of the two doubles around the exact value, and `certain` is false.
Rounded round_to_double(const Fixed& y) noexcept {
    // As a little-endian integer Y = y 2^192.
    std::uint32_t words[limb_count];
    for (int k = 0; k < limb_count; ++k) {
        words[k] = y.limb[limb_count - 1 - k];
    }
    int top = 32 * limb_count - 1;
    while (top >= 0 && ((words[top / 32] >> (top % 32)) & 1U) == 0) {
        --top;
    }
    if (top < 192 - 62) {
        // Below 2^-62 (or zero): no angle of the covered range gives one; the error is not
        // known to be small enough there.
        return {0.0, false};
    }
    const auto word64 = [&](int position) -> std::uint64_t {
        return std::uint64_t{bits_at(words, limb_count, position)} |
               (std::uint64_t{bits_at(words, limb_count, position + 32)} << 32U);
    };
    const std::uint64_t high = word64(top - 63);  // the leading bit is bit 63
    const std::uint64_t low = word64(top - 127);
    const std::uint64_t mantissa = high >> 11U;
    const std::uint64_t tail = high & 0x7FFU;  // with `low`: the tail in units of 2^-75 ulp
    const bool up = tail >= 0x400U;
    constexpr std::uint64_t margin = 1U << 11U;  // 2^-64 ulp
    const bool near_half =
        (tail == 0x400U && low < margin) ||
        (tail == 0x3FFU && low > std::numeric_limits<std::uint64_t>::max() - margin);
    const int exponent = top - 192;  // of the leading bit
    const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1023) << 52U) +
                               (mantissa - (std::uint64_t{1} << 52U)) + (up ? 1U : 0U);
    return {bit_cast<double>(bits), !near_half};
}

// |a| = n pi/2 + f pi/2 with |f| <= 1/2, as the fixed-point r = |f| pi/2, the quarter turns n,
// and the sign of f.
struct ExactReduction {
    Fixed r;
    std::uint32_t quarters;
    bool negative;
};

// For 2^-27 <= |a| <= 64, |a| = m 2^e with 2^52 <= m < 2^53 an integer and -79 <= e <= -46
// (e = -46 at |a| = 64). X = |a| 2/pi = m T 2^(e-288) + m 2^e d with T = floor(2/pi 2^288) and
// d < 2^-288, so m T, an exact integer product, gives X within |a| 2^-288 <= 2^-282; its
// fraction F is kept to 192 bits (truncated: 2^-192 more). n = the nearest integer of X, f = X -
// n, |f| <= 1/2 within 2^-192 (1 + 2^-90) of the truth (1 - F is exact), and r = |f| pi/2
// within (pi/2) 2^-192 (1 + 2^-90) + 2^-193 (pi/2's truncation times |f|) + 2^-192 (the
// product's) < 3.08 2^-192 = 2^-190.38.
ExactReduction reduce_exactly(double magnitude) noexcept {
    const auto bits = bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52U);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52U) - 1U)) | (std::uint64_t{1} << 52U);
    const int e = biased - 1075;  // |a| = m 2^e

    // P = m T, little-endian, T = exact_two_over_pi as an integer of 288 bits.
    constexpr int t_count = sizeof exact_two_over_pi / sizeof exact_two_over_pi[0];
    std::uint32_t product[t_count + 2] = {};
    const std::uint32_t m_parts[2] = {static_cast<std::uint32_t>(m),
                                      static_cast<std::uint32_t>(m >> 32U)};
    for (int i = 0; i < 2; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < t_count; ++j) {
            const std::uint64_t t = std::uint64_t{m_parts[i]} * exact_two_over_pi[t_count - 1 - j] +
                                    product[i + j] + carry;
            product[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32U;
        }
        product[i + t_count] = static_cast<std::uint32_t>(carry);
    }
    // X = P 2^(e - 288): the binary point lies at bit 288 - e of P.
    const int point = 32 * t_count - e;
    ExactReduction out{{}, bits_at(product, t_count + 2, point), false};
    Fixed fraction{};
    for (int k = 1; k < limb_count; ++k) {
        fraction.limb[k] = bits_at(product, t_count + 2, point - 32 * k);
    }
    if ((fraction.limb[1] >> 31U) != 0) {
        // f = F - 1 < 0: n one more, |f| = 1 - F.
        out.quarters += 1;
        out.negative = true;
        fraction = subtract(Fixed{{1, 0, 0, 0, 0, 0, 0}}, fraction);
    }
    out.r = multiply(fraction, constant(exact_half_pi));
    return out;
}

// sin r and cos r of 0 <= r <= pi/4 (z = r^2 as computed) by their Taylor series in Horner's
// form over z: sin r = r - r z (1/3! - z (1/5! - ...)) and cos r = 1 - z (1/2! - z (1/4! -
// ...)), each inner value positive (z / ((k+1)(k+2)) < 1), cut where the first term left out is
// below 2^-200 (1/k! up to k = 44 at most; fewer terms for smaller r, last_term). z is within
// 2 (pi/4) 3.08 2^-192 + 2^-192 = 5.84 2^-192 of r^2; each step adds its truncations (2^-192
// for the product, 2^-192 for the constant) and z's error times the tail (at most 1/(k+2)!),
// and carries the error before it multiplied by z < 0.62, so that the inner values stay within
// 5.4 2^-192 (sine) and 5.9 2^-192 (cosine) of theirs: the sine within 2^-188.9 of sin r and the
// cosine within 2^-189.0 of cos r, below the 2^-186 that round_to_double assumes.
Fixed sine_of(const Fixed& r, const Fixed& z, int small) noexcept {
    const int last = last_term(small, 3, exact_last_factorial - 1);
    Fixed series = reciprocal_factorial(last);
    for (int k = last - 2; k >= 3; k -= 2) {
        series = subtract(reciprocal_factorial(k), multiply(z, series));
    }
    return subtract(r, multiply(r, multiply(z, series)));
}

Fixed cosine_of(const Fixed& z, int small) noexcept {
    const int last = last_term(small, 2, exact_last_factorial);
    Fixed series = reciprocal_factorial(last);
    for (int k = last - 2; k >= 2; k -= 2) {
        series = subtract(reciprocal_factorial(k), multiply(z, series));
    }
    return subtract(Fixed{{1, 0, 0, 0, 0, 0, 0}}, multiply(z, series));
}

}  // namespace

ExactSinCos exact_sin_cos(double a) noexcept {
    const double magnitude = a < 0.0 ? -a : a;
    if (!(magnitude <= angle_limit)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {{nan, nan}, true};
    }
    if (magnitude < 0x1p-27) {
        // sin a = a - a^3/6 + ..., and |a^3/6| < 2^-54.58 |a| is below half the spacing of the
        // doubles below |a|; cos a = 1 - a^2/2 + ... lies within 2^-55 below 1, under half the
        // spacing below 1 (2^-54). Zero keeps its sign.
        return {{a, 1.0}, true};
    }
    const ExactReduction reduced = reduce_exactly(magnitude);
    const Fixed z = multiply(reduced.r, reduced.r);
    const int small = leading_zeros(reduced.r);
    const Rounded s = round_to_double(sine_of(reduced.r, z, small));
    const Rounded c = round_to_double(cosine_of(z, small));
    SinCos out =
        turn_by_quarters({reduced.negative ? -s.value : s.value, c.value}, reduced.quarters);
    if (a < 0.0) {
        out.sine = -out.sine;
    }
    return {out, s.certain && c.certain};
}

}  // namespace detail
LURVO_END_NAMESPACE
