#!/usr/bin/env bash
# Test stage "bench": builds the benchmarks in build/ and runs them
# briefly, so they cannot rot. No timing is judged: the benchmark's quick
# run checks that JpegLoad and JpegSave give what the bare loops give and
# that every call succeeds; the ratio script's quick run checks that the
# whole-process jobs give the same outputs as the library's tools and that
# the table and plot are made; the Python threads benchmark runs once,
# small.
set -euo pipefail
cd "$(dirname "$0")/../.."
STAGE=bench
source scripts/lib/stage-common.sh

build=build
passed=0
failed=0
step() {
    local name=$1
    shift
    echo "== bench: $name"
    if "$@"; then
        echo "-- passed: $name"
        passed=$((passed + 1))
    else
        echo "-- FAILED: $name"
        failed=$((failed + 1))
    fi
}

# The main build folder, configured as the main suite configures it, so
# after that stage nothing is built again.
stage_hold "$build"
stage_configure_once "$build"
stage_build "$build" TOLVAN tolvan tolvan_bench tolvan_process_meter tolvan_kit
stage_release

step "in-process benchmark, smallest picture, three iterations" "$build/bench/tolvan_bench" --smoke
step "ratio table, smallest picture, one run" env TOLVAN_BENCH_BUILD="$build" \
    TOLVAN_BENCH_SIZES=0.3MP TOLVAN_BENCH_RUNS=1 TOLVAN_BENCH_MIN_TIME=0.01 \
    TOLVAN_BENCH_DOCS="$build/bench-docs" bench/run-bench.sh
step "Python over threads, small picture, one run" /usr/bin/python3 bench/python_threads.py "$build" \
    --runs 1 --items 4 --size 320x240 --threads 1,2

echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
