#include "app/unit_vector_block.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "app/conversion_run.h"
#include "platform/cpu_dispatch.h"
#include "xml_out/coordinate_format.h"

namespace lurvo {
namespace {

// Error bound of fast_sin_cos (u = 2^-53, the unit roundoff; all bounds absolute).
//
// Reduction. n = round(a * 2/pi) by the shift 1.5 * 2^52, which rounds a sum of magnitude
// below 2^51 to an integer. fl(a * 2/pi) is off by at most 2^-52 * 41 < 1e-14 for |a| <= 64,
// so r = a - n * pi/2 obeys |r| <= pi/4 + 2e-14 < 0.786, and |n| <= 41. pi/2 is split into
// P1 + P2 + P3, P1 and P2 of 33 significant bits, so n*P1 and n*P2 are exact; a - n*P1 is exact
// by Sterbenz's lemma (for n != 0, |n*P1|/2 <= |a| <= 2|n*P1|, since P1/2 < pi/4 - 3e-11);
// subtracting n*P2 and then fl(n*P3) rounds twice by at most u/2 each (|r| < 1); what P1 + P2 +
// P3 misses of pi/2 (1e-37) and the rounding of n*P3 stay below 2^-110. So the computed r is
// within u + 2^-110 of the exact one, and sin and cos, 1-Lipschitz, move by no more.
//
// Sine, s = r + r*z*S(z) with z = r*r and the Taylor terms up to r^15. The alternating series
// cuts off with an error below its first omitted term, 0.786^17 / 17! < 4.7e-17 < 0.43u. The
// tail r*z*S is at most 0.786^3 / 6 < 0.081; z, the Horner sums (dominated by -1/6, every
// later term at least 20 times smaller), the rounded coefficients and the two products give it
// a relative error below 7.1u, so at most 0.58u; the last sum rounds by u/2. With the
// reduction: 0.43u + 0.58u + 0.5u + u < 2.6u.
//
// Cosine, c = 1 + z*C(z), Taylor terms up to r^16: cut-off below 0.786^18 / 18! < 0.02u. The
// tail z*C is at most 0.786^2 / 2 < 0.31 with a relative error below 3.2u (z, the product, and
// C, dominated by the exact -1/2), so at most u; the last sum rounds by u/2; the reduction
// error enters multiplied by |sin r| < 0.71. Together below 0.02u + u + 0.5u + 0.71u < 2.3u.
//
// The quadrant's swap and sign changes are exact. So every result is within 2.6u < 2^-51 of
// the true value: half of fast_trig_error_bound, which leaves a factor of two to spare.
constexpr double rounding_shift = 0x1.8p52;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr double half_pi_1 = 0x1.921fb54400000p+0;
constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
constexpr double half_pi_3 = 0x1.3198a2e037073p-69;

// 1/n! rounded to double, with the signs of the Taylor series.
constexpr double sin_3 = -0x1.5555555555555p-3;
constexpr double sin_5 = 0x1.1111111111111p-7;
constexpr double sin_7 = -0x1.a01a01a01a01ap-13;
constexpr double sin_9 = 0x1.71de3a556c734p-19;
constexpr double sin_11 = -0x1.ae64567f544e4p-26;
constexpr double sin_13 = 0x1.6124613a86d09p-33;
constexpr double sin_15 = -0x1.ae7f3e733b81fp-41;
constexpr double cos_2 = -0x1p-1;
constexpr double cos_4 = 0x1.5555555555555p-5;
constexpr double cos_6 = -0x1.6c16c16c16c17p-10;
constexpr double cos_8 = 0x1.a01a01a01a01ap-16;
constexpr double cos_10 = -0x1.27e4fb7789f5cp-22;
constexpr double cos_12 = 0x1.1eed8eff8d898p-29;
constexpr double cos_14 = -0x1.93974a8c07c9dp-37;
constexpr double cos_16 = 0x1.ae7f3e733b81fp-45;

// floor(x) for x an integer or an integer plus a half, |x| < 2^50: x - 0.25 lies a quarter
// from the nearest integer, to which the shift by 1.5 * 2^52 rounds it exactly.
inline double floor_of_half_integer(double x) {
    return ((x - 0.25) + rounding_shift) - rounding_shift;
}

// fast_sin_cos's loop, inlined into each build.
LURVO_ALWAYS_INLINE void sin_cos_loop(const double* angles, std::size_t count, double* sines,
                                      double* cosines) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const double a = angles[i];
        const double n = (a * two_over_pi + rounding_shift) - rounding_shift;
        const double r = ((a - n * half_pi_1) - n * half_pi_2) - n * half_pi_3;
        const double z = r * r;
        const double sin_tail =
            sin_3 +
            z * (sin_5 + z * (sin_7 + z * (sin_9 + z * (sin_11 + z * (sin_13 + z * sin_15)))));
        const double sin_r = r + (r * z) * sin_tail;
        const double cos_tail =
            cos_2 +
            z * (cos_4 +
                 z * (cos_6 +
                      z * (cos_8 + z * (cos_10 + z * (cos_12 + z * (cos_14 + z * cos_16))))));
        const double cos_r = 1.0 + z * cos_tail;
        // sin(r + n pi/2) is sin r, cos r, -sin r, -cos r for n = 0, 1, 2, 3 modulo 4; the
        // cosine is the sine one quadrant further on. The quadrant is taken apart in doubles
        // (halving and floor are exact on these small integers), and the signs are products
        // with +1 or -1, so that the loop vectorizes with the baseline instruction set too.
        const double half = floor_of_half_integer(n * 0.5);
        const double odd = n - 2.0 * half;                                         // n mod 2
        const double second_bit = half - 2.0 * floor_of_half_integer(half * 0.5);  // (n / 2) mod 2
        const double sine = odd != 0.0 ? cos_r : sin_r;
        const double cosine = odd != 0.0 ? sin_r : cos_r;
        // The sine changes sign in quadrants 2 and 3, the cosine in 1 and 2.
        const double cosine_sign_bit = odd + second_bit - 2.0 * (odd * second_bit);  // xor
        sines[i] = sine * (1.0 - 2.0 * second_bit);
        cosines[i] = cosine * (1.0 - 2.0 * cosine_sign_bit);
    }
}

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
// both lie within 1e5 * 2^-47 + 1.2e-11 + 5e-12 < 7.3e-10 < decimal_margin = 2^-30 of t. When
// t's fraction is farther than decimal_margin from one half, no k + 0.5 lies that close to t,
// so both round to the same integer; and when |v| > component_error_bound, w has v's sign and
// neither is zero. Both tests passed, v and w have the same text. t's distance to the nearest
// half is computed exactly where it matters (locate_fifth_decimal).
constexpr double component_error_bound = 0x1p-47;
constexpr double decimal_margin = 0x1p-30;

