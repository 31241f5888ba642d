#!/usr/bin/env bash
# Makes the seed corpora for the fuzz targets from the JPEG library's sample
# files and small JPEGs made by its cjpeg in many of its modes (progressive,
# arithmetic, grey, restart intervals, other block sizes and samplings), plus
# the corrupt files of tests/corrupt_files, and, for the save target, the
# pictures JpegLoad makes of them. The kit's targets take the JPEG files as
# they are (jpeg/) and the pictures as they are (picture/, with djpeg's, which
# leave biSizeImage 0).
#   fuzz/make-corpus.sh BUILD_FOLDER CORPUS_FOLDER
# CORPUS_FOLDER/load, save, jpeg, picture, exif (JPEGs with EXIF
# orientation segments in both byte orders) and icc (JPEGs with ICC profile
# chunks, in order and not) are made afresh.
set -euo pipefail

build="$1" out="$2"
lib="$build/libjpeg"
samples="$lib/share/testimages"
cjpeg="$lib/bin/cjpeg" djpeg="$lib/bin/djpeg"
rm -rf "$out/load" "$out/save" "$out/jpeg" "$out/picture" "$out/exif" "$out/icc"
mkdir -p "$out/load" "$out/save" "$out/jpeg" "$out/picture" "$out/exif" "$out/icc"
jpegs="$out/jpeg"

# Small pictures to encode, cut from the sample by the library's scaling.
"$djpeg" -scale 1/8 -pnm -outfile "$jpegs/small.ppm" "$samples/testimg.jpg"
"$djpeg" -scale 1/4 -pnm -outfile "$jpegs/medium.ppm" "$samples/testimg.jpg"
"$djpeg" -scale 1/8 -grayscale -pnm -outfile "$jpegs/small.pgm" "$samples/testimg.jpg"

cp "$samples/testimg.jpg" "$samples/testimgp.jpg" "$jpegs/"
n=0
encode() { # INPUT SWITCHES...
    local input="$1"
    shift
    n=$((n + 1))
    "$cjpeg" "$@" -outfile "$jpegs/made-$n.jpg" "$jpegs/$input"
}
for switches in "" "-progressive" "-arithmetic" "-arithmetic -progressive" "-optimize" \
    "-restart 1" "-restart 3B" "-progressive -restart 1" "-quality 5" "-quality 100" \
    "-sample 1x1" "-sample 2x1" "-sample 1x2,2x1,1x1" "-block 1" "-block 4" "-block 13" "-block 16" \
    "-rgb" "-rgb1" "-bgycc" "-dct float" "-smooth 40" "-quality 2"; do
    # shellcheck disable=SC2086
    encode small.ppm $switches
done
for switches in "-grayscale" "-progressive" "-arithmetic -progressive -block 6" "-restart 1"; do
    # shellcheck disable=SC2086
    encode small.pgm $switches
done
encode medium.ppm -progressive
encode medium.ppm -arithmetic
# Markers after the image data, which the library reads (and refuses) only
# when the rows are done and the host's picture has been made.
{ head -c -2 "$jpegs/made-1.jpg"; printf '\xff\x02\xff\xd9'; } >"$jpegs/after-data-unknown-marker.jpg"
{ head -c -2 "$jpegs/made-1.jpg"; printf '\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00\xff\xd9'; } \
    >"$jpegs/after-data-second-frame.jpg"

