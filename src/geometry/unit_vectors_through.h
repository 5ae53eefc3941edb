// to_unit_vectors (lurvo/unit_vector.h) through a given build of the sine and cosine kernels,
// for the tests and the benchmark of each build.
#pragma once

#include <cstdint>
#include <span>

#include "geometry/sin_cos.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// out[i] = to_unit_vector(points[i], wrap_flag, east_limit) for each i, by `kernels`.
void unit_vectors_through(const SinCosKernels& kernels, std::span<const ShorePoint> points,
                          std::int16_t wrap_flag, std::int32_t east_limit,
                          UnitVector* out) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
