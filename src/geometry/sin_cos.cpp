#include "geometry/sin_cos.h"

#include <cstdint>

#include "compiler/compiler.h"
#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/exact_sin_cos.h"
#include "geometry/sin_cos_tables.h"
#include "geometry/table_sin_cos.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

namespace {

// The known sine and cosine of `a` when it is one of the angles at the multiples of 90 degrees
// (sin_cos_tables.h), into `out`; false for every other angle. The nearest count n of quarter
// turns (a 2/pi within 10^-12 of n for those angles) picks the one candidate, which must have
// a's very bits (so that -0 is not taken for +0).
bool known_sin_cos(double a, SinCos& out) noexcept {
    constexpr auto count = static_cast<std::int64_t>(sizeof known_angles / sizeof known_angles[0]);
    if (!(a <= angle_limit && a >= -angle_limit)) {
        return false;
    }
    constexpr double integer_shift = 0x1.8p52;
    const double quarters = (a * (inverse_step * 0x1p-6) + integer_shift) - integer_shift;
    const std::int64_t index = static_cast<std::int64_t>(quarters) - known_first_quarter;
    if (index < 0 || index >= count ||
        bit_cast<std::uint64_t>(known_angles[index]) != bit_cast<std::uint64_t>(a)) {
        return false;
    }
    out = {known_sines[index], known_cosines[index]};
    return true;
}

// sin a and cos a for an angle that the table path refused.
SinCos sin_cos_of_refused(double a) noexcept {
    SinCos known{};
    if (known_sin_cos(a, known)) {
        return known;
    }
    return exact_sin_cos(a).value;
}

// to_unit_vector of `count` vertices (at most unit_vector_block_size): `angles_at(i)` gives
// vertex i's angles and `store(i, x, y, z)` takes its components. The angles go through the
// table path together, the refused ones are settled; then the products, as to_unit_vector forms
// them: k = cos(phi), x = cos(lambda) k, y = sin(lambda) k, z = sin(phi).
template <bool fused, class AnglesAt, class Store>
LURVO_ALWAYS_INLINE void vertex_loop(std::size_t count, AnglesAt angles_at, Store store) noexcept {
    constexpr std::size_t most = 2 * unit_vector_block_size;
    double angles[most];
    double sines[most];
    double cosines[most];
    std::uint64_t refused[most];
    for (std::size_t i = 0; i < count; ++i) {
        const VertexAngles a = angles_at(i);
        angles[i] = a.lambda;
        angles[count + i] = a.phi;
    }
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

constexpr cpu::VectorVariant<SinCosKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {cpu::InstructionSet::avx512, {VertexLoop::avx512, VertexRowLoop::avx512}},
    {cpu::InstructionSet::avx2, {VertexLoop::avx2, VertexRowLoop::avx2}},
#endif
    {cpu::InstructionSet::baseline, {VertexLoop::baseline, VertexRowLoop::baseline}},
};

}  // namespace

void settle_refused(const double* angles, std::size_t count, const std::uint64_t* refused,
                    double* sines, double* cosines) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (refused[i] != 0) {
            const SinCos settled = sin_cos_of_refused(angles[i]);
            sines[i] = settled.sine;
            cosines[i] = settled.cosine;
        }
    }
}

SinCos sin_cos(double a) noexcept {
    const TablePathResult result = table_sin_cos<false>(a);
    if (result.refused == 0) {
        return {result.sine, result.cosine};
    }
    return sin_cos_of_refused(a);
}

std::span<const cpu::VectorVariant<SinCosKernels>> sin_cos_variants() noexcept {
    return variants;
}

const SinCosKernels& sin_cos_kernels() noexcept {
    static const SinCosKernels& chosen = cpu::widest_runnable(sin_cos_variants());
    return chosen;
}

}  // namespace detail
LURVO_END_NAMESPACE
