// The arithmetic that the document's bytes rest on: every double operation rounded to double,
// as IEEE 754 binary64 prescribes, on every platform the program is built for.
//
// The geometry's shifts by 2^52 (rounding to an integer by one addition), the block path's
// codes of the point lines and the error proofs of the sines and cosines all assume it.
// Where the compiler evaluates in a wider format (FLT_EVAL_METHOD 2, the x87 unit of 32-bit
// x86 without SSE2) those shifts round nothing and the codes spell wrong digits (masked, they
// still read inside their tables); so such a build must not exist. CMake checks this header at
// configure time (cmake/compiler_flags.cmake), and it is compiled into the library all the same, so
// that a build configured past that check stops here.
#pragma once

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "lurvo needs every double operation rounded to double (FLT_EVAL_METHOD 0): on "
              "32-bit x86 build with -msse2 -mfpmath=sse, never with x87 extended precision");
