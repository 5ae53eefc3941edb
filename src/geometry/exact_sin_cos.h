// The exact path of the correctly rounded sine and cosine (geometry/sin_cos.h): fixed-point
// integer arithmetic of 192 bits, for the angles that the table path (table_sin_cos.h) refuses,
// and for the tests and the exhaustive check, which hold it against MPFR on every angle alone.
//
//   exact_sin_cos(0.5)   // {{0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1}, true}
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include "geometry/quarter_turns.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// sin a and cos a for |a| <= angle_limit, the nearest doubles to the exact values unless
// `certain` is false: then the exact value lies within 2^-64 ulp of a rounding midpoint and the
// result may be the other double around it (never for an angle that to_unit_vector forms).
// Beyond the limit, infinities and NaN give NaN for both, certain.
struct ExactSinCos {
    SinCos value;
    bool certain;
};
ExactSinCos exact_sin_cos(double a) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
