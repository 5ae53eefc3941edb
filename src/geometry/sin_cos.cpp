#include "geometry/sin_cos.h"

#include <cstdint>

#include "compiler/compiler.h"
#include "geometry/exact_sin_cos.h"
#include "geometry/sin_cos_tables.h"
#include "geometry/table_sin_cos.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

namespace {

// The known sine and cosine of `a` when it is one of the angles at the multiples of 90 degrees
// (sin_cos_tables.h), into `out`; false for every other angle. The nearest count n of quarter
// turns (a 2/pi within 10^-12 of n for those angles) picks the one candidate, which must have
// a's very bits (so that -0 is not taken for +0).
bool known_sin_cos(double a, SinCos& out) noexcept {
    constexpr auto count = static_cast<std::int64_t>(sizeof known_angles / sizeof known_angles[0]);
    if (!(a <= angle_limit && a >= -angle_limit)) {
        return false;
    }
    constexpr double integer_shift = 0x1.8p52;
    const double quarters = (a * (inverse_step * 0x1p-6) + integer_shift) - integer_shift;
    const std::int64_t index = static_cast<std::int64_t>(quarters) - known_first_quarter;
    if (index < 0 || index >= count ||
        bit_cast<std::uint64_t>(known_angles[index]) != bit_cast<std::uint64_t>(a)) {
        return false;
    }
    out = {known_sines[index], known_cosines[index]};
    return true;
}

// sin a and cos a for an angle that the table path refused.
SinCos sin_cos_of_refused(double a) noexcept {
    SinCos known{};
    if (known_sin_cos(a, known)) {
        return known;
    }
    return exact_sin_cos(a).value;
}

}  // namespace

void settle_refused(const double* angles, std::size_t count, const std::uint64_t* refused,
                    double* sines, double* cosines) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (refused[i] != 0) {
            const SinCos settled = sin_cos_of_refused(angles[i]);
            sines[i] = settled.sine;
            cosines[i] = settled.cosine;
        }
    }
}

SinCos sin_cos(double a) noexcept {
    const TablePathResult result = table_sin_cos<false>(a);
    if (result.refused == 0) {
        return {result.sine, result.cosine};
    }
    return sin_cos_of_refused(a);
}

}  // namespace detail
LURVO_END_NAMESPACE
