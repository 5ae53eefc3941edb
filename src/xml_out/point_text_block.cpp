/*
 * Rounds blocks of point components to five decimals as text codes, with one margin per point that
 * tells whether its codes may be used. The same loop is built for several instruction sets, listed
 * in a table from which the first request picks one for all later calls.
 */
#include "xml_out/point_text_block.h"

#include "xml_out/fast_coordinate_text.h"

namespace lurvo {
namespace {

// The code is computed even when the margin is not positive and must then not be spelled: 3.0 is
// clamped to 2, giving 200000 and h = 200, beyond the head table's last entry, 100.
template <bool fused>
LURVO_ALWAYS_INLINE std::uint64_t code_of(double value, double& margin) noexcept {
    const FastRounding rounding = round_for_fast_path(value);
    margin = rounding.margin;
    return fast_rounded_code<fused>(value, rounding.hundred_thousandths);
}

// prepare_point_block's loop, inlined into each build.
template <bool fused>
LURVO_ALWAYS_INLINE void prepare_point_block_loop(const double* xs, const double* ys,
                                                  const double* zs, std::size_t count,
                                                  PointBlockTexts& texts) noexcept {
    PointTextBlock& codes = texts.texts;
    for (std::size_t i = 0; i < count; ++i) {
        double x_margin = 0.0;
        double y_margin = 0.0;
        double z_margin = 0.0;
        codes.x_code[i] = code_of<fused>(xs[i], x_margin);
        codes.y_code[i] = code_of<fused>(ys[i], y_margin);
        codes.z_code[i] = code_of<fused>(zs[i], z_margin);
        // One refused component refuses the whole point; no margin is NaN, so the comparisons
        // cannot lose a refusal.
        texts.margin[i] = smaller_margin(x_margin, smaller_margin(y_margin, z_margin));
    }
}

using PrepareBuilds =
    platform::KernelBuilds<prepare_point_block_loop<false>, prepare_point_block_loop<true>>;

// The baseline entry stands outside the condition, so the table is never empty.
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
    // Initialized once, even if several threads make the first call together.
    static const PointTextKernels& chosen = platform::widest_runnable(point_text_variants());
    return chosen;
}

}  // namespace lurvo
