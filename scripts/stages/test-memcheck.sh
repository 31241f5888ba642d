#!/usr/bin/env bash
# Valgrind memcheck stage: builds the whole suite without sanitizers in
# build-memcheck and runs every CTest test under memcheck. A test fails on
# any memory error and on any definitely or indirectly lost block, in the
# test process, in the module it loads and in the JPEG library. The
# reference tools the tests start (cjpeg, djpeg) are not traced.
set -euo pipefail
cd "$(dirname "$0")/../.."
STAGE=memcheck
source scripts/lib/stage-common.sh
stage_configure build-memcheck -DTOLVAN_SANITIZE= -DTOLVAN_BUILD_BENCH=OFF -DTOLVAN_EXHAUSTIVE_TESTS=OFF
stage_build build-memcheck

valgrind_options="--error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --trace-children=no --num-callers=30"
# What ctest -T memcheck reads; written here as the project has no
# dashboard configuration of its own.
cat > build-memcheck/DartConfiguration.tcl <<CONF
SourceDirectory: $PWD
BuildDirectory: $PWD/build-memcheck
MemoryCheckCommand: $(command -v valgrind)
MemoryCheckCommandOptions: $valgrind_options
CONF

if ctest --test-dir build-memcheck -T memcheck -j"$tolvan_jobs" --output-on-failure --timeout 600; then
    echo "memcheck: every test clean under valgrind in $(stage_seconds)s"
else
    echo "memcheck: FAILED; logs in build-memcheck/Testing/Temporary/MemoryChecker.*.log"
    exit 1
fi
