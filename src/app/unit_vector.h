// The vertex's geometry: a stored longitude and latitude as a point on the unit sphere, one
// vertex at a time by `to_unit_vector`, which defines the result, or a block of vertices at once
// by `to_unit_vectors`, which gives the same document text.
//
// A longitude may wrap by a full turn when its polygon allows it and it lies east of the run's
// `east_limit`, which is 270 degrees for the first polygon of the file and 180 degrees for every
// later one.
//
// The block path takes its sines and cosines from a vectorized kernel of this project
// (fast_sin_cos.h) whose error is bounded; every vertex whose five-decimal text could depend on
// that error (a component near a rounding turn of the fifth decimal, or so near zero that its
// sign is in doubt) is recomputed by `to_unit_vector` itself. The document written from the
// block's vectors is therefore byte for byte the document written from `to_unit_vector`, vertex
// by vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cpu_dispatch.h"
#include "shoreline/shoreline_records.h"
#include "xml_out/unit_vector_type.h"

namespace lurvo {

inline constexpr double micro_degree = 0.000001;  // degrees per stored unit
inline constexpr double full_turn = 360.0;
inline constexpr double radians_per_degree = 0.017453292519943295;  // nearest double to pi/180
inline constexpr std::int32_t first_east_limit = 270000000;
inline constexpr std::int32_t later_east_limit = 180000000;

// The vertex as a point on the unit sphere, by this arithmetic in IEEE double, each product
// and the difference rounded as it is formed (the build forbids fused multiply-adds):
//   longitude degrees  L = longitude * micro_degree, or L - full_turn when wrap_flag != 0 and
//                      longitude > east_limit (compared as integers: equal does not wrap)
//   lambda = L * radians_per_degree;  phi = (latitude * micro_degree) * radians_per_degree
//   k = cos(phi);  x = cos(lambda) * k;  y = sin(lambda) * k;  z = sin(phi)
// No angle is limited or normalised. Example: (45000000, 45000000) gives about
// (0.5, 0.5, 0.70711); (270000000, 0) with a nonzero wrap_flag gives x about -1.8e-16 under
// the limit 270000000 and about 6.1e-17 under 180000000.
UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept;

// The most vertices one call of to_unit_vectors converts: small enough that the block's working
// arrays stay in the first-level cache.
inline constexpr std::size_t unit_vector_block_size = 256;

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

// The block path as built for one instruction set (platform/cpu_dispatch.h): to_unit_vectors,
// and its sine and cosine kernel alone (fast_sin_cos.h), for the tests of each build.
struct UnitVectorKernels {
    std::size_t (*to_unit_vectors)(const ShorePoint* points, std::size_t count,
                                   std::int16_t wrap_flag, std::int32_t east_limit,
                                   UnitVectorBlock& out) noexcept;
    void (*fast_sin_cos)(const double* angles, std::size_t count, double* sines,
                         double* cosines) noexcept;
};

// Every build of the kernels, widest instruction set first, the baseline last.
std::span<const platform::VectorVariant<UnitVectorKernels>> unit_vector_variants() noexcept;

// The widest build that this processor runs, chosen at the first call; to_unit_vectors above
// calls it.
const UnitVectorKernels& unit_vector_kernels() noexcept;

}  // namespace lurvo
