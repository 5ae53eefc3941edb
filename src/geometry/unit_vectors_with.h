// Both forms of to_unit_vectors (lurvo/unit_vector.h) through a given build of the vertex loops,
// in blocks: what the public functions run with the widest build, and what the tests, the
// exhaustive check and the benchmark run with each build.
#pragma once

#include <cstdint>
#include <span>

#include "geometry/sin_cos.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// out[i] = to_unit_vector(points[i], wrap_flag, east_limit) for each i, by `kernels`.
void unit_vectors_with(const SinCosKernels& kernels, std::span<const ShorePoint> points,
                       std::int16_t wrap_flag, std::int32_t east_limit, UnitVector* out) noexcept;

// xyz[3 i], xyz[3 i + 1], xyz[3 i + 2] = the components of
// to_unit_vector({longitudes[i], latitudes[i]}, wrap_flag, east_limit) for each i below `count`,
// by `kernels`.
void unit_vector_rows_with(const SinCosKernels& kernels, const std::int32_t* longitudes,
                           const std::int32_t* latitudes, std::size_t count, std::int16_t wrap_flag,
                           std::int32_t east_limit, double* xyz) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
