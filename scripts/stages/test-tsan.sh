#!/usr/bin/env bash
# ThreadSanitizer stage: builds the module, the JPEG library, the
# two-thread test and the unit suite with -fsanitize=thread in build-tsan,
# and runs the two-thread test, which has two threads load and save at once
# through different host tables, and the host-table tests, where one call's
# late message must reach its own table while another thread's call, with
# a table freed when it returns, runs meanwhile.
set -euo pipefail
cd "$(dirname "$0")/../.."
STAGE=tsan
source scripts/lib/stage-common.sh
stage_configure build-tsan -DTOLVAN_SANITIZE=thread -DTOLVAN_BUILD_BENCH=OFF
stage_build build-tsan thread_tests unit_tests
# Any report fails the run at once, with both stacks of a race.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
if build-tsan/tests/threads/thread_tests && build-tsan/tests/unit/unit_tests --gtest_filter='HostTable.*'; then
    echo "tsan: two-thread and host-table tests clean under ThreadSanitizer in $(stage_seconds)s"
else
    echo "tsan: FAILED (see the report above)"
    exit 1
fi
