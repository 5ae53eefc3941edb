#!/usr/bin/env bash
# The same suite built with clang (C++ and, for the C interface's client, C), warnings as errors.
source "$(dirname "$0")/../lib.sh"
ci_install clang
make test BUILD_DIR=build-clang \
  CMAKE_FLAGS="-DLURVO_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang"
