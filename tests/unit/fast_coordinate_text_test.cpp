// The fast path's spelling of a rounded number (fast_coordinate_text.h), for every value it can
// be asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xml_out/fast_coordinate_text.h"

namespace lurvo {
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

}  // namespace
}  // namespace lurvo
