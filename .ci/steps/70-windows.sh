#!/usr/bin/env bash
# The Windows console program: cross-built with MinGW-w64 (statically linked, warnings as
# errors), its Windows-only sources checked with clang-tidy, then run under Wine against the
# Linux build in two Wine locales; fails when any message, exit status or document differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -x /usr/sbin/locale-gen ] || need+=(locales)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Wine takes its ANSI code page from the host's locale: ja_JP.UTF-8 gives code page 932 (the
# tests check that it did), C.UTF-8 gives 1252 and is built into the C library.
if ! locale -a | grep -qx 'ja_JP.utf8'; then
  grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen
fi

jobs=$(nproc 2>/dev/null || echo 2)
make all CMAKE_FLAGS="-DLURVO_WERROR=ON"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLURVO_WERROR=ON
cmake --build build-windows -j "$jobs"

# The static step compiles only what builds on Linux; these files build only for Windows. The
# MinGW compiler's own library headers, as clang does not find them by itself.
echo "-- clang-tidy, Windows sources"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++ -print-libgcc-file-name)")
tidy_args=(--quiet -p build-windows --extra-arg=-nostdinc++
  "--extra-arg=-isystem$gcc_dir/include/c++"
  "--extra-arg=-isystem$gcc_dir/include/c++/x86_64-w64-mingw32")
mapfile -t windows_sources < <(git ls-files 'src/*windows*.cpp' 'src/platform/wide_names.cpp' \
  'tests/windows/*.cpp')
for source in "${windows_sources[@]}"; do
  findings=$(clang-tidy "${tidy_args[@]}" "$source" 2>&1) || { echo "$findings"; exit 1; }
done
echo "no findings"

python3 tests/windows/run_wine_tests.py --linux-build build --windows-build build-windows

# The release archive (lurvo.exe, the manual page as text, the README and the licence): its
# contents checked, the lurvo.exe in it run under Wine, and the archive made again, from a
# lurvo.exe linked again, to the same bytes (file times from the commit's time).
command -v groff >/dev/null || { apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends groff-base; }
cmake -S . -B build-windows >/dev/null
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
rm -f build-windows/lurvo-*-win64.zip
(cd build-windows && cpack -G ZIP)
archive=$(ls build-windows/lurvo-*-win64.zip)
python3 tests/windows/check_release_archive.py --linux-build build --archive "$archive"
first=$(sha256sum <"$archive")
rm build-windows/lurvo.exe "$archive"
(cd build-windows && cpack -G ZIP >/dev/null)
[ "$(sha256sum <"$archive")" = "$first" ] || { echo "$archive is not reproducible"; exit 1; }
echo "$archive made twice, the same bytes: ${first%% *}"
