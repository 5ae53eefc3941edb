// The fast path of the number format (coordinate_format.h) as arithmetic on one value, without
// branches or library calls, so that a loop over many values vectorizes: the formatter runs it
// on one value, the vector kernels of the writer (point_text_block.h) and of the block path
// (app/unit_vector.h) on blocks of them. A rounded number becomes a code, and a component of a
// point line is spelled from its code by two table entries and one store.
//
// A value's `margin` is how far it lies from a turn of its five-decimal text (a half of the
// fifth decimal, or zero for the sign), less what the errors it stands for may take: positive,
// and the fast text is certain; zero or negative, and the exact path must decide.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "platform/cpu_dispatch.h"

namespace lurvo {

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

inline FifthDecimal locate_fifth_decimal(double magnitude) noexcept {
    const double scaled = magnitude * 100000.0;
    const double nearest = (scaled + 0x1p52) - 0x1p52;
    return {scaled, nearest, 0.5 - std::fabs(scaled - nearest)};
}

// The smaller of two margins, neither of them NaN, as one comparison that vectorizes.
inline double smaller_margin(double a, double b) noexcept {
    return a < b ? a : b;
}

// The fast path's rounding of one value. `hundred_thousandths` is 10^5 |value| rounded to an
// integer; it gives the exact path's digits whenever `margin` is positive (the proof is in
// coordinate_format.cpp). Margin zero or negative: the fast path must refuse the value. The
// margin is never NaN.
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
    const double absolute = std::fabs(value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &absolute, sizeof bits);
    constexpr std::uint64_t two_bits = 0x4000000000000000U;
    const std::uint64_t too_large = 0U - (bits >> 62U);  // all ones or zero
    bits = (bits & ~too_large) | (two_bits & too_large);
    double magnitude = 0.0;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    const FifthDecimal place = locate_fifth_decimal(magnitude);
    const double half_margin = place.margin - place.scaled * 0x1p-52;
    // Positive exactly when magnitude <= 1: 1 - magnitude is exact there, and at most -2^-52
    // above it.
    const double range_margin = (1.0 - magnitude) + 0x1p-60;
    return {place.nearest, smaller_margin(half_margin, range_margin)};
}

namespace format_detail {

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

}  // namespace format_detail

