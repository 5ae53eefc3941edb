// What the library asks of its compilers, in one place: inlining marks for the vector builds'
// loop bodies, the explicit fused multiply-add that only a proven loop body may use, and
// bit_cast for every standard library the library is built with.
//
//   const auto bits = lurvo::detail::bit_cast<std::uint64_t>(1.0);   // 0x3ff0000000000000
//   const double r = lurvo::detail::mul_add<true>(a, b, c);          // one rounding of a * b + c
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <bit>
#include <cmath>
#include <type_traits>

// For loop bodies: inlined into each build, so that each is vectorized for its instruction set.
// The builds themselves stay out of line (cpu/cpu_dispatch.h), so that every build compiles the
// same loops alone.
#if defined(__GNUC__) || defined(__clang__)
#define LURVO_ALWAYS_INLINE inline __attribute__((always_inline))
#define LURVO_NOINLINE __attribute__((noinline))
#else
#define LURVO_ALWAYS_INLINE inline
#define LURVO_NOINLINE
#endif

LURVO_BEGIN_NAMESPACE
namespace detail {

// std::bit_cast, also where the standard library lacks it (libc++ before 14, emscripten's among
// them): then the compiler's builtin, which is what the standard one is made of and which every
// compiler the library is built with has (clang since 9, GCC since 11).
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

// a * b + c: one rounding of the exact value when `fused`, else the product and the sum each
// rounded. The project forbids the compiler to contract a product and a sum by itself
// (-ffp-contract=off); this is the one place where a fused multiply-add is asked for, and only
// loop bodies whose written proof covers both forms use it. Inlined into a build compiled with
// FMA, the fused form is one instruction, never a library call.
template <bool fused>
LURVO_ALWAYS_INLINE double mul_add(double a, double b, double c) noexcept {
    if constexpr (fused) {
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
