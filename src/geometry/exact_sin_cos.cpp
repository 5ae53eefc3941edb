// The exact path of sin_cos (geometry/sin_cos.h): fixed-point integer arithmetic on 32-bit
// limbs, whose products are 32 x 32 -> 64 bits, so that it is the same on every processor and
// compiler (no 128-bit integers, no floating point until the final rounding).
//
// Why it is right. A fixed-point value here is limb[0] + limb[1] 2^-32 + ... + limb[6] 2^-192;
// a product keeps the limbs above 2^-192 and drops the rest, so it is at most 2^-192 below the
// exact product; sums and differences are exact. Constants (sin_cos_tables.h) are truncated to
// their last limb, at most 2^-192 below the truth (2/pi to 2^-288).
//
// For 2^-27 <= |a| <= 64, |a| = m 2^e with m < 2^53 an integer and -79 <= e <= -47. X = |a| 2/pi
// = m T 2^(e-288) + m 2^e d with T = floor(2/pi 2^288) and d < 2^-288, so m T, an exact
// integer product, gives X within 2^53 2^-47 2^-288 = 2^-282; its fraction F is kept to 192
// bits (truncated: 2^-192 more). n = nearest integer of X, f = X - n with |f| <= 1/2 within
// 2^-191.9 of the truth, and r = |f| pi/2 within 2^-192 (pi/2) + 2^-193 + 2^-192 < 2^-190.5.
// |r| <= pi/4, and the sine and cosine of |r| by their Taylor series in Horner's form over z =
// r^2: sin r = r - r z (1/3! - z (1/5! - ...)) and cos r = 1 - z (1/2! - z (1/4! - ...)), each
// inner value positive (z / ((k+1)(k+2)) < 1), each step's truncations (2^-192 for the product,
// 2^-192 for the constant) carried on multiplied by z < 0.62, and the series cut where the
// first term left out is below 2^-200 (1/k! up to k = 44 at most; fewer terms for smaller r,
// last_term): each result within 2^-186 of the truth, absolute, sine and cosine being
// 1-Lipschitz in r.
//
// Rounding. A result y >= 2^-62 (every sine here: a double |a| <= 64 lies at least 2^-60.49
// from every nonzero multiple of pi/2, and for n = 0, |r| = |a| >= 2^-27) has an ulp of at
// least 2^-114, so the error is below 2^-72 ulp. Its leading 128 bits after the leading one
// decide the rounding: the tail below the 53rd bit, read to 2^-75 ulp, is compared with one
// half; the result is certain when it lies farther than 2^-64 ulp from one half (more than the
// error and the bits left unread together), else the rounding of the computed value is
// returned, which is one of the two doubles around the exact value, and `certain` is false.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "geometry/sin_cos.h"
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

// The double nearest a fixed-point value 0 < y < 2 with the error bound above.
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
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return {value, !near_half};
}

}  // namespace

ExactSinCos exact_sin_cos(double a) noexcept {
    const double magnitude = a < 0.0 ? -a : a;
    if (!(magnitude <= 64.0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {{nan, nan}, true};
    }
    if (magnitude < 0x1p-27) {
        // sin a = a - a^3/6 + ..., and |a^3/6| < 2^-54.58 |a| is below half the spacing of the
        // doubles below |a|; cos a = 1 - a^2/2 + ... lies within 2^-55 below 1, under half the
        // spacing below 1 (2^-54). Zero keeps its sign.
        return {{a, 1.0}, true};
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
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
    const std::uint32_t integer_part = bits_at(product, t_count + 2, point);
    Fixed fraction{};
    for (int k = 1; k < limb_count; ++k) {
        fraction.limb[k] = bits_at(product, t_count + 2, point - 32 * k);
    }
    std::uint32_t n = integer_part;
    bool negative_f = false;
    if ((fraction.limb[1] >> 31U) != 0) {
        // f = F - 1 < 0: n one more, |f| = 1 - F.
        n += 1;
        negative_f = true;
        fraction = subtract(Fixed{{1, 0, 0, 0, 0, 0, 0}}, fraction);
    }
    const Fixed r = multiply(fraction, constant(exact_half_pi));
    const Fixed z = multiply(r, r);

    const int small = leading_zeros(r);
    Fixed sine_series = reciprocal_factorial(last_term(small, 3, exact_last_factorial - 1));
    for (int k = last_term(small, 3, exact_last_factorial - 1) - 2; k >= 3; k -= 2) {
        sine_series = subtract(reciprocal_factorial(k), multiply(z, sine_series));
    }
    const Fixed sine = subtract(r, multiply(r, multiply(z, sine_series)));
    Fixed cosine_series = reciprocal_factorial(last_term(small, 2, exact_last_factorial));
    for (int k = last_term(small, 2, exact_last_factorial) - 2; k >= 2; k -= 2) {
        cosine_series = subtract(reciprocal_factorial(k), multiply(z, cosine_series));
    }
    const Fixed cosine = subtract(Fixed{{1, 0, 0, 0, 0, 0, 0}}, multiply(z, cosine_series));

    const Rounded s = round_to_double(sine);
    const Rounded c = round_to_double(cosine);
    const double sin_r = negative_f ? -s.value : s.value;
    const double cos_r = c.value;
    // sin(n pi/2 + r) and cos(n pi/2 + r) by n modulo 4.
    SinCos out{};
    switch (n & 3U) {
        case 0:
            out = {sin_r, cos_r};
            break;
        case 1:
            out = {cos_r, -sin_r};
            break;
        case 2:
            out = {-sin_r, -cos_r};
            break;
        default:
            out = {-cos_r, sin_r};
            break;
    }
    if (a < 0.0) {
        out.sine = -out.sine;
    }
    return {out, s.certain && c.certain};
}

}  // namespace detail
LURVO_END_NAMESPACE
