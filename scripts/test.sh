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

# The processor seconds (user and system) of every process the stages
# have run and waited for so far, from bash's own count, into VAR. `times`
# must run in this shell, not in a subshell, to see them.
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
stages_cpu() { # VAR
    times >"$times_file"
    printf -v "$1" '%s' "$(tail -n 1 "$times_file" |
        awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }')"
}

# Each stage's line gives its time and the processor time it used, which
# shows how much of the time the cores were busy.
passed=0 failed=0 summary=()
for stage in "${stages[@]}"; do
    script="scripts/stages/test-$stage.sh"
    echo "=== stage $stage ==="
    start=$(date +%s)
    stages_cpu start_cpu
    if bash "$script"; then
        passed=$((passed + 1)); result=passed
    else
        failed=$((failed + 1)); result=FAILED
    fi
    stages_cpu end_cpu
    summary+=("$stage: $result in $(( $(date +%s) - start ))s ($((end_cpu - start_cpu))s of processor time)")
done
echo "=== summary ==="
printf '%s\n' "${summary[@]}"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
