#!/usr/bin/env bash
# The Windows DLLs (32- and 64-bit) against the same DLLs over the stock
# library, under Wine, in one run: each Windows build's reference host
# (tolvan.exe) loads build-TARGET/TOLVAN.dll (the module's library: the
# tarball's sources with TOLVAN's replacements and SIMD routines, mingw gcc
# -O2) or TOLVAN_stock.dll (the stock library, its own configure, mingw gcc
# -O2) with --module, and loads and saves the benchmark's pictures; the two
# are taken in turn, medians of the wall, user and system times are
# compared, and every output of the two must be the same. Wine's start-up
# (tolvan.exe --help, timed the same way) is shown beside them, and the
# wall ratios are also given with it taken off. The table goes to
# docs/wine-bench.md with the load average before and after.
#   bench/run-wine-bench.sh [PICTURES]   (default build/bench-pictures, as
#   bench/run-bench.sh makes them)
# Run it pinned to one core (taskset -c N bench/run-wine-bench.sh): the
# Wine server is started here and runs on the same core.
# Settings: TOLVAN_BENCH_SIZES (12MP,48MP), TOLVAN_BENCH_RUNS (5),
# TOLVAN_WINE_BENCH_TARGETS (win32,win64), TOLVAN_BENCH_DOCS (docs).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench-build.sh"
. bench/process-jobs.sh
pictures="${1:-build/bench-pictures}"
sizes="${TOLVAN_BENCH_SIZES:-12MP,48MP}"
runs="${TOLVAN_BENCH_RUNS:-5}"
targets="${TOLVAN_WINE_BENCH_TARGETS:-win32,win64}"
docs="${TOLVAN_BENCH_DOCS:-docs}"
report="$docs/wine-bench.md"
mkdir -p "$docs"

# seconds COMMAND...: "wall user system" of one run, in seconds.
seconds() {
    local times
    times=$(mktemp)
    /usr/bin/time -f '%e %U %S' -o "$times" "$@" >/dev/null 2>&1 \
        || { echo "run-wine-bench: failed: $*" >&2; rm -f "$times"; exit 1; }
    cat "$times"
    rm -f "$times"
}
# median COLUMN: the median of one column of the lines read.
median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
{
    echo "# TOLVAN.dll against the stock DLL under Wine"
    echo
    echo "Made by \`bench/run-wine-bench.sh\` on a machine of $(getconf _NPROCESSORS_ONLN) cores, pinned to CPU(s) $(taskset -pc $$ | sed 's/.*: //'),"
    echo "$runs runs of each, taken in turn, medians; times in seconds, wall (user + system)."
    echo "Load average before: $load_before."
} >"$report.new"

IFS=, read -r -a target_list <<<"$targets"
IFS=, read -r -a size_list <<<"$sizes"
for target in "${target_list[@]}"; do
    build="build-$target"
    bench_build "$build" "$target" TOLVAN TOLVAN_stock tolvan
    . scripts/lib/wine-env.sh "$PWD/$build/wineprefix" "$target"
    wine_server_start
    trap wine_server_stop EXIT
    work="$build/wine-bench"
    rm -rf "$work"
    mkdir -p "$work"

    host=("$TOLVAN_WINE" "$build/tolvan.exe")
    for ((i = 0; i < runs; ++i)); do seconds "${host[@]}" --help; done >"$work/startup.times"
    startup=$(median 1 <"$work/startup.times")
    {
        echo
        echo "## $target"
        echo
        echo "Wine's start-up (\`tolvan.exe --help\`): $startup s wall."
        echo
        echo "| job | picture | wall: TOLVAN.dll / stock | user: TOLVAN.dll / stock | TOLVAN.dll, s | stock DLL, s | wall ratio without Wine's start-up |"
        echo "|---|---|---|---|---|---|---|"
    } >>"$report.new"
    for size in "${size_list[@]}"; do
        for job in "${process_jobs[@]}"; do
            process_job_args "$job" "$pictures" "$size"
            : >"$work/fast.times"; : >"$work/stock.times"
            for ((i = 0; i < runs; ++i)); do
                for who in fast stock; do
                    dll="$build/TOLVAN.dll"; [ $who = stock ] && dll="$build/TOLVAN_stock.dll"
                    seconds "${host[@]}" --module "$dll" "${args[@]}" "$work/$who.$ext" >>"$work/$who.times"
                done
            done
            cmp -s "$work/fast.$ext" "$work/stock.$ext" \
                || { echo "run-wine-bench: $target $job $size: the two DLLs' outputs differ" >&2; exit 1; }
            awk -v j="$job" -v s="$size" -v b="$startup" \
                -v fw="$(median 1 <"$work/fast.times")" -v fu="$(median 2 <"$work/fast.times")" -v fs="$(median 3 <"$work/fast.times")" \
                -v kw="$(median 1 <"$work/stock.times")" -v ku="$(median 2 <"$work/stock.times")" -v ks="$(median 3 <"$work/stock.times")" 'BEGIN {
                printf "| %s | %s | **%.3f** | %.3f | %.2f (%.2f + %.2f) | %.2f (%.2f + %.2f) | %.3f |\n",
                    j, s, fw / kw, fu / ku, fw, fu, fs, kw, ku, ks, (fw - b) / (kw - b) }' >>"$report.new"
        done
    done
    wine_server_stop
    trap - EXIT
done
echo >>"$report.new"
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)." >>"$report.new"
mv "$report.new" "$report"
cat "$report"
