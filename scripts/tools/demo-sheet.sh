#!/usr/bin/env bash
# Draws the demo's PNG sheet from four of the module's 8-bit BMP pictures
# with gnuplot (scripts/tools/demo-sheet.gp), each titled with its size:
#   demo-sheet.sh OUT.png TITLE1 BMP1 TITLE2 BMP2 TITLE3 BMP3 TITLE4 BMP4
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# le32 FILE OFFSET: a little-endian 32-bit field.
le32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
args=() sheet_w=12 sheet_h=0
for i in 1 2 3 4; do
    title="$1" bmp="$2"
    shift 2
    w="$(le32 "$bmp" 18)" h="$(le32 "$bmp" 22)"
    [ "$(od -An -tu2 -j28 -N2 "$bmp" | tr -d ' ')" = 8 ] || { echo "demo-sheet: $bmp is not 8-bit" >&2; exit 1; }
    # The palette (blue, green, red, 0 at 54) as "index red green blue".
    od -An -tu1 -v -w4 -j54 -N1024 "$bmp" | awk '{ print NR - 1, $3, $2, $1 }' >"$work/palette$i.txt"
    # A column is as wide as its picture or its title (7 pixels a letter).
    title="$title (${w}x$h)"
    column=$((${#title} * 7))
    [ "$w" -gt "$column" ] && column="$w"
    args+=(-e "f$i='$bmp'; w$i=$w; s$i=$(( (w + 3) / 4 * 4 )); h$i=$h; c$i=$column; p$i='$work/palette$i.txt'; t$i='$title'")
    sheet_w=$((sheet_w + column + 12))
    [ "$h" -gt "$sheet_h" ] && sheet_h="$h"
done
gnuplot "${args[@]}" -e "out='$out'; sheet_w=$sheet_w; sheet_h=$((sheet_h + 44))" "$here/demo-sheet.gp"
