// Vertices whose document text is known: the axes, the poles, the diagonal vertex, a city, a
// latitude beyond the pole, the antimeridian and the wrap edge, as the document shows them. The
// zeros with and without a minus sign are the rounding residues of sin and cos, which decide
// the sign that the text keeps. Held against to_unit_vector (tests/unit/unit_vector_test.cpp)
// and against every build of the block path (tests/unit/block_path_test.cpp).
#pragma once

#include <cstdint>

#include "lurvo/unit_vector.h"

namespace lurvo::test {

struct VertexCase {
    std::int32_t longitude;
    std::int32_t latitude;
    std::int16_t wrap_flag;
    std::int32_t east_limit;
    const char* x;
    const char* y;
    const char* z;
};

inline constexpr VertexCase known_vertices[] = {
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
    // Vertices whose text depended on the C library's sine and cosine (amd64's glibc without
    // FMA, i386 and armhf wrote y = 0.47541; MinGW-w64's x87 wrote x = 0.71547): the texts of
    // the correctly rounded values, which MPFR gives too.
    {148871367, 23127387, 0, first_east_limit, "-0.78721", "0.47542", "0.39278"},
    {1153419, 44306787, 0, first_east_limit, "0.71546", "0.01440", "0.69850"},
};

}  // namespace lurvo::test
