#!/usr/bin/env bash
# The 32-bit Windows DLL against the same DLL over the stock library, under
# Wine, in one run: the Windows build's reference host (tolvan.exe) loads
# build-win32/TOLVAN.dll (the module's library: the tarball's sources with
# TOLVAN's replacements, mingw gcc -O2) or TOLVAN_stock.dll (the stock
# library, its own configure, mingw gcc -O2) with --module, and loads and
# saves the benchmark's pictures; the two are taken in turn, medians of the
# wall times are compared, and every output of the two must be the same.
# Wine's start-up (tolvan.exe --help, timed the same way) is shown beside
# them, and the ratios are also given with it taken off.
#   bench/run-wine-bench.sh [PICTURES]   (default build/bench-pictures, as
#   bench/run-bench.sh makes them)
# Settings: TOLVAN_BENCH_SIZES (12MP,48MP), TOLVAN_BENCH_RUNS (5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
pictures="${1:-build/bench-pictures}"
sizes="${TOLVAN_BENCH_SIZES:-12MP,48MP}"
runs="${TOLVAN_BENCH_RUNS:-5}"
build=build-win32
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/win32.cmake" >/dev/null
fi
cmake --build "$build" -j"${TOLVAN_JOBS:-$(nproc)}" --target TOLVAN TOLVAN_stock tolvan >/dev/null
. scripts/lib/wine-env.sh "$PWD/$build/wineprefix"
wine_server_start
trap wine_server_stop EXIT
work="$build/wine-bench"
rm -rf "$work"
mkdir -p "$work"

# seconds COMMAND...: the wall time of one run.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "run-wine-bench: failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

host=(wine "$build/tolvan.exe")
startup=$(for ((i = 0; i < runs; ++i)); do seconds "${host[@]}" --help; done | median)
echo "| job | picture | TOLVAN.dll / stock DLL | TOLVAN.dll, s | stock DLL, s | ratio without Wine's start-up ($startup s) |"
echo "|---|---|---|---|---|---|"
IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
    jpeg="$pictures/$size.jpg"
    [ -f "$jpeg" ] || { echo "run-wine-bench: no $jpeg (run bench/run-bench.sh first)" >&2; exit 1; }
    read -r w h < <(od -An -t d4 -j 18 -N 8 "$pictures/$size-24.bmp")
    for job in load-1:1 load-1:2 load-2:1 save-24-bit; do
        case $job in
            load-1:1) args=(load "$jpeg") ;;
            load-1:2) args=(load --max "$(((w * 4 + 7) / 8))x$(((h * 4 + 7) / 8))" "$jpeg") ;;
            load-2:1) args=(load --max "$((w * 2))x$((h * 2))" "$jpeg") ;;
            save-24-bit) args=(save "$pictures/$size-24.bmp") ;;
        esac
        ext=bmp; [ "$job" = save-24-bit ] && ext=jpg
        : >"$work/fast.times"; : >"$work/stock.times"
        for ((i = 0; i < runs; ++i)); do
            for who in fast stock; do
                dll="$build/TOLVAN.dll"; [ $who = stock ] && dll="$build/TOLVAN_stock.dll"
                seconds "${host[@]}" --module "$dll" "${args[@]}" "$work/$who.$ext" >>"$work/$who.times"
            done
        done
        cmp -s "$work/fast.$ext" "$work/stock.$ext" \
            || { echo "run-wine-bench: $job $size: the two DLLs' outputs differ" >&2; exit 1; }
        fast=$(median <"$work/fast.times") stock=$(median <"$work/stock.times")
        awk -v j="$job" -v s="$size" -v f="$fast" -v k="$stock" -v b="$startup" 'BEGIN {
            printf "| %s | %s | **%.3f** | %.3f | %.3f | %.3f |\n", j, s, f / k, f, k, (f - b) / (k - b) }'
    done
done
