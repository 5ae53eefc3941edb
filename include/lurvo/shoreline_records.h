// The shoreline file: polygons back to back, each a 36-byte header followed by its 8-byte point
// records, every field a big-endian two's-complement integer. There is no file header and no
// trailer; the data ends where no further whole header can be read.
//
// The records and their decoders; ShorelineReader, which reads them from a file, is in
// shoreline_reader.h. Decoding is all that happens here: no decoded value is checked or
// interpreted. Integer work only, so it may stay inline.
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

LURVO_BEGIN_NAMESPACE

inline constexpr std::size_t polygon_header_size = 36;
inline constexpr std::size_t shore_point_size = 8;

// The 36-byte polygon header, decoded to host values.
struct PolygonHeader {
    std::int32_t polygon_id = 0;
    std::int32_t point_count = 0;  // zero or negative: no point records follow
    std::array<std::int32_t, 6> attributes{};
    std::int16_t wrap_flag = 0;  // nonzero allows the longitude wrap
    std::int16_t attribute_short = 0;
};

// One vertex, in millionths of a degree; no range is enforced.
struct ShorePoint {
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
};

// The signed 32-bit value of bytes[0..3], most significant first, whatever the host's byte
// order. Example: 10 17 DF 80 gives 270000000; F5 45 6B 00 gives -180000000.
constexpr std::int32_t decode_be32(const unsigned char* bytes) noexcept {
    std::uint32_t u = 0;
#if defined(__GNUC__) || defined(__clang__)
    if (!std::is_constant_evaluated()) {
        // At run time one load and a byte swap: a loop of them vectorizes into vector loads
        // and byte shuffles where the instruction set has them.
        std::memcpy(&u, bytes, sizeof u);
        if constexpr (std::endian::native == std::endian::little) {
            u = __builtin_bswap32(u);
        }
        return static_cast<std::int32_t>(u);
    }
#endif
    u = (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
        (std::uint32_t{bytes[2]} << 8U) | std::uint32_t{bytes[3]};
    // Conversion to a signed type is modular since C++20: u - 2^32 when u >= 2^31.
    return static_cast<std::int32_t>(u);
}

// The signed 16-bit value of bytes[0..1], most significant first.
// Example: 01 80 gives 384; FF FE gives -2.
constexpr std::int16_t decode_be16(const unsigned char* bytes) noexcept {
    const auto u = static_cast<std::uint16_t>((unsigned{bytes[0]} << 8U) | unsigned{bytes[1]});
    return static_cast<std::int16_t>(u);
}

// The point_count of the header at `bytes[0..35]`, decoded alone.
constexpr std::int32_t decode_point_count(const unsigned char* bytes) noexcept {
    return decode_be32(bytes + 4);
}

// Decodes a whole header from `bytes[0..35]`.
constexpr PolygonHeader decode_polygon_header(const unsigned char* bytes) noexcept {
    PolygonHeader header;
    header.polygon_id = decode_be32(bytes);
    header.point_count = decode_point_count(bytes);
    for (std::size_t i = 0; i < header.attributes.size(); ++i) {
        header.attributes[i] = decode_be32(bytes + 8 + 4 * i);
    }
    header.wrap_flag = decode_be16(bytes + 32);
    header.attribute_short = decode_be16(bytes + 34);
    return header;
}

// Decodes a whole point from `bytes[0..7]`.
constexpr ShorePoint decode_shore_point(const unsigned char* bytes) noexcept {
    return ShorePoint{decode_be32(bytes), decode_be32(bytes + 4)};
}

// Whole point records as the file holds them, not yet decoded: record i is
// bytes[8 i .. 8 i + 7], for i below `count`. What ShorelineReader::read_point_records answers.
struct PointRecords {
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    // True when the data ended, or a read failed, before every record asked for arrived: the
    // point list is cut short after these `count` records. False when all arrived, also when
    // fewer were asked for than that because the request went beyond the reader's cap.
    bool cut_short = false;

    constexpr ShorePoint point(std::size_t i) const noexcept {
        return decode_shore_point(bytes + i * shore_point_size);
    }
};

LURVO_END_NAMESPACE
