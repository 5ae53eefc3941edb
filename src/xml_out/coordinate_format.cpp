#include "xml_out/coordinate_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lurvo {
namespace {

constexpr int decimals = 5;
constexpr int significant_digits = 17;

char* write_text(std::string_view text, char* out) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A non-negative integer in base 10^9, least significant limb first: just what the exact
// expansion of a double needs (multiplication by small factors), and no more.
class DecimalBignum {
  public:
    explicit DecimalBignum(std::uint64_t value) noexcept {
        while (value != 0) {
            limbs_[size_++] = static_cast<std::uint32_t>(value % limb_base);
            value /= limb_base;
        }
    }

    // Multiplies by `factor`, which must stay below 2^32 so that limb * factor + carry fits
    // in 64 bits: (10^9 - 1) * (2^32 - 1) + 2^32 < 2^63.
    void multiply(std::uint32_t factor) noexcept {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product % limb_base);
            carry = product / limb_base;
        }
        while (carry != 0) {
            assert(size_ < limbs_.size());
            limbs_[size_++] = static_cast<std::uint32_t>(carry % limb_base);
            carry /= limb_base;
        }
    }

    void multiply_by_power(std::uint32_t base, int exponent, std::uint32_t largest_chunk,
                           int chunk_exponent) noexcept {
        for (; exponent >= chunk_exponent; exponent -= chunk_exponent) {
            multiply(largest_chunk);
        }
        for (; exponent > 0; --exponent) {
            multiply(base);
        }
    }

    // Writes the decimal digits, most significant first, without leading zeros (nothing for
    // zero), as values 0..9; returns the count.
    std::size_t write_digits(std::uint8_t* out) const noexcept {
        std::size_t count = 0;
        for (std::size_t i = size_; i-- > 0;) {
            std::array<std::uint8_t, 9> limb_digits{};
            std::uint32_t limb = limbs_[i];
            for (std::size_t d = 9; d-- > 0;) {
                limb_digits[d] = static_cast<std::uint8_t>(limb % 10);
                limb /= 10;
            }
            std::size_t first = 0;
            if (i + 1 == size_) {
                while (first < 8 && limb_digits[first] == 0) {
                    ++first;
                }
            }
            for (std::size_t d = first; d < 9; ++d) {
                out[count++] = limb_digits[d];
            }
        }
        return count;
    }

  private:
    static constexpr std::uint32_t limb_base = 1'000'000'000;
    // DBL_MAX has 309 digits and m * 5^1074 at most 767; 90 limbs hold 810.
    std::array<std::uint32_t, 90> limbs_{};
    std::size_t size_ = 0;
};

// Adds one unit at `digits[position]`, carrying to the left. The caller keeps a leading zero
// in front of every nonzero digit, so the carry always stops inside the array.
void increment_at(std::uint8_t* digits, std::size_t position) noexcept {
    for (;;) {
        if (digits[position] < 9) {
            ++digits[position];
            return;
        }
        digits[position] = 0;
        assert(position > 0);
        --position;
    }
}

}  // namespace

