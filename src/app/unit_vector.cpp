#include "app/unit_vector.h"

#include <cassert>
#include <cmath>

#include "app/fast_sin_cos.h"
#include "platform/cpu_dispatch.h"
#include "xml_out/fast_coordinate_text.h"

namespace lurvo {

UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept {
    double longitude_degrees = static_cast<double>(point.longitude) * micro_degree;
    if (wrap_flag != 0 && point.longitude > east_limit) {
        longitude_degrees = longitude_degrees - full_turn;
    }
    const double lambda = longitude_degrees * radians_per_degree;
    const double phi = (static_cast<double>(point.latitude) * micro_degree) * radians_per_degree;
    const double k = std::cos(phi);
    return UnitVector{std::cos(lambda) * k, std::sin(lambda) * k, std::sin(phi)};
}

namespace {

// Why a fast component is written with the exact component's text.
//
// Let v be the component computed from fast_sin_cos and w the one to_unit_vector computes from
// the platform's std::sin and std::cos, which are assumed within 2^-50 of the truth (a few
// units in the last place; common libraries are within one). Each sine and cosine then differs
// between the two paths by at most e = 2^-50 + 2^-50 = 2^-49. For x = cos(lambda) * k,
//   |v - w| <= e |k_fast| + |cos(lambda)| e + two roundings of 2^-53 < 1.001 * 2^-48 + 2^-52,
// below component_error_bound = 2^-47; the same holds for y, and z is a plain sine.
//
// The text is fixed by the sign and by floor(R + 0.5), where R is 10^5 times the value rounded
// to 17 significant digits; that rounding moves 10^5 |value| by at most 0.5e-16 * 10^5 = 5e-12.
// Let t = fl(10^5 |v|), rounded by at most 2^-53 * 10^5 < 1.2e-11. R for w and R for v then
// both lie within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 < scaled_error_bound = 2^-30 of t.
// When t's fraction is farther than scaled_error_bound from one half, no k + 0.5 lies that close
// to t,
// so both round to the same integer; and when |v| > component_error_bound, w has v's sign and
// neither is zero. Both tests passed, v and w have the same text. t's distance to the nearest
// half is computed exactly where it matters (locate_fifth_decimal).
constexpr double component_error_bound = 0x1p-47;
constexpr double scaled_error_bound = 0x1p-30;

static_assert(2 * fast_trig_error_bound <= 0x1p-49);

// Positive when the text of v is certain to be the text of every value within
// component_error_bound of it. (fl(a - b) > 0 exactly when a > b, so the test is exact.)
inline double text_margin(double v) {
    const double magnitude = std::fabs(v);
    const double half_margin = locate_fifth_decimal(magnitude).margin - scaled_error_bound;
    const double zero_margin = magnitude - component_error_bound;
    return smaller_margin(half_margin, zero_margin);
}

// The angles of to_unit_vector, by the same operations in the same order, so bit for bit the
// same values.
LURVO_ALWAYS_INLINE void compute_angles(const ShorePoint* points, std::size_t count, bool may_wrap,
                                        std::int32_t east_limit, double* lambdas,
                                        double* phis) noexcept {
    const double limit = static_cast<double>(east_limit);
    for (std::size_t i = 0; i < count; ++i) {
        // Compared as doubles, which hold both integers exactly; subtracting 0 changes no
        // double, so the unwrapped longitude is the plain product.
        const double longitude = static_cast<double>(points[i].longitude);
        const double turn = (may_wrap && longitude > limit) ? full_turn : 0.0;
        lambdas[i] = (longitude * micro_degree - turn) * radians_per_degree;
        phis[i] = (static_cast<double>(points[i].latitude) * micro_degree) * radians_per_degree;
    }
}

// The working arrays of one block. As members of one local object they cannot overlap, so
// the loops over them vectorize without run-time overlap checks.
struct BlockArrays {
    double lambda[unit_vector_block_size];
    double phi[unit_vector_block_size];
    double sin_lambda[unit_vector_block_size];
    double cos_lambda[unit_vector_block_size];
    double sin_phi[unit_vector_block_size];
    double cos_phi[unit_vector_block_size];
    double margin[unit_vector_block_size];
};

// Vector i of `out` from the sines and cosines, as to_unit_vector forms x, y and z, and
// whether each vertex needs the exact path (margin not positive).
LURVO_ALWAYS_INLINE void combine_components(std::size_t count, BlockArrays& a,
                                            UnitVectorBlock& out) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const double k = a.cos_phi[i];
        const double x = a.cos_lambda[i] * k;
        const double y = a.sin_lambda[i] * k;
        const double z = a.sin_phi[i];
        out.x[i] = x;
        out.y[i] = y;
        out.z[i] = z;
        a.margin[i] =
            smaller_margin(text_margin(x), smaller_margin(text_margin(y), text_margin(z)));
    }
}

// to_unit_vectors with the loops of one build: each loop a function of its own, as the
// vectorizer does best with them (one large function of all four runs 5% slower).
template <auto angles_build, auto sin_cos_build, auto combine_build>
std::size_t to_unit_vectors_through(const ShorePoint* points, std::size_t count,
                                    std::int16_t wrap_flag, std::int32_t east_limit,
                                    UnitVectorBlock& out) noexcept {
    assert(count <= unit_vector_block_size);
    BlockArrays a;
    angles_build(points, count, wrap_flag != 0, east_limit, a.lambda, a.phi);
    sin_cos_build(a.lambda, count, a.sin_lambda, a.cos_lambda);
    sin_cos_build(a.phi, count, a.sin_phi, a.cos_phi);
    combine_build(count, a, out);

    std::size_t exact_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(a.margin[i] > 0.0)) {
            const UnitVector exact = to_unit_vector(points[i], wrap_flag, east_limit);
            out.x[i] = exact.x;
            out.y[i] = exact.y;
            out.z[i] = exact.z;
            ++exact_count;
        }
    }
    return exact_count;
}

using Angles = platform::KernelBuilds<compute_angles>;
using SinCos = platform::KernelBuilds<fast_sin_cos_loop>;
using Combine = platform::KernelBuilds<combine_components>;

constexpr platform::VectorVariant<UnitVectorKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {platform::InstructionSet::avx512,
     {to_unit_vectors_through<Angles::avx512, SinCos::avx512, Combine::avx512>, SinCos::avx512}},
    {platform::InstructionSet::avx2,
     {to_unit_vectors_through<Angles::avx2, SinCos::avx2, Combine::avx2>, SinCos::avx2}},
#endif
    {platform::InstructionSet::baseline,
     {to_unit_vectors_through<Angles::baseline, SinCos::baseline, Combine::baseline>,
      SinCos::baseline}},
};

}  // namespace

std::span<const platform::VectorVariant<UnitVectorKernels>> unit_vector_variants() noexcept {
    return variants;
}

const UnitVectorKernels& unit_vector_kernels() noexcept {
    static const UnitVectorKernels& chosen = platform::widest_runnable(unit_vector_variants());
    return chosen;
}

std::size_t to_unit_vectors(const ShorePoint* points, std::size_t count, std::int16_t wrap_flag,
                            std::int32_t east_limit, UnitVectorBlock& out) noexcept {
    return unit_vector_kernels().to_unit_vectors(points, count, wrap_flag, east_limit, out);
}

}  // namespace lurvo
