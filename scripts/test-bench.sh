#!/usr/bin/env bash
# Test stage "bench": builds the benchmarks in build-bench and runs them
# briefly, so they cannot rot. No timing is judged: the benchmark's quick
# run checks that JpegLoad and JpegSave give what the bare loops give and
# that every call succeeds; the ratio script's quick run checks that the
# whole-process jobs give the same outputs as the library's tools and that
# the table and plot are made.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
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

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAN_BUILD_TESTS=OFF \
    -DTOLVAN_BUILD_BENCH=ON >/dev/null
targets=(TOLVAN tolvan_bench tolvan_process_meter)
has_host=0
if grep -q 'add_executable(tolvan\b' tools/CMakeLists.txt; then
    targets+=(tolvan)
    has_host=1
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

step "in-process benchmark, smallest picture, three iterations" "$build/bench/tolvan_bench" --smoke
if [ "$has_host" = 1 ]; then
    step "ratio table, smallest picture, one run" env TOLVAN_BENCH_BUILD="$build" \
        TOLVAN_BENCH_SIZES=0.3MP TOLVAN_BENCH_RUNS=1 TOLVAN_BENCH_MIN_TIME=0.01 \
        TOLVAN_BENCH_DOCS="$build/docs" bench/run-bench.sh
else
    echo "== bench: ratio table skipped: this tree has no reference host (tools/) yet"
fi

echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
