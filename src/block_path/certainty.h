// When a component's code is certain: when the block path may write the code of a value that it
// computed from its own approximate sines and cosines instead of the correctly rounded ones, or
// of a given value. The bound this rests on, component_error_bound, is the block path's (its
// proof is in block_path.cpp); the proof here shows that every value within it has the same
// text (fast_coordinate_text.h's number format). A vertex with a component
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
// what the certainty of that code rests on, the margin, the distance of fl(10^5 |value|) to the
// nearest half (locate_fifth_decimal), and the magnitude.
struct ComponentCode {
    std::uint64_t code;
    double margin;
    double magnitude;
};

template <bool fused>
LURVO_ALWAYS_INLINE ComponentCode component_code_of(double value) noexcept {
    const double magnitude = std::fabs(value);
    const FifthDecimal place = locate_fifth_decimal(magnitude);
    return {rounded_code<fused>(value, place.nearest), place.margin, magnitude};
}

// The certainty of a code. A code is certain for a value v when it is the code of every value w
// with |w - v| <= component_error_bound, v's own included: the block path computes v from
// sines and cosines within that bound of the exact w (block_path/block_path.cpp), and a given
// value is its own w.
//
// Why this test proves it. The text of w is its sign (a minus for w < 0, none for zeros) and
// floor(R + 0.5), where R is 10^5 times |w| rounded to 17 significant digits; that rounding
// moves 10^5 |w| by at most 0.5e-16 * 10^5 = 5e-12. Let t = fl(10^5 |v|), rounded by at most
// 2^-53 * 10^5 < 1.2e-11. R then lies within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 <
// decimal_margin = 2^-30 of t. When t is farther than decimal_margin from every half (the
// margin, exact wherever it is below 1/4), no k + 0.5 lies that close to t, so R rounds to t's
// nearest integer, which the code spells; and when |v| > component_error_bound, w has v's sign
// and neither is zero.
inline constexpr double component_error_bound = 0x1p-47;
inline constexpr double decimal_margin = 0x1p-30;
static_assert(1e5 * component_error_bound + 1.2e-11 + 5e-12 < 7.3e-10 && 7.3e-10 < decimal_margin);

inline bool is_certain(const ComponentCode& c) noexcept {
    return c.margin > decimal_margin && c.magnitude > component_error_bound;
}

// Positive exactly when all three codes are certain (fl(a - b) > 0 exactly when a > b): one
// test a vertex instead of six. Comparisons and selects, which vectorize; nothing here is NaN.
inline double vertex_certainty(const ComponentCode& x, const ComponentCode& y,
                               const ComponentCode& z) noexcept {
    const double margin = smaller_margin(x.margin, smaller_margin(y.margin, z.margin));
    const double least = smaller_margin(x.magnitude, smaller_margin(y.magnitude, z.magnitude));
    return smaller_margin(margin - decimal_margin, least - component_error_bound);
}

}  // namespace detail
LURVO_END_NAMESPACE
