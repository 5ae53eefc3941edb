#include "geometry/sin_cos.h"

#include <cassert>
#include <cstdint>

#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/correct_sin_cos.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

namespace {

using FastLoop =
    cpu::KernelBuilds<correct_sin_cos_fast_loop<false>, correct_sin_cos_fast_loop<true>>;

// to_unit_vector of `count` vertices (at most sin_cos_block_size / 2): `angles_at(i)` gives
// vertex i's angles and `store(i, x, y, z)` takes its components. The angles go through the fast
// path together, the refused ones through the exact path; then the products, as to_unit_vector
// forms them: k = cos(phi), x = cos(lambda) k, y = sin(lambda) k, z = sin(phi).
template <bool fused, class AnglesAt, class Store>
LURVO_ALWAYS_INLINE void vertex_loop(std::size_t count, AnglesAt angles_at, Store store) noexcept {
    constexpr std::size_t most = sin_cos_block_size;
    double angles[most];
    double sines[most];
    double cosines[most];
    std::uint64_t refused[most];
    for (std::size_t i = 0; i < count; ++i) {
        const VertexAngles a = angles_at(i);
        angles[i] = a.lambda;
        angles[count + i] = a.phi;
    }
    if (correct_sin_cos_fast_loop<fused>(angles, 2 * count, sines, cosines, refused)) {
        for (std::size_t i = 0; i < 2 * count; ++i) {
            if (refused[i] != 0) {
                const SinCos exact = detail::exact_sin_cos(angles[i]).value;
                sines[i] = exact.sine;
                cosines[i] = exact.cosine;
            }
        }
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

constexpr cpu::VectorVariant<SinCosKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512, {FastLoop::avx512, VertexLoop::avx512, VertexRowLoop::avx512}},
    {cpu::InstructionSet::avx2, {FastLoop::avx2, VertexLoop::avx2, VertexRowLoop::avx2}},
#endif
    {cpu::InstructionSet::baseline,
     {FastLoop::baseline, VertexLoop::baseline, VertexRowLoop::baseline}},
};

}  // namespace

bool fast_sin_cos_scalar(double a, SinCos& out) noexcept {
    const FastSinCos result = correct_sin_cos_fast<false>(a);
    out = {result.sine, result.cosine};
    return result.refused == 0;
}

SinCos sin_cos(double a) noexcept {
    SinCos out{};
    if (detail::fast_sin_cos_scalar(a, out)) {
        return out;
    }
    return detail::exact_sin_cos(a).value;
}

std::span<const cpu::VectorVariant<SinCosKernels>> sin_cos_variants() noexcept {
    return variants;
}

const SinCosKernels& sin_cos_kernels() noexcept {
    static const SinCosKernels& chosen = cpu::widest_runnable(sin_cos_variants());
    return chosen;
}

void sin_cos_each_with(const SinCosKernels& kernels, const double* angles, std::size_t count,
                       double* sines, double* cosines) noexcept {
    std::uint64_t refused[sin_cos_block_size];
    for (std::size_t first = 0; first < count; first += sin_cos_block_size) {
        const std::size_t n =
            count - first < sin_cos_block_size ? count - first : sin_cos_block_size;
        if (!kernels.fast(angles + first, n, sines + first, cosines + first, refused)) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (refused[i] != 0) {
                const SinCos exact = detail::exact_sin_cos(angles[first + i]).value;
                sines[first + i] = exact.sine;
                cosines[first + i] = exact.cosine;
            }
        }
    }
}

void sin_cos_each(const double* angles, std::size_t count, double* sines,
                  double* cosines) noexcept {
    sin_cos_each_with(sin_cos_kernels(), angles, count, sines, cosines);
}

}  // namespace detail
LURVO_END_NAMESPACE
