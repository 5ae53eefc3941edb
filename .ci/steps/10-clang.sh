#!/usr/bin/env bash
# The same suite built with clang, warnings as errors.
set -euo pipefail
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }
make test BUILD_DIR=build-clang CMAKE_FLAGS="-DLURVO_WERROR=ON -DCMAKE_CXX_COMPILER=clang++"
