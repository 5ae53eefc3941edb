#!/usr/bin/env bash
# The library as a program of its own uses it. A shared build (with debug information) runs
# every test, the check of its exports among them, and is held to the ABI baseline in abi/. A
# static build, as the README installs it, and the shared build are installed into prefixes of
# their own, whose files are checked; the documents' C++ and C examples are built against each
# (their CMake projects and link lines) and ctypes runs over the shared one; then the consumer
# project (tests/consumer) is built against each install with find_package, against each with
# pkg-config, and from the source tree by add_subdirectory, and every document it makes is
# compared with the program's. The C interface's client
# (tests/c_interface/) is built as C99 with gcc and with clang against each install, static and
# shared, by find_package and by pkg-config, and Python's ctypes loads the installed shared
# library; each is held to the program's documents and messages and the C++ interface's
# vectors. Last, a shared Windows cross build makes the release archive (its lurvo.exe,
# statically linked, must run alone under Wine) and the developer archive, against which the
# consumer is cross-built and run under Wine, and the C client is built by MinGW-w64's gcc
# against its DLL and its static library and run under Wine. The installed liblurvo-dev
# package is 80-package.sh's.
source "$(dirname "$0")/../lib.sh"

ci_install --no-install-recommends abigail-tools pkg-config binutils clang libgtest-dev \
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine wine64 groff-base

jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
consumer=tests/consumer/consumer_builds.sh

echo "-- shared build with debug information: every test"
shared=build-library-shared
cmake -S . -B "$shared" -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLURVO_BUILD_TESTS=ON -DLURVO_WERROR=ON >/dev/null
cmake --build "$shared" -j "$jobs" >/dev/null
(cd "$shared" && ctest -N -R '^library\.exported_symbols$' | grep -qx 'Total Tests: 1') ||
  { echo "the shared build has no test of its exports"; exit 1; }
(cd "$shared" && ctest -j "$jobs" --output-on-failure -LE long)

echo "-- the ABI against its baseline ($(abidiff --version))"
python3 support/abi_baseline.py check "$shared/liblurvo.so.2"

# The static build and its install are the README's, into a prefix in a home of its own; its
# build directory configured with warnings as errors first, which the README's configure keeps.
echo "-- the README's install: a static build into \$HOME/opt/lurvo"
static=build-install
rm -rf "$static"
cmake -S . -B "$static" -DLURVO_WERROR=ON >/dev/null
home=$work/home
mkdir -p "$home"
HOME=$home run_doc_example install >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
static_prefix=$home/opt/lurvo

echo "-- installs"
cmake --install "$shared" --prefix "$work/shared" >/dev/null
library_dir() {
  dirname "$(find "$1" -name lurvo.pc -path '*/pkgconfig/*')"
}
static_lib=$(dirname "$(library_dir "$static_prefix")")
shared_lib=$(dirname "$(library_dir "$work/shared")")
headers=(lurvo.h conversion.h coordinate_format.h document_writer.h export.h lurvo_c.h outcome.h
  polygon_cursor.h shoreline_reader.h shoreline_records.h unit_vector.h version.h)
for prefix in "$static_prefix" "$work/shared"; do
  lib=$(dirname "$(library_dir "$prefix")")
  for file in "${headers[@]/#/include/lurvo/}" bin/lurvo; do
    [ -f "$prefix/$file" ] || { echo "$prefix lacks $file"; exit 1; }
  done
  for file in liblurvo.a cmake/lurvo/lurvoConfig.cmake cmake/lurvo/lurvoConfigVersion.cmake \
    cmake/lurvo/lurvoTargets.cmake pkgconfig/lurvo.pc; do
    [ -f "$lib/$file" ] || { echo "$lib lacks $file"; exit 1; }
  done
done
if compgen -G "$static_lib/liblurvo.so*" >/dev/null; then
  echo "the static install has a shared library"
  exit 1
