// When a component's code is certain: when the block path may write the code of a value that it
// computed from its own sines and cosines instead of the correctly rounded ones. The bound this
// rests on, component_error_bound, is the block path's (its proof is in block_path.cpp); the
// tests here prove that every value within it has the same text (fast_coordinate_text.h's
// number format). A vertex with a component that is not certain is a fall-back point.
//
//   const FastCode x = fast_code_of<false>(0.5);   // the code of "0.50000"
//   is_certain(x);                                 // true: 0.5 is far from every turn
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cmath>
#include <cstdint>

#include "compiler/compiler.h"
#include "coordinate_format/fast_coordinate_text.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// A value of at most 1 in magnitude as the block path sees it: the code of its fast rounding,
// and what the certainty of that code rests on, `from_integer` = |fl(10^5 |value|) - n| (exact,
// as in locate_fifth_decimal) and the magnitude.
struct FastCode {
    std::uint64_t code;
    double from_integer;
    double magnitude;
};

template <bool fused>
LURVO_ALWAYS_INLINE FastCode fast_code_of(double value) noexcept {
    constexpr double shift = 0x1p52;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * 100000.0;
    const double nearest = (scaled + shift) - shift;
    return {fast_rounded_code<fused>(value, nearest), std::fabs(scaled - nearest), magnitude};
}

// The certainty of a code. A code is certain for a value v when it is the code of every value w
// with |w - v| <= component_error_bound, v's own included: the block path computes v from
// sines and cosines within that bound of the exact w (block_path/block_path.cpp), and a given
// value is its own w.
//
// Why these tests prove it. The text of w is fixed by its sign and by floor(R + 0.5), where R is
// 10^5 times |w| rounded to 17 significant digits; that rounding moves 10^5 |w| by at most
// 0.5e-16 * 10^5 = 5e-12. Let t = fl(10^5 |v|), rounded by at most 2^-53 * 10^5 < 1.2e-11. R
// then lies within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 < decimal_margin = 2^-30 of t. When
// t's fraction is farther than decimal_margin from one half, no k + 0.5 lies that close to t,
// so R rounds to t's nearest integer, which the code spells; and when |v| >
// component_error_bound, w has v's sign and neither is zero. fast_code_of computes t's
// distance d to the nearest integer exactly, so the distance to the nearest half, 1/2 - d,
// exceeds decimal_margin exactly when d < 1/2 - decimal_margin.
inline constexpr double component_error_bound = 0x1p-47;
inline constexpr double decimal_margin = 0x1p-30;

inline bool is_certain(const FastCode& c) noexcept {
    return c.from_integer < 0.5 - decimal_margin && c.magnitude > component_error_bound;
}

// Positive exactly when all three codes are certain (fl(a - b) > 0 exactly when a > b): one
// test a vertex instead of six. Comparisons and selects, which vectorize; nothing here is NaN.
inline double vertex_certainty(const FastCode& x, const FastCode& y, const FastCode& z) noexcept {
    const auto larger = [](double a, double b) { return a > b ? a : b; };
    const double farthest = larger(x.from_integer, larger(y.from_integer, z.from_integer));
    const double least = smaller_margin(x.magnitude, smaller_margin(y.magnitude, z.magnitude));
    return smaller_margin((0.5 - decimal_margin) - farthest, least - component_error_bound);
}

}  // namespace detail
LURVO_END_NAMESPACE
