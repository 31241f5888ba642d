#!/usr/bin/env bash
# The demo stage: runs the README's first command as a reader does and
# checks what it leaves: every picture, a thumbnail of each photo of its
# folder (fitted to 100x100, the sideways one upright), and the PNG sheet,
# which must be a PNG holding both rows of pictures and equal, byte for
# byte, the sheet the README shows (docs/demo-sheet.png), so the README
# cannot show a stale picture. It also shows the packages the demo asks
# for, and builds the module as a machine without clang's profiled build
# does: one warning line, and the module's stamp says so.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "demo: the packages the demo asks for: $(bash scripts/setup-packages.sh demo --list)"
rm -rf out/testimg*.bmp out/testimg-roundtrip.jpg out/testimg-sheet.png out/thumbs out/thumbs-bmp
bash scripts/demo.sh >build-demo.log 2>&1 || { tail -n 30 build-demo.log; echo "demo: FAILED: the demo failed"; exit 1; }
failures=()
for file in testimg.bmp testimg-fit100.bmp testimg-fit500.bmp testimg-roundtrip.jpg testimg-roundtrip.bmp; do
    [ -s "out/$file" ] || failures+=("out/$file missing")
done
le32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
be32() { od -An -tx1 -j"$2" -N4 "$1" | tr -d ' \n' | { read -r hex; echo $((16#$hex)); }; }
# Every photo's thumbnail: its longer side 100, the sideways one standing.
for photo in out/photos/*.jpg; do
    name="$(basename "$photo" .jpg)" bmp="out/thumbs-bmp/$(basename "$photo" .jpg).bmp"
    [ -s "out/thumbs/$name.jpg" ] && [ -s "$bmp" ] || { failures+=("no thumbnail of $photo"); continue; }
    w="$(le32 "$bmp" 18)" h="$(le32 "$bmp" 22)"
    [ "$w" = 100 ] || [ "$h" = 100 ] || failures+=("$name's thumbnail is ${w}x$h, not fitted to 100x100")
    [ "$name" != sideways ] || [ "$h" -gt "$w" ] || failures+=("the sideways photo's thumbnail is not upright (${w}x$h)")
done
[ "$(ls out/thumbs | wc -l)" -ge 4 ] || failures+=("fewer than four thumbnails: $(ls out/thumbs)")
sheet=out/testimg-sheet.png
if [ "$(od -An -tx1 -N8 "$sheet" 2>/dev/null | tr -d ' ')" != 89504e470d0a1a0a ]; then
    failures+=("$sheet is not a PNG")
else
    # Across, at least the wider row: its pictures and their 12-pixel
    # margins (a column is wider where its title is); down, each row's
    # tallest picture and its 20-pixel title, and the margins.
    want_w=0 want_h=12
    for row in "out/testimg.bmp out/testimg-fit100.bmp out/testimg-fit500.bmp out/testimg-roundtrip.bmp" \
        "$(echo out/thumbs-bmp/*.bmp)"; do
        row_w=12 row_h=0
        for bmp in $row; do
            row_w=$((row_w + $(le32 "$bmp" 18) + 12))
            h="$(le32 "$bmp" 22)"
            [ "$h" -gt "$row_h" ] && row_h="$h"
        done
        [ "$row_w" -gt "$want_w" ] && want_w="$row_w"
        want_h=$((want_h + 20 + row_h + 12))
    done
    got_w="$(be32 "$sheet" 16)" got_h="$(be32 "$sheet" 20)"
    got="${got_w}x$got_h"
    [ "$got_w" -ge "$want_w" ] && [ "$got_h" -eq "$want_h" ] ||
        failures+=("the sheet is $got, not at least ${want_w} wide and $want_h high")
    cmp -s "$sheet" docs/demo-sheet.png || failures+=("the sheet differs from docs/demo-sheet.png (copy it there)")
fi
# Without clang (a stand-in that compiles nothing), as the demo's own set
# leaves it: the build says it once, and so does the module's stamp.
unprofiled=build-demo-unprofiled
mkdir -p "$unprofiled"
if cmake -S . -B "$unprofiled" -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF -DTOLVAN_CLANG=/bin/false \
    >"$unprofiled/configure.log" 2>&1 && cmake --build "$unprofiled" -j"${TOLVAN_JOBS:-$(nproc)}" --target TOLVAN \
    >"$unprofiled/build.log" 2>&1; then
    warnings="$(grep -c '^warning: ' "$unprofiled/configure.log" || true)"
    [ "$warnings" = 1 ] && grep -q "^warning: libjpeg 9f is built without its profile.*no clang's profile runtime" \
        "$unprofiled/configure.log" || failures+=("without clang's profiled build: $warnings warning lines, not the one")
    build-demo/tolvan --module "$unprofiled/TOLVAN.so" --version | grep -qx 'libjpeg 9f, built without its profile' ||
        failures+=("the module built without the profile does not say so in its stamp")
else
    failures+=("the build without clang's profile failed (logs in $unprofiled)")
fi
if [ ${#failures[@]} -ne 0 ]; then
    printf 'demo: %s\n' "${failures[@]}"
    echo "demo: FAILED"
    exit 1
fi
echo "demo: passed (every picture and thumbnail written; the sheet $got is the README's; a build without the profile says so)"
