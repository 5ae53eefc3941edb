// The block path: a block of point records straight to the codes of their point lines
// (point_codes.h), with the same document text as to_unit_vector (lurvo/unit_vector.h) and
// format_coordinate give vertex by vertex. The one room that knows both the geometry and the
// number codes; the document writer spells the codes as text.
//
// Its sines and cosines come from a vectorized kernel of its own (approximate_sin_cos.h) whose
// error is bounded and whose signs are exact; every vertex whose five-decimal text could depend
// on that error (a component near a rounding turn of the fifth decimal: certainty.h) is a
// fall-back point, recomputed by to_unit_vector and written by format_coordinate. A component
// near zero needs no fall-back, however small: its sign is right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "block_path/point_codes.h"
#include "cpu/cpu_dispatch.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// A block of vertices on its way to the document: the codes of its point lines (`codes`), and
// the working arrays of the loops that make them: angles, sines and cosines, certainties. As
// members of one object the arrays cannot overlap, so the loops over them vectorize without
// run-time overlap checks.
struct VertexBlock {
    PointCodeBlock codes;
    double sin_lambda[point_block_size];
    double cos_lambda[point_block_size];
    double sin_phi[point_block_size];
    double cos_phi[point_block_size];
    double certainty[point_block_size];  // positive: the vertex's codes are certain
    // The angles reduced (approximate_sin_cos.h's ApproximateReduction), between the two loops
    // of the trigonometry.
    double reduced_lambda[point_block_size];
    double shifted_lambda[point_block_size];
    double reduced_phi[point_block_size];
    double shifted_phi[point_block_size];
    std::int32_t coordinates[2 * point_block_size];  // decoded, where a loop needs them
};

// The block path as built for one instruction set (cpu/cpu_dispatch.h): to_point_codes, and its
// two vector passes alone, for the benchmark's stages (the codes pass also for given vectors).
struct BlockPathKernels {
    // Point line i of `out.codes`, for each i below `records.count` (at most
    // point_block_size), gets exactly the document text of
    // to_unit_vector(records.point(i), wrap_flag, east_limit)'s components. Returns how many
    // vertices are fall-back points (out.codes.fallback_count).
    std::size_t (*to_point_codes)(PointRecords records, std::int16_t wrap_flag,
                                  std::int32_t east_limit, VertexBlock& out) noexcept;
    // The records decoded, the angles, and their sines and cosines, into `block`.
    void (*trigonometry)(PointRecords records, bool may_wrap, std::int32_t east_limit,
                         VertexBlock& block) noexcept;
    // From those, the codes and certainties of points 0 to count - 1; true when every vertex's
    // codes are certain.
    bool (*codes)(std::size_t count, VertexBlock& block) noexcept;
};

// Every build of the kernels, widest instruction set first, the baseline last.
std::span<const cpu::VectorVariant<BlockPathKernels>> block_path_variants() noexcept;

// The widest build that this processor runs, chosen once, at the first call from any thread.
const BlockPathKernels& block_path_kernels() noexcept;

// Point line i of `out.codes`, for each i below `count` (at most point_block_size), gets
// exactly the text that format_coordinate gives points[i]'s components: through the codes pass
// of `kernels` and its certainty, as to_point_codes; a vector that is not certain, or has a
// component outside [-1, 1] or a NaN, is a fall-back point. Returns the count of fall-back
// points.
std::size_t vectors_to_point_codes(const UnitVector* points, std::size_t count, VertexBlock& out,
                                   const BlockPathKernels& kernels = block_path_kernels()) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
