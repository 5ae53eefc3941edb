// The constants of the vertex's geometry and the angles of a vertex: the one spelling of the
// angle formula (lurvo/unit_vector.h), which to_unit_vector, to_unit_vectors' loops and the
// block path all use, so that they form the angles bit for bit alike.
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "geometry/quarter_turns.h"
#include "lurvo/shoreline_records.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

inline constexpr double micro_degree = 0.000001;  // degrees per stored unit
inline constexpr double full_turn = 360.0;
inline constexpr double radians_per_degree = 0.017453292519943295;  // nearest double to pi/180

struct VertexAngles {
    double lambda;
    double phi;
};

// The angles of a vertex in radians: lambda = (longitude * 0.000001 - 360 when it wraps) * r
// and phi = (latitude * 0.000001) * r, r the double nearest pi/180, each operation rounded as
// written. The longitude wraps when `may_wrap` (a nonzero wrap flag) and it exceeds
// `east_limit`, compared as doubles, which hold both integers exactly, so as the integers
// compare. Subtracting 0 changes no double (a longitude of 0 gives +0, and +0 - 0 is +0), so
// the unwrapped longitude is the plain product. Branch-free, for the vector loops.
//
// Under any east limit, every angle lies within 43.8 radians: the latitude's and the unwrapped
// longitude's within 2147.483648 degrees (37.48 radians), and a wrapped longitude, which any limit
// below it wraps, within 2147.483647 + 360 degrees (43.76 radians) at the lowest 32-bit
// coordinate above the lowest limit; all inside the sines' and cosines' angle_limit.
LURVO_ALWAYS_INLINE VertexAngles angles_of(ShorePoint point, bool may_wrap,
                                           double east_limit) noexcept {
    const double longitude = static_cast<double>(point.longitude);
    const double turn = (may_wrap && longitude > east_limit) ? full_turn : 0.0;
    return {(longitude * micro_degree - turn) * radians_per_degree,
            (static_cast<double>(point.latitude) * micro_degree) * radians_per_degree};
}

static_assert(((2147483647 * micro_degree) + full_turn) * radians_per_degree < 43.8 &&
              43.8 < angle_limit);

}  // namespace detail
LURVO_END_NAMESPACE
