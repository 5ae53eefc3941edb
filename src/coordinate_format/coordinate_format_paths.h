// The two paths behind format_coordinate (lurvo/coordinate_format.h), which it dispatches
// between: a fast path that may refuse and an exact path that never does. Apart, so that tests
// can hold one against the other.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

LURVO_BEGIN_NAMESPACE
namespace detail {

// The exact path: works from the double's exact decimal expansion, for every double.
char* format_coordinate_exact(double value, char* out) noexcept;

// The fast path, for |value| <= 1: returns nullptr, having written nothing, when it cannot
// prove that its digits are those of the exact path (outside [-1, 1], NaN, or a value within
// about 2^-52 relative of a half at the sixth decimal).
char* try_format_coordinate_fast(double value, char* out) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
