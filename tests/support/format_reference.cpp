/*
 * Rounds a double to five decimals by editing its decimal digits as text. The point is taken out,
 * so that a carry can run from the fraction into the integer part, and goes back at its remembered
 * position when the result is put together. The sign plays no part until then.
 */
#include "format_reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lurvo::test {

std::string reference_coordinate_text(double value) {
    // 1 + 309 integer digits + the point + 1074 fraction digits + the terminating zero.
    std::array<char, 1400> expansion{};
    std::snprintf(expansion.data(), expansion.size(), "%.1074f", std::fabs(value));
    std::string digits = std::string("0") + expansion.data();  // spare digit for a carry
    const std::size_t point = digits.find('.');
    digits.erase(point, 1);
    const std::size_t integer_digits = point;
    auto round_up_at = [&digits](std::size_t position) {
        for (;; --position) {
            if (digits[position] != '9') {
                ++digits[position];
                return;
            }
            digits[position] = '0';
        }
    };
    const std::size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && first + 17 < digits.size()) {
        const bool up = digits[first + 17] >= '5';
        digits.replace(first + 17, std::string::npos, digits.size() - first - 17, '0');
        if (up) {
            round_up_at(first + 16);
        }
    }
    const std::size_t sixth = integer_digits + 5;
    // 9.999996 carries through its nines into the spare digit and gives 10.00000.
    if (digits[sixth] >= '5') {
        round_up_at(sixth - 1);
    }
    std::string integer = digits.substr(0, integer_digits);
    // A value below 1 has only zeros here and the search finds nothing; the size limit keeps the
    // last zero, so 00 becomes 0.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    // -0.0 is not below zero and gets no minus, while -1e-9 gives -0.00000.
    return (value < 0 ? "-" : "") + integer + "." + digits.substr(integer_digits, 5);
}

std::string hex_bits(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "0x%016" PRIx64, std::bit_cast<std::uint64_t>(value));
    return text.data();
}

}  // namespace lurvo::test
