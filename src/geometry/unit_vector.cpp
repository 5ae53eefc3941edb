#include "lurvo/unit_vector.h"

#include <algorithm>
#include <cassert>

#include "compiler/floating_point.h"
#include "geometry/angles.h"
#include "geometry/sin_cos.h"
#include "geometry/unit_vectors_through.h"

LURVO_BEGIN_NAMESPACE

UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept {
    const detail::VertexAngles angles =
        detail::angles_of(point, wrap_flag != 0, static_cast<double>(east_limit));
    const detail::SinCos of_lambda = detail::sin_cos(angles.lambda);
    const detail::SinCos of_phi = detail::sin_cos(angles.phi);
    const double k = of_phi.cosine;
    return UnitVector{of_lambda.cosine * k, of_lambda.sine * k, of_phi.sine};
}

void to_unit_vectors(std::span<const ShorePoint> points, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<UnitVector> out) noexcept {
    assert(out.size() >= points.size());
    detail::unit_vectors_through(detail::sin_cos_kernels(), points, wrap_flag, east_limit,
                                 out.data());
}

void to_unit_vectors(std::span<const std::int32_t> longitudes,
                     std::span<const std::int32_t> latitudes, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<double> xyz) noexcept {
    assert(latitudes.size() == longitudes.size() && xyz.size() / 3 >= longitudes.size());
    const detail::SinCosKernels& kernels = detail::sin_cos_kernels();
    constexpr std::size_t block = detail::sin_cos_block_size / 2;
    const bool may_wrap = wrap_flag != 0;
    const auto limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < longitudes.size(); first += block) {
        const std::size_t n = std::min(block, longitudes.size() - first);
        kernels.unit_vector_rows(longitudes.data() + first, latitudes.data() + first, n, may_wrap,
                                 limit, xyz.data() + 3 * first);
    }
}

namespace detail {

void unit_vectors_through(const SinCosKernels& kernels, std::span<const ShorePoint> points,
                          std::int16_t wrap_flag, std::int32_t east_limit,
                          UnitVector* out) noexcept {
    constexpr std::size_t block = sin_cos_block_size / 2;
    const bool may_wrap = wrap_flag != 0;
    const double limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < points.size(); first += block) {
        const std::size_t n = points.size() - first < block ? points.size() - first : block;
        kernels.unit_vectors(points.data() + first, n, may_wrap, limit, out + first);
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
