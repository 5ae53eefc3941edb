// For the tests and the exhaustive check only, never for the library's own code: the table path
// of the correctly rounded sine and cosine (table_sin_cos.h) on given angles, in each build
// that the vertex loops have (cpu/cpu_dispatch.h), so that angles no vertex forms (any double,
// the domain's edges) and each build's refusals can be checked. The builds are instantiated
// where this is included, from the same loop body as the library's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cpu/cpu_dispatch.h"
#include "geometry/sin_cos.h"
#include "geometry/table_sin_cos.h"
#include "geometry/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// The table path alone over at most table_path_block_size angles: sines[i] and cosines[i]
// correctly rounded where refused[i] is 0 (else all ones); true when any was refused.
struct TablePathKernels {
    bool (*table_path)(const double* angles, std::size_t count, double* sines, double* cosines,
                       std::uint64_t* refused) noexcept;
};

inline constexpr std::size_t table_path_block_size = 2 * unit_vector_block_size;

using TablePathLoop = cpu::KernelBuilds<table_sin_cos_loop<false>, table_sin_cos_loop<true>>;

// Every build, widest instruction set first, as vertex_loop_variants lists the vertex loops'.
inline constexpr cpu::VectorVariant<TablePathKernels> table_path_variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512, {TablePathLoop::avx512}},
    {cpu::InstructionSet::avx2, {TablePathLoop::avx2}},
#endif
    {cpu::InstructionSet::baseline, {TablePathLoop::baseline}},
};

// sines[i] and cosines[i] = sin_cos(angles[i]) for each i below `count` through `kernels`: its
// table path, then the refused angles settled as the vertex loops settle them. The arrays must
// not overlap.
inline void sin_cos_each_with(const TablePathKernels& kernels, const double* angles,
                              std::size_t count, double* sines, double* cosines) noexcept {
    std::uint64_t refused[table_path_block_size];
    for (std::size_t first = 0; first < count; first += table_path_block_size) {
        const std::size_t n = std::min(table_path_block_size, count - first);
        if (kernels.table_path(angles + first, n, sines + first, cosines + first, refused)) {
            settle_refused(angles + first, n, refused, sines + first, cosines + first);
        }
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
