#!/usr/bin/env bash
# The thumbnail benchmark: SIZE x SIZE thumbnails of two sets of photos,
# JPEGs that Debian packages ship (bench/debian-photos.txt, fetched here,
# never committed) and photo-like JPEGs made here (bench/thumb_pictures.cpp:
# 2 to 24 MP, baseline and progressive, some with EXIF orientation), by
# `tolvan thumb` (its default, --finest and --fast ways), vipsthumbnail,
# Pillow's thumbnail() and a djpeg -scale 1/8 loop, in one run:
#   - each tool on one core (taskset), the tools in turn;
#   - each tool on eight cores: tolvan -j 8, vipsthumbnail as 8 processes
#     over an eighth of the files each, Pillow in a pool of 8 processes;
#   - the quality of each tool's thumbnails as PSNR against a float area
#     average of the full-size full-colour decode, of the thumbnail as the
#     tool makes it (BMP or PNG) and after its own JPEG encoding;
#   - on the Debian set, photos turned into Adobe RGB and a wide-gamut
#     profile and tagged (bench/thumb_colours.py), and the ways of
#     averaging the module's picture that chose the default
#     (bench/thumb_candidates.py).
# Writes the tables to docs/thumb-bench.md. Not a test: it checks nothing.
#
# Settings (environment):
#   TOLVAN_BENCH_BUILD         build folder (build); configured and built here
#   TOLVAN_THUMB_BENCH_SETS    the photo sets (debian made)
#   TOLVAN_THUMB_BENCH_SIZE    the thumbnails' box side (256)
#   TOLVAN_THUMB_BENCH_COUNT   photos made here (64)
#   TOLVAN_THUMB_BENCH_MAX_MP  the largest made photo's megapixels (24)
#   TOLVAN_THUMB_BENCH_RUNS    runs of each (5)
#   TOLVAN_BENCH_CORE          the core of the one-core runs (12)
#   TOLVAN_THUMB_BENCH_CORES   the eight cores (0-7)
#   TOLVAN_BENCH_DOCS          where the tables go (docs)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench-build.sh"
build="${TOLVAN_BENCH_BUILD:-build}"
read -r -a sets <<<"${TOLVAN_THUMB_BENCH_SETS:-debian made}"
size="${TOLVAN_THUMB_BENCH_SIZE:-256}"
count="${TOLVAN_THUMB_BENCH_COUNT:-64}"
max_mp="${TOLVAN_THUMB_BENCH_MAX_MP:-24}"
runs="${TOLVAN_THUMB_BENCH_RUNS:-5}"
core="${TOLVAN_BENCH_CORE:-12}"
cores="${TOLVAN_THUMB_BENCH_CORES:-0-7}"
docs="${TOLVAN_BENCH_DOCS:-docs}"
python=/usr/bin/python3

for tool in vipsthumbnail "$python"; do
    command -v "$tool" >/dev/null || { echo "run-thumb-bench: $tool not found (scripts/setup-packages.sh)" >&2; exit 1; }
done
"$python" -c 'import PIL' 2>/dev/null || { echo "run-thumb-bench: Pillow not found (python3-pil)" >&2; exit 1; }

bench_build "$build" linux TOLVAN tolvan tolvan_thumb_pictures tolvan_process_meter
tolvan="$(cd "$build" && pwd)/tolvan"
meter="$build/bench/tolvan_process_meter"
djpeg="$build/libjpeg/bin/djpeg"
export tolvan python djpeg size

# photos_of SET: the folder of the set's photos, fetched or made once.
photos_of() {
    local folder
    case "$1" in
    debian)
        folder="$build/thumb-photos-debian"
        [ -f "$folder/photos.txt" ] || { echo "== fetching the Debian photos into $folder" >&2; rm -rf "$folder";
            mkdir -p "$folder"; bench/fetch-debian-photos.sh "$folder" >&2; }
        ;;
    made)
        folder="$build/thumb-photos-$count-$max_mp"
        [ -f "$folder/photos.txt" ] || { echo "== making $count photos in $folder" >&2; rm -rf "$folder";
            mkdir -p "$folder"; "$build/bench/tolvan_thumb_pictures" "$folder" "$count" "$max_mp"; }
        ;;
    *) echo "run-thumb-bench: no photo set '$1' (debian, made)" >&2; exit 1 ;;
    esac
    echo "$folder"
}

