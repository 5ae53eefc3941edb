// The vertex loops behind to_unit_vectors (lurvo/unit_vector.h), as built for each instruction
// set (cpu/cpu_dispatch.h): to_unit_vector of a block of vertices, their angles
// (geometry/angles.h) through the table path of the correctly rounded sine and cosine together,
// the refused ones settled (geometry/sin_cos.h), then the products. One component with the
// public header: unit_vector.cpp defines what either declares, and its to_unit_vectors run the
// widest build that the processor runs. For the tests, the exhaustive check and the benchmark,
// which run each build through unit_vectors_with and unit_vector_rows_with; no other file of
// the library includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu/cpu_dispatch.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// The most vertices of one call of a vertex loop (below).
inline constexpr std::size_t unit_vector_block_size = 256;

// The vertex loops as built for one instruction set: to_unit_vector of each of `count` vertices
// (at most unit_vector_block_size): their angles, the table path on all 2 count of them, the
// refused ones settled, and the products.
struct VertexLoopKernels {
    void (*unit_vectors)(const ShorePoint* points, std::size_t count, bool may_wrap,
                         double east_limit, UnitVector* out) noexcept;
    // The same from two coordinate arrays into rows of x, y and z: xyz[3 i .. 3 i + 2].
    void (*unit_vector_rows)(const std::int32_t* longitudes, const std::int32_t* latitudes,
                             std::size_t count, bool may_wrap, double east_limit,
                             double* xyz) noexcept;
};

// Every build of the vertex loops, widest instruction set first, the baseline last.
std::span<const cpu::VectorVariant<VertexLoopKernels>> vertex_loop_variants() noexcept;

// The widest build that this processor runs, chosen once.
const VertexLoopKernels& vertex_loop_kernels() noexcept;

// out[i] = to_unit_vector(points[i], wrap_flag, east_limit) for each i, by `kernels` in blocks:
// the first to_unit_vectors, which runs it with vertex_loop_kernels().
void unit_vectors_with(const VertexLoopKernels& kernels, std::span<const ShorePoint> points,
                       std::int16_t wrap_flag, std::int32_t east_limit, UnitVector* out) noexcept;

// xyz[3 i], xyz[3 i + 1], xyz[3 i + 2] = the components of
// to_unit_vector({longitudes[i], latitudes[i]}, wrap_flag, east_limit) for each i below `count`,
// by `kernels` in blocks: the second to_unit_vectors, likewise.
void unit_vector_rows_with(const VertexLoopKernels& kernels, const std::int32_t* longitudes,
                           const std::int32_t* latitudes, std::size_t count, std::int16_t wrap_flag,
                           std::int32_t east_limit, double* xyz) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
