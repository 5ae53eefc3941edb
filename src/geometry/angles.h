// The constants of the vertex's geometry and the angles of a vertex, shared by to_unit_vector
// (lurvo/unit_vector.h) and the block path, which must form them bit for bit alike.
#pragma once

#include <cstdint>

#include "lurvo/shoreline_records.h"
#include "platform/cpu_dispatch.h"

namespace lurvo {

inline constexpr double micro_degree = 0.000001;  // degrees per stored unit
inline constexpr double full_turn = 360.0;
inline constexpr double radians_per_degree = 0.017453292519943295;  // nearest double to pi/180

struct VertexAngles {
    double lambda;
    double phi;
};

// The angles of to_unit_vector, by the same operations in the same order, so bit for bit the
// same values. Compared as doubles, which hold both integers exactly; subtracting 0 changes no
// double (a longitude of 0 gives +0, and +0 - 0 is +0), so the unwrapped longitude is the plain
// product. Branch-free, for the block path's loops.
LURVO_ALWAYS_INLINE VertexAngles angles_of(ShorePoint point, bool may_wrap,
                                           double east_limit) noexcept {
    const double longitude = static_cast<double>(point.longitude);
    const double turn = (may_wrap && longitude > east_limit) ? full_turn : 0.0;
    return {(longitude * micro_degree - turn) * radians_per_degree,
            (static_cast<double>(point.latitude) * micro_degree) * radians_per_degree};
}

}  // namespace lurvo