fi
[ "$(readlink "$shared_lib/liblurvo.so")" = liblurvo.so.2 ] &&
  [ "$(readlink "$shared_lib/liblurvo.so.2")" = liblurvo.so.2.0.0 ] ||
  { echo "the links liblurvo.so -> liblurvo.so.2 -> liblurvo.so.2.0.0 are not installed"; exit 1; }
readelf -d "$shared_lib/liblurvo.so.2.0.0" | grep -q 'Library soname: \[liblurvo.so.2\]' ||
  { echo "the installed library's SONAME is not liblurvo.so.2"; exit 1; }
[ "$(stat -c %a "$shared_lib/liblurvo.so.2.0.0")" = 644 ] ||
  { echo "the installed shared library is executable"; exit 1; }
readelf -d "$work/shared/bin/lurvo" | grep -q 'Shared library: \[liblurvo.so.2\]' ||
  { echo "the shared install's lurvo does not link liblurvo.so.2"; exit 1; }
if readelf -d "$static_prefix/bin/lurvo" | grep -q liblurvo; then
  echo "the static install's lurvo links a shared liblurvo"
  exit 1
fi
echo "static and shared installs: headers, libraries, CMake package, pkg-config file"

# find_package(lurvo 2) takes any 2.x and refuses 1 and 3.
mkdir "$work/versions"
cat >"$work/versions/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(versions LANGUAGES NONE)
find_package(lurvo 2.0 CONFIG REQUIRED)
foreach(version 1 3)
  find_package(lurvo ${version} CONFIG QUIET)
  if(lurvo_FOUND)
    message(FATAL_ERROR "find_package(lurvo ${version}) accepted lurvo ${lurvo_VERSION}")
  endif()
endforeach()
EOF
cmake -S "$work/versions" -B "$work/versions/build" -DCMAKE_PREFIX_PATH="$work/shared" \
  >"$work/versions.log" 2>&1 || { cat "$work/versions.log"; exit 1; }
echo "find_package(lurvo 2.0) found it; 1 and 3 did not"

echo "-- docs/library.md's and docs/c-interface.md's examples against both installs"
examples=tests/doc_examples/installed_examples.sh
PKG_CONFIG_PATH="$static_lib/pkgconfig" bash "$examples" projects "$work/doc-static" static \
  "$PWD/$static/lurvo" -DCMAKE_PREFIX_PATH="$static_prefix"
LD_LIBRARY_PATH="$shared_lib" PKG_CONFIG_PATH="$shared_lib/pkgconfig" bash "$examples" projects \
  "$work/doc-shared" shared "$PWD/$static/lurvo" -DCMAKE_PREFIX_PATH="$work/shared"
doc_example convert_ctypes.py "$work/convert_ctypes.py"
LD_LIBRARY_PATH="$shared_lib" sh tests/doc_examples/ctypes_example_test.sh "$PWD/$static/lurvo" \
  data python3 "$work/convert_ctypes.py"

echo "-- the consumer project: its cases"
bash "$consumer" cases "$work" "$PWD/$static/lurvo" "$PWD/$static/make_shoreline"
ls -l "$work/cases"

echo "-- find_package, static install"
bash "$consumer" cmake "$work" cmake-static static -DCMAKE_PREFIX_PATH="$static_prefix"
echo "-- find_package, shared install, lurvo::lurvo"
bash "$consumer" cmake "$work" cmake-shared shared -DCMAKE_PREFIX_PATH="$work/shared"
echo "-- find_package, shared install, lurvo::lurvo_static"
bash "$consumer" cmake "$work" cmake-shared-static static -DCMAKE_PREFIX_PATH="$work/shared" \
  -DLURVO_CONSUMER_TARGET=lurvo_static
echo "-- pkg-config --static, static install"
PKG_CONFIG_PATH="$static_lib/pkgconfig" bash "$consumer" pkg-config "$work" pc-static static \
  --static
