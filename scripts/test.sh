#!/usr/bin/env bash
# The test command: sets up a fresh machine (Debian packages, the pinned
# libjpeg tarball), then runs the test stages named (scripts/stages/), by
# default every one in order, and prints one line per stage and a closing
# tally. A failed stage fails the run.
#   scripts/test.sh [STAGE...]     e.g. scripts/test.sh linux win64
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(linux sanitize win32 win64 aarch64 i386 memcheck tsan fuzz bench package reproducible demo)
stages=("$@")
[ $# -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    case " ${all_stages[*]} " in
    *" $stage "*) ;;
    *) echo "scripts/test.sh: no stage '$stage'; the stages are: ${all_stages[*]}" >&2; exit 2 ;;
    esac
done

bash scripts/setup-packages.sh || { echo "setup failed"; exit 1; }
bash scripts/libjpeg/fetch-libjpeg.sh || { echo "libjpeg tarball could not be had"; exit 1; }

passed=0 failed=0 summary=()
for stage in "${stages[@]}"; do
    script="scripts/stages/test-$stage.sh"
    echo "=== stage $stage ==="
    start=$(date +%s)
    if bash "$script"; then
        passed=$((passed + 1)); result=passed
    else
        failed=$((failed + 1)); result=FAILED
    fi
    summary+=("$stage: $result in $(( $(date +%s) - start ))s")
done
echo "=== summary ==="
printf '%s\n' "${summary[@]}"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
