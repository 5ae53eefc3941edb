// The fast path of the number format (lurvo/coordinate_format.h) as arithmetic on one value,
// without branches or library calls, so that a loop over many values vectorizes: the formatter
// runs it on one value, the block path (block_path/block_path.h) on blocks of them. A rounded
// number becomes a code (rounded_code), which the document writer spells as text
// (document_writer/point_lines.h); this room knows numbers, not XML, and not the error bound of
// the block path's values (block_path/certainty.h).
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/compiler.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Where 10^5 * magnitude (0 <= magnitude < 2^51 / 10^5) lies against the turns of the fifth
// decimal: `scaled` = fl(10^5 * magnitude), its nearest integer `nearest`, and `margin`, its
// distance to the nearest half-integer, where the rounding turns. Adding 2^52 rounds a value in
// [0, 2^51) to the nearest integer and is the only rounding, so `nearest` is exact; so is
// scaled - nearest (Sterbenz's lemma: nearest/2 <= scaled <= 2 nearest, or nearest is 0), and
// so is 0.5 - |scaled - nearest| when |scaled - nearest| >= 0.25; below that the distance
// exceeds 0.25 whatever its rounding.
struct FifthDecimal {
    double scaled;
    double nearest;
    double margin;
};

LURVO_ALWAYS_INLINE FifthDecimal locate_fifth_decimal(double magnitude) noexcept {
    const double scaled = magnitude * 100000.0;
    const double nearest = (scaled + 0x1p52) - 0x1p52;
    return {scaled, nearest, 0.5 - std::fabs(scaled - nearest)};
}

// The smaller of two margins, neither of them NaN, as one comparison that vectorizes.
LURVO_ALWAYS_INLINE double smaller_margin(double a, double b) noexcept {
    return a < b ? a : b;
}

// The fast path's rounding of one value. `hundred_thousandths` is 10^5 |value| rounded to an
// integer; it gives the exact path's digits whenever `margin` is positive. Margin zero or
// negative: the fast path must refuse the value. The margin is never NaN.
//
// Why. Let T = |v| * 10^5 exactly and t = fl(T), so |t - T| <= 2^-53 T. Let R be |v| rounded to
// 17 significant digits and R' = R * 10^5. As 10^(d-1) <= |v| < 10^d, the first rounding moves
// |v| by at most 0.5 * 10^(d-17) <= 0.5e-16 |v|, so |R' - T| <= 0.5e-16 T. The second rounding
// makes floor(R' + 0.5): it is R' rounded half up to an integer (R' holds at most 17 digits, so
// "sixth decimal >= 5" is exactly "fraction of R' >= 0.5"). Altogether
//     |R' - t| <= (0.5e-16 + 2^-53) T < 1.62e-16 T < 2^-52 t.
// floor(x + 0.5) changes only where x crosses a half k + 0.5. When the half nearest t lies
// farther from t than 2^-52 t (half_margin below), R' is on the same side of it as t, and every
// other half is at least 0.5 - 2^-52 * 10^5 away: R' and t round to the same integer, which is
// t's nearest integer `nearest`. The distance of t to the nearest half is exact
// (locate_fifth_decimal) where it matters; for subnormal |v| only the margin shrinks, while t
// stays below 0.5 and both paths give zero.
struct FastRounding {
    double hundred_thousandths;
    double margin;
};

inline FastRounding round_for_fast_path(double value) noexcept {
    // Magnitudes of 2 and more, infinities and NaNs become 2, which the range test refuses, so
    // that the margin is never NaN (and the smallest margin of several values is refused
    // whenever one of them is). The clamp works on the bits: with the sign cleared, bit 62
    // (the top bit of the exponent) is set exactly for those values. Masks instead of
    // comparisons keep the loops that use this vectorizable with the baseline instruction set.
    const auto bits = bit_cast<std::uint64_t>(std::fabs(value));
    constexpr std::uint64_t two_bits = 0x4000000000000000U;
    const std::uint64_t too_large = 0U - (bits >> 62U);  // all ones or zero
    const auto magnitude = bit_cast<double>((bits & ~too_large) | (two_bits & too_large));
    const FifthDecimal place = locate_fifth_decimal(magnitude);
    const double half_margin = place.margin - place.scaled * 0x1p-52;
    // Positive exactly when magnitude <= 1: 1 - magnitude is exact there, and at most -2^-52
    // above it.
    const double range_margin = (1.0 - magnitude) + 0x1p-60;
    return {place.nearest, smaller_margin(half_margin, range_margin)};
}

