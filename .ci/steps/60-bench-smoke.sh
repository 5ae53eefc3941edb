#!/usr/bin/env bash
# Builds the benchmark (warnings as errors) and runs it once on tiny inputs: a check that it
# builds and runs, not a measurement, so nothing here depends on the machine's speed.
set -euo pipefail
if [ ! -f /usr/include/benchmark/benchmark.h ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev
fi
BUILD_DIR=build-bench CMAKE_FLAGS="-DLURVO_WERROR=ON" \
  bench/run_benchmarks.sh --sizes 2000,20000 --rounds 1 --quick \
  --parallel 2 --parallel-vertices 20000
