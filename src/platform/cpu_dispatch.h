// Run-time choice of the vector width for the few loops that are worth it.
//
// On x86-64 ELF systems with GCC or clang, a function marked LURVO_VECTOR_CLONES is compiled
// three times (AVX-512, AVX2, and the baseline instruction set); the loader picks the widest one
// that the processor supports. Everywhere else (Windows, other processors, other compilers) the
// portable code is compiled once. The clones run the same source, so they
// compute the same IEEE results lane by lane; only the speed differs.
#pragma once

// Elsewhere GCC and clang keep such a function out of line all the same, so that every build
// compiles the same loops (and sees the same calls, which matters to GCC's warnings about
// arrays filled only in part).
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define LURVO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#elif defined(__GNUC__) || defined(__clang__)
#define LURVO_VECTOR_CLONES __attribute__((noinline))
#else
#define LURVO_VECTOR_CLONES
#endif
