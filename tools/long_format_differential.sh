#!/usr/bin/env bash
# The long differential run of the number format: fast paths against exact path on VALUES values
# (default 10^9), split over one process per core, each with its own seed. Not part of CI
# (about five minutes of one core per 10^9 values).
#
#   tools/long_format_differential.sh [BUILD_DIR [VALUES [JOBS]]]
set -euo pipefail
build_dir=${1:-build}
values=${2:-1000000000}
jobs=${3:-$(nproc)}
program="$build_dir/tests/format_differential"
[ -x "$program" ] || { echo "build first: make all BUILD_DIR=$build_dir" >&2; exit 2; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((job = 0; job < jobs; job++)); do
    # The structured sets (near halves, powers of two) once, in the first job.
    mode=$([ "$job" -eq 0 ] && echo all || echo random-only)
    "$program" $((values / jobs + 1)) $((1000 + job)) "$mode" >"$logs/$job.log" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
grep -h MISMATCH "$logs"/*.log || true
# One total line per path (the scalar one and each build of the writer's kernel that runs here).
grep -h -m1 '^kernel variants' "$logs/0.log" || true
awk '/^total/ { values[$2] += $3; compared[$2] += $5; refused[$2] += $7; mismatched[$2] += $9 }
     END { for (path in values)
               printf "all jobs, %s: %d values, %d compared, %d refused, %d mismatched\n",
                      path, values[path], compared[path], refused[path], mismatched[path] }' \
    "$logs"/*.log
exit $status
