// What every sine and cosine of the library shares: the value of one angle's pair, the limit of
// the angles they cover, and the one spelling of a turn by quarters, sin and cos of q pi/2 + r
// from those of r. The correctly rounded function's table path (table_sin_cos.h) and exact path
// (exact_sin_cos.cpp) and the block path's approximate kernel
// (block_path/approximate_sin_cos.h) all reduce an angle to a remainder r and a count q of
// quarter turns, and all turn back through this.
//
//   turn_by_quarters({0.5, 0.875}, 1)   // {0.875, -0.5}: sin and cos of pi/2 + r
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cstdint>

#include "compiler/compiler.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

struct SinCos {
    double sine;
    double cosine;
};

// The largest |angle| in radians that the sines and cosines here cover: their reductions' and
// error bounds' proofs hold up to it. Every angle that to_unit_vector forms, under any east
// limit, is below 43.8 in magnitude (geometry/angles.h).
inline constexpr double angle_limit = 64.0;

// sin and cos of q pi/2 + r from s = sin r and c = cos r, q given by its low two bits (a two's
// complement count, negative q included): sin(q pi/2 + r) is s, c, -s, -c for q = 0, 1, 2, 3
// modulo 4, and the cosine is the sine one quarter further on: the two swap for odd q, the
// sine's sign flips when bit 1 of q is set, the cosine's when bit 1 of q + 1 is. Exact bit
// operations without branches, which every instruction set vectorizes, the baseline too.
LURVO_ALWAYS_INLINE SinCos turn_by_quarters(SinCos of_remainder, std::uint64_t quarters) noexcept {
    const std::uint64_t swap = 0U - (quarters & 1U);  // all ones for odd q
    const auto sin_bits = bit_cast<std::uint64_t>(of_remainder.sine);
    const auto cos_bits = bit_cast<std::uint64_t>(of_remainder.cosine);
    const std::uint64_t sine = (cos_bits & swap) | (sin_bits & ~swap);
    const std::uint64_t cosine = (sin_bits & swap) | (cos_bits & ~swap);
    return {bit_cast<double>(sine ^ ((quarters & 2U) << 62U)),
            bit_cast<double>(cosine ^ (((quarters + 1U) & 2U) << 62U))};
}

}  // namespace detail
LURVO_END_NAMESPACE