// floor(n / 1000) for n <= 100000, floor(n / 100) for n < 1000 and floor(n / 10) for n < 100,
// by multiplications and shifts within 32 bits, so that loops of them vectorize. Each
// multiplier m exceeds 2^k / d by so little that n * m / 2^k stays below the next integer:
// for n / 1000 = floor(n / 8) / 125, floor(n / 8) <= 12500 gains at most 12500 * 0.272 / 2^24
// < 0.001 while its fraction is at most 124/125; n / 100 gains at most 999 * 0.04 / 2^12 <
// 0.01 against a fraction of at most 0.99; n / 10 at most 99 * 0.2 / 2^11 < 0.01 against 0.9.
// The tests check every n.
constexpr std::uint32_t divide_by_1000(std::uint32_t n) noexcept {
    return ((n >> 3U) * 134218U) >> 24U;
}
constexpr std::uint32_t divide_by_100(std::uint32_t n) noexcept {
    return (n * 41U) >> 12U;
}
constexpr std::uint32_t divide_by_10(std::uint32_t n) noexcept {
    return (n * 205U) >> 11U;
}

// The byte at `offset` of a 32-bit word in memory order, as a shift.
constexpr unsigned byte_shift(unsigned offset) noexcept {
    return std::endian::native == std::endian::little ? 8 * offset : 24 - 8 * offset;
}

// The digits of n < 1000 (their values, not yet characters) at the bytes `hundreds`, `tens`
// and `ones` of a 32-bit word in memory order.
constexpr std::uint32_t place_digits(std::uint32_t n, unsigned hundreds_at, unsigned tens_at,
                                     unsigned ones_at) noexcept {
    const std::uint32_t hundreds = divide_by_100(n);
    const std::uint32_t below_hundred = n - hundreds * 100;
    const std::uint32_t tens = divide_by_10(below_hundred);
    const std::uint32_t ones = below_hundred - tens * 10;
    return (hundreds << byte_shift(hundreds_at)) | (tens << byte_shift(tens_at)) |
           (ones << byte_shift(ones_at));
}

// The bytes 0 to 3 of a 64-bit word in memory order as a 32-bit word, and bytes 4 to 7.
constexpr std::uint64_t join_halves(std::uint32_t first, std::uint32_t second) noexcept {
    return std::endian::native == std::endian::little
               ? std::uint64_t{first} | (std::uint64_t{second} << 32U)
               : (std::uint64_t{first} << 32U) | std::uint64_t{second};
}

// The characters "d.ddddd" of a fast rounding followed by `next`, as a word whose bytes in
// memory are those eight characters in order: one store writes them all. Arithmetic only, no
// table and no branch, so that a loop of it vectorizes.
inline std::uint64_t fast_rounded_text(double hundred_thousandths, char next) noexcept {
    // In [0, 100000]: "0.00000" up to "1.00000".
    const auto rounded = static_cast<std::uint32_t>(static_cast<std::int32_t>(hundred_thousandths));
    const std::uint32_t head = divide_by_1000(rounded);  // the integer digit and two decimals
    const std::uint32_t tail = rounded - head * 1000;
    // A digit d below 10 ORed into '0' (0x30) is the character '0' + d.
    constexpr std::uint32_t head_frame = ('0' << byte_shift(0)) | ('.' << byte_shift(1)) |
                                         ('0' << byte_shift(2)) | ('0' << byte_shift(3));
    constexpr std::uint32_t tail_frame =
        ('0' << byte_shift(0)) | ('0' << byte_shift(1)) | ('0' << byte_shift(2));
    const std::uint32_t next_byte = std::uint32_t{static_cast<unsigned char>(next)}
                                    << byte_shift(3);
    return join_halves(head_frame | place_digits(head, 0, 2, 3),
                       tail_frame | next_byte | place_digits(tail, 0, 1, 2));
}

