// The number format on values whose text is known: signs, zeros, halves, carries, the unit
// range and beyond it. The fast path against the exact one, and the exact one against an
// independent expansion, on millions of values: format_differential.cpp.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "coordinate_format/coordinate_format_paths.h"
#include "format_reference.h"
#include "lurvo/coordinate_format.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

using test::coordinate_text;
using test::exact_coordinate_text;
using test::hex_bits;

// Each decimal literal below is read by the compiler as the nearest double: the value is that
// double, whose exact expansion the comments describe where it matters.
struct FormatCase {
    double value;
    const char* text;
};

const FormatCase signs_zeros_and_halves[] = {
    {1.0, "1.00000"},
    {-1.0, "-1.00000"},
    {0.0, "0.00000"},
    {-0.0, "0.00000"},
    {0.5, "0.50000"},
    {-0.5, "-0.50000"},
    {-0.70710678118654757, "-0.70711"},
    {1e-9, "0.00000"},
    {-1e-9, "-0.00000"},
    {0.999996, "1.00000"},
    {-0.999996, "-1.00000"},
    {0.015625, "0.01563"},  // an exact half: away from zero, not to even
    {-0.015625, "-0.01563"},
    {0.123455, "0.12346"},  // just below the half, whose 17-digit form is the half
    {0.100005, "0.10001"},  // likewise
    {0.999995, "0.99999"},  // just below the half, 17-digit form 0.99999499999999997
    {6.123233995736766e-17, "0.00000"},
    {-1.2246467991473532e-16, "-0.00000"},
    {std::numeric_limits<double>::denorm_min(), "0.00000"},
    {-std::numeric_limits<double>::denorm_min(), "-0.00000"},
};

TEST(CoordinateFormat, WritesSignsZerosHalvesAndCarries) {
    for (const FormatCase& c : signs_zeros_and_halves) {
        EXPECT_EQ(coordinate_text(c.value), c.text) << hex_bits(c.value);
        EXPECT_EQ(exact_coordinate_text(c.value), c.text) << "exact path, " << hex_bits(c.value);
    }
}

TEST(CoordinateFormat, FastPathRefusesTheHalvesItCannotDecide) {
    char text[max_coordinate_length];
    for (const double half : {0.015625, -0.015625, 0.123455, 0.100005, 0.999995}) {
        EXPECT_EQ(detail::try_format_coordinate_fast(half, text), nullptr) << hex_bits(half);
    }
    for (const double outside :
         {1.0000000000000002, -2.0, 12345.678, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(detail::try_format_coordinate_fast(outside, text), nullptr) << hex_bits(outside);
    }
}

TEST(CoordinateFormat, WritesValuesBeyondTheUnitRange) {
    const FormatCase cases[] = {
        {12345.678, "12345.67800"},
        {-2.5, "-2.50000"},
        {99999.999995, "100000.00000"},  // the carry runs into a sixth integer digit
        {1e17, "100000000000000000.00000"},
        {1.2345678901234567e20, "123456789012345670000.00000"},  // digits past the 17th cut
        {123456789012.015625, "123456789012.01563"},  // a tie at the 18th digit: away from zero
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(coordinate_text(c.value), c.text) << hex_bits(c.value);
    }
    const std::string largest = coordinate_text(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309U + 6U);
    EXPECT_EQ(largest.substr(0, 18), "179769313486231570");
    EXPECT_EQ(largest.substr(18, 291), std::string(291, '0'));
}

}  // namespace
}  // namespace lurvo::detail
