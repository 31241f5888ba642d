#!/usr/bin/env bash
# The demo stage: runs the README's first command as a reader does and
# checks what it leaves: every picture, and the PNG sheet, which must be a
# PNG holding the four pictures' combined size and equal, byte for byte, the
# sheet the README shows (docs/demo-sheet.png), so the README cannot show
# a stale picture. It also shows the packages the demo asks for.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "demo: the packages the demo asks for: $(bash scripts/setup-packages.sh demo --list)"
rm -f out/testimg*.bmp out/testimg-roundtrip.jpg out/testimg-sheet.png
bash scripts/demo.sh >build-demo.log 2>&1 || { tail -n 30 build-demo.log; echo "demo: FAILED: the demo failed"; exit 1; }
failures=()
for file in testimg.bmp testimg-fit100.bmp testimg-fit500.bmp testimg-roundtrip.jpg testimg-roundtrip.bmp; do
    [ -s "out/$file" ] || failures+=("out/$file missing")
done
sheet=out/testimg-sheet.png
le32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
be32() { od -An -tx1 -j"$2" -N4 "$1" | tr -d ' \n' | { read -r hex; echo $((16#$hex)); }; }
if [ "$(od -An -tx1 -N8 "$sheet" 2>/dev/null | tr -d ' ')" != 89504e470d0a1a0a ]; then
    failures+=("$sheet is not a PNG")
else
    # At least four pictures and five 12-pixel margins across (a column is
    # wider where its title is); the tallest, its title and margins down.
    want_w=12 want_h=0
    for bmp in testimg testimg-fit100 testimg-fit500 testimg-roundtrip; do
        want_w=$((want_w + $(le32 "out/$bmp.bmp" 18) + 12))
        h="$(le32 "out/$bmp.bmp" 22)"
        [ "$h" -gt "$want_h" ] && want_h="$h"
    done
    want_h=$((want_h + 44))
    got_w="$(be32 "$sheet" 16)" got_h="$(be32 "$sheet" 20)"
    got="${got_w}x$got_h"
    [ "$got_w" -ge "$want_w" ] && [ "$got_h" -eq "$want_h" ] ||
        failures+=("the sheet is $got, not at least ${want_w} wide and $want_h high")
    cmp -s "$sheet" docs/demo-sheet.png || failures+=("the sheet differs from docs/demo-sheet.png (copy it there)")
fi
if [ ${#failures[@]} -ne 0 ]; then
    printf 'demo: %s\n' "${failures[@]}"
    echo "demo: FAILED"
    exit 1
fi
echo "demo: passed (every picture written; the sheet $got is the README's)"
