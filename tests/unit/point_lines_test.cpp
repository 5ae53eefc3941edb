// A point line's components spelled from codes (document_writer/point_lines.h): every code there
// is, and codes that no rounding gives, which must still read inside the tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "block_path/certainty.h"
#include "coordinate_format/fast_coordinate_text.h"
#include "document_writer/point_lines.h"

namespace lurvo::detail {
namespace {

std::uint64_t code_by_integers(std::uint32_t n, bool negative) {
    const std::uint64_t s = negative ? 1 : 0;
    return ((2 * std::uint64_t{n / 1000} + s) << 32U) | (2 * std::uint64_t{n % 1000} + s);
}

const std::pair<LineComponent, const char*> components[] = {
    {LineComponent::x, " y=\""}, {LineComponent::y, " z=\""}, {LineComponent::z, "/>\r\n"}};

// The text of a component with its sign and what follows, for every code there is and each
// component of a line; the store stays within 16 bytes.
TEST(PutComponentText, SpellsTheSignTheNumberAndWhatFollowsForEveryCode) {
    for (const auto& [component, after] : components) {
        for (std::uint32_t n = 0; n <= 100000; ++n) {
            for (const bool negative : {false, true}) {
                const std::uint64_t code = code_by_integers(n, negative);
                ASSERT_EQ(code, rounded_code<false>(negative ? -1.0 : 1.0, n));
                ASSERT_EQ(component_text_length(code), negative ? 13U : 12U);
                std::array<char, 32> bytes;
                bytes.fill('#');
                const char* end = put_component_text(code, component, bytes.data());
                char expected[32];
                const int length =
                    std::snprintf(expected, sizeof expected, "%s%u.%05u\"%s", negative ? "-" : "",
                                  n / 100000, n % 100000, after);
                ASSERT_EQ(end - bytes.data(), length) << n;
                ASSERT_EQ(std::string(static_cast<const char*>(bytes.data()), end), expected) << n;
                ASSERT_EQ(bytes[16], '#') << n;
            }
        }
    }
}

// Arithmetic that went wrong (a processor that keeps extended precision, a NaN or a huge value
// through the fast rounding) makes a wrong code, never one that reads outside a table: under
// AddressSanitizer a read beyond a table's end is a finding, and the store stays within its 16
// bytes.
TEST(PutComponentText, ACodeFromWrongArithmeticReadsInsideTheTables) {
    const double wild[] = {-1.0,
                           100000.5,
                           200000.0,
                           1e18,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::max()};
    for (const auto& [component, after] : components) {
        for (const double n : wild) {
            for (const double value : {1.0, -1.0, n}) {
                for (const std::uint64_t code :
                     {rounded_code<false>(value, n), rounded_code<true>(value, n),
                      component_code_of<false>(n).code, component_code_of<true>(n).code}) {
                    EXPECT_EQ(code & ~detail::code_mask, 0U) << n;
                    std::array<char, 32> bytes;
                    bytes.fill('#');
                    const char* end = put_component_text(code, component, bytes.data());
                    EXPECT_LE(end - bytes.data(), 13) << n;
                    EXPECT_EQ(bytes[16], '#') << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace lurvo::detail
