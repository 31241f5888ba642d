#!/usr/bin/env bash
# The main suite: builds the module, the reference host and the tests in
# build/ with the system compiler and runs every CTest suite.
set -euo pipefail
cd "$(dirname "$0")/.."
STAGE=linux
source scripts/stage-common.sh
stage_configure build
stage_build build
ctest --test-dir build --output-on-failure -j"$(nproc)"