char* format_coordinate_exact(double value, char* out) noexcept {
    if (std::isnan(value)) {
        return write_text("nan", out);
    }
    if (value < 0.0) {
        *out++ = '-';
    }
    if (std::isinf(value)) {
        return write_text("inf", out);
    }

    // |value| = mantissa * 2^exponent exactly, mantissa below 2^53.
    int binary_exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &binary_exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int exponent = binary_exponent - 53;

    // For exponent < 0: mantissa * 2^exponent = mantissa * 5^-exponent / 10^-exponent, so the
    // digits of mantissa * 5^-exponent with -exponent of them behind the point.
    DecimalBignum scaled(mantissa);
    std::size_t fraction_digits = 0;
    if (exponent < 0) {
        fraction_digits = static_cast<std::size_t>(-exponent);
        scaled.multiply_by_power(5, -exponent, 1'220'703'125, 13);  // 5^13 < 2^31
    } else {
        scaled.multiply_by_power(2, exponent, 1U << 30U, 30);
    }

    // digits[0] is a spare zero for a carry; the integer part has at least one digit.
    std::array<std::uint8_t, 1200> digits{};
    std::array<std::uint8_t, 1100> raw{};
    const std::size_t raw_count = scaled.write_digits(raw.data());
    const std::size_t integer_digits =
        1 + (raw_count > fraction_digits ? raw_count - fraction_digits : 1);
    const std::size_t length = integer_digits + fraction_digits;
    std::memcpy(digits.data() + (length - raw_count), raw.data(), raw_count);

    // Rounding 1: to 17 significant digits, up when the 18th is 5 or more.
    std::size_t kept = length;
    std::size_t first_significant = 0;
    while (first_significant < length && digits[first_significant] == 0) {
        ++first_significant;
    }
    if (first_significant + significant_digits < length) {
        kept = first_significant + significant_digits;
        if (digits[kept] >= 5) {
            increment_at(digits.data(), kept - 1);
        }
    }

    // What lies beyond the 17 digits is cut off, also inside a long integer part.
    const std::size_t last_decimal = integer_digits + decimals - 1;
    std::fill(digits.begin() + static_cast<std::ptrdiff_t>(kept),
              digits.begin() + static_cast<std::ptrdiff_t>(std::max(length, last_decimal + 2)),
              std::uint8_t{0});

    // Rounding 2: to five decimals, up when the sixth is 5 or more.
    if (digits[last_decimal + 1] >= 5) {
        increment_at(digits.data(), last_decimal);
    }

    std::size_t first = 0;
    while (first + 1 < integer_digits && digits[first] == 0) {
        ++first;
    }
    for (std::size_t i = first; i < integer_digits; ++i) {
        *out++ = static_cast<char>('0' + digits[i]);
    }
    *out++ = '.';
    for (std::size_t i = integer_digits; i <= last_decimal; ++i) {
        *out++ = static_cast<char>('0' + digits[i]);
    }
    return out;
}

// Why the fast path gives the exact path's digits (round_for_fast_path).
//
// Let T = |v| * 10^5 exactly and t = fl(T), so |t - T| <= 2^-53 T. Let R be |v| rounded to 17
// significant digits and R' = R * 10^5. As 10^(d-1) <= |v| < 10^d, the first rounding moves |v|
// by at most 0.5 * 10^(d-17) <= 0.5e-16 |v|, so |R' - T| <= 0.5e-16 T. The second rounding
// makes floor(R' + 0.5): it is R' rounded half up to an integer (R' holds at most 17 digits, so
// "sixth decimal >= 5" is exactly "fraction of R' >= 0.5"). Altogether
//     |R' - t| <= (0.5e-16 + 2^-53) T < 1.62e-16 T < 2^-52 t.
// floor(x + 0.5) changes only where x crosses a half k + 0.5. When the half nearest t lies
// farther from t than 2^-52 t, R' is on the same side of it as t, and every other half is at
// least 0.5 - 2^-52 * 10^5 away: R' and t round to the same integer, which is t's nearest
// integer `nearest`. The fast path refuses in every other case.
//
// The distance of t to the nearest half is exact (locate_fifth_decimal) where it matters; for
// subnormal |v| only the margin shrinks, while t stays below 0.5 and both paths give zero.
char* try_format_coordinate_fast(double value, char* out) noexcept {
    const FastRounding rounding = round_for_fast_path(value);
    if (!(rounding.slack > 0.0)) {
        return nullptr;
    }
    return write_fast_rounded(value, rounding.hundred_thousandths, out);
}

char* format_coordinate(double value, char* out) noexcept {
    if (char* end = try_format_coordinate_fast(value, out)) {
        return end;
    }
    return format_coordinate_exact(value, out);
}

}  // namespace lurvo
