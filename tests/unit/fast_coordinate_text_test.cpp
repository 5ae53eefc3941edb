// The fast path's spelling of a rounded number (fast_coordinate_text.h), for every value it can
// be asked for: the arithmetic digits, and the codes of the vector kernels, plain and fused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "block_path/certainty.h"
#include "coordinate_format/fast_coordinate_text.h"

namespace lurvo::detail {
namespace {

// The arithmetic digits (multiplications in place of divisions) for every rounding there is.
TEST(FastRoundedText, SpellsEveryFiveDecimalNumber) {
    for (std::uint32_t n = 0; n <= 100000; ++n) {
        const std::uint64_t word = fast_rounded_text(static_cast<double>(n), '"');
        char text[sizeof word];
        std::memcpy(text, &word, sizeof word);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%u.%05u\"", n / 100000, n % 100000);
        ASSERT_EQ(std::string(text, sizeof text), expected) << n;
    }
}

// The code as integers: 2 l + s in the low half, 2 h + s in the high one.
std::uint64_t code_by_integers(std::uint32_t n, bool negative) {
    const std::uint64_t s = negative ? 1 : 0;
    return ((2 * std::uint64_t{n / 1000} + s) << 32U) | (2 * std::uint64_t{n % 1000} + s);
}

// The code of every rounding there is, both signs (negative zero has none), plain and fused
// (integers below 2^53 at every step, so the same), from rounded_code and from the block
// path's component_code_of on values at the rounding and just under half a unit of the fifth
// decimal to either side; and the margin, the distance to the nearest half.
TEST(RoundedCode, IsTheCodeOfEveryRoundingPlainAndFused) {
    for (std::uint32_t n = 0; n <= 100000; ++n) {
        for (const double sign : {1.0, -1.0}) {
            const double signed_n = sign * n;
            const std::uint64_t expected_n = code_by_integers(n, signed_n < 0.0);
            ASSERT_EQ(rounded_code<false>(signed_n, n), expected_n) << signed_n;
            ASSERT_EQ(rounded_code<true>(signed_n, n), expected_n) << signed_n;
            for (const double offset : {0.0, -0.4999, 0.4999}) {
                const double value = sign * (n + offset) / 100000.0;
                if (std::fabs(value) > 1.0) {
                    continue;
                }
                const double scaled = std::fabs(value) * 100000.0;
                const double nearest = std::nearbyint(scaled);
                const std::uint64_t expected =
                    code_by_integers(static_cast<std::uint32_t>(nearest), value < 0.0);
                const ComponentCode plain = component_code_of<false>(value);
                const ComponentCode fused = component_code_of<true>(value);
                ASSERT_EQ(plain.code, expected) << std::hexfloat << value;
                ASSERT_EQ(fused.code, expected) << std::hexfloat << value;
                ASSERT_EQ(plain.margin, 0.5 - std::fabs(scaled - nearest)) << value;
                ASSERT_EQ(fused.margin, plain.margin) << value;
            }
        }
    }
}

}  // namespace
}  // namespace lurvo::detail
