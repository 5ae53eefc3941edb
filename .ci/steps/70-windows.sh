#!/usr/bin/env bash
# The Windows console program: cross-built with MinGW-w64 (statically linked, warnings as
# errors), then run under Wine against the Linux build; fails when any message, exit status or
# document differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
make all CMAKE_FLAGS="-DLURVO_WERROR=ON"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLURVO_WERROR=ON
cmake --build build-windows -j "$jobs"
python3 tests/windows/run_wine_tests.py --linux-build build --windows-build build-windows
