#!/usr/bin/env bash
# The thumbnail benchmark: 200x200 thumbnails of a folder of photo-like
# JPEGs (bench/thumb_pictures.cpp: 2 to 24 MP, baseline and progressive,
# some with EXIF orientation) by `tolvan thumb`, vipsthumbnail, Pillow's
# thumbnail() and a djpeg -scale 1/8 loop, in one run:
#   - each tool on one thread, pinned to one core, the tools in turn;
#   - `tolvan thumb -j N` for N from 1 up to the cores given;
#   - the quality of each tool's thumbnails as PSNR against a Lanczos resize
#     of the full-size decode.
# Writes the table to docs/thumb-bench.md. Not a test: it checks nothing.
#
# Settings (environment):
#   TOLVAN_BENCH_BUILD         build folder (build); configured and built here
#   TOLVAN_THUMB_BENCH_COUNT   photos (64)
#   TOLVAN_THUMB_BENCH_MAX_MP  the largest photo's megapixels (24)
#   TOLVAN_THUMB_BENCH_RUNS    runs of each (5)
#   TOLVAN_BENCH_CORE          the core of the one-thread runs (12)
#   TOLVAN_THUMB_BENCH_CORES   the cores of the -j N runs (0-11)
#   TOLVAN_THUMB_BENCH_JOBS    the N of the -j N runs (1 2 4 8)
#   TOLVAN_BENCH_DOCS          where the table goes (docs)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${TOLVAN_BENCH_BUILD:-build}"
count="${TOLVAN_THUMB_BENCH_COUNT:-64}"
max_mp="${TOLVAN_THUMB_BENCH_MAX_MP:-24}"
runs="${TOLVAN_THUMB_BENCH_RUNS:-5}"
core="${TOLVAN_BENCH_CORE:-12}"
cores="${TOLVAN_THUMB_BENCH_CORES:-0-11}"
read -r -a jobs <<<"${TOLVAN_THUMB_BENCH_JOBS:-1 2 4 8}"
docs="${TOLVAN_BENCH_DOCS:-docs}"
python=/usr/bin/python3

for tool in vipsthumbnail "$python"; do
    command -v "$tool" >/dev/null || { echo "run-thumb-bench: $tool not found (scripts/setup-packages.sh)" >&2; exit 1; }
done
"$python" -c 'import PIL' 2>/dev/null || { echo "run-thumb-bench: Pillow not found (python3-pil)" >&2; exit 1; }

echo "== building in $build"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${TOLVAN_JOBS:-$(nproc)}" --target TOLVAN tolvan tolvan_thumb_pictures tolvan_process_meter >/dev/null
tolvan="$build/tolvan"
meter="$build/bench/tolvan_process_meter"
djpeg="$build/libjpeg/bin/djpeg"

photos="$build/thumb-photos-$count-$max_mp"
if [ ! -f "$photos/photos.txt" ]; then
    echo "== making $count photos in $photos"
    rm -rf "$photos"
    mkdir -p "$photos"
    "$build/bench/tolvan_thumb_pictures" "$photos" "$count" "$max_mp"
fi
files=("$photos"/photo-*.jpg)
echo "   $(du -sh "$photos" | cut -f1) in ${#files[@]} photos"

# Absolute: vipsthumbnail takes a relative -o from each input's folder.
work="$(cd "$build" && pwd)/thumb-bench"
rm -rf "$work"
mkdir -p "$work"/{tolvan,tolvan-bmp,vips,pillow,djpeg,jobs}
cat /proc/loadavg | cut -d' ' -f1-3 >"$work/loadavg.before"

# The one-thread commands, each making a whole folder of thumbnails.
run_tool() { # TOOL
    case "$1" in
    tolvan) "$tolvan" -q thumb -j 1 --size 200x200 -o "$work/tolvan" "${files[@]}" ;;
    vips) VIPS_CONCURRENCY=1 vipsthumbnail --vips-concurrency=1 --size 200x200 -o "$work/vips/%s.jpg" "${files[@]}" ;;
    pillow) "$python" bench/pillow_thumbs.py 200 200 "$work/pillow" "${files[@]}" ;;
    djpeg) for f in "${files[@]}"; do "$djpeg" -scale 1/8 -outfile "$work/djpeg/$(basename "$f" .jpg).ppm" "$f"; done ;;
    esac
}
export tolvan python djpeg work
# measure FILE KEY RUN COMMAND...: one timed run appended to FILE.
measure() {
    local file=$1 key=$2 run=$3
    shift 3
    local figures
    figures=$("$meter" "$@") || { echo "run-thumb-bench: failed: $*" >&2; exit 1; }
    echo "$key $run $figures" >>"$work/$file"
}

tools=(tolvan vips pillow djpeg)
echo "== one thread on core $core: ${tools[*]}, $runs runs"
for tool in "${tools[@]}"; do
    run_tool "$tool" >/dev/null 2>&1  # warm-up: the files in the page cache
done
for ((run = 0; run < runs; run++)); do
    for ((t = 0; t < ${#tools[@]}; t++)); do
        tool=${tools[$(((t + run) % ${#tools[@]}))]}
        measure times.txt "$tool" "$run" taskset -c "$core" bash -c "$(declare -p files); $(declare -f run_tool); run_tool $tool"
    done
done
"$tolvan" -q thumb -j 1 --format bmp --size 200x200 -o "$work/tolvan-bmp" "${files[@]}"

echo "== tolvan thumb -j N on cores $cores: N in ${jobs[*]}"
for ((run = 0; run < runs; run++)); do
    for n in "${jobs[@]}"; do
        measure scaling.txt "$n" "$run" taskset -c "$cores" "$tolvan" -q thumb -j "$n" -o "$work/jobs" "${files[@]}"
    done
done
cat /proc/loadavg | cut -d' ' -f1-3 >"$work/loadavg.after"
{ cat "$work/loadavg.before" "$work/loadavg.after"; echo "$core"; echo "$cores"; } >"$work/loadavg.txt"

echo "== quality and the table"
mkdir -p "$docs"
"$python" bench/thumb_bench_report.py "$work" "$photos" "$docs/thumb-bench.md"
cat "$docs/thumb-bench.md"
