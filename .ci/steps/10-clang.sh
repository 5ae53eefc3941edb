#!/usr/bin/env bash
# The same suite built with clang, warnings as errors.
source "$(dirname "$0")/../lib.sh"
ci_install clang
make test BUILD_DIR=build-clang CMAKE_FLAGS="-DLURVO_WERROR=ON -DCMAKE_CXX_COMPILER=clang++"
