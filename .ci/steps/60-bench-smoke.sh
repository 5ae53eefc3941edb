#!/usr/bin/env bash
# Builds the benchmark (warnings as errors) and runs it once on tiny inputs, the Windows
# program's block path under Wine beside the Linux one's: a check that it builds and runs, not a
# measurement, so nothing here depends on the machine's speed.
source "$(dirname "$0")/../lib.sh"
ci_install --no-install-recommends libbenchmark-dev g++-mingw-w64-x86-64 wine wine64
BUILD_DIR=build-bench CMAKE_FLAGS="-DLURVO_WERROR=ON" \
  bench/run_benchmarks.sh --sizes 2000,20000 --rounds 1 --quick \
  --parallel 2 --parallel-vertices 20000
