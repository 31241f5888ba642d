#!/usr/bin/env bash
# The test command: sets up a fresh machine (Debian packages, the pinned
# libjpeg tarball), then runs the test stages named (scripts/stages/), by
# default every one, two at a time (below), and prints one line per stage
# and a closing tally. A failed stage fails the run.
#   scripts/test.sh [STAGE...]     e.g. scripts/test.sh linux win64
set -uo pipefail
cd "$(dirname "$0")/.."

# Every stage, in the order they start: the long ones that cannot run
# beside each other (package and reproducible) early, so that neither waits
# for the other at the end; the short ones last, where they fill the gaps;
# the fuzz stage, which runs alone, when the others are done.
all_stages=(linux package sanitize reproducible win32 win64 aarch64 memcheck i386 tsan bench demo fuzz)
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

# Stages run two at a time (TOLVAN_STAGE_LANES: how many; 1 runs them one
# after another): one stage's serial steps (configuring, libjpeg's own
# configure script, a suite's last long case, Wine starting) leave a core
# idle that the other stage's compiling or testing takes. Stages that share
# folders never run together (stage_holds), and the fuzz stage runs alone,
# so that its minute has the whole machine. Run together, each stage's
# output goes to build-logs/STAGE.log and is shown whole when it ends.
lanes="${TOLVAN_STAGE_LANES:-2}"
[ "${#stages[@]}" -gt 1 ] || lanes=1

# What a stage must hold alone: build, the main build folder; package, the
# tree's package builds (build-package/ and out/, where the reproducible
# stage builds too); machine, every core.
stage_holds() {
    case "$1" in
    linux | memcheck | bench) echo build ;;
    package | reproducible) echo package ;;
    fuzz) echo machine ;;
    esac
}

# A stage may start when nothing runs, or when neither it nor a running
# stage holds every core and no running stage holds what it holds.
declare -A running_since=() stage_pid=()
may_start() { # STAGE
    local holds other
    holds="$(stage_holds "$1")"
    [ ${#running_since[@]} -gt 0 ] || return 0
    [ "$holds" != machine ] || return 1
    for other in "${!running_since[@]}"; do
        case "$(stage_holds "$other")" in
        machine) return 1 ;;
        "") ;;
        "$holds") return 1 ;;
        esac
    done
}

# Runs one stage, in a subshell of its own, and then writes the processor
# seconds (user and system) it took, from that shell's count of the
# children it waited for, into CPU_FILE. The linux stage, which builds
# build/ whole, holds its lock (stage_hold, scripts/lib/stage-common.sh)
# throughout, for which a stage that builds its reference module there
# meanwhile waits; flock -o keeps the lock from a program the stage leaves
# running.
run_stage() { # STAGE CPU_FILE
    local status=0 command=(bash "scripts/stages/test-$1.sh")
    if [ "$1" = linux ] && [ "$lanes" -gt 1 ]; then
        mkdir -p build
        command=(flock -o build/.stage-lock "${command[@]}")
    fi
    "${command[@]}" || status=$?
    # times itself must run in this shell: in a pipeline it would count
    # the children of a subshell of its own.
    times >"$2"
    tail -n 1 "$2" | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d\n", s }' >"$2.sum"
    mv "$2.sum" "$2"
    return "$status"
}

logs=build-logs
mkdir -p "$logs"
declare -A result=()
passed=0 failed=0
finish() { # STAGE STATUS
    local stage="$1" cpu
    if [ "$lanes" -gt 1 ]; then
        echo "=== stage $stage ==="
        cat "$logs/$stage.log"
    fi
    cpu="$(cat "$logs/$stage.cpu" 2>/dev/null || echo "?")"
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1)) result[$stage]=passed
    else
        failed=$((failed + 1)) result[$stage]=FAILED
    fi
    result[$stage]+=" in $(($(date +%s) - running_since[$stage]))s (${cpu}s of processor time)"
    unset "running_since[$stage]" "stage_pid[$stage]"
}

started=$(date +%s)
pending=("${stages[@]}")
while [ ${#pending[@]} -gt 0 ] || [ ${#running_since[@]} -gt 0 ]; do
    # Start the first waiting stages that may start, in the order asked.
    while [ ${#running_since[@]} -lt "$lanes" ]; do
        next=""
        for i in "${!pending[@]}"; do
            if may_start "${pending[i]}"; then next="${pending[i]}"; unset "pending[i]"; break; fi
        done
        [ -n "$next" ] || break
        pending=("${pending[@]}")
        running_since[$next]=$(date +%s)
        if [ "$lanes" -gt 1 ]; then
            echo "--- stage $next started$([ ${#running_since[@]} -eq 1 ] || echo " (with $(printf '%s\n' "${!running_since[@]}" | grep -vx "$next" | paste -sd' '))")"
            run_stage "$next" "$logs/$next.cpu" >"$logs/$next.log" 2>&1 </dev/null &
            stage_pid[$next]=$!
        else
            echo "=== stage $next ==="
            status=0
            (run_stage "$next" "$logs/$next.cpu") || status=$?
            finish "$next" "$status"
        fi
    done
    [ ${#stage_pid[@]} -gt 0 ] || continue
    status=0
    wait -n -p done_pid "${stage_pid[@]}" || status=$?
    for stage in "${!stage_pid[@]}"; do
        [ "${stage_pid[$stage]}" != "$done_pid" ] || finish "$stage" "$status"
    done
done

echo "=== summary ==="
for stage in "${stages[@]}"; do
    echo "$stage: ${result[$stage]}"
done
echo "all stages in $(($(date +%s) - started))s"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
