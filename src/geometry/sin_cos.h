// lurvo's own sine and cosine, correctly rounded: the double nearest the exact value, the same
// bits on every machine and in every build, since no platform library takes part.
//
//   const lurvo::detail::SinCos v = lurvo::detail::sin_cos(0.5);
//   // v.sine == 0x1.eaee8744b05fp-2 and v.cosine == 0x1.c1528065b7d5p-1, each the double
//   // nearest the exact value
//
// What is proven. For every |a| <= 64 the result is the nearest double to sin a and cos a,
// except where the exact value lies within 2^-64 ulp of a rounding midpoint, where it is one
// of the two doubles around it (exact_sin_cos reports that case). Every angle that
// to_unit_vector forms from 32-bit coordinates, under any east limit, is free of that
// exception: the exhaustive run (support/exhaustive_sin_cos.cpp --all) checks all of them
// against MPFR in every build, every (v * 0.000001) * r for a 32-bit v, with r the double nearest
// pi/180, and every wrapped ((v * 0.000001) - 360) * r for v above the lowest 32-bit integer
// that is a double of its own, all below 43.8 in magnitude (geometry/angles.h). Beyond 64 in
// magnitude, infinities and NaN give NaN for both: the library never forms such an angle.
//
// The table path in double-double arithmetic with a rounding test (geometry/table_sin_cos.h)
// settles all but a few in 10^5 angles; the angles at the multiples of 90 degrees, which it
// always refuses, are known ahead (sin_cos_tables.h), and the exact path, fixed-point integer
// arithmetic of 192 bits (geometry/exact_sin_cos.h), settles the rest. Compiled inside the
// library with its floating-point rules; never inline in a public header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/quarter_turns.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// sin a and cos a, correctly rounded (above).
SinCos sin_cos(double a) noexcept;

// The angles that the table path refused, settled: for each i below `count` with refused[i] !=
// 0, sines[i] and cosines[i] become the known values of an angle at a multiple of 90 degrees or
// the exact path's. Every caller of the table path settles its refusals through this.
void settle_refused(const double* angles, std::size_t count, const std::uint64_t* refused,
                    double* sines, double* cosines) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