static_assert(2 * fast_trig_error_bound <= 0x1p-49);

// Positive when the text of v is certain to be the text of every value within
// component_error_bound of it. (fl(a - b) > 0 exactly when a > b, so the test is exact.)
inline double text_certainty(double v) {
    const double magnitude = std::fabs(v);
    const double from_half = locate_fifth_decimal(magnitude).from_half - decimal_margin;
    const double from_zero = magnitude - component_error_bound;
    return from_half < from_zero ? from_half : from_zero;
}

inline double smaller(double a, double b) {
    return a < b ? a : b;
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
    double certainty[unit_vector_block_size];
};

// Vector i of `out` from the sines and cosines, as to_unit_vector forms x, y and z, and
// whether each vertex needs the exact path (certainty not positive).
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
        a.certainty[i] = smaller(text_certainty(x), smaller(text_certainty(y), text_certainty(z)));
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
        if (!(a.certainty[i] > 0.0)) {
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
using SinCos = platform::KernelBuilds<sin_cos_loop>;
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

void fast_sin_cos(const double* angles, std::size_t count, double* sines,
                  double* cosines) noexcept {
    unit_vector_kernels().fast_sin_cos(angles, count, sines, cosines);
}

std::size_t to_unit_vectors(const ShorePoint* points, std::size_t count, std::int16_t wrap_flag,
                            std::int32_t east_limit, UnitVectorBlock& out) noexcept {
    return unit_vector_kernels().to_unit_vectors(points, count, wrap_flag, east_limit, out);
}

}  // namespace lurvo
