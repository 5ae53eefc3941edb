// The vertex's geometry: a stored longitude and latitude as a point on the unit sphere, one
// vertex at a time by `to_unit_vector`, which defines the result, or a block of vertices at once
// by `to_unit_vectors`, which gives the same document text as codes of point lines.
//
// A longitude may wrap by a full turn when its polygon allows it and it lies east of the run's
// `east_limit`, which is 270 degrees for the first polygon of the file and 180 degrees for every
// later one.
//
// The block path takes its sines and cosines from a vectorized kernel of this project
// (fast_sin_cos.h) whose error is bounded; every vertex whose five-decimal text could depend on
// that error (a component near a rounding turn of the fifth decimal, or so near zero that its
// sign is in doubt) is settled by the platform's own sines and cosines of its angles, or
// recomputed by `to_unit_vector` itself. The document written from the block's codes is
// therefore byte for byte the document written from `to_unit_vector`, vertex by vertex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cpu_dispatch.h"
#include "shoreline/shoreline_records.h"
#include "xml_out/fast_coordinate_text.h"
#include "xml_out/point_text_block.h"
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
inline constexpr std::size_t unit_vector_block_size = point_block_size;

// A fast component is written with its own code when that is certain to be the code of the
// component to_unit_vector computes: at least decimal_margin from a rounding turn of the fifth
// decimal, and more than component_error_bound from zero (the proof is in unit_vector.cpp).
inline constexpr double component_error_bound = 0x1p-47;
inline constexpr double decimal_margin = 0x1p-30;

// Whether one component's code is certain: `from_integer` is exact, so its distance to the
// nearest half, 1/2 - from_integer, exceeds decimal_margin exactly when this holds.
inline bool is_certain(const FastCode& c) noexcept {
    return c.from_integer < 0.5 - decimal_margin && c.magnitude > component_error_bound;
}

// Positive exactly when every one of a vertex's three codes is certain (fl(a - b) > 0 exactly
// when a > b): one test a vertex instead of six.
// (Comparisons and selects, which vectorize; nothing here is NaN.)
inline double vertex_certainty(const FastCode& x, const FastCode& y, const FastCode& z) noexcept {
    const auto larger = [](double a, double b) { return a > b ? a : b; };
    const auto smaller = [](double a, double b) { return a < b ? a : b; };
    const double farthest = larger(x.from_integer, larger(y.from_integer, z.from_integer));
    const double least = smaller(x.magnitude, smaller(y.magnitude, z.magnitude));
    return smaller_margin((0.5 - decimal_margin) - farthest, least - component_error_bound);
}

// The platform's std::sin and std::cos of the few angles whose sine or cosine is so near zero
// that the fast one cannot tell its sign (multiples of 90 degrees): filled as they are met, and
// kept for the run, one slot per hash of the angle's bits.
struct PlatformTrigMemo {
    static constexpr std::size_t slots = 64;
    // An empty slot holds a NaN's bits, which no angle has.
    static constexpr std::uint64_t empty = 0x7ff8000000000000U;

    std::array<std::uint64_t, slots> angle_bits = [] {
        std::array<std::uint64_t, slots> all{};
        all.fill(empty);
        return all;
    }();
    std::array<double, slots> sine{};
    std::array<double, slots> cosine{};

    struct Values {
        double sine;
        double cosine;
    };

    // std::sin(angle) and std::cos(angle) as the platform computes them.
    Values look_up(double angle) noexcept;
};

// A block of vertices on its way to the document: the codes of its point lines (`texts`), and
// the working arrays of the loops that make them. As members of one object the arrays cannot
// overlap, so the loops over them vectorize without run-time overlap checks.
struct UnitVectorBlock {
    PointTextBlock texts;
    PlatformTrigMemo memo;
    std::size_t settled_count = 0;  // vertices of the last block settled through `memo`
    double sin_lambda[unit_vector_block_size];
    double cos_lambda[unit_vector_block_size];
    double sin_phi[unit_vector_block_size];
    double cos_phi[unit_vector_block_size];
    double certainty[unit_vector_block_size];  // positive: the vertex's codes are certain
    // The angles reduced (fast_sin_cos.h's ReducedAngle), between the two loops of the
    // trigonometry.
    double reduced_lambda[unit_vector_block_size];
    double shifted_lambda[unit_vector_block_size];
    double reduced_phi[unit_vector_block_size];
    double shifted_phi[unit_vector_block_size];
    std::int32_t coordinates[2 * unit_vector_block_size];  // decoded, where a loop needs them
};

// Point line i of `out.texts`, for each i below `records.count` (at most
// unit_vector_block_size), gets exactly the document text of to_unit_vector(records.point(i),
// wrap_flag, east_limit)'s components. Returns how many vertices took the exact path
// (out.texts.exact_count).
std::size_t to_unit_vectors(PointRecords records, std::int16_t wrap_flag, std::int32_t east_limit,
                            UnitVectorBlock& out) noexcept;

// The block path as built for one instruction set (platform/cpu_dispatch.h): to_unit_vectors;
// its two vector passes alone, for the benchmark's stages; and its sine and cosine kernel in
// one loop (fast_sin_cos.h), for the tests of each build.
struct UnitVectorKernels {
    std::size_t (*to_unit_vectors)(PointRecords records, std::int16_t wrap_flag,
                                   std::int32_t east_limit, UnitVectorBlock& out) noexcept;
    // The records decoded, the angles, and their sines and cosines, into `block`.
    void (*trigonometry)(PointRecords records, bool may_wrap, std::int32_t east_limit,
                         UnitVectorBlock& block) noexcept;
    // From those, the codes and certainties of points 0 to count - 1; true when every vertex's
    // codes are certain.
    bool (*codes)(std::size_t count, UnitVectorBlock& block) noexcept;
    void (*fast_sin_cos)(const double* angles, std::size_t count, double* sines,
                         double* cosines) noexcept;
};

// Every build of the kernels, widest instruction set first, the baseline last.
std::span<const platform::VectorVariant<UnitVectorKernels>> unit_vector_variants() noexcept;

// The widest build that this processor runs, chosen at the first call; to_unit_vectors above
// calls it.
const UnitVectorKernels& unit_vector_kernels() noexcept;

}  // namespace lurvo
