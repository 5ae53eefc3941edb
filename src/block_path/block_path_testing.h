// For the tests only, never for the library's own code: the block path's approximate sine and
// cosine (approximate_sin_cos.h) in one loop, in each build that the block path has
// (cpu/cpu_dispatch.h), so that it can be held against the correctly rounded sine and cosine on
// any angle. The builds are instantiated where this is included, from the same loop body that
// the block path's trigonometry pass inlines.
#pragma once

#include <cstddef>

#include "block_path/approximate_sin_cos.h"
#include "cpu/cpu_dispatch.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

struct ApproximateSinCosKernels {
    void (*sin_cos)(const double* angles, std::size_t count, double* sines,
                    double* cosines) noexcept;
};

using ApproximateSinCosLoop =
    cpu::KernelBuilds<approximate_sin_cos_loop<false>, approximate_sin_cos_loop<true>>;

// Every build, widest instruction set first, as block_path_variants lists the block path's.
inline constexpr cpu::VectorVariant<ApproximateSinCosKernels> approximate_sin_cos_variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512, {ApproximateSinCosLoop::avx512}},
    {cpu::InstructionSet::avx2, {ApproximateSinCosLoop::avx2}},
#endif
    {cpu::InstructionSet::baseline, {ApproximateSinCosLoop::baseline}},
};

}  // namespace detail
LURVO_END_NAMESPACE
