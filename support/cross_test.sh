#!/usr/bin/env bash
# Builds lurvo and its tests for one Debian architecture with Debian's cross compiler
# (cmake/toolchains/) and tests the build under QEMU user mode, against a native amd64 build:
#
#   support/cross_test.sh ARCH [NATIVE_BUILD]
#
# ARCH is arm64, armhf, ppc64el, s390x, riscv64 or i386; NATIVE_BUILD (default build) holds the
# native lurvo, make_shoreline and dump_unit_vectors. The build goes to build-cross-ARCH, with
# warnings as errors. Then:
#  1. CTest runs the cross-built tests, each under the emulator: the unit tests (in the one
#     build of the vector kernels that exists there, the baseline: the others are x86-64's),
#     the command-line tests (lurvo started by the launcher of
#     tests/support/emulator_launcher.cmake), the replay of the fuzz corpus and the differential
#     number test with LURVO_CROSS_DIFFERENTIAL_VALUES values a path (by default 4.6 million:
#     the 3.6 million of its structured sets and a million random ones; twelve million
#     natively). The Python tools' tests and the manual page check run on the build machine and
#     are the native suite's; the block path's test on ten million vertices is left out too
#     (see below).
#  2. The documents of the three samples in data/, of a generated file
#     (LURVO_CROSS_VERTICES vertices from the native make_shoreline, which the cross-built one
#     must write byte for byte too) and of the file of polar, antimeridian and extreme vertices
#     (tests/windows/shoreline_files.py) must equal the native lurvo's byte for byte, and each
#     run must end with status 0. For i386 on an x86-64 machine whose kernel runs 32-bit
#     programs, each document is also made by the same program run by the processor itself,
#     through the i386 loader that the cross packages install, beside QEMU's emulation.
#  3. The raw unit vectors (dump_unit_vectors: to_unit_vectors through the vector builds, held
#     to to_unit_vector, both with lurvo's own correctly rounded sine and cosine) must equal the
#     native ones bit for bit.
#  4. The conformance suite (conformance/run): the cross-built lurvo under the emulator, by
#     the launcher, on every case; on i386 also run by this processor.
#  5. On i386, a build with x87 arithmetic (LURVO_X86_SSE2=OFF) must be refused at configure
#     time.
# Before the tests, the program and the static library must need and contain no sine or cosine
# of the platform's (tests/tools/test_no_platform_trigonometry.py, with the target's nm and
# objdump).
# LURVO_CROSS_JOBS sets the parallel jobs (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:?usage: support/cross_test.sh ARCH [NATIVE_BUILD]}
native=$(realpath "${2:-build}")
jobs=${LURVO_CROSS_JOBS:-$(nproc 2>/dev/null || echo 2)}
differential_values=${LURVO_CROSS_DIFFERENTIAL_VALUES:-4600000}
vertices=${LURVO_CROSS_VERTICES:-1000000}

case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  ppc64el) triplet=powerpc64le-linux-gnu ;;
  s390x) triplet=s390x-linux-gnu ;;
  riscv64) triplet=riscv64-linux-gnu ;;
  i386) triplet=i686-linux-gnu ;;
  *)
    echo "unknown architecture $arch: arm64, armhf, ppc64el, s390x, riscv64 or i386" >&2
    exit 2
    ;;
esac
for program in lurvo make_shoreline tests/windows/dump_unit_vectors; do
  [ -x "$native/$program" ] || { echo "no native $program in $native" >&2; exit 2; }
done

build=build-cross-$arch
echo "-- $arch: configure and build ($triplet, $build)"
mkdir -p "$build"
log=$build/cross_test_build.log
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLURVO_BUILD_TESTS=ON -DLURVO_WERROR=ON \
  -DLURVO_DIFFERENTIAL_VALUES="$differential_values" >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || { cat "$log"; exit 1; }
# The emulator and its options as CTest runs the tests with them, and the launcher that runs
# the target's lurvo under it, as the command-line tests do.
IFS=';' read -r -a emulator < <(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
  "$build/CMakeCache.txt") || true
