// Where the block path and the document writer meet: a block of point lines as codes, whose
// numbers are already rounded (coordinate_format/fast_coordinate_text.h's rounded_code).
// The block path (block_path.h) fills it; the writer (document_writer/point_lines.h) spells
// each line from its codes, and writes the fall-back points by format_coordinate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lurvo/unit_vector.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// The most vertices of one block: of one call of the block path, of one PointCodeBlock.
inline constexpr std::size_t point_block_size = 256;

// Point i's components as codes (x_code[i], y_code[i], z_code[i]), except for the points listed
// in `fallback`, in increasing order, whose vectors are written by format_coordinate instead.
struct PointCodeBlock {
    std::uint64_t x_code[point_block_size];
    std::uint64_t y_code[point_block_size];
    std::uint64_t z_code[point_block_size];
    std::uint16_t fallback[point_block_size];
    std::size_t fallback_count = 0;
    UnitVector fallback_vectors[point_block_size];  // only those at the indices in `fallback`
};

}  // namespace detail
LURVO_END_NAMESPACE
