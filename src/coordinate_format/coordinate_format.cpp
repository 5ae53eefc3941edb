#include "lurvo/coordinate_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "compiler/floating_point.h"
#include "coordinate_format/coordinate_format_paths.h"
#include "coordinate_format/fast_coordinate_text.h"

LURVO_BEGIN_NAMESPACE
namespace detail {
namespace {

constexpr int decimals = 5;
constexpr int significant_digits = 17;

// The most significant digits a double's exact decimal expansion has. A finite double is
// m * 2^e with integers 0 <= m < 2^53 and -1074 <= e <= 971. For e >= 0 it is an integer below
// DBL_MAX < 10^309: at most 309 digits. For e < 0,
//     m * 2^e = m * 5^-e / 10^-e,
// so its significant digits are at most those of the integer m * 5^-e, which grows with m and
// with -e: the bound is reached by the largest m with the smallest e, and
//     m * 5^1074 < 2^53 * 5^1074 = 10^1074 / 2^1021 < 10^767,   as 2^1021 > 10^307.
// It is reached: m = 2^53 - 1, e = -1074 (the largest double below 2^-1021, about
// 4.4501477170144022e-308) has 767 significant digits, m * 5^1074 being odd and at least
// 10^766.
constexpr int max_expansion_digits = 767;
static_assert(std::numeric_limits<double>::radix == 2 && std::numeric_limits<double>::digits == 53);
static_assert(std::numeric_limits<double>::denorm_min() == 0x1p-1074);
static_assert(std::numeric_limits<double>::max_exponent10 < 309);
static_assert(0x1p1021 > 1e307);  // 2.2e307 against the double nearest 10^307: no doubt

// A precision in scientific notation counts the digits after the first.
constexpr int expansion_precision = max_expansion_digits - 1;
// "d.", the other digits, "e", the sign and at most three exponent digits (e-324 the lowest).
constexpr std::size_t expansion_length = 2 + expansion_precision + 5;
constexpr std::size_t exponent_sign_at = 2 + expansion_precision + 1;

// Adds one unit at `digits[position]`, carrying to the left through nines; the caller ensures
// that a digit below 9 stops the carry inside the array.
void increment_at(char* digits, int position) noexcept {
    while (digits[position] == '9') {
        digits[position] = '0';
        --position;
        assert(position >= 0);
    }
    ++digits[position];
}

}  // namespace

// The exact expansion comes from std::to_chars, which with a precision writes the value as
// printf does in the "C" locale. The standard libraries this is built with (libstdc++ since
// GCC 11, on Linux and MinGW-w64, and MSVC's) round that text correctly at every precision, and
// no double has more significant digits than max_expansion_digits: the digits are the exact
// ones, followed by zeros. The tests hold this path against the C library's own printf
// expansion on every platform they run on.
char* format_coordinate_exact(double value, char* out) noexcept {
    if (std::isnan(value)) {
        return put_text("nan", out);
    }
    if (value < 0.0) {
        *out++ = '-';
    }
    if (std::isinf(value)) {
        return put_text("inf", out);
    }

    // "d.ddd...e+X" becomes "0dddd...": a spare zero in front for a carry, and the digit at
    // index j is worth 10^(point - 1 - j): `point` is the index before which the decimal point
    // belongs. Zero is written "0.000...e+00" and goes through unchanged.
    std::array<char, expansion_length + 1> digits{};  // + 1: the terminator snprintf adds
#if defined(__cpp_lib_to_chars)
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                      std::chars_format::scientific, expansion_precision);
    assert(written.ec == std::errc{});
    const char* const written_end = written.ptr;
#else
    // A standard library without floating-point to_chars (libc++ before 14, emscripten's):
    // the C library's printf writes the same text, and musl's, emscripten's, expands exactly.
    const int length =
        std::snprintf(digits.data(), digits.size(), "%.*e", expansion_precision, std::fabs(value));
    assert(length > 0 && static_cast<std::size_t>(length) < digits.size());
    const char* const written_end = digits.data() + length;
#endif
    assert(digits[exponent_sign_at - 1] == 'e');
    int exponent = 0;
    std::from_chars(digits.data() + exponent_sign_at + 1, written_end, exponent);
    if (digits[exponent_sign_at] == '-') {
        exponent = -exponent;
    }
    digits[1] = digits[0];
    digits[0] = '0';
    const int point = exponent + 2;

    // Rounding 1: to 17 significant digits (indices 1 to 17), up when the 18th is 5 or more;
    // what lies beyond is cut off, also inside a long integer part.
    if (digits[significant_digits + 1] >= '5') {
        increment_at(digits.data(), significant_digits);
    }
    const auto digit_at = [&digits](int j) {
        return j >= 0 && j <= significant_digits ? digits[static_cast<std::size_t>(j)] : '0';
    };

    // Rounding 2: to five decimals, up when the sixth is 5 or more. That digit is at
    // point + 5, so a round up has it within indices 1 to 17 (index 0 holds at most a 1), and
    // the carry stops at index 0 at the latest: it is 0 unless rounding 1 carried into it,
    // leaving zeros behind it.
    const int last_decimal = point + decimals - 1;
    if (digit_at(last_decimal + 1) >= '5') {
        assert(last_decimal >= 0 && last_decimal < significant_digits);
        increment_at(digits.data(), last_decimal);
    }

    // The integer part without leading zeros but at least one digit, then the decimals.
    int j = std::min(0, point - 1);
    while (j < point - 1 && digit_at(j) == '0') {
        ++j;
    }
    for (; j <= last_decimal; ++j) {
        if (j == point) {
            *out++ = '.';
        }
        *out++ = digit_at(j);
    }
    return out;
}

char* try_format_coordinate_fast(double value, char* out) noexcept {
    const FastRounding rounding = round_for_fast_path(value);
    if (!(rounding.margin > 0.0)) {
        return nullptr;
    }
    return put_signed_digits(value, rounding.hundred_thousandths, out);
}

}  // namespace detail

char* format_coordinate(double value, char* out) noexcept {
    if (char* end = detail::try_format_coordinate_fast(value, out)) {
        return end;
    }
    return detail::format_coordinate_exact(value, out);
}

LURVO_END_NAMESPACE
