# Windows on x86-64 with GCC (MinGW-w64): the AVX-512 and AVX2 builds of the vector kernels
# (src/cpu/cpu_dispatch.h) exist only when the assembler writes every aligned vector move
# in its unaligned form (binutils 2.38 and later), since the Windows ABI aligns the stack to 16
# bytes and GCC spills 32- and 64-byte registers there with moves that fault on anything less.
# The unaligned forms cost nothing on aligned data. Without that assembler option, the Windows
# program has the baseline build alone, and configuring says so.
set(LURVO_UNALIGNED_VECTOR_MOVES OFF)
if(MINGW AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
    AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckCompilerFlag)
  check_compiler_flag(CXX "-Wa,-muse-unaligned-vector-move" LURVO_ASSEMBLER_UNALIGNED_MOVES)
  if(LURVO_ASSEMBLER_UNALIGNED_MOVES)
    set(LURVO_UNALIGNED_VECTOR_MOVES ON)
  else()
    message(WARNING "The assembler lacks -muse-unaligned-vector-move (binutils 2.38 or later): "
      "the Windows program is built with the baseline build of its vector kernels only, "
      "without its AVX-512 and AVX2 builds.")
  endif()
endif()

# The floating-point rules the output depends on: every product and sum rounded as written (no
# fused multiply-add, whatever -march a user adds), no value-changing "fast math" shortcuts, and
# every double operation rounded to double (src/compiler/floating_point.h).
#
# On 32-bit x86, GCC and clang compute doubles on the x87 unit by default, in 64-bit mantissas
# rounded to double only when stored (FLT_EVAL_METHOD 2): the program's shifts by 2^52 then
# round nothing, and the codes of the point lines index their tables far outside them. SSE2,
# which every x86 processor since the Pentium 4 and the Athlon 64 has, computes in double
# itself. Only a processor without it would need the option off, and lurvo cannot be built
# for one: the check below stops the configuration.
if(MSVC)
  set(LURVO_FLOATING_POINT_FLAGS /fp:precise)
else()
  set(LURVO_FLOATING_POINT_FLAGS -ffp-contract=off -fno-fast-math)
  # Emscripten's toolchain calls its processor x86 with 4-byte pointers, but WebAssembly
  # computes doubles in double by definition and knows no SSE2 flags.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-7]86|x86|x86_64|AMD64)$"
      AND NOT EMSCRIPTEN)
    option(LURVO_X86_SSE2 "32-bit x86: double arithmetic by SSE2 (-msse2 -mfpmath=sse)" ON)
    if(LURVO_X86_SSE2)
      list(APPEND LURVO_FLOATING_POINT_FLAGS -msse2 -mfpmath=sse)
    endif()
  endif()
endif()

# Emscripten (the web build, web/): C++ exceptions as WebAssembly exceptions, which are off by
# default there, so that a sink that throws counts as a refused write instead of aborting the
# module.
if(EMSCRIPTEN)
  add_compile_options(-fwasm-exceptions)
  add_link_options(-fwasm-exceptions)
endif()

# The same header that the library compiles, with the flags every target gets, so that a build
# whose compiler cannot round every operation to double stops here with the reason rather than
# partway through the build.
try_compile(lurvo_doubles_rounded_to_double ${PROJECT_BINARY_DIR}/floating_point_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/floating_point_check.cpp
  COMPILE_DEFINITIONS ${LURVO_FLOATING_POINT_FLAGS}
  CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/src"
  CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
  NO_CACHE
  OUTPUT_VARIABLE lurvo_floating_point_output)
if(NOT lurvo_doubles_rounded_to_double)
  # The compiler's error lines, ";" escaped so that the list keeps each line whole.
  string(REPLACE ";" "\\;" lurvo_floating_point_output "${lurvo_floating_point_output}")
  string(REGEX MATCHALL "[^\n]*error:[^\n]*" lurvo_floating_point_errors
    "${lurvo_floating_point_output}")
  list(JOIN lurvo_floating_point_errors "\n" lurvo_floating_point_errors)
  string(JOIN " " lurvo_floating_point_options ${CMAKE_CXX_FLAGS} ${LURVO_FLOATING_POINT_FLAGS})
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} with the options "
    "\"${lurvo_floating_point_options}\" does not round every double "
    "operation to double (FLT_EVAL_METHOD is not 0): it would compute in a wider format, and "
    "lurvo's arithmetic, and so its documents, would be wrong. On 32-bit x86 lurvo needs SSE2 "
    "(LURVO_X86_SSE2, -msse2 -mfpmath=sse); x87 extended precision is not supported. The "
    "compiler said:\n${lurvo_floating_point_errors}")
endif()

# Warnings and the floating-point rules above.
function(lurvo_set_compile_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 ${LURVO_FLOATING_POINT_FLAGS} /permissive-)
    if(LURVO_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      ${LURVO_FLOATING_POINT_FLAGS})
    if(LURVO_UNALIGNED_VECTOR_MOVES)
      target_compile_options(${target} PRIVATE -Wa,-muse-unaligned-vector-move)
      target_compile_definitions(${target} PRIVATE LURVO_UNALIGNED_VECTOR_MOVES=1)
    endif()
    if(LURVO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  lurvo_set_hardening(${target})
endfunction()

# On ELF systems, what a distribution's build gives every program: relocations made read-only
# once they are resolved, all of them at load time (-z relro -z now); and glibc's checked forms
# of memcpy, read and the like wherever the compiler knows a buffer's size (_FORTIFY_SOURCE,
# which needs optimisation, and is left out beside the sanitizers, whose own interceptors do
# that checking, and when the flags define it already).
function(lurvo_set_hardening target)
  if(WIN32 OR APPLE OR MSVC OR EMSCRIPTEN)
    return()
  endif()
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  if(NOT LURVO_SANITIZE AND NOT LURVO_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()
