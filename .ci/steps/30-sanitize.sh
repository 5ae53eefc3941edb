#!/usr/bin/env bash
# The whole suite (unit and command-line tests, corpus replays, the differential number test)
# built with AddressSanitizer and UndefinedBehaviorSanitizer. The converter the command-line
# tests run is the sanitized one too; the first finding ends the process that made it, and so
# fails its test.
source "$(dirname "$0")/../lib.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
# docs/developing.md's command, the preset sanitized in build-asan, with warnings as errors and
# the sampled check of the sine and cosine against MPFR on fewer angles: the sanitizers slow it
# several times over, and the other builds run the full sample.
CMAKE_FLAGS="-DLURVO_WERROR=ON -DLURVO_SIN_COS_SAMPLE=2000000" run_doc_example sanitized-suite
