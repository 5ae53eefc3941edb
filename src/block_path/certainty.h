// When a component's code is certain: when the block path may write the code of a value that it
// computed from its own approximate sines and cosines instead of the correctly rounded ones, or
// of a given value. The bound this rests on, component_error_bound, is the block path's (its
// proof is in block_path.cpp); the proof here shows that every value within it, of the same
// sign, has the same text (fast_coordinate_text.h's number format). A vertex with a component
// that is not certain is a fall-back point.
//
//   const ComponentCode x = component_code_of<false>(0.5);   // the code of "0.50000"
//   is_certain(x);                                           // true: 0.5 is far from every turn
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cmath>
#include <cstdint>

#include "compiler/compiler.h"
#include "coordinate_format/fast_coordinate_text.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// A value of at most 1 in magnitude as the block path codes it: the code of its rounding, and
// the margin that the certainty of that code rests on, the distance of fl(10^5 |value|) to the
// nearest half (locate_fifth_decimal).
struct ComponentCode {
    std::uint64_t code;
    double margin;
};

template <bool fused>
LURVO_ALWAYS_INLINE ComponentCode component_code_of(double value) noexcept {
    const FifthDecimal place = locate_fifth_decimal(std::fabs(value));
    return {rounded_code<fused>(value, place.nearest), place.margin};
}

// The certainty of a code. A code is certain for a value v when it is the code of every value w
// of v's sign (and zero when v is) with |w - v| <= component_error_bound, v's own included: the
// block path computes v from sines and cosines within that bound of the exact w, and with the
// same signs (block_path/block_path.cpp), and a given value is its own w.
//
// Why this test proves it. The text of w is its sign (a minus for w < 0, none for zeros) and
// floor(R + 0.5), where R is 10^5 times |w| rounded to 17 significant digits; that rounding
// moves 10^5 |w| by at most 0.5e-16 * 10^5 = 5e-12. Let t = fl(10^5 |v|), rounded by at most
// 2^-53 * 10^5 < 1.2e-11. R then lies within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 <
// decimal_margin = 2^-30 of t. When t is farther than decimal_margin from every half (the
// margin, exact wherever it is below 1/4), no k + 0.5 lies that close to t, so R rounds to t's
// nearest integer, which the code spells; and v and w have the same sign, which the code
// spells as the text does.
inline constexpr double component_error_bound = 0x1p-47;
inline constexpr double decimal_margin = 0x1p-30;
static_assert(1e5 * component_error_bound + 1.2e-11 + 5e-12 < 7.3e-10 && 7.3e-10 < decimal_margin);

inline bool is_certain(const ComponentCode& c) noexcept {
    return c.margin > decimal_margin;
}

// Positive exactly when all three codes are certain (fl(a - b) > 0 exactly when a > b): one
// test a vertex instead of three. Comparisons and selects, which vectorize; nothing here is NaN.
inline double vertex_certainty(const ComponentCode& x, const ComponentCode& y,
                               const ComponentCode& z) noexcept {
    return smaller_margin(x.margin, smaller_margin(y.margin, z.margin)) - decimal_margin;
}

}  // namespace detail
LURVO_END_NAMESPACE
