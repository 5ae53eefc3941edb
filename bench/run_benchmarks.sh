#!/usr/bin/env bash
# Builds lurvo, the stdio speed reference and the in-memory benchmark (Google Benchmark, if
# installed) in build-bench/, lurvo against the shared library in build-bench-shared/, and the
# Windows program's block_path_timing.exe in build-bench-windows/ (if MinGW-w64 and Wine are
# installed), then runs bench/run_benchmarks.py with the arguments given, e.g.
# `bench/run_benchmarks.sh --rounds 7` or `bench/run_benchmarks.sh --sizes 100000`; JOBS bounds the
# build's parallel jobs (all cores when unset).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DLURVO_BUILD_BENCHMARKS=ON \
  -DLURVO_BUILD_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
cmake -S . -B "$BUILD_DIR-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DLURVO_BUILD_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$BUILD_DIR-shared" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target lurvo >/dev/null
# With MinGW-w64 and Wine installed, the Windows program's block path too, beside Linux's.
windows=()
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  cmake -S . -B "$BUILD_DIR-windows" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
    ${CMAKE_FLAGS:-} >/dev/null
  cmake --build "$BUILD_DIR-windows" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target block_path_timing >/dev/null
  windows=(--windows-build "$BUILD_DIR-windows")
else
  echo "MinGW-w64 or Wine not installed: no figures of the Windows program"
fi
exec python3 bench/run_benchmarks.py --build-dir "$BUILD_DIR" \
  --shared-build-dir "$BUILD_DIR-shared" "${windows[@]}" "$@"
