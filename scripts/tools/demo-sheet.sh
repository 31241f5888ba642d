#!/usr/bin/env bash
# Draws the demo's PNG sheet from the module's 8-bit BMP pictures with
# gnuplot (scripts/tools/demo-sheet.gp), in rows, each picture titled with
# its size:
#   demo-sheet.sh OUT.png TITLE BMP [TITLE BMP...] [-- TITLE BMP [TITLE BMP...]]...
# ("--" starts a new row).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# le32 FILE OFFSET: a little-endian 32-bit field.
le32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
margin=12 title_h=20
# Each picture's file, size, column and place: x from the left, and the
# top of its row from the top (gnuplot's origin, at the bottom, follows
# once the sheet's height is known).
args=() tops=() heights=() n=0 row_top=$margin row_h=0 x=$margin sheet_w=0
end_row() {
    [ "$x" -gt "$sheet_w" ] && sheet_w=$x
    row_top=$((row_top + title_h + row_h + margin)) row_h=0 x=$margin
}
while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
        end_row
        shift
        continue
    fi
    title="$1" bmp="$2"
    shift 2
    n=$((n + 1))
    w="$(le32 "$bmp" 18)" h="$(le32 "$bmp" 22)"
    [ "$(od -An -tu2 -j28 -N2 "$bmp" | tr -d ' ')" = 8 ] || { echo "demo-sheet: $bmp is not 8-bit" >&2; exit 1; }
    # The palette (blue, green, red, 0 at 54) as "index red green blue".
    od -An -tu1 -v -w4 -j54 -N1024 "$bmp" | awk '{ print NR - 1, $3, $2, $1 }' >"$work/palette$n.txt"
    # A column is as wide as its picture or its title (7 pixels a letter).
    title="$title (${w}x$h)"
    column=$((${#title} * 7))
    [ "$w" -gt "$column" ] && column="$w"
    args+=(-e "f$n='$bmp'; w$n=$w; s$n=$(( (w + 3) / 4 * 4 )); h$n=$h; x$n=$x; p$n='$work/palette$n.txt'; t$n='$title'")
    tops+=("$row_top") heights+=("$h")
    x=$((x + column + margin))
    [ "$h" -gt "$row_h" ] && row_h="$h"
done
end_row
sheet_h=$row_top
for i in $(seq 1 "$n"); do
    args+=(-e "y$i=$((sheet_h - tops[i - 1] - title_h - heights[i - 1]))")
done
gnuplot "${args[@]}" -e "n=$n; out='$out'; sheet_w=$sheet_w; sheet_h=$sheet_h" "$here/demo-sheet.gp"