// The characters "d.ddddd" of a fast rounding followed by `next`, as a word whose bytes in
// memory are those eight characters in order: one store writes them all. Arithmetic only, no
// table and no branch, so that a loop of it vectorizes.
inline std::uint64_t fast_rounded_text(double hundred_thousandths, char next) noexcept {
    using namespace format_detail;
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

// A rounded number as the code of its text, ready to index the component tables below: with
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
template <bool fused>
LURVO_ALWAYS_INLINE std::uint64_t fast_rounded_code(double value,
                                                    double hundred_thousandths) noexcept {
    using platform::mul_add;
    constexpr double integer_shift = 0x1.8p52;
    constexpr double code_offset = 0x1p52;
    const double thousands =
        (mul_add<fused>(hundred_thousandths, 0.001, -0.4995) + integer_shift) - integer_shift;
    const double sign_term = value < 0.0 ? code_offset + 0x1p32 + 1.0 : code_offset;
    const double code = mul_add<fused>(thousands, 0x1p33 - 2000.0,
                                       mul_add<fused>(hundred_thousandths, 2.0, sign_term));
    return std::bit_cast<std::uint64_t>(code) - std::bit_cast<std::uint64_t>(code_offset);
}

// A value of at most 1 in magnitude as the block path sees it: the code of its fast rounding,
// and what the certainty of that code rests on, `from_integer` = |fl(10^5 |value|) - n| (exact,
// as in locate_fifth_decimal) and the magnitude.
struct FastCode {
    std::uint64_t code;
    double from_integer;
    double magnitude;
};

template <bool fused>
LURVO_ALWAYS_INLINE FastCode fast_code_of(double value) noexcept {
    constexpr double shift = 0x1p52;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * 100000.0;
    const double nearest = (scaled + shift) - shift;
    return {fast_rounded_code<fused>(value, nearest), std::fabs(scaled - nearest), magnitude};
}

// What follows each component of a point line.
enum class LineComponent { x, y, z };

// A component's text is its sign if any, "d.ddddd", the closing quote and the four characters
// after it (` y="`, ` z="` or `/>` CR LF): 12 characters, 13 with the sign. For the code's
// integer 1000 h + l and sign s, a head entry of 16 bytes holds the whole text but the three
// digits of l, which are zero bytes (the sign, "d.dd" of h, the gap, the quote and what
// follows, then zero bytes), and a tail entry of 8 bytes the digits of l in bytes 4 + s to
// 6 + s, zero bytes elsewhere: the text is their OR, one 16-byte store. The head entry's byte
// offset in its table is 16 (2 h + s) = code >> 28 (2 l + s < 2^28), the tail's 8 (2 l + s).
namespace format_detail {

struct ComponentHeads {
    alignas(16) std::array<char, std::size_t{16} * 2 * 101> heads;
};

constexpr ComponentHeads make_component_heads(const std::array<char, 4>& after) noexcept {
    ComponentHeads table{};
    for (std::size_t h = 0; h <= 100; ++h) {
        for (std::size_t s = 0; s < 2; ++s) {
            std::size_t at = 16 * (2 * h + s);
            if (s == 1) {
                table.heads[at++] = '-';
            }
            table.heads[at++] = static_cast<char>('0' + h / 100);
            table.heads[at++] = '.';
            table.heads[at++] = static_cast<char>('0' + h / 10 % 10);
            table.heads[at++] = static_cast<char>('0' + h % 10);
            at += 3;  // the digits of l
            table.heads[at++] = '"';
            for (const char c : after) {
                table.heads[at++] = c;
            }
        }
    }
    return table;
}

struct ComponentTails {
    alignas(16) std::array<char, std::size_t{8} * 2 * 1000> tails;
};

constexpr ComponentTails make_component_tails() noexcept {
    ComponentTails table{};
    for (std::size_t l = 0; l < 1000; ++l) {
        for (std::size_t s = 0; s < 2; ++s) {
            const std::size_t at = 8 * (2 * l + s) + 4 + s;
            table.tails[at] = static_cast<char>('0' + l / 100);
            table.tails[at + 1] = static_cast<char>('0' + l / 10 % 10);
            table.tails[at + 2] = static_cast<char>('0' + l % 10);
        }
    }
    return table;
}

inline constexpr ComponentHeads component_heads[3] = {make_component_heads({' ', 'y', '=', '"'}),
                                                      make_component_heads({' ', 'z', '=', '"'}),
                                                      make_component_heads({'/', '>', '\r', '\n'})};
inline constexpr ComponentTails component_tails = make_component_tails();

}  // namespace format_detail

// How many bytes of the 16 that put_component_text stores are the text: 12, or 13 with the sign.
constexpr std::size_t component_text_length(std::uint64_t code) noexcept {
    return 12 + static_cast<std::size_t>(code & 1U);
}

// Writes the text of `code` as component `component` of a point line at `out` and returns one
// past it; the store reaches 16 bytes from `out`, so up to 4 bytes beyond the text.
inline char* put_component_text(std::uint64_t code, LineComponent component, char* out) noexcept {
    using namespace format_detail;
    const char* head =
        component_heads[static_cast<std::size_t>(component)].heads.data() + (code >> 28U);
    const auto tail_index = static_cast<std::uint32_t>(code);  // 2 l + s
    const char* const tail = &component_tails.tails[std::size_t{8} * tail_index];
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i text = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(head)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
#else
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t digits = 0;
    std::memcpy(&first, head, 8);
    std::memcpy(&second, head + 8, 8);
    std::memcpy(&digits, tail, 8);
    first |= digits;
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 8);
#endif
    return out + component_text_length(code);
}

}  // namespace lurvo
