// The decoders of the shoreline records: big-endian two's complement, whatever the host's order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "lurvo/shoreline_records.h"

namespace lurvo::detail {
namespace {

TEST(DecodeBe32, DecodesMostSignificantByteFirstAsTwosComplement) {
    struct Case {
        std::array<unsigned char, 4> bytes;
        std::int32_t expected;
    };
    // The negative rows pin the sign: 0xF5456B00 is 4114967296 unsigned, and less 2^32 that is
    // -180000000. The extremes 0x7FFFFFFF and 0x80000000 sit on either side of the sign bit.
    const Case cases[] = {
        {{0x10, 0x17, 0xDF, 0x80}, 270000000},  {{0x0A, 0xBA, 0x95, 0x00}, 180000000},
        {{0x00, 0x0F, 0x42, 0x40}, 1000000},    {{0x00, 0x00, 0x0D, 0x0A}, 3338},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647}, {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0xF5, 0x45, 0x6B, 0x00}, -180000000}, {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_be32(c.bytes.data()), c.expected) << c.expected;
    }
    // In a constant expression the decoder takes its other form, which must agree.
    static constexpr std::array<unsigned char, 4> at_compile_time = {0xF5, 0x45, 0x6B, 0x00};
    // A disagreement here stops the build instead of failing a test; the same bytes are in the
    // table above, so both forms answer for one value.
    static_assert(decode_be32(at_compile_time.data()) == -180000000);
}

TEST(DecodeBe16, DecodesMostSignificantByteFirstAsTwosComplement) {
    struct Case {
        std::array<unsigned char, 2> bytes;
        std::int16_t expected;
    };
    // Rows with 0x80 as the low byte catch a decoder that sign-extends it: 0x01 0x80 must give 256
    // + 128 = 384, while extending the low byte would give 128 or -128.
    const Case cases[] = {
        {{0x00, 0x00}, 0},   {{0x00, 0x01}, 1},   {{0x01, 0x00}, 256},
        {{0x00, 0x80}, 128}, {{0x01, 0x80}, 384}, {{0x7F, 0xFF}, 32767},
        {{0xFF, 0xFE}, -2},  {{0xFF, 0xFF}, -1},  {{0x80, 0x00}, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_be16(c.bytes.data()), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace lurvo::detail
