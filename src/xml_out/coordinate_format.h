// The one number format of the shoreline document: an optional "-", the integer part, ".", and
// exactly five decimals, rounded twice, halves away from zero both times:
//   1. the exact value of the double to 17 significant decimal digits;
//   2. that 17-digit decimal to five decimals.
//
// Examples:
//   1.0                    -> "1.00000"     -0.0          -> "0.00000"
//   -1e-9                  -> "-0.00000"    0.999996      -> "1.00000"
//   0.015625 (exact half)  -> "0.01563"     (one rounding to even would give 0.01562)
//   0.123455 (the double, 4.7e-18 below the half; its 17-digit form is the half) -> "0.12346"
//
// `format_coordinate` dispatches to a fast path that may refuse and an exact path that never
// does; both are exposed so that tests can hold one against the other.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lurvo {

// Longest text `format_coordinate` can write for any finite double: a sign, 309 integer
// digits (DBL_MAX has 309), the point and five decimals. Values within [-1, 1] take 8 at most.
inline constexpr std::size_t max_coordinate_length = 1 + 309 + 1 + 5;
inline constexpr std::size_t max_unit_coordinate_length = 8;

// Writes `value` in the document's number format at `out` and returns one past the last
// character written; at most `max_coordinate_length` characters. Infinities and NaNs (which no
// unit vector holds) are written "inf", "-inf" and "nan".
char* format_coordinate(double value, char* out) noexcept;

// The exact path: works from the double's exact decimal expansion, for every double.
char* format_coordinate_exact(double value, char* out) noexcept;

// The fast path, for |value| <= 1: returns nullptr, having written nothing, when it cannot
// prove that its digits are those of the exact path (outside [-1, 1], NaN, or a value within
// about 2^-52 relative of a half at the sixth decimal).
char* try_format_coordinate_fast(double value, char* out) noexcept;

// The fast path's arithmetic on one value, without branches or library calls, so that a loop
// over many values vectorizes. `hundred_thousandths` is 10^5 |value| rounded to an integer; it
// gives the exact path's digits whenever `slack` is positive (the proof is in
// coordinate_format.cpp). Slack zero or negative: the fast path must refuse the value. The
// slack is never NaN.
struct FastRounding {
    double hundred_thousandths;
    double slack;
};

// Where 10^5 * magnitude (0 <= magnitude < 2^51 / 10^5) lies against the turns of the fifth
// decimal: `scaled` = fl(10^5 * magnitude), its nearest integer `nearest`, and `from_half`, its
// distance to the nearest half-integer, where the rounding turns. Adding 2^52 rounds a value in
// [0, 2^51) to the nearest integer and is the only rounding, so `nearest` is exact; so is
// scaled - nearest (Sterbenz's lemma: nearest/2 <= scaled <= 2 nearest, or nearest is 0), and
// so is 0.5 - |scaled - nearest| when |scaled - nearest| >= 0.25; below that the distance
// exceeds 0.25 whatever its rounding. No branch and no library call, so that loops vectorize.
struct FifthDecimal {
    double scaled;
    double nearest;
    double from_half;
};

inline FifthDecimal locate_fifth_decimal(double magnitude) noexcept {
    const double scaled = magnitude * 100000.0;
    const double nearest = (scaled + 0x1p52) - 0x1p52;
    return {scaled, nearest, 0.5 - std::fabs(scaled - nearest)};
}

inline FastRounding round_for_fast_path(double value) noexcept {
    // Magnitudes of 2 and more, infinities and NaNs become 2, which the range test refuses, so
    // that the slack is never NaN (and the smallest slack of several values is refused
    // whenever one of them is). The clamp works on the bits: with the sign cleared, bit 62
    // (the top bit of the exponent) is set exactly for those values. Masks instead of
    // comparisons keep the loops that use this vectorizable with the baseline instruction set.
    const double absolute = std::fabs(value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &absolute, sizeof bits);
    constexpr std::uint64_t two_bits = 0x4000000000000000U;
    const std::uint64_t too_large = 0U - (bits >> 62U);  // all ones or zero
    bits = (bits & ~too_large) | (two_bits & too_large);
    double magnitude = 0.0;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    const FifthDecimal place = locate_fifth_decimal(magnitude);
    const double from_half = place.from_half - place.scaled * 0x1p-52;
    // Positive exactly when magnitude <= 1: 1 - magnitude is exact there, and at most -2^-52
    // above it.
    const double in_range = (1.0 - magnitude) + 0x1p-60;
    return {place.nearest, from_half < in_range ? from_half : in_range};
}

namespace format_detail {

// floor(n / 1000) for n <= 100000, floor(n / 100) for n < 1000 and floor(n / 10) for n < 100,
// by multiplications and shifts within 32 bits, so that loops of them vectorize. Each
// multiplier m exceeds 2^k / d by so little that n * m / 2^k stays below the next integer:
// for n / 1000 = floor(n / 8) / 125, floor(n / 8) <= 12500 gains at most 12500 * 0.272 / 2^24
// < 0.001 while its fraction is at most 124/125; n / 100 gains at most 999 * 0.04 / 2^12 <
// 0.01 against a fraction of at most 0.99; n / 10 at most 99 * 0.2 / 2^11 < 0.01 against 0.9.
// The tests check every n.
constexpr std::uint32_t thousandths_of(std::uint32_t n) noexcept {
    return ((n >> 3U) * 134218U) >> 24U;
}
constexpr std::uint32_t hundredths_of(std::uint32_t n) noexcept {
    return (n * 41U) >> 12U;
}
constexpr std::uint32_t tenths_of(std::uint32_t n) noexcept {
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
    const std::uint32_t hundreds = hundredths_of(n);
    const std::uint32_t below_hundred = n - hundreds * 100;
    const std::uint32_t tens = tenths_of(below_hundred);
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

}  // namespace format_detail

// The characters "d.ddddd" of a fast rounding followed by `next`, as a word whose bytes in
// memory are those eight characters in order: one store writes them all. Arithmetic only, no
// table and no branch, so that a loop of it vectorizes.
inline std::uint64_t fast_rounded_text(double hundred_thousandths, char next) noexcept {
    using namespace format_detail;
    // In [0, 100000]: "0.00000" up to "1.00000".
    const auto rounded = static_cast<std::uint32_t>(static_cast<std::int32_t>(hundred_thousandths));
    const std::uint32_t head = thousandths_of(rounded);  // the integer digit and two decimals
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

// Writes the sign of `value` and `text`, a fast_rounded_text of it: 8 characters, 9 with the
// sign. Returns one past the last.
inline char* write_fast_text(double value, std::uint64_t text, char* out) noexcept {
    *out = '-';
    out += value < 0.0 ? 1 : 0;  // negative zero is not below zero
    std::memcpy(out, &text, sizeof text);
    return out + sizeof text;
}

// Writes the text of `value` from its fast rounding, which must have had a positive slack:
// 7 characters, 8 with the sign. Returns one past the last character written.
inline char* write_fast_rounded(double value, double hundred_thousandths, char* out) noexcept {
    *out = '-';
    out += value < 0.0 ? 1 : 0;
    const std::uint64_t text = fast_rounded_text(hundred_thousandths, '\0');
    std::memcpy(out, &text, 7);
    return out + 7;
}

}  // namespace lurvo
