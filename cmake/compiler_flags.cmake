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
endfunction()
