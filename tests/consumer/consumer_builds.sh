#!/usr/bin/env bash
# Builds the consumer project (tests/consumer) one way, checks how it is linked, and runs it on
# the cases. Called by the CI steps that install the library (85-library.sh: installed prefixes
# and the source tree; 80-package.sh: the installed liblurvo-dev package).
#
#   consumer_builds.sh cases WORK LURVO MAKE_SHORELINE
#       The cases in WORK/cases/: the three samples of data/ and a file made by make_shoreline
#       (200000 vertices, seed 7: more than one reader buffer of input), each with the document
#       that the program LURVO writes for it.
#   consumer_builds.sh cmake WORK NAME LINKAGE [CMAKE_ARGUMENT]...
#       Configures tests/consumer with the arguments (-DCMAKE_PREFIX_PATH=..., or
#       -DLURVO_SOURCE_DIR=...), builds it in WORK/NAME and runs it on the cases.
#   consumer_builds.sh pkg-config WORK NAME LINKAGE [--static]
#       Compiles consumer.cpp in one command with what `pkg-config lurvo` says (PKG_CONFIG_PATH
#       from the environment), --static adding Libs.private; then runs it on the cases.
#
# LINKAGE is what the program must show: "shared" (it needs liblurvo.so.2, and the loader finds
# it) or "static" (it needs no liblurvo at all). Any build failure, other linkage or document
# that differs from the program's fails.
set -euo pipefail
consumer_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$consumer_dir/../.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

check_linkage() {
  local program=$1 linkage=$2
  local needed
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $linkage in
    shared)
      grep -qx 'liblurvo.so.2' <<<"$needed" ||
        { echo "$program does not need liblurvo.so.2: $needed"; exit 1; }
      local resolved
      resolved=$(ldd "$program" | awk '$1 == "liblurvo.so.2" {print $3}')
      [ -n "$resolved" ] && [ "$resolved" != "not" ] ||
        { echo "the loader does not find liblurvo.so.2 for $program"; exit 1; }
      echo "$program: linked to $resolved"
      ;;
    static)
      if grep -q 'liblurvo' <<<"$needed"; then
        echo "$program needs $(grep liblurvo <<<"$needed"), not the static library"
        exit 1
      fi
      grep -q 'lurvo::v2::convert_file' <<<"$(nm -C "$program")" ||
        { echo "$program holds no lurvo::v2::convert_file"; exit 1; }
      echo "$program: the static library linked in"
      ;;
    *)
      echo "linkage: shared or static, not $linkage"
      exit 2
      ;;
  esac
}

run_cases() {
  local program=$1 work=$2
  local arguments=()
  local input
  for input in "$work"/cases/*.b; do
    arguments+=("$input" "${input%.b}.xml")
  done
  local scratch
  scratch=$(mktemp -d -p "$work")
  "$program" 8 "$scratch" "${arguments[@]}"
  rm -rf "$scratch"
}

what=${1:-}
case $what in
  cases)
    work=$2 lurvo=$3 make_shoreline=$4
    rm -rf "$work/cases"
    mkdir -p "$work/cases"
    cp "$source_dir"/data/land-110m.b "$source_dir"/data/land-50m.b \
      "$source_dir"/data/synthetic_islands.b "$work/cases/"
    "$make_shoreline" "$work/cases/generated.b" 200000 7
    for input in "$work"/cases/*.b; do
      mkdir "$work/cases/run"
      (cd "$work/cases/run" && "$lurvo" "$input")
      mv "$work/cases/run/output.xml" "${input%.b}.xml"
      rmdir "$work/cases/run"
    done
    ;;
  cmake)
    work=$2 name=$3 linkage=$4
    shift 4
    build=$work/$name
    rm -rf "$build"
    cmake -S "$consumer_dir" -B "$build" "$@" >"$work/$name.log" 2>&1 ||
      { cat "$work/$name.log"; exit 1; }
    grep 'lurvo .* found in' "$work/$name.log" || true
    cmake --build "$build" -j "$jobs" >>"$work/$name.log" 2>&1 ||
      { cat "$work/$name.log"; exit 1; }
    check_linkage "$build/lurvo_consumer" "$linkage"
    run_cases "$build/lurvo_consumer" "$work"
    ;;
  pkg-config)
    work=$2 name=$3 linkage=$4 static=${5:-}
    build=$work/$name
    rm -rf "$build"
    mkdir -p "$build"
    libs=$(pkg-config $static --libs lurvo)
    flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Werror -pthread)
    read -ra cflags <<<"$(pkg-config --cflags lurvo)"
    read -ra libs <<<"$libs"
    # A prefix of its own is not in the loader's path; the system's (PKG_CONFIG_PATH unset) is.
    if [ "$linkage" = shared ] && [ -n "${PKG_CONFIG_PATH:-}" ]; then
      libs+=("-Wl,-rpath,$(pkg-config --variable=libdir lurvo)")
    fi
    echo "c++ ${flags[*]} ${cflags[*]} consumer.cpp ${libs[*]}"
    c++ "${flags[@]}" "${cflags[@]}" "$consumer_dir/consumer.cpp" -o "$build/lurvo_consumer" \
      "${libs[@]}"
    check_linkage "$build/lurvo_consumer" "$linkage"
    run_cases "$build/lurvo_consumer" "$work"
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d'
    exit 2
    ;;
esac