echo "-- pkg-config, shared install"
PKG_CONFIG_PATH="$shared_lib/pkgconfig" bash "$consumer" pkg-config "$work" pc-shared shared
echo "-- add_subdirectory of the source tree, static"
bash "$consumer" cmake "$work" subdirectory-static static -DLURVO_SOURCE_DIR="$PWD"
echo "-- add_subdirectory of the source tree, shared"
bash "$consumer" cmake "$work" subdirectory-shared shared -DLURVO_SOURCE_DIR="$PWD" \
  -DBUILD_SHARED_LIBS=ON

# Included by add_subdirectory, lurvo installs nothing of its own.
cmake --install "$work/subdirectory-static" --prefix "$work/subdirectory-install" >/dev/null
if [ -n "$(find "$work/subdirectory-install" -type f 2>/dev/null)" ]; then
  echo "add_subdirectory(lurvo) installed files:"
  find "$work/subdirectory-install" -type f
  exit 1
fi
echo "add_subdirectory: no install rule of lurvo's"

# The consumer must see a wrong document: one sample held to another's.
if "$work/cmake-static/lurvo_consumer" 1 "$work" "$work/cases/land-110m.b" \
  "$work/cases/synthetic_islands.xml" >"$work/wrong.log"; then
  cat "$work/wrong.log"
  echo "the consumer took another sample's document for its own"
  exit 1
fi
grep -q 'FAIL: .*convert_file' "$work/wrong.log" || { cat "$work/wrong.log"; exit 1; }
echo "the consumer refuses another sample's document"

# The C interface from C: gcc and clang, each install, find_package and pkg-config, static and
# shared; then ctypes over the installed shared library. The shared build's programs are the
# references (it has dump_unit_vectors).
c_clients=tests/c_interface/c_client_builds.sh
for cc in gcc clang; do
  echo "-- the C client, $cc: find_package and pkg-config, static and shared"
  bash "$c_clients" cmake "$shared" "$work" "c-$cc-cmake-static" static "$cc" \
    -DCMAKE_PREFIX_PATH="$static_prefix"
  bash "$c_clients" cmake "$shared" "$work" "c-$cc-cmake-shared" shared "$cc" \
    -DCMAKE_PREFIX_PATH="$work/shared"
  bash "$c_clients" cmake "$shared" "$work" "c-$cc-cmake-shared-static" static "$cc" \
    -DCMAKE_PREFIX_PATH="$work/shared" -DLURVO_CLIENT_TARGET=lurvo_static
  PKG_CONFIG_PATH="$static_lib/pkgconfig" bash "$c_clients" pkg-config "$shared" "$work" \
    "c-$cc-pc-static" static "$cc" --static
  PKG_CONFIG_PATH="$shared_lib/pkgconfig" bash "$c_clients" pkg-config "$shared" "$work" \
    "c-$cc-pc-shared" shared "$cc"
done
echo "-- ctypes over the installed shared library"
bash "$c_clients" ctypes "$shared" "$work" "$shared_lib/liblurvo.so.2"

echo "-- Windows: the release and developer archives of a shared cross build"
windows=build-windows-shared
cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake -DBUILD_SHARED_LIBS=ON \
  -DLURVO_WERROR=ON >/dev/null
cmake --build "$windows" -j "$jobs" >/dev/null
(cd tests/tools && LURVO_SHIPPED_FILES="../../$windows/liblurvo.dll:../../$windows/liblurvo.a" \
  python3 -B -m unittest -q test_no_platform_trigonometry)
rm -f "$windows"/lurvo-*-win64*.zip
(cd "$windows" && cpack -G ZIP >/dev/null)
python3 tests/windows/check_release_archive.py --linux-build "$static" \
  --archive "$(ls "$windows"/lurvo-*-win64.zip)"
python3 tests/windows/check_developer_archive.py --linux-build "$static" \
  --archive "$(ls "$windows"/lurvo-*-win64-dev.zip)"
echo "-- the C client, MinGW-w64's gcc against the developer archive's DLL and static library"
for linkage in shared static; do
  bash "$c_clients" windows "$shared" "$work" "$(ls "$windows"/lurvo-*-win64-dev.zip)" "$linkage"
done
echo "library installed, linked and held to the program in every way"
