// Point lines whose numbers are already rounded, as codes (fast_coordinate_text.h): a block of
// them as the block path (app/unit_vector.h) or the writer's vector kernel prepares it, and the
// loop body that spells one line from its codes into the writer's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/cpu_dispatch.h"
#include "xml_out/fast_coordinate_text.h"
#include "xml_out/unit_vector_type.h"

namespace lurvo {

inline constexpr std::size_t point_block_size = 256;

// Point i's components as codes (x_code[i], y_code[i], z_code[i]), except for the points listed
// in `exact`, in increasing order, whose vectors are written by format_coordinate instead.
struct PointTextBlock {
    std::uint64_t x_code[point_block_size];
    std::uint64_t y_code[point_block_size];
    std::uint64_t z_code[point_block_size];
    std::uint16_t exact[point_block_size];
    std::size_t exact_count = 0;
    UnitVector exact_vectors[point_block_size];  // only those at the indices in `exact` are used
};

// Longest point line from codes: "<point x=\"", three components of 12 characters and three
// signs. Its stores reach at most point_line_overhang bytes beyond the line's end.
inline constexpr std::size_t max_point_text_line = 10 + 3 * 12 + 3;
inline constexpr std::size_t point_line_overhang = 16;

// Writes point line i of `block`, which must not be one of its exact points, at `out` and
// returns one past its last character; the point_line_overhang bytes after it may be
// overwritten.
LURVO_ALWAYS_INLINE char* put_point_text_line(const PointTextBlock& block, std::size_t i,
                                              char* out) noexcept {
    // "<point x=\"" and six bytes that the first component's text overwrites.
    static constexpr char line_start[16] = {'<', 'p', 'o', 'i', 'n', 't', ' ', 'x', '=', '"'};
    std::memcpy(out, line_start, sizeof line_start);
    out = put_component_text(block.x_code[i], LineComponent::x, out + 10);
    out = put_component_text(block.y_code[i], LineComponent::y, out);
    return put_component_text(block.z_code[i], LineComponent::z, out);
}

// The codes of a block of given vectors, with each point's smallest margin of its three
// components' fast roundings (positive: the whole line can take the fast path). One object, so
// that the loop filling it needs no run-time overlap checks.
struct PointBlockTexts {
    PointTextBlock texts;
    double margin[point_block_size];
};

// The writer's vector kernel as built for one instruction set (platform/cpu_dispatch.h).
// prepare_point_block fills the codes of point i of texts.texts and texts.margin[i] for each i
// below `count` (at most point_block_size) from xs[i], ys[i] and zs[i]; the input arrays may
// be one array. It leaves the exact list alone.
struct PointTextKernels {
    void (*prepare_point_block)(const double* xs, const double* ys, const double* zs,
                                std::size_t count, PointBlockTexts& texts) noexcept;
};

// Every build of the kernel, widest instruction set first, the baseline last.
std::span<const platform::VectorVariant<PointTextKernels>> point_text_variants() noexcept;

// The widest build that this processor runs, chosen at the first call.
const PointTextKernels& point_text_kernels() noexcept;

}  // namespace lurvo