# run_tool TOOL CORES: a whole folder of thumbnails, as JPEG, on one core
# (CORES 1) or eight (8); files and out come from the caller.
run_tool() {
    local tool=$1 n=$2
    case "$tool" in
    tolvan) "$tolvan" -q thumb -j "$n" -s "$size" -o "$out/$tool" "${files[@]}" ;;
    tolvan-finest) "$tolvan" -q thumb --finest -j "$n" -s "$size" -o "$out/$tool" "${files[@]}" ;;
    tolvan-fast) "$tolvan" -q thumb --fast -j "$n" -s "$size" -o "$out/$tool" "${files[@]}" ;;
    vips) printf '%s\0' "${files[@]}" | xargs -0 -P "$n" -n $(((${#files[@]} + n - 1) / n)) \
        env VIPS_CONCURRENCY=1 vipsthumbnail --vips-concurrency=1 -s "$size" -o "$out/vips/%s.jpg" 2>/dev/null ;;
    pillow) "$python" bench/pillow_thumbs.py "$size" "$size" "$out/pillow" jpg "$n" "${files[@]}" ;;
    djpeg) for f in "${files[@]}"; do "$djpeg" -scale 1/8 -outfile "$out/djpeg/$(basename "$f" .jpg).ppm" "$f"; done ;;
    esac
}
# measure KEY RUN COMMAND...: one timed run appended to times.txt.
measure() {
    local key=$1 run=$2
    shift 2
    local figures
    figures=$("$meter" "$@") || { echo "run-thumb-bench: failed: $*" >&2; exit 1; }
    echo "$key $run $figures" >>"$out/times.txt"
}

one_core=(tolvan tolvan-finest tolvan-fast vips pillow djpeg)
eight_cores=(tolvan tolvan-finest vips pillow)
for set in "${sets[@]}"; do
    photos="$(photos_of "$set")"
    files=("$photos"/*.jpg)
    # Absolute: vipsthumbnail takes a relative -o from each input's folder.
    out="$(cd "$build" && pwd)/thumb-bench/$set"
    rm -rf "$out"
    mkdir -p "$out"/{tolvan,tolvan-finest,tolvan-fast,vips,pillow,djpeg} "$out"/lossless/{tolvan,tolvan-finest,vips,pillow}
    echo "== $set: ${#files[@]} photos, $(du -sh "$photos" | cut -f1)"
    cut -d' ' -f1-3 /proc/loadavg >"$out/loadavg.before"
    for tool in "${one_core[@]}"; do
        run_tool "$tool" 1 >/dev/null 2>&1  # warm-up: the files in the page cache
    done
    echo "   one core ($core): ${one_core[*]}; eight cores ($cores): ${eight_cores[*]}; $runs runs"
    for ((run = 0; run < runs; run++)); do
        for ((t = 0; t < ${#one_core[@]}; t++)); do
            tool=${one_core[$(((t + run) % ${#one_core[@]}))]}
            measure "$tool:1" "$run" taskset -c "$core" bash -c \
                "$(declare -p files out); $(declare -f run_tool); run_tool $tool 1"
        done
        for ((t = 0; t < ${#eight_cores[@]}; t++)); do
            tool=${eight_cores[$(((t + run) % ${#eight_cores[@]}))]}
            measure "$tool:8" "$run" taskset -c "$cores" bash -c \
                "$(declare -p files out); $(declare -f run_tool); run_tool $tool 8"
        done
    done
    cut -d' ' -f1-3 /proc/loadavg >"$out/loadavg.after"
    # The thumbnails before any JPEG encoding.
    "$tolvan" -q thumb --format bmp -s "$size" -o "$out/lossless/tolvan" "${files[@]}"
    "$tolvan" -q thumb --finest --format bmp -s "$size" -o "$out/lossless/tolvan-finest" "${files[@]}"
    vipsthumbnail -s "$size" -o "$out/lossless/vips/%s.png" "${files[@]}" 2>/dev/null
    "$python" bench/pillow_thumbs.py "$size" "$size" "$out/lossless/pillow" png 8 "${files[@]}"
    { cat "$out/loadavg.before" "$out/loadavg.after"; echo "$core"; echo "$cores"; } >"$out/loadavg.txt"
done

echo "== quality and the tables"
mkdir -p "$docs"
report_sets=()
for set in "${sets[@]}"; do report_sets+=("$set=$(photos_of "$set")"); done
"$python" bench/thumb_bench_report.py "$(cd "$build" && pwd)/thumb-bench" "$size" "$runs" "$docs/thumb-bench.md" \
    "${report_sets[@]}"
if [[ " ${sets[*]} " == *" debian "* ]]; then
    echo "== colours"
    mkdir -p "$build/thumb-bench/colours"
    "$python" bench/thumb_colours.py "$tolvan" "$(photos_of debian)" "$build/thumb-bench/colours" "$size" 12 \
        "$docs/thumb-bench.md"
    echo "== the ways of averaging the module's picture"
    mkdir -p "$build/thumb-bench/candidates"
    { echo; echo "## Choosing the default"; echo
      echo "On the Debian photos, ${size}x${size}: the module's picture loaded at the smallest n/8 at least K" \
          "times the thumbnail on each side, reduced by the area average (box), after a 3x3 tent filter, by a" \
          "trapezoid of the box's variance, by the box then a 3x3 edge-preserving filter, or by Pillow's wider" \
          "filters (bench/thumb_candidates.py); each encoded by one encoder (Pillow's, quality 75) for the second" \
          "column; where the loss lies; the processor time of the loads on core $core."; echo
      "$python" bench/thumb_candidates.py "$tolvan" "$djpeg" "$(photos_of debian)" "$build/thumb-bench/candidates" "$size" \
          "$core"; } >>"$docs/thumb-bench.md"
fi
cat "$docs/thumb-bench.md"
