# Address and undefined-behaviour sanitizers for every target and the link, stopping at the
# first finding (a report that lets the run go on would let a test pass over it).
#
# Fuzzing with libFuzzer (clang only): every target gets the coverage instrumentation that
# guides the fuzzer, and the fuzz targets link the fuzzer's own main (fuzz/CMakeLists.txt).
option(LURVO_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LURVO_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

if(LURVO_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "LURVO_SANITIZE needs g++ or clang")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(LURVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LURVO_FUZZ needs clang (libFuzzer); set -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
