// The texts of a block of point lines, prepared at once by a vector kernel: the text of every
// component from its fast rounding (fast_coordinate_text.h), each followed by its closing quote,
// and the smallest margin of each point's three (positive: the whole line can take the fast
// path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cpu_dispatch.h"

namespace lurvo {

inline constexpr std::size_t point_block_size = 256;

struct PointBlockTexts {
    std::uint64_t x[point_block_size];
    std::uint64_t y[point_block_size];
    std::uint64_t z[point_block_size];
    double margin[point_block_size];
};

// The kernel as built for one instruction set (platform/cpu_dispatch.h). prepare_point_block
// fills texts.x[i], texts.y[i], texts.z[i] and texts.margin[i] for each i below `count` (at
// most point_block_size) from xs[i], ys[i] and zs[i]; the input arrays may be one array.
struct PointTextKernels {
    void (*prepare_point_block)(const double* xs, const double* ys, const double* zs,
                                std::size_t count, PointBlockTexts& texts) noexcept;
};

// Every build of the kernel, widest instruction set first, the baseline last.
std::span<const platform::VectorVariant<PointTextKernels>> point_text_variants() noexcept;

// The widest build that this processor runs, chosen at the first call.
const PointTextKernels& point_text_kernels() noexcept;

}  // namespace lurvo
