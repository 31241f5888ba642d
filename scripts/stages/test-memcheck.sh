#!/usr/bin/env bash
# Valgrind memcheck stage: runs every CTest test of the main build folder
# (build/, configured and built as the linux stage has them, so after that
# stage nothing is built again) under memcheck. A test fails on any memory
# error and on any definitely or indirectly lost block, in the test
# process, in the module it loads and in the JPEG library. The reference
# tools the tests start (cjpeg, djpeg) are not traced. Each suite program
# runs once for all its cases (starting a program under Valgrind costs most
# of a second), and every case is listed with its result. Left to the
# linux stage: the benchmark's smoke run and the exhaustive
# proof of the quantizer (its sampled proofs run here).
set -euo pipefail
cd "$(dirname "$0")/../.."
STAGE=memcheck
source scripts/lib/stage-common.sh
build=build
stage_hold "$build"
stage_configure_once "$build"
stage_build "$build"
stage_release

valgrind_options="--error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --trace-children=no --num-callers=30"
# What ctest -T memcheck reads; written here as the project has no
# dashboard configuration of its own.
cat > "$build/DartConfiguration.tcl" <<CONF
SourceDirectory: $PWD
BuildDirectory: $PWD/$build
MemoryCheckCommand: $(command -v valgrind)
MemoryCheckCommandOptions: $valgrind_options
CONF

export GTEST_FILTER=-Quantize.EqualsTheDivisionOnEveryDividend
if stage_suite_tests "$build" -T memcheck -LE bench -j"$tolvan_jobs" --output-on-failure --timeout 600; then
    echo "memcheck: every test clean under valgrind in $(stage_seconds)s"
else
    echo "memcheck: FAILED; logs in $build/Testing/Temporary/MemoryChecker.*.log"
    exit 1
fi