# A load input: the host's limits, a flags byte, then the file.
bytes() { printf "$(printf '\\x%02x' "$@")"; }
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)); }
load_input() { # JPEG MAX_W MAX_H FLAGS
    { le32 "$2"; le32 "$3"; bytes "$4"; cat "$1"; } >"$out/load/$(basename "$1" .jpg)-$2x$3-$4.in"
}
limits=("0 0 0" "16 16 1" "300 300 0" "40 0 2" "0 25 1" "1 1 0")
# The corrupt files the suites keep (tests/corrupt_files).
corrupt="$(cd "$(dirname "$0")/.." && pwd)/tests/corrupt_files"
for jpeg in "$corrupt"/*.jpg; do
    load_input "$jpeg" 0 0 0
done
i=0
for jpeg in "$jpegs"/*.jpg; do
    load_input "$jpeg" ${limits[$((i % ${#limits[@]}))]}
    load_input "$jpeg" 0 0 0
    i=$((i + 1))
done

# Save inputs: what JpegLoad makes of the small files, and of two at 1/8.
"$build/fuzz/make_pictures" "$out/save" 0 0 "$jpegs"/made-*.jpg
"$build/fuzz/make_pictures" "$out/save" 32 32 "$samples/testimg.jpg" "$samples/testimgp.jpg"
rm -f "$jpegs"/*.ppm "$jpegs"/*.pgm
# Pictures alone: the save inputs less their flags byte, and djpeg's.
for input in "$out/save"/*; do
    tail -c +2 "$input" >"$out/picture/$(basename "$input")"
done
for jpeg in "$jpegs"/made-1.jpg "$jpegs"/made-10.jpg "$jpegs"/made-24.jpg; do
    "$djpeg" -bmp -colors 256 -outfile "$out/picture/djpeg-$(basename "$jpeg" .jpg).bmp" "$jpeg"
    "$djpeg" -bmp -outfile "$out/picture/djpeg-24-$(basename "$jpeg" .jpg).bmp" "$jpeg"
done
# EXIF inputs: an APP1 segment with one orientation entry, little-endian
# (II) and big-endian (MM), after SOI of a small JPEG, and alone.
for value in 1 6 8; do
    { bytes 0xff 0xd8 0xff 0xe1 0 34; printf 'Exif\0\0'; bytes 0x49 0x49 0x2a 0 8 0 0 0 1 0 0x12 0x01 3 0 1 0 0 0 \
        "$value" 0 0 0 0 0 0 0; tail -c +3 "$jpegs/made-1.jpg"; } >"$out/exif/ii-$value.jpg"
    { bytes 0xff 0xd8 0xff 0xe1 0 34; printf 'Exif\0\0'; bytes 0x4d 0x4d 0 0x2a 0 0 0 8 0 1 0x01 0x12 0 3 0 0 0 1 0 \
        "$value" 0 0 0 0 0 0; tail -c +3 "$jpegs/made-1.jpg"; } >"$out/exif/mm-$value.jpg"
done
{ bytes 0x49 0x49 0x2a 0 8 0 0 0 1 0 0x12 0x01 3 0 1 0 0 0 3 0 0 0 0 0 0 0; } >"$out/exif/tiff-ii-3.in"
{ bytes 0x4d 0x4d 0 0x2a 0 0 0 8 0 1 0x01 0x12 0 3 0 0 0 1 0 3 0 0 0 0 0 0; } >"$out/exif/tiff-mm-3.in"
# ICC inputs: a small JPEG with a profile of 40 bytes in two chunks, in
# order and the other way round; and chunk numbers and a body alone (the
# target cuts them into three chunks).
icc_chunk() { # SEQUENCE COUNT BODY
    bytes 0xff 0xe2 0 $((16 + ${#3})); printf 'ICC_PROFILE\0'; bytes "$1" "$2"; printf '%s' "$3"
}
{ bytes 0xff 0xd8; icc_chunk 1 2 'profile-head-of-twenty'; icc_chunk 2 2 'and-its-tail-of-18';
    tail -c +3 "$jpegs/made-1.jpg"; } >"$out/icc/in-order.jpg"
{ bytes 0xff 0xd8; icc_chunk 2 2 'and-its-tail-of-18'; icc_chunk 1 2 'profile-head-of-twenty';
    tail -c +3 "$jpegs/made-1.jpg"; } >"$out/icc/reversed.jpg"
{ bytes 0x39 3; printf 'a profile cut into three chunks'; } >"$out/icc/chunks-1-2-3.in"
echo "corpus: $(ls "$out/load" | wc -l) load inputs, $(ls "$out/save" | wc -l) save inputs," \
    "$(ls "$jpegs" | wc -l) JPEG files, $(ls "$out/picture" | wc -l) pictures, $(ls "$out/exif" | wc -l) exif inputs, $(ls "$out/icc" | wc -l) icc inputs in $out"
