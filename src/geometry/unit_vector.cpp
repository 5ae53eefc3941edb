#include "lurvo/unit_vector.h"

#include <algorithm>
#include <cassert>

#include "compiler/floating_point.h"
#include "geometry/angles.h"
#include "geometry/sin_cos.h"
#include "geometry/unit_vectors_with.h"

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
    detail::unit_vectors_with(detail::sin_cos_kernels(), points, wrap_flag, east_limit, out.data());
}

void to_unit_vectors(std::span<const std::int32_t> longitudes,
                     std::span<const std::int32_t> latitudes, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<double> xyz) noexcept {
    assert(latitudes.size() == longitudes.size() && xyz.size() / 3 >= longitudes.size());
    detail::unit_vector_rows_with(detail::sin_cos_kernels(), longitudes.data(), latitudes.data(),
                                  longitudes.size(), wrap_flag, east_limit, xyz.data());
}

namespace detail {

void unit_vectors_with(const SinCosKernels& kernels, std::span<const ShorePoint> points,
                       std::int16_t wrap_flag, std::int32_t east_limit, UnitVector* out) noexcept {
    constexpr std::size_t block = unit_vector_block_size;
    const bool may_wrap = wrap_flag != 0;
    const auto limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < points.size(); first += block) {
        const std::size_t n = std::min(block, points.size() - first);
        kernels.unit_vectors(points.data() + first, n, may_wrap, limit, out + first);
    }
}

void unit_vector_rows_with(const SinCosKernels& kernels, const std::int32_t* longitudes,
                           const std::int32_t* latitudes, std::size_t count, std::int16_t wrap_flag,
                           std::int32_t east_limit, double* xyz) noexcept {
    constexpr std::size_t block = unit_vector_block_size;
    const bool may_wrap = wrap_flag != 0;
    const auto limit = static_cast<double>(east_limit);
    for (std::size_t first = 0; first < count; first += block) {
        const std::size_t n = std::min(block, count - first);
        kernels.unit_vector_rows(longitudes + first, latitudes + first, n, may_wrap, limit,
                                 xyz + 3 * first);
    }
}

}  // namespace detail
LURVO_END_NAMESPACE
