#!/usr/bin/env bash
# Builds lurvo, the stdio speed reference and the in-memory benchmark (Google Benchmark, if
# installed) in build-bench/, and lurvo against the shared library in build-bench-shared/, then
# runs bench/run_benchmarks.py with the arguments given, e.g. `bench/run_benchmarks.sh
# --rounds 7` or `bench/run_benchmarks.sh --sizes 100000`.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DLURVO_BUILD_BENCHMARKS=ON \
  -DLURVO_BUILD_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cmake -S . -B "$BUILD_DIR-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DLURVO_BUILD_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$BUILD_DIR-shared" -j "$(nproc 2>/dev/null || echo 2)" --target lurvo >/dev/null
exec python3 bench/run_benchmarks.py --build-dir "$BUILD_DIR" \
  --shared-build-dir "$BUILD_DIR-shared" "$@"
