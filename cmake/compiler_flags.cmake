# Windows on x86-64 with GCC (MinGW-w64): the AVX-512 and AVX2 builds of the vector kernels
# (src/platform/cpu_dispatch.h) exist only when the assembler writes every aligned vector move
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

# Warnings, and the floating-point rules the output depends on: every product and sum rounded
# as written (no fused multiply-add, whatever -march a user adds) and no value-changing
# "fast math" shortcuts.
function(lurvo_set_compile_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:precise /permissive-)
    if(LURVO_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -ffp-contract=off -fno-fast-math)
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
  if(WIN32 OR APPLE OR MSVC)
    return()
  endif()
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  if(NOT LURVO_SANITIZE AND NOT LURVO_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()
