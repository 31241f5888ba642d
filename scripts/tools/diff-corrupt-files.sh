#!/usr/bin/env bash
# The module against the same module over the stock library on damaged
# JPEG files, on one target: scripts/tools/corrupt_jpegs.py makes COUNT damaged
# copies of the library's sample files and the platform test's
# coefficient-overflow file, and the target's reference host loads them
# all (one batch per module and scale: 1:1, 1/2 and 2x) with
# build-TARGET/TOLVAN and TOLVAN_stock; every picture, every message and
# the exit status must be the same. Not part of the test command (the
# differential fuzz targets run on x86-64 only); a check of each target's
# SIMD routines where corrupt files take them out of range.
#   scripts/tools/diff-corrupt-files.sh linux|win32|win64|aarch64|i386 [COUNT [SEED]]
set -euo pipefail
cd "$(dirname "$0")/../.."
target="$1" count="${2:-2000}" seed="${3:-23}"
build="build-$target"
[ "$target" = linux ] && build=build
case "$target" in win*) ext=.dll ;; *) ext=.so ;; esac
[ -f "$build/CMakeCache.txt" ] || bash scripts/tools/build-target.sh "$target" "$build" >/dev/null
cmake --build "$build" -j"${TOLVAN_JOBS:-$(nproc)}" --target TOLVAN TOLVAN_stock tolvan >/dev/null
run=()
case "$target" in
    win*)
        . scripts/lib/wine-env.sh "$PWD/$build/wineprefix" "$target"
        wine_server_start
        trap wine_server_stop EXIT
        run=("$TOLVAN_WINE" "$build/tolvan.exe")
        ;;
    aarch64) run=(qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/tolvan") ;;
    *) run=("$build/tolvan") ;;
esac
work="$build/diff-corrupt"
rm -rf "$work"
mkdir -p "$work/in"
samples="$build/libjpeg/share/testimages"
python3 scripts/tools/corrupt_jpegs.py "$work/in" "$count" "$seed" \
    "$samples/testimg.jpg" "$samples/testimgp.jpg" \
    tests/platform/coefficient-overflow.jpg
inputs=("$work"/in/*.jpg)
differ=0
for scale in 1:1 1:2 2:1; do
    case $scale in
        1:1) max=() ;;
        1:2) max=(--max 114x75) ;;   # the samples are 227x149
        2:1) max=(--max 454x298) ;;
    esac
    for who in fast stock; do
        module="$build/TOLVAN$ext"; [ $who = stock ] && module="$build/TOLVAN_stock$ext"
        # Both write into the same folder name, moved aside after, so the
        # messages that name it are the same; the batch may finish files
        # in any order, so they are compared sorted, and without the
        # batch's timing.
        # In batches of 500, which a Windows command line holds.
        mkdir -p "$work/out"
        : >"$work/$who-$scale.out"; : >"$work/$who-$scale.unsorted"; : >"$work/$who-$scale.status"
        for ((first = 0; first < ${#inputs[@]}; first += 500)); do
            status=0
            "${run[@]}" --module "$module" load "${max[@]}" -o "$work/out" "${inputs[@]:first:500}" \
                >>"$work/$who-$scale.out" 2>>"$work/$who-$scale.unsorted" || status=$?
            echo "$status" >>"$work/$who-$scale.status"
        done
        mv "$work/out" "$work/$who-$scale"
        sed -e "s|$module|MODULE|g" -e "s| in [0-9.]* s ([^)]*)||" "$work/$who-$scale.unsorted" | sort >"$work/$who-$scale.err"
    done
    if diff -rq "$work/fast-$scale" "$work/stock-$scale" >/dev/null \
        && cmp -s "$work/fast-$scale.out" "$work/stock-$scale.out" \
        && cmp -s "$work/fast-$scale.err" "$work/stock-$scale.err" \
        && cmp -s "$work/fast-$scale.status" "$work/stock-$scale.status"; then
        echo "diff-corrupt-files: $target $scale: $(ls "$work/fast-$scale" | wc -l) pictures of $count files, messages and status: the same"
    else
        echo "diff-corrupt-files: $target $scale: the two modules differ (see $work)" >&2
        differ=1
    fi
done
exit $differ
