#include <gtest/gtest.h>

#include <string>

#include "app/unit_vector.h"
#include "xml_out/coordinate_format.h"

namespace lurvo {
namespace {

std::string as_text(double value) {
    char text[max_coordinate_length];
    return {text, format_coordinate(value, text)};
}

struct VertexCase {
    std::int32_t longitude;
    std::int32_t latitude;
    std::int16_t wrap_flag;
    std::int32_t east_limit;
    const char* x;
    const char* y;
    const char* z;
};

// Vertices as the document shows them. The zeros with and without a minus sign are the
// rounding residues of sin and cos, which decide the sign that the text keeps.
const VertexCase vertex_table[] = {
    {0, 0, 0, first_east_limit, "1.00000", "0.00000", "0.00000"},
    {90000000, 0, 0, first_east_limit, "0.00000", "1.00000", "0.00000"},
    {0, 90000000, 0, first_east_limit, "0.00000", "0.00000", "1.00000"},
    {0, -90000000, 0, first_east_limit, "0.00000", "0.00000", "-1.00000"},
    {45000000, 45000000, 0, first_east_limit, "0.50000", "0.50000", "0.70711"},
    {-73985000, 40758000, 0, first_east_limit, "0.20898", "-0.72808", "0.65287"},
    {10000000, 100000000, 0, first_east_limit, "-0.17101", "-0.03015", "0.98481"},
    {0, 100000000, 0, first_east_limit, "-0.17365", "0.00000", "0.98481"},  // y is -0.0
    {-180000000, 0, 0, first_east_limit, "-1.00000", "-0.00000", "0.00000"},
    // The wrap edge: 270 degrees does not wrap under the first limit, and wraps to -90 under
    // the later one; only the sign of the zero x tells them apart.
    {270000000, 0, 1, first_east_limit, "-0.00000", "-1.00000", "0.00000"},
    {270000000, 0, 1, later_east_limit, "0.00000", "-1.00000", "0.00000"},
    {270000000, 0, 0, later_east_limit, "-0.00000", "-1.00000", "0.00000"},
    {270000000, 0, -1, later_east_limit, "0.00000", "-1.00000", "0.00000"},
    {200000000, 30000000, 1, first_east_limit, "-0.81380", "-0.29620", "0.50000"},
    {200000000, 30000000, 1, later_east_limit, "-0.81380", "-0.29620", "0.50000"},
};

TEST(ToUnitVector, GivesTheDocumentedVertices) {
    for (const VertexCase& c : vertex_table) {
        const UnitVector v = to_unit_vector({c.longitude, c.latitude}, c.wrap_flag, c.east_limit);
        SCOPED_TRACE(testing::Message() << c.longitude << ", " << c.latitude << " wrap "
                                        << c.wrap_flag << " limit " << c.east_limit);
        EXPECT_EQ(as_text(v.x), c.x);
        EXPECT_EQ(as_text(v.y), c.y);
        EXPECT_EQ(as_text(v.z), c.z);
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
}  // namespace lurvo
