#!/usr/bin/env bash
# Measures what small but costly JPEG files do to one JpegLoad: a frame
# header that claims 65500x65500 in a few hundred bytes, and progressive
# files of a few tens of kilobytes with thousands of scans (and one with
# 1000, the most the module reads). For each it
# prints TOLVAN's result, time, peak memory and what the host was asked to
# allocate, and the library's own djpeg on the same file in the same run.
# Not part of the test command: it takes a few minutes.
#   scripts/tools/measure-costly.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
STAGE=measure-costly
source scripts/lib/stage-common.sh
build=build-costly
stage_configure "$build"
stage_build "$build" TOLVAN many_scans_jpeg measure_load

lib="$build/libjpeg"
files="$build/costly"
mkdir -p "$files"

# Rewrites the size in FILE's frame header (the first SOF0/1/2/9/10).
set_frame_size() { # FILE WIDTH HEIGHT
    local at
    at=$(LC_ALL=C grep -obUaP '\xff[\xc0\xc1\xc2\xc9\xca]' "$1" | head -n1 | cut -d: -f1)
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 >> 8)) $(($3 & 255)) $(($2 >> 8)) $(($2 & 255)))" \
        | dd of="$1" bs=1 seek=$((at + 5)) conv=notrunc status=none
}

echo "measure-costly: making the files"
# A flat 16x16 baseline JPEG whose header then claims 65500x65500.
{ printf 'P6\n16 16\n255\n'; head -c 768 /dev/zero | tr '\0' '\200'; } >"$files/flat16.ppm"
"$lib/bin/cjpeg" -outfile "$files/huge-header.jpg" "$files/flat16.ppm"
set_frame_size "$files/huge-header.jpg" 65500 65500
# The library's encoder, 2080 scans over 8192x8192, arithmetic coding.
"$build/tests/many_scans_jpeg" "$files/scans-arithmetic.jpg" 8192 8192 2080 arithmetic
# The same at the scan limit: the cost that stays once the limit holds.
"$build/tests/many_scans_jpeg" "$files/scans-1000-arithmetic.jpg" 8192 8192 1000 arithmetic
# The same progression, Huffman coded over 32x32, its header then claiming
# 8192x8192: every scan ends at once and still covers the whole picture.
"$build/tests/many_scans_jpeg" "$files/scans-huffman.jpg" 32 32 2080 huffman
set_frame_size "$files/scans-huffman.jpg" 8192 8192

# Address-space cap for runs whose library working memory would otherwise
# take most of the machine.
cap_kb=$((8 * 1024 * 1024))

measure() { # FILE MAX_W MAX_H DJPEG_SCALE [capped]
    local file="$files/$1" cap=unlimited
    [ "${5:-}" = capped ] && cap=$cap_kb
    printf '\n%s (%s bytes), limits %sx%s%s\n' "$1" "$(stat -c %s "$file")" "$2" "$3" \
        "$([ "$cap" = unlimited ] || echo ", address space capped at $((cap_kb / 1024 / 1024)) GB")"
    printf '  TOLVAN: '
    (ulimit -v "$cap"; "$build/bench/measure_load" "$build/TOLVAN.so" "$file" "$2" "$3")
    # djpeg with the same quantizer at the scale the fit chooses.
    local start end status=0
    start=${EPOCHREALTIME/./}
    (ulimit -v "$cap"; "$lib/bin/djpeg" -colors 256 -bmp -scale "$4" -outfile /dev/null "$file" \
        2>"$files/djpeg.err") || status=$?
    end=${EPOCHREALTIME/./}
    printf '  djpeg -scale %s: exit %s  %d.%02d s  "%s"\n' "$4" "$status" $(((end - start) / 1000000)) \
        $(((end - start) / 10000 % 100)) "$(head -c 200 "$files/djpeg.err" | tr '\n' ' ')"
}

measure huge-header.jpg 0 0 1/1 capped
measure huge-header.jpg 1024 768 1/8
measure scans-arithmetic.jpg 0 0 1/1
measure scans-arithmetic.jpg 1024 768 1/8
measure scans-huffman.jpg 0 0 1/1
measure scans-1000-arithmetic.jpg 0 0 1/1
