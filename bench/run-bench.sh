#!/usr/bin/env bash
# Measures TOLVAN against the JPEG library it is built on and prints one
# table of ratios, kept with a plot in docs/ (docs/performance.md):
#   - in process: JpegLoad and JpegSave through the module's boundary
#     against bare loops over the same library, and against the same bare
#     loops over the stock library (its own configure, gcc -O2: the stock
#     floor), all in one benchmark process (bench/tolvan_bench);
#   - whole processes: `tolvan load` against `djpeg -colors 256 -bmp` and
#     `tolvan save` against `cjpeg`, on the same files, each writing its
#     output file, several runs taken in turn, medians; and, where
#     Debian's libjpeg-turbo-progs is installed, its djpeg and cjpeg with
#     the same arguments in the same rotation, for a second table.
# Run from anywhere; takes about ten minutes with all four sizes on a
# machine like the one in docs/bench-results.md.
#
# Settings (environment):
#   TOLVAN_BENCH_BUILD     build folder (build); configured and built here
#   TOLVAN_BENCH_SIZES     picture sizes (0.3MP,2MP,12MP,48MP)
#   TOLVAN_BENCH_RUNS      runs of each whole process, repetitions of each
#                          in-process benchmark (7)
#   TOLVAN_BENCH_MIN_TIME  least seconds of each in-process repetition
#                          (the benchmark library's default)
#   TOLVAN_HOST            the reference host command (BUILD/tolvan)
#   TOLVAN_BENCH_DOCS      where the table and plot go (docs)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench-build.sh"
build="${TOLVAN_BENCH_BUILD:-build}"
sizes="${TOLVAN_BENCH_SIZES:-0.3MP,2MP,12MP,48MP}"
runs="${TOLVAN_BENCH_RUNS:-7}"
docs="${TOLVAN_BENCH_DOCS:-docs}"

targets=(TOLVAN tolvan_bench tolvan_process_meter)
[ -n "${TOLVAN_HOST:-}" ] || targets+=(tolvan)
bench_build "$build" linux "${targets[@]}"

bench="$build/bench/tolvan_bench"
meter="$build/bench/tolvan_process_meter"
djpeg="$build/libjpeg/bin/djpeg"
cjpeg="$build/libjpeg/bin/cjpeg"
read -r -a host <<<"${TOLVAN_HOST:-$build/tolvan}"
if ! command -v "${host[0]}" >/dev/null; then
    echo "run-bench: no reference host at ${host[0]} (set TOLVAN_HOST)" >&2
    exit 1
fi

pictures="$build/bench-pictures"
work="$build/bench-work"
rm -rf "$work"
mkdir -p "$pictures" "$work" "$docs"

load_before=$(cut -d' ' -f1 /proc/loadavg)

echo "== making the pictures in $pictures"
"$bench" --make-pictures="$pictures" --sizes="$sizes"

# label width height, for the sizes asked for
declare -A width height
while read -r label w h; do
    width[$label]=$w
    height[$label]=$h
done < <("$bench" --list-sizes)
IFS=, read -r -a size_list <<<"$sizes"
# label scale_num of each load mode, as the in-process benchmark has them
declare -A scale_of
mode_list=()
while read -r label n; do
    mode_list+=("$label")
    scale_of[$label]=$n
done < <("$bench" --list-modes)

# measure JOB SIZE WHO COMMAND...: one run, appended to process.txt.
measure() {
    local job=$1 size=$2 who=$3
    shift 3
    local figures
    if ! figures=$("$meter" "$@"); then
        echo "run-bench: failed: $*" >&2
        exit 1
    fi
    echo "$job $size $who $figures" >>"$work/process.txt"
}

# measure_both JOB SIZE: one warm-up run of tolvan_cmd and tool_cmd, then
# the runs, the two taken in turn so that drift on the machine hits both.
measure_both() {
    local job=$1 size=$2 run
    "${tolvan_cmd[@]}" >/dev/null
    "${tool_cmd[@]}"
    [ -z "$turbo" ] || "${turbo_cmd[@]}"
    for ((run = 0; run < runs; run++)); do
        if ((run % 2 == 0)); then
            measure "$job" "$size" tolvan "${tolvan_cmd[@]}"
            measure "$job" "$size" tool "${tool_cmd[@]}"
        else
            measure "$job" "$size" tool "${tool_cmd[@]}"
            measure "$job" "$size" tolvan "${tolvan_cmd[@]}"
        fi
        if [ -n "$turbo" ]; then
            measure "$job" "$size" turbo "${turbo_cmd[@]}"
        fi
    done
}