[ ${#emulator[@]} -gt 0 ] || { echo "no emulator in $build (qemu-user installed?)" >&2; exit 1; }
launcher=$(realpath "$build/emulator_launcher/lurvo_under_emulator")
echo "emulator: ${emulator[*]}"

echo "-- $arch: no sine or cosine of the platform's in the program and the static library"
(cd tests/tools && LURVO_NM="$triplet-nm" LURVO_OBJDUMP="$triplet-objdump" \
  LURVO_SHIPPED_FILES="$(realpath "../../$build/lurvo"):$(realpath "../../$build/liblurvo.a")" \
  python3 -B -m unittest -q test_no_platform_trigonometry)

echo "-- $arch: tests under the emulator"
# Left out: the tests of the build machine's Python tools and manual page, which the native
# suite runs, and the block path against the plain one on ten million vertices, which takes a
# minute of an emulated core (most of the unit tests' time); the documents below, of 1.7
# million generated and edge vertices held against the native build's, stand in for it.
echo "not run here: tools.*, docs.*, BlockPath.*TenMillionVertices (see the script)"
(cd "$build" && ctest -j "$jobs" -LE long --output-on-failure --timeout 600 \
  -E '^(tools|docs)\.|BlockPath\.WriteTheDocumentOfThePlainPathOnTenMillionVertices')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inputs"
for sample in data/*.b; do
  cp "$sample" "$work/inputs/"
done
"$native/make_shoreline" "$work/inputs/generated.b" "$vertices" 7
python3 -B -c 'import sys; sys.path.insert(0, "tests/windows")
from shoreline_files import extreme_polygons
open(sys.argv[1], "wb").write(extreme_polygons())' "$work/inputs/extreme.b"

# Runs the command after DIR in the new directory DIR, where its output.xml goes; fails unless
# its status is 0 (a document is compared as well: a crash under an emulator can end with 0).
run_in() {
  local dir=$1 status=0
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$@") || status=$?
  [ "$status" -eq 0 ] || { echo "status $status: $*" >&2; return 1; }
}

echo "-- $arch: make_shoreline under the emulator"
"${emulator[@]}" "$build/make_shoreline" "$work/generated.b" "$vertices" 7
cmp "$work/inputs/generated.b" "$work/generated.b"
echo "the same $(wc -c <"$work/generated.b") bytes as the native make_shoreline's"

# i386 programs also run on this processor itself, where the kernel runs 32-bit programs (some
# x86-64 kernels are built or started without that).
by_this_processor=false
if [ "$arch" = i386 ] && [ "$(uname -m)" = x86_64 ]; then
  if "/usr/$triplet/lib/ld-linux.so.2" --version >/dev/null 2>&1; then
    by_this_processor=true
  else
    echo "not run: i386 on this processor, whose kernel does not run 32-bit programs"
  fi
fi

echo "-- $arch: documents against the native build's"
ways=(emulated)
if $by_this_processor; then
  ways+=(by-this-processor)
fi
for input in "$work"/inputs/*.b; do
  name=$(basename "$input" .b)
  run_in "$work/native/$name" "$native/lurvo" "$input"
  reference=$work/native/$name/output.xml
  for way in "${ways[@]}"; do
    if [ "$way" = emulated ]; then
      run_in "$work/$way/$name" "$launcher" "$input"
    else
      run_in "$work/$way/$name" "/usr/$triplet/lib/ld-linux.so.2" --library-path \
        "/usr/$triplet/lib" "$(realpath "$build/lurvo")" "$input"
    fi
    cmp "$reference" "$work/$way/$name/output.xml"
  done
  printf '%-20s %10d bytes, %s: the same bytes (%s)\n' "$name.b" "$(wc -c <"$reference")" \
    "${ways[*]}" "$(sha256sum <"$reference" | cut -c1-16)"
done

echo "-- $arch: raw unit vectors against the native build's"
for input in "$work"/inputs/*.b; do
  name=$(basename "$input" .b)
  "$native/tests/windows/dump_unit_vectors" "$input" "$work/$name.native.bin"
  "${emulator[@]}" "$build/tests/windows/dump_unit_vectors" "$input" "$work/$name.$arch.bin"
  python3 -B support/compare_unit_vectors.py "$work/$name.native.bin" "$work/$name.$arch.bin" \
    "$name.b"
done

echo "-- $arch: the conformance suite (conformance/run) under the emulator"
python3 -B conformance/run --quiet --jobs "$jobs" "$launcher"
if $by_this_processor; then
  echo "-- i386: the conformance suite run by this processor"
  python3 -B conformance/run --quiet --jobs "$jobs" "/usr/$triplet/lib/ld-linux.so.2" \
    --library-path "/usr/$triplet/lib" "$(realpath "$build/lurvo")"
fi

if [ "$arch" = i386 ]; then
  echo "-- i386: x87 arithmetic must be refused at configure time"
  if cmake -S . -B "$work/x87" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triplet.cmake" \
    -DLURVO_BUILD_TESTS=OFF -DLURVO_X86_SSE2=OFF >"$work/x87.log" 2>&1; then
    cat "$work/x87.log"
    echo "configured with x87 arithmetic"
    exit 1
  fi
  # CMake wraps the message's lines: compared with the line breaks taken out.
  refusal=$(tr -s ' \n' '  ' <"$work/x87.log")
  for words in "FLT_EVAL_METHOD is not 0" "x87 extended precision is not supported" \
    "static assertion failed: lurvo needs every double operation rounded to double"; do
    [[ $refusal == *"$words"* ]] || { cat "$work/x87.log"; echo "no \"$words\""; exit 1; }
  done
  echo "refused, with the reason"
fi
echo "-- $arch: passed"
