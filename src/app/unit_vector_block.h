// Unit vectors for a block of vertices at once, with the text of `to_unit_vector`'s results.
//
// The sines and cosines come from a vectorized kernel of this project (fast_sin_cos) whose error
// is bounded; every vertex whose five-decimal text could depend on that error (a component near
// a rounding boundary of the fifth decimal, or so near zero that its sign is in doubt) is
// recomputed by `to_unit_vector` itself. The document written from the block's vectors is
// therefore byte for byte the document written from `to_unit_vector`, vertex by vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cpu_dispatch.h"
#include "shoreline/shoreline_records.h"
#include "xml_out/shoreline_xml_writer.h"

namespace lurvo {

// The most vertices one call converts: small enough that the block's working arrays stay in the
// first-level cache.
inline constexpr std::size_t unit_vector_block_size = 256;

// Largest |angle| in radians for which fast_sin_cos keeps its error bound. Every angle that
// `to_unit_vector` forms from 32-bit coordinates lies below 2507.5 degrees, about 43.8 radians.
inline constexpr double fast_trig_angle_limit = 64.0;

// Bound on |fast - exact| for every sine and cosine of fast_sin_cos, as an absolute error, for
// |angle| <= fast_trig_angle_limit (proof in unit_vector_block.cpp).
inline constexpr double fast_trig_error_bound = 0x1p-50;

// sines[i] and cosines[i] approximate sin(angles[i]) and cos(angles[i]) within
// fast_trig_error_bound. The arrays must not overlap.
void fast_sin_cos(const double* angles, std::size_t count, double* sines, double* cosines) noexcept;

// The unit vectors of a block as three columns: vector i is (x[i], y[i], z[i]).
struct UnitVectorBlock {
    double x[unit_vector_block_size];
    double y[unit_vector_block_size];
    double z[unit_vector_block_size];
};

// Vector i of `out` gets, for each i below `count` (at most unit_vector_block_size), three
// components with exactly the document text of to_unit_vector(points[i], wrap_flag,
// east_limit)'s. Returns how many vertices took the exact path.
std::size_t to_unit_vectors(const ShorePoint* points, std::size_t count, std::int16_t wrap_flag,
                            std::int32_t east_limit, UnitVectorBlock& out) noexcept;

// The two functions above as built for one instruction set (platform/cpu_dispatch.h); those
// above call the build that unit_vector_kernels() chose.
struct UnitVectorKernels {
    std::size_t (*to_unit_vectors)(const ShorePoint* points, std::size_t count,
                                   std::int16_t wrap_flag, std::int32_t east_limit,
                                   UnitVectorBlock& out) noexcept;
    void (*fast_sin_cos)(const double* angles, std::size_t count, double* sines,
                         double* cosines) noexcept;
};

// Every build of the kernels, widest instruction set first, the baseline last.
std::span<const platform::VectorVariant<UnitVectorKernels>> unit_vector_variants() noexcept;

// The widest build that this processor runs, chosen at the first call.
const UnitVectorKernels& unit_vector_kernels() noexcept;

}  // namespace lurvo
