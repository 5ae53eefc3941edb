// Vector kernels built once per instruction set, and the choice among the builds.
//
// On x86-64 with GCC or clang, a kernel is compiled three times: for AVX-512, for AVX2 and for
// the baseline instruction set, each build an out-of-line function of its own. That holds on
// ELF systems, and on Windows only when the build defines LURVO_UNALIGNED_VECTOR_MOVES: the
// Windows ABI aligns the stack to 16 bytes, GCC cannot realign it there and spills the wider
// registers to slots it takes for 32- or 64-byte aligned, so the assembler must write every
// aligned vector move in its unaligned form (cmake/compiler_flags.cmake checks for that and
// defines the macro). Everywhere else only the baseline, portable build exists.
// A module lists its builds in a table of `VectorVariant`s, widest first; the run takes the
// widest one that the processor runs, chosen once, and tests call each one the machine runs.
//
// Every build inlines a loop body written once, and the project forbids contracting a product
// and a sum into a fused multiply-add (-ffp-contract=off, which target attributes do not
// change). A body may take a template flag `fused` that asks for explicit fused multiply-adds
// (`mul_add`, compiler/compiler.h) where the loop's written proof covers them: the AVX-512 and AVX2
// builds compile it with fused = true, the baseline with fused = false. Builds of the same flag
// compute the same IEEE results lane by lane; the fused ones may differ from the plain ones in the
// last bits of a fast value, never in what the proofs let the program write.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <span>

#include "compiler/compiler.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__ELF__) || (defined(_WIN32) && defined(LURVO_UNALIGNED_VECTOR_MOVES)))
#define LURVO_X86_VECTOR_VARIANTS 1
#else
#define LURVO_X86_VECTOR_VARIANTS 0
#endif

LURVO_BEGIN_NAMESPACE
namespace detail::cpu {

enum class InstructionSet { avx512, avx2, baseline };

// "avx512", "avx2" or "baseline".
const char* instruction_set_name(InstructionSet set) noexcept;

// True when this processor, and the operating system that saves its registers, runs code built
// for `set`. Always true for the baseline.
bool can_run(InstructionSet set) noexcept;

// Every instruction set that a build may compile kernels for, widest first.
inline constexpr InstructionSet all_instruction_sets[] = {
    InstructionSet::avx512, InstructionSet::avx2, InstructionSet::baseline};

// The instruction sets that this build compiles kernels for, widest first, the baseline last.
#if LURVO_X86_VECTOR_VARIANTS
inline constexpr InstructionSet built_instruction_sets[] = {
    InstructionSet::avx512, InstructionSet::avx2, InstructionSet::baseline};
#else
inline constexpr InstructionSet built_instruction_sets[] = {InstructionSet::baseline};
#endif

// True for the builds that compile their bodies with fused = true. Every x86 processor shipped
// with AVX2 or AVX-512F also has FMA; can_run checks for it all the same, so that safety does
// not rest on that.
constexpr bool fuses_multiply_adds(InstructionSet set) noexcept {
    return set != InstructionSet::baseline;
}

// The builds of one kernel, `body` and `fused_body` being always-inline functions of the same
// type (the same body with fused = false and fused = true, or one body twice): one out-of-line
// function per instruction set of built_instruction_sets, named after it. The AVX-512 and AVX2
// builds inline `fused_body` and are compiled with FMA, the baseline inlines `body`.
template <auto body, auto fused_body = body>
struct KernelBuilds;

template <class Result, class... Arguments, Result (*body)(Arguments...) noexcept,
          Result (*fused_body)(Arguments...) noexcept>
struct KernelBuilds<body, fused_body> {
#if LURVO_X86_VECTOR_VARIANTS
    LURVO_NOINLINE __attribute__((target("avx512f,fma"))) static Result avx512(
        Arguments... arguments) noexcept {
        return fused_body(arguments...);
    }
    LURVO_NOINLINE __attribute__((target("avx2,fma"))) static Result avx2(
        Arguments... arguments) noexcept {
        return fused_body(arguments...);
    }
#endif
    LURVO_NOINLINE static Result baseline(Arguments... arguments) noexcept {
        return body(arguments...);
    }
};

// A module's kernels (`Kernels`, a struct of function pointers) as built for one instruction
// set. Example of a table, one line per variant:
//   {InstructionSet::avx2, {KernelBuilds<first_loop>::avx2, KernelBuilds<second_loop>::avx2}}
template <class Kernels>
struct VectorVariant {
    InstructionSet instruction_set;
    Kernels kernels;
};

// The variant of `variants` built for `set`; nullptr when there is none.
template <class Kernels>
const VectorVariant<Kernels>* find_variant(std::span<const VectorVariant<Kernels>> variants,
                                           InstructionSet set) noexcept {
    for (const VectorVariant<Kernels>& variant : variants) {
        if (variant.instruction_set == set) {
            return &variant;
        }
    }
    return nullptr;
}

// The first variant of `variants` that this processor runs: the widest, for a table that lists
// them widest first and ends with the baseline, which runs everywhere.
template <class Kernels>
const Kernels& widest_runnable(std::span<const VectorVariant<Kernels>> variants) noexcept {
    for (const VectorVariant<Kernels>& variant : variants) {
        if (can_run(variant.instruction_set)) {
            return variant.kernels;
        }
    }
    return variants.back().kernels;
}

}  // namespace detail::cpu
LURVO_END_NAMESPACE
