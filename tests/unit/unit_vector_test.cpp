// The vertex's geometry (lurvo/unit_vector.h): to_unit_vector on vertices whose text is known,
// and its wrap rule. The block path, which must give the same text, is tested in
// block_path_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "known_vertices.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

using test::known_vertices;
using test::VertexCase;

TEST(ToUnitVector, GivesTheAxesThePolesTheDiagonalAndTheWrapEdge) {
    for (const VertexCase& c : known_vertices) {
        const UnitVector v = to_unit_vector({c.longitude, c.latitude}, c.wrap_flag, c.east_limit);
        SCOPED_TRACE(testing::Message() << c.longitude << ", " << c.latitude << " wrap "
                                        << c.wrap_flag << " limit " << c.east_limit);
        EXPECT_EQ(test::coordinate_text(v.x), c.x);
        EXPECT_EQ(test::coordinate_text(v.y), c.y);
        EXPECT_EQ(test::coordinate_text(v.z), c.z);
    }
}

TEST(ToUnitVector, WrapsOnlyStrictlyBeyondTheLimitAndOnlyWithTheFlag) {
    const std::int32_t limit = later_east_limit;
    const UnitVector at_limit = to_unit_vector({limit, 0}, 1, limit);
    const UnitVector beyond = to_unit_vector({limit + 1, 0}, 1, limit);
    const UnitVector beyond_unflagged = to_unit_vector({limit + 1, 0}, 0, limit);
    // At the limit: 180 degrees exactly, unwrapped, so y = sin(pi) is positive.
    EXPECT_GT(at_limit.y, 0.0);
    // One unit beyond: -179.999999 degrees when wrapped, 180.000001 when not; the same
    // direction, but reached through different roundings.
    EXPECT_LT(beyond.y, 0.0);
    EXPECT_LT(beyond_unflagged.y, 0.0);
    EXPECT_NE(beyond.y, beyond_unflagged.y);
}

}  // namespace
}  // namespace lurvo::detail
