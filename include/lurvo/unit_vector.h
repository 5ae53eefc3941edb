// A vertex as a point on the unit sphere, by the one arithmetic that the document's digits
// rest on.
//
//   const lurvo::UnitVector v = lurvo::to_unit_vector({45000000, 45000000}, 0,
//                                                     lurvo::first_east_limit);
//   // v is about (0.5, 0.5, 0.70711)
//
// The arithmetic is compiled inside the library with its own floating-point rules (every
// product and difference rounded as written, no fused multiply-add, IEEE double), so the
// result is the same bits however the caller compiles.
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstddef>
#include <cstdint>
#include <span>

#include "lurvo/shoreline_records.h"

LURVO_BEGIN_NAMESPACE

// A point on the unit sphere; every component that to_unit_vector gives lies within [-1, 1].
struct UnitVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The east limit of a conversion, in millionths of a degree: a longitude beyond it may wrap by
// a full turn. 270 degrees for the first polygon of a file, 180 degrees for every later one.
inline constexpr std::int32_t first_east_limit = 270000000;
inline constexpr std::int32_t later_east_limit = 180000000;

// The vertex as a point on the unit sphere, in IEEE double, each product and the difference
// rounded as it is formed:
//   longitude degrees  L = longitude * 0.000001, or L - 360 when wrap_flag != 0 and
//                      longitude > east_limit (compared as integers: equal does not wrap)
//   lambda = L * r;  phi = (latitude * 0.000001) * r, with r the double nearest pi/180
//   k = cos(phi);  x = cos(lambda) * k;  y = sin(lambda) * k;  z = sin(phi)
// with lurvo's own sine and cosine, correctly rounded (each the double nearest the exact
// value, proven for every angle that 32-bit coordinates form under any east limit, all within
// 43.8 radians, by a check of every one of them), so that the result is the same bits on every
// machine, whatever its C library. No angle is limited or normalised. Examples:
// (45000000, 45000000) gives about (0.5, 0.5, 0.70711); (270000000, 0) with a nonzero
// wrap_flag gives x about -1.8e-16 under the limit 270000000 and about 6.1e-17 under
// 180000000.
LURVO_API UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                                    std::int32_t east_limit) noexcept;

// out[i] = to_unit_vector(points[i], wrap_flag, east_limit) for each i below points.size(),
// bit for bit, by the vector builds that the processor runs; `out` must hold at least as many
// vectors.
LURVO_API void to_unit_vectors(std::span<const ShorePoint> points, std::int16_t wrap_flag,
                               std::int32_t east_limit, std::span<UnitVector> out) noexcept;

// The same from two arrays of coordinates into rows of doubles, as arrays of other languages
// hold them: xyz[3 i], xyz[3 i + 1], xyz[3 i + 2] are x, y and z of
// to_unit_vector({longitudes[i], latitudes[i]}, wrap_flag, east_limit), bit for bit, for each i
// below longitudes.size(); `latitudes` holds as many values and `xyz` at least three times as
// many.
//
//   const std::int32_t lon[] = {45000000}, lat[] = {45000000};
//   double xyz[3];
//   lurvo::to_unit_vectors(lon, lat, 0, lurvo::first_east_limit, xyz);  // about 0.5 0.5 0.70711
LURVO_API void to_unit_vectors(std::span<const std::int32_t> longitudes,
                               std::span<const std::int32_t> latitudes, std::int16_t wrap_flag,
                               std::int32_t east_limit, std::span<double> xyz) noexcept;

LURVO_END_NAMESPACE
