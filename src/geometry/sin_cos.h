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
// to_unit_vector forms from 32-bit coordinates is free of that exception: the exhaustive run
// (support/exhaustive_sin_cos.cpp --all) checked all 5,009,678,306 of them against MPFR in
// every build, every (v * 0.000001) * r for a 32-bit v, with r the double nearest pi/180, and
// every wrapped ((v * 0.000001) - 360) * r for v beyond 180000000 that is a double of its own,
// all below 37.5 in magnitude; none lies nearer a midpoint than 2^-34.29 ulp, and the exact path
// certified each one it was given. Beyond 64 in magnitude, infinities and NaN give NaN for
// both: the library never forms such an angle.
//
// A fast path in double-double arithmetic with a rounding test (geometry/correct_sin_cos.h)
// settles all but a few in 10^5 angles; the exact path, fixed-point integer arithmetic of 192
// bits (geometry/exact_sin_cos.cpp), settles the rest. Compiled inside the library with its
// floating-point rules; never inline in a public header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu/cpu_dispatch.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

struct SinCos {
    double sine;
    double cosine;
};

// sin a and cos a, correctly rounded (above).
SinCos sin_cos(double a) noexcept;

// sines[i] and cosines[i] = sin_cos(angles[i]) for each i below `count`, by the widest vector
// build that this processor runs. The arrays must not overlap.
void sin_cos_each(const double* angles, std::size_t count, double* sines, double* cosines) noexcept;

// The most angles one call of a fast-path kernel takes.
inline constexpr std::size_t sin_cos_block_size = 512;

// The fast path as built for one instruction set (cpu/cpu_dispatch.h): sines[i] and
// cosines[i] correctly rounded where refused[i] is 0 (else all ones), for `count` angles (at
// most sin_cos_block_size); true when any was refused.
struct SinCosKernels {
    bool (*fast)(const double* angles, std::size_t count, double* sines, double* cosines,
                 std::uint64_t* refused) noexcept;
    // to_unit_vector of each of `count` vertices (at most sin_cos_block_size / 2) into `out`:
    // their angles (geometry/angles.h), the fast path on all 2 count of them, the exact path
    // for the angles it refused, and the products.
    void (*unit_vectors)(const ShorePoint* points, std::size_t count, bool may_wrap,
                         double east_limit, UnitVector* out) noexcept;
    // The same from two coordinate arrays into rows of x, y and z: xyz[3 i .. 3 i + 2].
    void (*unit_vector_rows)(const std::int32_t* longitudes, const std::int32_t* latitudes,
                             std::size_t count, bool may_wrap, double east_limit,
                             double* xyz) noexcept;
};

// Every build of the fast path, widest instruction set first, the baseline last.
std::span<const cpu::VectorVariant<SinCosKernels>> sin_cos_variants() noexcept;

// The widest build that this processor runs, chosen once.
const SinCosKernels& sin_cos_kernels() noexcept;

// sin_cos_each through the given build: its fast path, then the exact path for every refused
// angle.
void sin_cos_each_with(const SinCosKernels& kernels, const double* angles, std::size_t count,
                       double* sines, double* cosines) noexcept;

// The exact path alone. `certain` is false only where the result may be the other neighbour
// of the exact value (within 2^-64 ulp of a midpoint; never for an angle of the set above).
struct ExactSinCos {
    SinCos value;
    bool certain;
};
ExactSinCos exact_sin_cos(double a) noexcept;

// The fast path's scalar form, plain arithmetic: refused when `refused` is set.
bool fast_sin_cos_scalar(double a, SinCos& out) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
