#!/usr/bin/env bash
# The first thing to run: sets up the few packages the Linux build and the
# demo need, builds the module and its reference host (no tests), turns the
# library's sample JPEG into BMP pictures at a few fits, saves the 1:1
# picture back as a JPEG and loads that again, makes thumbnails of a folder
# of JPEGs, and draws the pictures and the thumbnails on a PNG sheet.
# Everything it writes goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-packages.sh demo
scripts/libjpeg/fetch-libjpeg.sh
STAGE=demo
source scripts/lib/stage-common.sh
build=build-demo
stage_configure "$build" -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF
stage_build "$build" TOLVAN tolvan

tolvan="$build/tolvan"
sample="$build/libjpeg/share/testimages/testimg.jpg"
mkdir -p out

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}"; }

step "the sample at 1:1" "$tolvan" load "$sample" out/testimg.bmp
step "reduced to fit 100x100" "$tolvan" load --max 100x100 "$sample" out/testimg-fit100.bmp
step "enlarged to fit 500x500" "$tolvan" load --max 500x500 "$sample" out/testimg-fit500.bmp
step "the 1:1 picture saved as a JPEG" "$tolvan" save out/testimg.bmp out/testimg-roundtrip.jpg
step "and loaded again" "$tolvan" load out/testimg-roundtrip.jpg out/testimg-roundtrip.bmp
# A folder of photos: the sample, its progressive copy, the round trip and
# the sample as a camera held sideways stores it (the pixels as they are,
# an EXIF orientation 6 saying "turn a quarter clockwise to view").
rm -rf out/photos out/thumbs out/thumbs-bmp
mkdir -p out/photos
cp "$sample" out/photos/testimg.jpg
cp "$(dirname "$sample")/testimgp.jpg" out/photos/progressive.jpg
cp out/testimg-roundtrip.jpg out/photos/roundtrip.jpg
exif_orientation_6='\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
{ head -c 2 "$sample"; printf "$exif_orientation_6"; tail -c +3 "$sample"; } >out/photos/sideways.jpg
step "thumbnails of the folder" "$tolvan" thumb --size 100x100 -o out/thumbs out/photos/*.jpg
# The sheet draws 8-bit pictures: the thumbnails as the module loads them.
step "the thumbnails loaded for the sheet" "$tolvan" -q load -o out/thumbs-bmp out/thumbs/*.jpg
thumbs=()
for thumb in out/thumbs-bmp/*.bmp; do
    thumbs+=("thumbs/$(basename "$thumb" .bmp).jpg" "$thumb")
done
step "the pictures and the thumbnails on a sheet" bash scripts/tools/demo-sheet.sh out/testimg-sheet.png \
    "the sample, 1:1" out/testimg.bmp "fitted to 100x100" out/testimg-fit100.bmp \
    "enlarged to fit 500x500" out/testimg-fit500.bmp "after the round trip" out/testimg-roundtrip.bmp \
    -- "${thumbs[@]}"

printf '\nDone. The module is %s, the host %s; the pictures are in %s:\n' \
    "$PWD/$build/TOLVAN.so" "$PWD/$tolvan" "$PWD/out"
ls -l out/testimg.bmp out/testimg-fit100.bmp out/testimg-fit500.bmp \
    out/testimg-roundtrip.jpg out/testimg-roundtrip.bmp out/thumbs/*.jpg out/testimg-sheet.png