# libjpeg-turbo's tools (Debian's libjpeg-turbo-progs), if installed: a
# faster library's djpeg and cjpeg for comparison, not a reference.
turbo=""
if dpkg-query -W -f='${Status}' libjpeg-turbo-progs 2>/dev/null | grep -q 'ok installed'; then
    turbo=/usr/bin
fi

# same_picture A B: the two 8-bit BMP files hold the same palette and
# rows (their headers differ in the resolution fields and the gap before
# the rows).
same_picture() {
    local rows
    rows=$(($(stat -c %s "$1") - 1080))
    cmp -s -n 1024 -i 54:54 "$1" "$2" && cmp -s <(tail -c "$rows" "$1") <(tail -c "$rows" "$2")
}

# same_jpeg A B: the same JPEG after the JFIF density fields, which cjpeg
# takes from the BMP's resolution and JpegSave leaves at the defaults.
same_jpeg() {
    cmp -s -i 20:20 "$1" "$2"
}

differences=0
check() {
    if ! "$@"; then
        echo "run-bench: the two outputs differ: $*" >&2
        differences=$((differences + 1))
    fi
}

echo "== whole processes, $runs runs each"
: >"$work/process.txt"
for size in "${size_list[@]}"; do
    w=${width[$size]}
    h=${height[$size]}
    jpeg="$pictures/$size.jpg"
    for mode in "${mode_list[@]}"; do
        n=${scale_of[$mode]}
        fit=()
        scale=()
        if [ "$n" != 8 ]; then
            fit=(--max "$(((w * n + 7) / 8))x$(((h * n + 7) / 8))")
            scale=(-scale "$n/8")
        fi
        job="load-$mode"
        echo "   $job $size"
        tolvan_cmd=("${host[@]}" load "${fit[@]}" "$jpeg" "$work/tolvan.bmp")
        tool_cmd=("$djpeg" -colors 256 -bmp "${scale[@]}" -outfile "$work/tool.bmp" "$jpeg")
        turbo_cmd=("$turbo/djpeg" -colors 256 -bmp "${scale[@]}" -outfile "$work/turbo.bmp" "$jpeg")
        measure_both "$job" "$size"
        check same_picture "$work/tolvan.bmp" "$work/tool.bmp"
    done
    for bits in 24 8; do
        job="save-$bits-bit"
        echo "   $job $size"
        bmp="$pictures/$size-$bits.bmp"
        tolvan_cmd=("${host[@]}" save "$bmp" "$work/tolvan.jpg")
        tool_cmd=("$cjpeg" -outfile "$work/tool.jpg" "$bmp")
        turbo_cmd=("$turbo/cjpeg" -outfile "$work/turbo.jpg" "$bmp")
        measure_both "$job" "$size"
        check same_jpeg "$work/tolvan.jpg" "$work/tool.jpg"
    done
    rm -f "$work"/tolvan.* "$work"/tool.* "$work"/turbo.*
done

echo "== in process, $runs repetitions each"
min_time=()
if [ -n "${TOLVAN_BENCH_MIN_TIME:-}" ]; then
    min_time=(--benchmark_min_time="$TOLVAN_BENCH_MIN_TIME")
fi
"$bench" --pictures="$pictures" --sizes="$sizes" "${min_time[@]}" \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$work/inprocess.csv" --benchmark_out_format=csv

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="$(nproc --all) cores (the run pinned to $(nproc)), ${cpu:-unknown CPU}, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), Linux $(uname -r)"
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
load="$load_before at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"
awk -v sizes="$sizes" -v modes="${mode_list[*]}" -v runs="$runs" -v machine="$machine" -v commit="$commit" -v load="$load" \
    -v when="$(date -u '+%Y-%m-%d %H:%M UTC')" -v plot_data="$work/plot" \
    -f bench/ratio_table.awk "$work/inprocess.csv" "$work/process.txt" >"$docs/bench-results.md"
cat "$docs/bench-results.md"

gnuplot -e "data='$work/plot'; out='$docs/bench-time.png'" bench/time_plot.gp
echo
echo "run-bench: wrote $docs/bench-results.md and $docs/bench-time.png"
if [ "$differences" -ne 0 ]; then
    echo "run-bench: $differences jobs gave different outputs from TOLVAN and the tool" >&2
    exit 1
fi
