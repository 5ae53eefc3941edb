#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "format_reference.h"
#include "xml_out/coordinate_format.h"

namespace lurvo {
namespace {

using test::hex_bits;
using test::reference_coordinate_text;

std::string formatted(double value) {
    char text[max_coordinate_length];
    return {text, format_coordinate(value, text)};
}

std::string formatted_exact(double value) {
    char text[max_coordinate_length];
    return {text, format_coordinate_exact(value, text)};
}

// The decimal literals below are read by the compiler as the nearest double, as the table of
// the document format means them.
struct FormatCase {
    double value;
    const char* text;
};

const FormatCase format_table[] = {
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

TEST(CoordinateFormat, WritesTheTableOfTheDocumentFormat) {
    for (const FormatCase& c : format_table) {
        EXPECT_EQ(formatted(c.value), c.text) << hex_bits(c.value);
        EXPECT_EQ(formatted_exact(c.value), c.text) << "exact path, " << hex_bits(c.value);
    }
}

TEST(CoordinateFormat, FastPathRefusesTheHalvesItCannotDecide) {
    char text[max_coordinate_length];
    for (const double half : {0.015625, -0.015625, 0.123455, 0.100005, 0.999995}) {
        EXPECT_EQ(try_format_coordinate_fast(half, text), nullptr) << hex_bits(half);
    }
    for (const double outside :
         {1.0000000000000002, -2.0, 12345.678, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(try_format_coordinate_fast(outside, text), nullptr) << hex_bits(outside);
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
        EXPECT_EQ(formatted(c.value), c.text) << hex_bits(c.value);
    }
    const std::string largest = formatted(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309U + 6U);
    EXPECT_EQ(largest.substr(0, 18), "179769313486231570");
    EXPECT_EQ(largest.substr(18, 291), std::string(291, '0'));
}

TEST(CoordinateFormat, ExactPathMatchesTheLibraryExpansionAtEveryScale) {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> exponent(-1074, 80);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        const double value = std::ldexp(mantissa, exponent(random));
        ASSERT_EQ(formatted_exact(value), reference_coordinate_text(value)) << hex_bits(value);
        ++compared;
    }
    // Near halves of the sixth decimal, where the two roundings matter.
    for (std::int64_t n = 0; n < 100000; n += 7) {
        const double half = (static_cast<double>(n) + 0.5) / 100000.0;
        double below = half;
        double above = half;
        ASSERT_EQ(formatted_exact(half), reference_coordinate_text(half)) << hex_bits(half);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 2.0);
            ASSERT_EQ(formatted_exact(below), reference_coordinate_text(below)) << hex_bits(below);
            ASSERT_EQ(formatted_exact(-above), reference_coordinate_text(-above))
                << hex_bits(above);
        }
        compared += 7;
    }
    EXPECT_GT(compared, 100000);
}

// The fast path must give the exact path's digits wherever it answers; a refusal falls back.
void expect_fast_agrees(double value, std::int64_t& refused) {
    char fast[max_coordinate_length];
    char exact[max_coordinate_length];
    const char* fast_end = try_format_coordinate_fast(value, fast);
    if (fast_end == nullptr) {
        ++refused;
        return;
    }
    const char* exact_end = format_coordinate_exact(value, exact);
    ASSERT_EQ(std::string(static_cast<const char*>(fast), fast_end),
              std::string(static_cast<const char*>(exact), exact_end))
        << hex_bits(value);
}

TEST(CoordinateFormat, FastPathAgreesWithExactPathOnMillionsOfValues) {
    std::mt19937_64 random(7);
    std::int64_t refused = 0;
    std::int64_t compared = 0;
    for (int i = 0; i < 2000000; ++i) {
        const double value = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        expect_fast_agrees(value, refused);
        ++compared;
    }
    // Every half of the sixth decimal in [0, 1], with its neighbours a few ulps away.
    for (std::int64_t n = 0; n < 100000; ++n) {
        const double half = (static_cast<double>(n) + 0.5) / 100000.0;
        double below = half;
        double above = half;
        expect_fast_agrees(half, refused);
        expect_fast_agrees(-half, refused);
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1.0);
            expect_fast_agrees(below, refused);
            expect_fast_agrees(-above, refused);
        }
        compared += 10;
    }
    EXPECT_GT(compared, 2900000);
    // Halves and their nearest neighbours are refused; random values practically never are.
    EXPECT_LT(refused, 1000000);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace lurvo
