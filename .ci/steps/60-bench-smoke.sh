#!/usr/bin/env bash
# Builds the benchmark (warnings as errors) and runs each command of docs/speed.md's example
# once, on tiny inputs (these options after its own, which they override), the Windows
# program's block path under Wine beside the Linux one's: a check that they build and run, not
# a measurement, so nothing here depends on the machine's speed.
source "$(dirname "$0")/../lib.sh"
ci_install --no-install-recommends libbenchmark-dev g++-mingw-w64-x86-64 wine wine64
tiny=(--sizes 2000,20000 --rounds 1 --quick --parallel 2 --parallel-vertices 20000)
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
doc_example bench "$commands"
while read -r line <&3; do
  command=${line%%#*}
  [ -n "${command// /}" ] || continue
  read -ra words <<<"$command"
  echo "-- ${words[*]} ${tiny[*]}"
  BUILD_DIR=build-bench CMAKE_FLAGS="-DLURVO_WERROR=ON" "${words[@]}" "${tiny[@]}" </dev/null
done 3<"$commands"
