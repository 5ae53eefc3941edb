#include "geometry/sin_cos.h"

#include <cassert>
#include <cstdint>

#include "geometry/correct_sin_cos.h"
#include "platform/cpu_dispatch.h"

namespace lurvo {

namespace {

using FastLoop = platform::KernelBuilds<correct_sin_cos_fast_loop<false>,
                                        correct_sin_cos_fast_loop<true>>;

constexpr platform::VectorVariant<SinCosKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {platform::InstructionSet::avx512, {FastLoop::avx512}},
    {platform::InstructionSet::avx2, {FastLoop::avx2}},
#endif
    {platform::InstructionSet::baseline, {FastLoop::baseline}},
};

}  // namespace

namespace detail {

bool fast_sin_cos_scalar(double a, SinCos& out) noexcept {
    const FastSinCos result = correct_sin_cos_fast<false>(a);
    out = {result.sine, result.cosine};
    return result.refused == 0;
}

}  // namespace detail

SinCos sin_cos(double a) noexcept {
    SinCos out{};
    if (detail::fast_sin_cos_scalar(a, out)) {
        return out;
    }
    return detail::exact_sin_cos(a).value;
}

std::span<const platform::VectorVariant<SinCosKernels>> sin_cos_variants() noexcept {
    return variants;
}

const SinCosKernels& sin_cos_kernels() noexcept {
    static const SinCosKernels& chosen = platform::widest_runnable(sin_cos_variants());
    return chosen;
}

void sin_cos_each_with(const SinCosKernels& kernels, const double* angles, std::size_t count,
                       double* sines, double* cosines) noexcept {
    std::uint64_t refused[sin_cos_block_size];
    for (std::size_t first = 0; first < count; first += sin_cos_block_size) {
        const std::size_t n = count - first < sin_cos_block_size ? count - first : sin_cos_block_size;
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

}  // namespace lurvo
