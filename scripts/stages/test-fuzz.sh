#!/usr/bin/env bash
# Fuzz stage of the test command: builds the fuzz targets for JpegLoad and
# JpegSave in build-fuzz, makes their seed corpora, runs each for about a
# minute (both at once) and fails on any crash, leak, timeout or
# out-of-memory. TOLVAN_FUZZ_SECONDS changes the minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
# shellcheck source=../lib/fuzz-common.sh
source scripts/lib/fuzz-common.sh

seconds="${TOLVAN_FUZZ_SECONDS:-60}"
echo "test-fuzz: building the targets and corpora in $fuzz_build"
fuzz_prepare

declare -A pid
for target in "${fuzz_targets[@]}"; do
    work="$fuzz_build/smoke/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    "$fuzz_build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -dict="${fuzz_dict[$target]}" -artifact_prefix="$work/" -print_final_stats=1 \
        "$work/corpus" "$fuzz_build/seed/${fuzz_seed[$target]}" >"$work/log" 2>&1 &
    pid[$target]=$!
done

failed=0
for target in "${fuzz_targets[@]}"; do
    work="$fuzz_build/smoke/$target"
    status=0
    wait "${pid[$target]}" || status=$?
    runs=$(fuzz_field stat::number_of_executed_units "$(cat "$work/log")")
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)
    cov=$(fuzz_field cov "$done_line")
    ft=$(fuzz_field ft "$done_line")
    findings=$(fuzz_findings "$work")
    if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
        failed=1
        echo "test-fuzz: $target FAILED (exit $status) after $runs inputs; log: $work/log"
        grep -E 'ERROR:|runtime error|fuzz host:|SUMMARY' "$work/log" | head -n 10 || true
        for f in $findings; do echo "  finding: $f"; done
    else
        echo "test-fuzz: $target ok: $runs inputs in ${seconds}s, coverage $cov edges, $ft features, no crash"
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "test-fuzz: FAILED"
    exit 1
fi
echo "test-fuzz: passed"
