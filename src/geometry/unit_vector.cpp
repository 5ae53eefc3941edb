#include "lurvo/unit_vector.h"

#include <cassert>
#include <cmath>

#include "geometry/angles.h"
#include "platform/floating_point.h"

namespace lurvo {
inline namespace v2 {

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

void to_unit_vectors(std::span<const ShorePoint> points, std::int16_t wrap_flag,
                     std::int32_t east_limit, std::span<UnitVector> out) noexcept {
    assert(out.size() >= points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        out[i] = to_unit_vector(points[i], wrap_flag, east_limit);
    }
}

}  // namespace v2
}  // namespace lurvo
