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

inline FastRounding round_for_fast_path(double value) noexcept {
    // Magnitudes of 2 and more, infinities and NaNs become 2, which the range test refuses, so
    // that the slack is never NaN (and the smallest slack of several values is refused
    // whenever one of them is). The clamp works on the bits, whose order as integers is the
    // order of the non-negative doubles, with the NaNs above infinity; a comparison of doubles
    // against a constant would keep the loops that use this from vectorizing.
    const double absolute = std::fabs(value);
    std::int64_t bits = 0;
    std::memcpy(&bits, &absolute, sizeof bits);
    constexpr std::int64_t two_bits = std::int64_t{0x4000000000000000};
    bits = bits < two_bits ? bits : two_bits;
    double magnitude = 0.0;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    const double scaled = magnitude * 100000.0;
    // Adding 2^52 rounds a value in [0, 2^51) to the nearest integer; the sum's rounding is
    // the only one, so `nearest` is exact.
    const double nearest = (scaled + 0x1p52) - 0x1p52;
    const double from_half = (0.5 - std::fabs(scaled - nearest)) - scaled * 0x1p-52;
    // Positive exactly when magnitude <= 1: 1 - magnitude is exact there, and at most -2^-52
    // above it.
    const double in_range = (1.0 - magnitude) + 0x1p-60;
    return {nearest, from_half < in_range ? from_half : in_range};
}

namespace format_detail {

// "00" "01" ... "99", and "000" "001" ... "999" padded to four bytes: digits by lookup, no
// division per digit.
inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::array<char, 4000> digit_triples = [] {
    std::array<char, 4000> triples{};
    for (int i = 0; i < 1000; ++i) {
        triples[static_cast<std::size_t>(4 * i)] = static_cast<char>('0' + i / 100);
        triples[static_cast<std::size_t>(4 * i + 1)] = static_cast<char>('0' + i / 10 % 10);
        triples[static_cast<std::size_t>(4 * i + 2)] = static_cast<char>('0' + i % 10);
    }
    return triples;
}();

// The shift that puts a field of `size` bytes, loaded from memory into an integer, at byte
// `offset` of a 64-bit word in memory order, on either byte order.
constexpr unsigned field_shift(unsigned offset, unsigned size) noexcept {
    return std::endian::native == std::endian::little ? 8 * offset : 64 - 8 * (offset + size);
}

}  // namespace format_detail

// The characters "d.ddddd" of a fast rounding followed by `next`, as a word whose bytes in
// memory are those eight characters in order: one store writes them all.
inline std::uint64_t fast_rounded_text(double hundred_thousandths, char next) noexcept {
    using format_detail::field_shift;
    // In [0, 100000]: "0.00000" up to "1.00000".
    const auto rounded = static_cast<std::uint32_t>(hundred_thousandths);
    const std::uint32_t thousandths = rounded / 1000;  // the integer digit and two decimals
    const std::uint32_t rest = rounded - thousandths * 1000;
    const std::uint32_t integer_part = thousandths / 100;
    std::uint16_t pair = 0;
    std::memcpy(&pair, &format_detail::digit_pairs[2 * (thousandths - integer_part * 100)], 2);
    std::uint32_t triple = 0;
    std::memcpy(&triple, &format_detail::digit_triples[4 * rest], 4);  // the pad byte is zero
    return (std::uint64_t{'0' + integer_part} << field_shift(0, 1)) |
           (std::uint64_t{'.'} << field_shift(1, 1)) | (std::uint64_t{pair} << field_shift(2, 2)) |
           (std::uint64_t{triple} << field_shift(4, 4)) |
           (std::uint64_t{static_cast<unsigned char>(next)} << field_shift(7, 1));
}

// Writes the text of `value` from its fast rounding, which must have had a positive slack,
// followed by the character `next`: 8 characters, 9 with the sign. Returns one past the last.
inline char* write_fast_rounded_then(double value, double hundred_thousandths, char next,
                                     char* out) noexcept {
    *out = '-';
    out += value < 0.0 ? 1 : 0;  // negative zero is not below zero
    const std::uint64_t text = fast_rounded_text(hundred_thousandths, next);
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
