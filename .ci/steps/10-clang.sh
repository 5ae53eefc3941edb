#!/usr/bin/env bash
# The same suite built with clang (C++ and, for the C interface's client, C), warnings as errors.
set -euo pipefail
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }
make test BUILD_DIR=build-clang \
  CMAKE_FLAGS="-DLURVO_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang"
