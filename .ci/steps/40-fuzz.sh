#!/usr/bin/env bash
# Each fuzz target for a bounded time (LURVO_FUZZ_SECONDS, default 60) with libFuzzer, ASan and
# UBSan, starting from the saved seeds in tests/corpus/<target>/ (read only: what the run finds
# goes to a scratch corpus). Prints the executions of each; any crash or broken invariant fails
# the step, and the input that caused it is kept in build-fuzz/artifacts/.
source "$(dirname "$0")/../lib.sh"
seconds=${LURVO_FUZZ_SECONDS:-60}

ci_install clang libclang-rt-14-dev

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DLURVO_FUZZ=ON -DLURVO_SANITIZE=ON \
    -DLURVO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)" --target fuzz_shoreline fuzz_coordinate

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/artifacts
for target in shoreline coordinate; do
    mkdir -p "$scratch/$target"
    log="$scratch/$target.log"
    if ! "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="build-fuzz/artifacts/$target-" \
        "$scratch/$target" "tests/corpus/$target" 2>"$log"; then
        tail -n 80 "$log"
        echo "fuzz_$target: failure; the input is in build-fuzz/artifacts/" >&2
        exit 1
    fi
    echo "fuzz_$target, $(grep -m1 -o 'Seed: [0-9]*' "$log"):"
    grep '^stat::' "$log"
done
