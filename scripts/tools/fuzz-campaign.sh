#!/usr/bin/env bash
# A longer fuzz campaign for JpegLoad, JpegSave and the host kit: builds the targets as
# the fuzz stage does, then runs both at once for SECONDS each (default
# 900) with several jobs each (libFuzzer's fork mode, crashes collected
# rather than stopping the run). The corpora in build-fuzz/campaign/ grow
# from run to run. Prints each target's inputs run, coverage, features,
# corpus and crash counts, and lists every finding; exits non-zero if
# there is any. Findings go into build-fuzz/campaign/TARGET/; each one
# becomes a case of the suite for what it breaks (tests/README.md).
#   scripts/tools/fuzz-campaign.sh [SECONDS [TARGET...]]
# TARGETs (default: all of load, save, diff_load, diff_save and the kit's
# kit_frame, kit_picture, kit_frame32, kit_picture32) run at once, sharing
# out half of TOLVAN_JOBS (default: the cores there are) as fork-mode jobs,
# at least one each.
# TOLVAN_FUZZ_MAX_LEN caps the inputs' size (libFuzzer's -max_len), which
# keeps the save targets fast; unset, libFuzzer chooses. TOLVAN_FUZZ_FORK=0
# runs each target in one process instead (no fork mode: several times the
# inputs on a busy machine, but a target stops at its first finding).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
# shellcheck source=../lib/fuzz-common.sh
source scripts/lib/fuzz-common.sh

seconds="${1:-900}"
[ $# -gt 1 ] && fuzz_targets=("${@:2}")
jobs=$(( TOLVAN_JOBS / (2 * ${#fuzz_targets[@]}) ))
[ "$jobs" -ge 1 ] || jobs=1
[ "${TOLVAN_FUZZ_FORK:-1}" != 0 ] || jobs=0
echo "fuzz-campaign: building the targets and corpora in $fuzz_build"
fuzz_prepare
echo "fuzz-campaign: ${seconds}s per target, $jobs jobs each, ${fuzz_targets[*]} at once"

max_len=()
[ -n "${TOLVAN_FUZZ_MAX_LEN:-}" ] && max_len=(-max_len="$TOLVAN_FUZZ_MAX_LEN")

declare -A pid
for target in "${fuzz_targets[@]}"; do
    work="$fuzz_build/campaign/$target"
    mkdir -p "$work/corpus"
    mode=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    [ "$jobs" -eq 0 ] && mode=(-print_final_stats=1)
    "$fuzz_build/fuzz/${target}_fuzzer" "${mode[@]}" "${max_len[@]}" \
        -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -dict="${fuzz_dict[$target]}" \
        -artifact_prefix="$work/" "$work/corpus" "$fuzz_build/seed/${fuzz_seed[$target]}" >"$work/log" 2>&1 &
    pid[$target]=$!
done

found=0
for target in "${fuzz_targets[@]}"; do
    wait "${pid[$target]}" || true
done
for target in "${fuzz_targets[@]}"; do
    work="$fuzz_build/campaign/$target"
    # Fork mode's status lines: #runs: cov: ft: corp: exec/s oom/timeout/crash: a/b/c time: ...
    last=$(grep -E '^#[0-9]+: cov:' "$work/log" | tail -n 1 || true)
    runs=$(echo "$last" | sed -E 's/^#([0-9]+):.*/\1/')
    if [ "$jobs" -eq 0 ]; then
        # One process: its final statistics, and the seconds it was given.
        runs=$(fuzz_field stat::number_of_executed_units "$(cat "$work/log")")
        last="time: $seconds oom/timeout/crash: ?"
    fi
    read -r edges features < <(fuzz_corpus_coverage "$target" "$work/corpus")
    seconds_run=$(fuzz_field time "$last")
    rate="?"
    [ -n "$runs" ] && [ "$seconds_run" != "?" ] && [ "$seconds_run" -gt 0 ] && rate=$((runs / seconds_run))
    echo "fuzz-campaign: $target: ${runs:-?} inputs in ${seconds_run}s ($rate/s)," \
        "oom/timeout/crash $(fuzz_field oom/timeout/crash "$last");" \
        "corpus of $(ls "$work/corpus" | wc -l) inputs covering $edges edges, $features features"
    for f in $(fuzz_findings "$work"); do
        found=1
        echo "  finding: $f"
    done
done
if [ "$found" -ne 0 ]; then
    echo "fuzz-campaign: findings above; reproduce one with build-fuzz/fuzz/TARGET_fuzzer FILE"
    exit 1
fi
echo "fuzz-campaign: no findings"
