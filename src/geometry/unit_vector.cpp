/*
 * Computes unit vectors from shore points, either singly or in bulk. A point becomes two angles,
 * lambda and phi, and the sines and cosines of those give x, y and z. The bulk functions cut their
 * input into blocks and pass each block to a kernel through a function pointer, picked once per
 * process from a table of builds. Both kernels share one loop template and differ only in how they
 * fetch a vertex and store its result. Scalar and bulk code form the same products, so a change to
 * the arithmetic of one must be made in the other.
 */
#include "lurvo/unit_vector.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/floating_point.h"
#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/sin_cos.h"
#include "geometry/table_sin_cos.h"
#include "geometry/unit_vector.h"

LURVO_BEGIN_NAMESPACE

UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept {
    // Any nonzero flag counts as true, and an int32 converts to double exactly; the block
    // functions below prepare both arguments the same way.
    const detail::VertexAngles angles =
        detail::angles_of(point, wrap_flag != 0, static_cast<double>(east_limit));
    const detail::SinCos of_lambda = detail::sin_cos(angles.lambda);
    const detail::SinCos of_phi = detail::sin_cos(angles.phi);
    const double k = of_phi.cosine;
    return UnitVector{of_lambda.cosine * k, of_lambda.sine * k, of_phi.sine};
}

void to_unit_vectors(std::span<const ShorePoint> points, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<UnitVector> out) noexcept {
    // Only out.data() is passed on, so this is the last place where the output's length is known.
    // With NDEBUG the check is gone and the caller alone answers for the size.
    assert(out.size() >= points.size());
    detail::unit_vectors_with(detail::vertex_loop_kernels(), points, wrap_flag, east_limit,
                              out.data());
}

void to_unit_vectors(std::span<const std::int32_t> longitudes,
                     std::span<const std::int32_t> latitudes, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<double> xyz) noexcept {
    // Dividing the size by 3, instead of multiplying the count, cannot overflow. It rounds down: 8
    // doubles hold 2 whole rows, so 3 vertices would fail.
    assert(latitudes.size() == longitudes.size() && xyz.size() / 3 >= longitudes.size());
    detail::unit_vector_rows_with(detail::vertex_loop_kernels(), longitudes.data(),
                                  latitudes.data(), longitudes.size(), wrap_flag, east_limit,
                                  xyz.data());
}

namespace detail {
namespace {

// to_unit_vector of `count` vertices (at most unit_vector_block_size): `angles_at(i)` gives
// vertex i's angles and `store(i, x, y, z)` takes its components. The angles go through the
// table path together, the refused ones are settled; then the products, as to_unit_vector forms
// them: k = cos(phi), x = cos(lambda) k, y = sin(lambda) k, z = sin(phi).
template <bool fused, class AnglesAt, class Store>
LURVO_ALWAYS_INLINE void vertex_loop(std::size_t count, AnglesAt angles_at, Store store) noexcept {
    constexpr std::size_t most = 2 * unit_vector_block_size;
    // Each array has 512 elements, 16 KiB of stack in all. They start uninitialized, and only the
    // first 2 * count elements are used, so a count above the block size would run past their
    // ends.
    double angles[most];
    double sines[most];
    double cosines[most];
    std::uint64_t refused[most];
    for (std::size_t i = 0; i < count; ++i) {
        const VertexAngles a = angles_at(i);
        angles[i] = a.lambda;
        // Lambdas fill the first half and phis the second, so one call covers both. With count =
        // 3, vertex 1 has its lambda at index 1 and its phi at index 4.
        angles[count + i] = a.phi;
    }
    // Settling has to come before the products, which read sines and cosines as final values.
    if (table_sin_cos_loop<fused>(angles, 2 * count, sines, cosines, refused)) {
        settle_refused(angles, 2 * count, refused, sines, cosines);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double k = cosines[count + i];
        store(i, cosines[i] * k, sines[i] * k, sines[count + i]);
    }
}

template <bool fused>
LURVO_ALWAYS_INLINE void unit_vectors_loop(const ShorePoint* points, std::size_t count,
                                           bool may_wrap, double east_limit,
                                           UnitVector* out) noexcept {
    vertex_loop<fused>(
        count, [&](std::size_t i) { return angles_of(points[i], may_wrap, east_limit); },
        [&](std::size_t i, double x, double y, double z) {
            out[i] = UnitVector{x, y, z};
        });
}

template <bool fused>
LURVO_ALWAYS_INLINE void unit_vector_rows_loop(const std::int32_t* longitudes,
                                               const std::int32_t* latitudes, std::size_t count,
                                               bool may_wrap, double east_limit,
                                               double* xyz) noexcept {
    vertex_loop<fused>(
        count,
        [&](std::size_t i) {
            return angles_of({longitudes[i], latitudes[i]}, may_wrap, east_limit);
        },
        [&](std::size_t i, double x, double y, double z) {
            xyz[3 * i] = x;
            xyz[3 * i + 1] = y;
            xyz[3 * i + 2] = z;
        });
}

using VertexLoop = cpu::KernelBuilds<unit_vectors_loop<false>, unit_vectors_loop<true>>;
using VertexRowLoop = cpu::KernelBuilds<unit_vector_rows_loop<false>, unit_vector_rows_loop<true>>;

// The baseline entry stands outside the #if, so the table has at least one build on every
// platform.
constexpr cpu::VectorVariant<VertexLoopKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512, {VertexLoop::avx512, VertexRowLoop::avx512}},
    {cpu::InstructionSet::avx2, {VertexLoop::avx2, VertexRowLoop::avx2}},
#endif
    {cpu::InstructionSet::baseline, {VertexLoop::baseline, VertexRowLoop::baseline}},
};

}  // namespace

std::span<const cpu::VectorVariant<VertexLoopKernels>> vertex_loop_variants() noexcept {
    return variants;
}

const VertexLoopKernels& vertex_loop_kernels() noexcept {
    // A local static is initialized on the first call, even when several threads arrive together;
    // later calls just return the reference.
    static const VertexLoopKernels& chosen = cpu::widest_runnable(vertex_loop_variants());
    return chosen;
}

void unit_vectors_with(const VertexLoopKernels& kernels, std::span<const ShorePoint> points,
                       std::int16_t wrap_flag, std::int32_t east_limit, UnitVector* out) noexcept {
    constexpr std::size_t block = unit_vector_block_size;
    const bool may_wrap = wrap_flag != 0;
    const auto limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < points.size(); first += block) {
        // The last block may be short: 600 points go as 256, 256 and 88. Empty input never enters
        // the loop, so no kernel is called.
        const std::size_t n = std::min(block, points.size() - first);
        kernels.unit_vectors(points.data() + first, n, may_wrap, limit, out + first);
    }
}

void unit_vector_rows_with(const VertexLoopKernels& kernels, const std::int32_t* longitudes,
                           const std::int32_t* latitudes, std::size_t count, std::int16_t wrap_flag,
                           std::int32_t east_limit, double* xyz) noexcept {
    constexpr std::size_t block = unit_vector_block_size;
    const bool may_wrap = wrap_flag != 0;
    const auto limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < count; first += block) {
        const std::size_t n = std::min(block, count - first);
        // The output advances three doubles per vertex: the block starting at vertex 256 writes
        // from xyz + 768.
        kernels.unit_vector_rows(longitudes + first, latitudes + first, n, may_wrap, limit,
                                 xyz + 3 * first);
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
