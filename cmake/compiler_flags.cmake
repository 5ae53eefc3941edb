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
