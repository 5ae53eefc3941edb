#!/usr/bin/env bash
# The program as a user who wants only the program builds it: GoogleTest absent, a copy of the
# committed sources in a scratch directory. There `make sample` must build lurvo alone and
# convert the sample without a word about tests, and a plain `cmake -S . -B build` must
# configure with a clear message and build every program. GoogleTest is made absent for real where this can be: in a private
# mount namespace its headers, sources and CMake package lie under empty file systems and its
# pkg-config files are gone from their directory, so that neither CMake nor pkg-config finds a
# usable GoogleTest (its static libraries stay, of no use without a header); elsewhere CMake is
# told not to look. What counts is the build's outcome, no test configured: other copies of
# GoogleTest's sources may lie where no build looks (python3-mypy has one of its own under
# dist-packages), and are no concern of this step.
self=$(realpath "$0")
source "$(dirname "$self")/../lib.sh"

if [ "${1:-}" = --inside ]; then
  how=$2
  cd "$3"
  cmake_flags=()
  if [ "$how" = hidden ]; then
    for dir in /usr/include/gtest /usr/include/gmock /usr/local/include/gtest \
      /usr/local/include/gmock /usr/src/googletest /usr/src/gtest /usr/src/gmock \
      /usr/lib/*/cmake/GTest /usr/lib/cmake/GTest /usr/local/lib/cmake/GTest; do
      [ -d "$dir" ] && mount -t tmpfs -o ro,size=4k lurvo-hidden "$dir"
    done
    for pc in /usr/lib/*/pkgconfig/gtest.pc /usr/lib/pkgconfig/gtest.pc \
      /usr/local/lib/pkgconfig/gtest.pc; do
      [ -e "$pc" ] || continue
      others=$(mktemp -d -p "$PWD")
      cp -a "$(dirname "$pc")/." "$others"
      rm -f "$others"/gtest*.pc "$others"/gmock*.pc
      mount --bind "$others" "$(dirname "$pc")"
    done
    if command -v pkg-config >/dev/null; then
      for module in gtest gtest_main gmock gmock_main; do
        ! pkg-config --exists "$module" || { echo "pkg-config still finds $module"; exit 1; }
      done
    fi
    echo "-- GoogleTest hidden in a private mount namespace"
  else
    cmake_flags=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
    echo "-- no private mount namespace here: CMake told not to look for GoogleTest"
  fi

  echo "-- make sample"
  make sample JOBS="$(nproc)" CMAKE_FLAGS="${cmake_flags[*]}" >sample.log 2>&1 ||
    { cat sample.log; exit 1; }
  # make sample builds the program alone: it neither looks for the tests' libraries nor says
  # anything about tests (beyond the commands that make echoes).
  if grep -vE '^(cmake|\./)' sample.log | grep -qiE 'googletest|gtest|tests'; then
    cat sample.log
    echo "make sample printed a notice about tests"
    exit 1
  fi
  for program in make_shoreline tests/windows/dump_unit_vectors tests/lurvo_unit_tests \
    tests/lurvo_command_line_tests; do
    [ ! -e "build/$program" ] || { echo "make sample built $program too"; exit 1; }
  done
  tail -c 16 output.xml | grep -qx '</shorelinedata>' || { echo "output.xml incomplete"; exit 1; }
  echo "lurvo built alone; output.xml: $(wc -c <output.xml) bytes"

  echo "-- cmake -S . -B build-plain && cmake --build build-plain"
  cmake -S . -B build-plain "${cmake_flags[@]}" >plain.log 2>&1 || { cat plain.log; exit 1; }
  grep -q "GoogleTest not found" plain.log || { cat plain.log; exit 1; }
  cmake --build build-plain -j "$(nproc)" >>plain.log 2>&1 || { cat plain.log; exit 1; }
  for program in lurvo make_shoreline; do
    [ -x "build-plain/$program" ] || { echo "plain build lacks $program"; exit 1; }
  done
  [ ! -e build-plain/tests ] || { echo "plain build configured the tests"; exit 1; }
  targets=$(cmake --build build-plain --target help)
  for target in lurvo_unit_tests lurvo_command_line_tests format_differential gtest; do
    ! grep -qw "$target" <<<"$targets" || { echo "plain build has the target $target"; exit 1; }
  done
  cmp output.xml <(cd build-plain && ./lurvo ../data/land-110m.b >/dev/null && cat output.xml)
  echo "plain build: every program, no test"

  echo "-- tests asked for: configure must fail"
  if cmake -S . -B build-tests -DLURVO_BUILD_TESTS=ON "${cmake_flags[@]}" >tests.log 2>&1; then
    cat tests.log
    echo "configured with tests required and GoogleTest absent"
    exit 1
  fi
  grep -q "Could NOT find GTest" tests.log || { cat tests.log; exit 1; }
  echo "refused, as it should be"
  exit 0
fi

command -v make >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq make
}
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private bash "$self" --inside hidden "$copy"
else
  bash "$self" --inside disabled "$copy"
fi
