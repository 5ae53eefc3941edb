// The one number format of the shoreline document: an optional "-", the integer part, ".", and
// exactly five decimals, rounded twice, halves away from zero both times:
//   1. the exact value of the double to 17 significant decimal digits;
//   2. that 17-digit decimal to five decimals.
//
// Examples:
//   1.0                    -> "1.00000"     -0.0          -> "0.00000"
//   -1e-9                  -> "-0.00000"    0.999996      -> "1.00000"
//   0.015625 (exact half)  -> "0.01563"     (one rounding to even would give 0.01562)
//   0.123455 (the double, 4.7e-18 below the half; its 17-digit form is the half) -> "0.12346"
//
// `format_coordinate` dispatches to a fast path that may refuse and an exact path that never
// does; both are exposed so that tests can hold one against the other. The fast path's
// arithmetic, which the writer's vector kernel shares, is in fast_coordinate_text.h.
#pragma once

#include <cstddef>

namespace lurvo {

// Longest text `format_coordinate` can write for any finite double: a sign, 309 integer
// digits (DBL_MAX has 309), the point and five decimals. Values within [-1, 1] take 8 at most.
inline constexpr std::size_t max_coordinate_length = 1 + 309 + 1 + 5;
inline constexpr std::size_t max_unit_coordinate_length = 8;

// Writes `value` in the document's number format at `out` and returns one past the last
// character written; at most `max_coordinate_length` characters. Infinities and NaNs (which no
// unit vector holds) are written "inf", "-inf" and "nan".
char* format_coordinate(double value, char* out) noexcept;

// The exact path: works from the double's exact decimal expansion, for every double.
char* format_coordinate_exact(double value, char* out) noexcept;

// The fast path, for |value| <= 1: returns nullptr, having written nothing, when it cannot
// prove that its digits are those of the exact path (outside [-1, 1], NaN, or a value within
// about 2^-52 relative of a half at the sixth decimal).
char* try_format_coordinate_fast(double value, char* out) noexcept;

}  // namespace lurvo
