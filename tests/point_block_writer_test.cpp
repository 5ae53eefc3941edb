/*
 * Checks the bytes that the XML writer produces for points against text built without its kernels.
 * Fixed awkward values and seeded random ones become 60000 points, which format_coordinate spells
 * into a reference document. Each kernel build under test then writes the same points twice, one
 * at a time and in blocks of uneven size, and both files must equal the reference byte for byte.
 * Two further tests cover the fast digit routine by itself and a device that refuses the write.
 * The writer opens output.xml in the current directory, so a temporary directory is entered before
 * begin_document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "vector_variant_test.h"
#include "xml_out/coordinate_format.h"
#include "xml_out/fast_coordinate_text.h"
#include "xml_out/shoreline_xml_writer.h"

namespace lurvo {
namespace {

// Values that the fast rounding must refuse or only just accept: halves of the sixth decimal
// and their neighbours, the carry into the integer digit, signed zeros and tiny values, the
// ends of the unit range and just beyond, and values no unit vector holds.
std::vector<double> awkward_values() {
    // 0.015625 is 1/64, exact in binary, so at five decimals it is a true tie; 0.123455 has no
    // exact double and lies just to one side. 0.999996 has to carry all the way to 1.00000.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-9,
                                  -1e-9,
                                  1.0,
                                  -1.0,
                                  0.999996,
                                  -0.999996,
                                  0.999995,
                                  0.015625,
                                  -0.015625,
                                  0.123455,
                                  0.100005,
                                  1.0000000000000002,
                                  -1.0000000000000002,
                                  12345.678,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Each n gives the midpoint between n and n + 1 hundred-thousandths, such as 0.009975 for n =
    // 997, and then the doubles next to it on either side. The 101 steps add 303 values to the 20
    // above.
    for (int n = 0; n < 100000; n += 997) {
        const double half = (n + 0.5) / 100000.0;
        values.push_back(half);
        values.push_back(-std::nextafter(half, 1.0));
        values.push_back(std::nextafter(half, 0.0));
    }
    return values;
}

// Points of awkward and random components, enough for several buffer loads, so that lines
// straddle the loads.
std::vector<UnitVector> mixed_vectors() {
    const std::vector<double> awkward = awkward_values();
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<UnitVector> vectors;
    for (std::size_t i = 0; i < 60000; ++i) {
        UnitVector v{unit(random), unit(random), unit(random)};
        // The table has 323 values, which share no factor with 7, so the x components step through
        // all of them. The z components take them in order, and the 5455 multiples of 11 go round
        // the table many times.
        if (i % 7 == 0) {
            v.x = awkward[i % awkward.size()];
        }
        if (i % 11 == 0) {
            v.z = awkward[(i / 11) % awkward.size()];
        }
        vectors.push_back(v);
    }
    return vectors;
}

// The document of `vectors` in one polygon, each number spelled by format_coordinate alone:
// a reference that no build of the writer's kernel takes part in.
std::string reference_document(const std::vector<UnitVector>& vectors) {
    std::string text = test::document_head + "<polygon>\r\n";
    const auto spelled = [](double value) {
        char digits[max_coordinate_length];
        const char* const end = format_coordinate(value, digits);
        // The returned end gives the length, so no terminator is needed. The cast makes both
        // pointers the same type, which the iterator constructor of std::string requires.
        return std::string(static_cast<const char*>(digits), end);
    };
    for (const UnitVector& v : vectors) {
        text += "<point x=\"" + spelled(v.x) + "\" y=\"" + spelled(v.y) + "\" z=\"" + spelled(v.z) +
                "\"/>\r\n";
    }
    return text + "</polygon>\r\n" + test::document_end;
}

std::string document_point_by_point(const std::vector<UnitVector>& vectors,
                                    const PointTextKernels& kernels) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer(kernels);
    writer.begin_document();
    writer.begin_polygon();
    for (const UnitVector& v : vectors) {
        writer.write_point(v);
    }
    writer.end_polygon();
    writer.end_document();
    // The writer is still in scope here, so the file is complete only if end_document has already
    // handed over the rest of the buffer.
    return test::read_file(dir / "output.xml");
}

std::string document_in_blocks(const std::vector<UnitVector>& vectors,
                               const PointTextKernels& kernels) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    ShorelineXmlWriter writer(kernels);
    writer.begin_document();
    writer.begin_polygon();
    // Uneven block sizes, below, at and beyond the writer's own block.
    const std::size_t sizes[] = {1, 255, 256, 257, 0, 3000, 17};
    std::size_t next = 0;
    for (std::size_t i = 0; next < vectors.size(); ++i) {
        // The seven sizes add up to 3786. With 60000 points, 15 full rounds leave 3210, and in the
        // last round the block of 3000 is cut to the 2441 points that remain. The size 0 advances
        // nothing, but i still moves on, so the loop ends.
        const std::size_t count = std::min(sizes[i % std::size(sizes)], vectors.size() - next);
        std::vector<double> xs;
        std::vector<double> ys;
        std::vector<double> zs;
        for (std::size_t j = next; j < next + count; ++j) {
            xs.push_back(vectors[j].x);
            ys.push_back(vectors[j].y);
            zs.push_back(vectors[j].z);
        }
        writer.write_points(xs.data(), ys.data(), zs.data(), count);
        next += count;
    }
    writer.end_polygon();
    writer.end_document();
    return test::read_file(dir / "output.xml");
}

// The arithmetic digits (multiplications in place of divisions) for every rounding there is.
TEST(FastRoundedText, SpellsEveryFiveDecimalNumber) {
    for (std::uint32_t n = 0; n <= 100000; ++n) {
        const std::uint64_t word = fast_rounded_text(static_cast<double>(n), '"');
        // The eight bytes are the seven characters of the number and the closing quote, in memory
        // order: 0.12345 and a quote for n = 12345. There is no terminator, so the comparison
        // below passes the length.
        char text[sizeof word];
        std::memcpy(text, &word, sizeof word);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%u.%05u\"", n / 100000, n % 100000);
        ASSERT_EQ(std::string(text, sizeof text), expected) << n;
    }
}

// Once for every build of the kernel that this machine executes.
class WritePointsInBlocks : public test::VectorVariantTest {};

TEST_P(WritePointsInBlocks, WriteTheNumbersOfFormatCoordinatePointByPointAndInBlocks) {
    const std::vector<UnitVector> vectors = mixed_vectors();
    const std::string expected = reference_document(vectors);
    // Guards the test itself: with less text than this, the writer might never empty its buffer in
    // mid-document, and lines split between two loads would go unchecked.
    ASSERT_GT(expected.size(), 2 * ShorelineXmlWriter::buffer_size);
    const PointTextKernels& kernels = kernels_of(point_text_variants());
    for (const std::string& written :
         {document_point_by_point(vectors, kernels), document_in_blocks(vectors, kernels)}) {
        // This has to stop the test on a difference, because std::mismatch below reads as many
        // bytes of written as expected holds and would run past the end of a shorter text.
        ASSERT_EQ(written.size(), expected.size());
        const auto difference = std::mismatch(expected.begin(), expected.end(), written.begin());
        EXPECT_TRUE(difference.first == expected.end())
            << "differs at byte " << (difference.first - expected.begin());
    }
}

TEST(WritePoints, StopsWritingWhenTheDeviceRefusesAWrite) {
    const test::ScopedTempDir dir;
    const test::ScopedCurrentDirectory in_dir(dir.path());
    std::filesystem::create_symlink("/dev/full", dir / "output.xml");
    ShorelineXmlWriter writer;
    writer.begin_document();
    // A point (1, 0, 0) takes 46 bytes, so this many lines exceed one buffer load. The write
    // therefore has to happen, and fail, inside write_points and not first in end_document.
    const std::size_t count = ShorelineXmlWriter::buffer_size / 46 + 1;
    const std::vector<double> ones(count, 1.0);
    const std::vector<double> zeros(count, 0.0);
    writer.write_points(ones.data(), zeros.data(), zeros.data(), count);
    EXPECT_EQ(writer.state(), ShorelineXmlWriter::State::failed);
    writer.end_document();
    EXPECT_TRUE(writer.failed());
}

// The TEST_P body above runs only through this instantiation, once for each parameter in the list.
INSTANTIATE_TEST_SUITE_P(EveryVariant, WritePointsInBlocks, test::every_vector_variant,
                         test::vector_variant_name);

}  // namespace
}  // namespace lurvo
