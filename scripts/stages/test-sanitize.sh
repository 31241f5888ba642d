#!/usr/bin/env bash
# Builds the module, the JPEG library with its cjpeg and djpeg, and every
# test suite with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize, then runs the whole suite there. Any sanitizer report
# fails the test it happens in (leaks included), and any failed test fails
# this script.
set -euo pipefail

cd "$(dirname "$0")/../.."
STAGE=sanitize
source scripts/lib/stage-common.sh
build=build-sanitize

stage_configure "$build" -DTOLVAN_SANITIZE=address,undefined -DTOLVAN_BUILD_BENCH=OFF
stage_build "$build"

# The reports go to the failing test's output; halting makes each one a
# failure rather than a line in a log.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

if ctest --test-dir "$build" -j"$tolvan_jobs" --output-on-failure >"$build/test.log" 2>&1; then
    grep -E "tests passed" "$build/test.log" | sed 's/^/sanitize: /'
    echo "sanitize: clean under AddressSanitizer and UndefinedBehaviorSanitizer"
else
    grep -E -A200 "tests passed|The following tests FAILED" "$build/test.log" | head -n 60 >&2 || true
    echo "sanitize: FAILED (full log: $build/test.log)" >&2
    exit 1
fi
