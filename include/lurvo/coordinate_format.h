// The one number format of the shoreline document: an optional "-", the integer part, ".", and
// exactly five decimals, rounded twice, halves away from zero both times:
//   1. the exact value of the double to 17 significant decimal digits;
//   2. that 17-digit decimal to five decimals.
//
//   char text[lurvo::max_coordinate_length];
//   const char* end = lurvo::format_coordinate(0.015625, text);   // "0.01563", end - text == 7
//
// More examples:
//   1.0                    -> "1.00000"     -0.0          -> "0.00000"
//   -1e-9                  -> "-0.00000"    0.999996      -> "1.00000"
//   0.015625 (exact half)  -> "0.01563"     (one rounding to even would give 0.01562)
//   0.123455 (the double, 4.7e-18 below the half; its 17-digit form is the half) -> "0.12346"
//
// The digits come from the library, compiled with its own floating-point rules, whatever the
// caller's compiler flags.
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstddef>

LURVO_BEGIN_NAMESPACE

// Longest text `format_coordinate` can write for any finite double: a sign, 309 integer
// digits (DBL_MAX has 309), the point and five decimals. Values within [-1, 1] take 8 at most.
inline constexpr std::size_t max_coordinate_length = 1 + 309 + 1 + 5;
inline constexpr std::size_t max_unit_coordinate_length = 8;

// Writes `value` in the document's number format at `out`, which has room for
// max_coordinate_length characters (8 suffice for |value| <= 1), and returns one past the last
// character written; no terminating zero. Any double is accepted: infinities and NaNs (which no
// unit vector holds) are written "inf", "-inf" and "nan".
LURVO_API char* format_coordinate(double value, char* out) noexcept;

LURVO_END_NAMESPACE
