#!/usr/bin/env bash
# The main suite: builds the module, the reference host and the tests in
# build/ with the system compiler, runs every CTest suite, and checks the
# module's exports and imports.
set -euo pipefail
cd "$(dirname "$0")/../.."
STAGE=linux
source scripts/lib/stage-common.sh
stage_configure build
stage_build build
ctest --test-dir build --output-on-failure -j"$tolvan_jobs"
# What the module shows the loader: the two entry points, libc alone.
bash scripts/tools/check-exports.sh linux build/TOLVAN.so
