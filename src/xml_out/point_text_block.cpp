#include "xml_out/point_text_block.h"

#include "xml_out/fast_coordinate_text.h"

namespace lurvo {
namespace {

// prepare_point_block's loop, inlined into each build.
LURVO_ALWAYS_INLINE void prepare_point_block_loop(const double* xs, const double* ys,
                                                  const double* zs, std::size_t count,
                                                  PointBlockTexts& texts) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const FastRounding x = round_for_fast_path(xs[i]);
        const FastRounding y = round_for_fast_path(ys[i]);
        const FastRounding z = round_for_fast_path(zs[i]);
        texts.x[i] = fast_rounded_text(x.hundred_thousandths, '"');
        texts.y[i] = fast_rounded_text(y.hundred_thousandths, '"');
        texts.z[i] = fast_rounded_text(z.hundred_thousandths, '"');
        texts.margin[i] = smaller_margin(x.margin, smaller_margin(y.margin, z.margin));
    }
}

using PrepareBuilds = platform::KernelBuilds<prepare_point_block_loop>;

constexpr platform::VectorVariant<PointTextKernels> variants[] = {
#if LURVO_X86_VECTOR_VARIANTS
    {platform::InstructionSet::avx512, {PrepareBuilds::avx512}},
    {platform::InstructionSet::avx2, {PrepareBuilds::avx2}},
#endif
    {platform::InstructionSet::baseline, {PrepareBuilds::baseline}},
};

}  // namespace

std::span<const platform::VectorVariant<PointTextKernels>> point_text_variants() noexcept {
    return variants;
}

const PointTextKernels& point_text_kernels() noexcept {
    static const PointTextKernels& chosen = platform::widest_runnable(point_text_variants());
    return chosen;
}

}  // namespace lurvo
