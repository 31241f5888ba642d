#!/usr/bin/env bash
# The first thing to run: sets up the packages, builds the module and its
# reference host, turns the library's sample JPEG into BMP pictures at a few
# fits, then saves the 1:1 picture back as a JPEG and loads that again.
# Everything it writes goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-packages.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"

tolvan=build/tolvan
sample=build/libjpeg/share/testimages/testimg.jpg
mkdir -p out

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}"; }

step "the sample at 1:1" "$tolvan" load "$sample" out/testimg.bmp
step "reduced to fit 100x100" "$tolvan" load --max 100x100 "$sample" out/testimg-fit100.bmp
step "enlarged to fit 500x500" "$tolvan" load --max 500x500 "$sample" out/testimg-fit500.bmp
step "the 1:1 picture saved as a JPEG" "$tolvan" save out/testimg.bmp out/testimg-roundtrip.jpg
step "and loaded again" "$tolvan" load out/testimg-roundtrip.jpg out/testimg-roundtrip.bmp

printf '\nDone. The module is %s, the host %s; the pictures are in %s:\n' \
    "$PWD/build/TOLVAN.so" "$PWD/$tolvan" "$PWD/out"
ls -l out/testimg.bmp out/testimg-fit100.bmp out/testimg-fit500.bmp \
    out/testimg-roundtrip.jpg out/testimg-roundtrip.bmp
