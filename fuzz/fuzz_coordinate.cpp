// Fuzz target: the number format. Eight bytes (little-endian) give a double three ways: the bits
// as they are (any double, mostly far outside [-1, 1] or tiny), a value spread evenly over
// [-1, 1], and a value a few units in the last place from a half at the sixth decimal, where
// the two roundings decide the digit. For each, the exact path must match the independent
// decimal expansion, the fast path must match the exact path wherever it answers, and the
// dispatching formatter must give the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "coordinate_format/coordinate_format_paths.h"
#include "format_reference.h"
#include "fuzz_check.h"
#include "lurvo/coordinate_format.h"

namespace lurvo::fuzz {
namespace {

std::string text_of(char* (*format)(double, char*) noexcept, double value) {
    char text[max_coordinate_length];
    char* const end = format(value, text);
    return end == nullptr ? std::string() : std::string(text, end);
}

void check_value(double value) {
    const std::string name = test::hex_bits(value);
    const std::string exact = text_of(detail::format_coordinate_exact, value);
    require(exact.size() <= max_coordinate_length, "length", name);
    if (std::isfinite(value)) {
        const std::string reference = test::reference_coordinate_text(value);
        require(exact == reference, "exact path against the reference", name, exact, reference);
    }
    const std::string fast = text_of(detail::try_format_coordinate_fast, value);
    if (!fast.empty()) {
        require(std::fabs(value) <= 1.0, "fast path only in [-1, 1]", name);
        require(fast == exact, "fast path against exact", name, fast, exact);
    }
    if (std::fabs(value) <= 1.0) {
        require(exact.size() <= max_unit_coordinate_length, "unit length", name);
    }
    require(text_of(format_coordinate, value) == exact, "formatter dispatch", name);
}

std::uint64_t little_endian_bits(const std::uint8_t* data) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8U) | data[i];
    }
    return bits;
}

// The top 53 bits as a fraction of one, the lowest bit as the sign.
double evenly_in_unit_range(std::uint64_t bits) {
    const double magnitude = static_cast<double>(bits >> 11U) * 0x1p-53;
    return (bits & 1U) != 0 ? -magnitude : magnitude;
}

// A half n/100000 + 0.000005 in [0, 1], moved by -8 to +7 ulps, either sign.
double near_a_half(std::uint64_t bits) {
    double value = static_cast<double>(bits % 100000) / 100000.0 + 0.000005;
    const int steps = static_cast<int>((bits >> 20U) % 16) - 8;
    for (int i = 0; i < std::abs(steps); ++i) {
        value = std::nextafter(value, steps < 0 ? 0.0 : 2.0);
    }
    return (bits >> 63U) != 0 ? -value : value;
}

}  // namespace
}  // namespace lurvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lurvo::fuzz;
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, data, size < 8 ? size : 8);
    const std::uint64_t bits = little_endian_bits(bytes);
    double as_is = 0.0;
    std::memcpy(&as_is, &bits, sizeof as_is);
    check_value(as_is);
    check_value(evenly_in_unit_range(bits));
    check_value(near_a_half(bits));
    return 0;
}
