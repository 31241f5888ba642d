#!/usr/bin/env bash
# The whole test command: sets up a fresh machine (Debian packages, the
# pinned libjpeg tarball), then runs every test stage in order and prints
# one line per stage and a closing tally. A failed stage fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-packages.sh || { echo "setup failed"; exit 1; }
bash scripts/fetch-libjpeg.sh || { echo "libjpeg tarball could not be had"; exit 1; }

stages=(linux sanitize win32 win64 aarch64 i386 memcheck tsan fuzz bench package reproducible demo)
passed=0 failed=0 summary=()
for stage in "${stages[@]}"; do
    script="scripts/test-$stage.sh"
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
