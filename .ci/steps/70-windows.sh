#!/usr/bin/env bash
# The Windows console program: cross-built with MinGW-w64 (statically linked, warnings as
# errors), its machine code checked (every build of the vector kernels there, nothing that needs
# more than the stack's 16-byte alignment), its Windows-only sources checked with clang-tidy, its
# unit tests and the number format's differential run under Wine, then lurvo.exe run under Wine
# against the Linux build in two Wine locales, and on AVX2 and baseline processors under
# user-mode QEMU, and the conformance suite on both programs on each of those processors; fails
# when any test fails or any message, exit status or document differs.
source "$(dirname "$0")/../lib.sh"

ci_install --no-install-recommends g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine wine64 \
  locales clang-tidy googletest qemu-user

# Wine takes its ANSI code page from the host's locale: ja_JP.UTF-8 gives code page 932 (the
# tests check that it did), C.UTF-8 gives 1252 and is built into the C library.
if ! locale -a | grep -qx 'ja_JP.utf8'; then
  grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen
fi

toolchain=-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake
# docs/platforms.md's commands, each build directory configured with warnings as errors first,
# which the commands' own configure keeps.
cmake -S . -B build-windows "$toolchain" -DLURVO_WERROR=ON >/dev/null
run_doc_example windows-cross
echo "-- lurvo.exe's machine code"
(cd tests/windows && LURVO_WINDOWS_EXECUTABLE=../../build-windows/lurvo.exe \
  python3 -B -m unittest test_windows_machine_code)

# The unit tests and the differential run, built from the same sources with the same GCC and
# MinGW-w64 runtime, in the posix thread model that GoogleTest needs (lurvo.exe stays on the
# default one), with GoogleTest built from its sources; CTest runs each under Wine, headless in
# a prefix of its own, its server kept running while CTest starts a Wine process per test, and
# stopped at the end with the prefix.
echo "-- unit tests and the differential run under Wine"
cmake -S . -B build-windows-tests "$toolchain" -DLURVO_MINGW_THREADS=posix -DLURVO_BUILD_TESTS=ON \
  -DLURVO_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
wine_home=$(mktemp -d)
stop_wine() {
  WINEPREFIX="$wine_home/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$wine_home"
}
trap stop_wine EXIT
(
  unset DISPLAY WAYLAND_DISPLAY
  export WINEPREFIX="$wine_home/prefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot -i </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  run_doc_example windows-unit-tests
)
stop_wine
trap - EXIT

# The static step compiles only what builds on Linux; these files build only for Windows. The
# MinGW compiler's own library headers, as clang does not find them by itself.
echo "-- clang-tidy, Windows sources"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
tidy_args=(--quiet -p build-windows-tests --extra-arg=-nostdinc++
  "--extra-arg=-isystem$gcc_dir/include/c++"
  "--extra-arg=-isystem$gcc_dir/include/c++/x86_64-w64-mingw32")
mapfile -t windows_sources < <(git ls-files 'src/*windows*.cpp' 'src/os/wide_names.cpp' \
  'tests/windows/*.cpp' 'tests/unit/wide_names_test.cpp' 'tests/unit/durable_replace_windows_test.cpp')
for source in "${windows_sources[@]}"; do
  findings=$(clang-tidy "${tidy_args[@]}" "$source" 2>&1) || { echo "$findings"; exit 1; }
done
echo "no findings"

# lurvo.exe under Wine against the Linux build, as docs/platforms.md runs it.
CMAKE_FLAGS="-DLURVO_WERROR=ON" run_doc_example wine-tests

# The conformance suite on each build of the vector kernels, the Linux program's and
# lurvo.exe's under Wine: on this processor, and on an AVX2 and a baseline processor under QEMU
# where those take another build than this one.
conformance_start=$SECONDS
python3 tests/conformance/on_processors.py --linux-build build --windows-build build-windows \
  --jobs "$(nproc 2>/dev/null || echo 2)"
echo "== the conformance suite on each processor: $((SECONDS - conformance_start)) s"

# The release archive (lurvo.exe, the manual page as text, the README, its docs/ and the licence): its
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