// Copies `text` to `out` and returns one past its end.
inline char* put_text(std::string_view text, char* out) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes the minus sign of a negative `value` (negative zero is not below zero) and returns one
// past it.
inline char* put_sign(double value, char* out) noexcept {
    *out = '-';
    return out + (value < 0.0 ? 1 : 0);
}

// Writes the sign of `value` and the seven characters "d.ddddd" of its fast rounding, which
// must have had a positive margin, and nothing after them: 7 characters, 8 with the sign.
// Returns one past the last.
inline char* put_signed_digits(double value, double hundred_thousandths, char* out) noexcept {
    out = put_sign(value, out);
    const std::uint64_t word = fast_rounded_text(hundred_thousandths, '\0');
    std::memcpy(out, &word, 7);
    return out + 7;
}

// A rounded number as the code of its text (spelled by document_writer/point_lines.h): with
// n = 10^5 |value| rounded (`hundred_thousandths`, 0 to 100000, from a fast rounding with a
// positive margin or an equivalent proof) = 1000 h + l, and s = 1 when value < 0 (so not for
// -0), the code is 2 l + s in bits 0 to 31 and 2 h + s in bits 32 to 63.
//
// h = floor(n / 1000): n * fl(0.001) is within 1.1e-14 of n / 1000 (fl(0.001) is off by at most
// 2^-53 relative, times n * 0.001 <= 100), its product rounds by at most 2^-53 * 100 < 1.2e-14
// (fused: not at all), and adding -0.4995 rounds by half a last place of 100, 7.2e-15: the sum
// lies within 3.1e-14 of n / 1000 - 0.4995 = h + f - 0.4995 with f, the fraction of n / 1000,
// in [0, 0.999], so within [h - 0.4995, h + 0.4995], and the shift of 1.5 * 2^52 (where
// doubles are the integers) rounds it to h. The code 2^32 (2 h + s) + 2 l + s is then
// (2^33 - 2000) h + 2 n + s (2^32 + 1), formed as two multiply-adds of integers whose every
// product and sum is an integer below 2^53 with 2^52 added: exact, fused or not, and the
// double's low 52 bits hold the code.
//
// Whatever the arithmetic returns (a processor or compiler that does not round as IEEE double
// does, a NaN, a value beyond the range), the code is masked to code_mask: its high half is
// below 2^8 and its low half below 2^11, so that a table indexed by them cannot be read outside
// its bounds. A fault in the arithmetic then shows as a wrong digit, which the tests catch. The
// mask changes no code of a number within [0, 100000] (2 h + s <= 201, 2 l + s <= 1999), and
// costs one AND in a vectorized loop.
inline constexpr std::uint64_t code_high_limit = 256;
inline constexpr std::uint64_t code_low_limit = 2048;
inline constexpr std::uint64_t code_mask = ((code_high_limit - 1) << 32U) | (code_low_limit - 1);

template <bool fused>
LURVO_ALWAYS_INLINE std::uint64_t rounded_code(double value, double hundred_thousandths) noexcept {
    constexpr double integer_shift = 0x1.8p52;
    constexpr double code_offset = 0x1p52;
    const double thousands =
        (mul_add<fused>(hundred_thousandths, 0.001, -0.4995) + integer_shift) - integer_shift;
    const double sign_term = value < 0.0 ? code_offset + 0x1p32 + 1.0 : code_offset;
    const double code = mul_add<fused>(thousands, 0x1p33 - 2000.0,
                                       mul_add<fused>(hundred_thousandths, 2.0, sign_term));
    return (bit_cast<std::uint64_t>(code) - bit_cast<std::uint64_t>(code_offset)) &
           detail::code_mask;
}

}  // namespace detail
LURVO_END_NAMESPACE
