#!/usr/bin/env bash
# Builds the benchmark (warnings as errors) and runs it once on tiny inputs, the Windows
# program's block path under Wine beside the Linux one's: a check that it builds and runs, not a
# measurement, so nothing here depends on the machine's speed.
set -euo pipefail
need=()
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
BUILD_DIR=build-bench CMAKE_FLAGS="-DLURVO_WERROR=ON" \
  bench/run_benchmarks.sh --sizes 2000,20000 --rounds 1 --quick \
  --parallel 2 --parallel-vertices 20000
