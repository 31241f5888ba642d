#!/usr/bin/env bash
# The aarch64 module against the same module over the stock library, in
# instructions executed under qemu-user (bench/qemu_insn_count.c): the
# aarch64 build's reference host loads build-aarch64/TOLVAN.so (the
# module's library, with its NEON routines) or TOLVAN_stock.so (the stock
# library, its own configure, gcc -O2) with --module, and loads and saves
# the benchmark's pictures; every output of the two must be the same.
# Timings under emulation say little about a real ARM processor; counts
# are exact, the same on every run, so each job runs once. The count of
# `tolvan --help` (start-up) is shown beside them, and the ratios are
# also given with it taken off. Writes docs/aarch64-instructions.md.
#   bench/run-qemu-count.sh [PICTURES]   (default build/bench-pictures, as
#   bench/run-bench.sh makes them)
# Settings: TOLVAN_BENCH_SIZES (12MP), TOLVAN_BENCH_DOCS (docs);
# TOLVAN_QEMU_FUNCTIONS=1 also runs each job once more per module with the
# guest loader's log on, and writes the module's instructions by function
# to build-aarch64/qemu-count/JOB-SIZE-{fast,stock}.functions
# (bench/qemu_functions.py), to find where the two differ.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench-build.sh"
. bench/process-jobs.sh
pictures="${1:-build/bench-pictures}"
sizes="${TOLVAN_BENCH_SIZES:-12MP}"
docs="${TOLVAN_BENCH_DOCS:-docs}"
report="$docs/aarch64-instructions.md"
build=build-aarch64
bench_build "$build" aarch64 TOLVAN TOLVAN_stock tolvan
work="$build/qemu-count"
rm -rf "$work"
mkdir -p "$work" "$docs"
plugin="$work/qemu_insn_count.so"
"${CC:-cc}" -O2 -shared -fPIC -o "$plugin" bench/qemu_insn_count.c

# count COMMAND...: the instructions one run executes.
count() {
    qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$plugin,out=$work/count" "$@" >/dev/null 2>&1 \
        || { echo "run-qemu-count: failed: $*" >&2; exit 1; }
    cat "$work/count"
}

# functions MODULE NAME HOST_ARGUMENTS...: MODULE's instructions by
# function in one run, into $work/NAME.functions. The loader's log, which
# says where the module was loaded, costs instructions of its own, so
# these runs are apart from the counted ones.
functions() {
    local module=$1 name=$2
    shift 2
    qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_DEBUG=files \
        -plugin "$plugin,out=$work/count,blocks=$work/$name.blocks" \
        "${host[@]}" --module "$module" "$@" >/dev/null 2>"$work/$name.loader" \
        || { echo "run-qemu-count: failed: $*" >&2; exit 1; }
    python3 bench/qemu_functions.py "$work/$name.blocks" "$work/$name.loader" "$module" >"$work/$name.functions"
}

host=("$build/tolvan")
startup=$(count "${host[@]}" --help)
{
    echo "# The aarch64 module against the stock library, in instructions"
    echo
    echo "Made by \`bench/run-qemu-count.sh\`: guest instructions executed under"
    echo "qemu-aarch64 $(qemu-aarch64 --version | sed -n 's/.*version \([^ ]*\).*/\1/p;q'), counted by a qemu plugin (\`bench/qemu_insn_count.c\`), one run"
    echo "each (counts are exact). Start-up (\`tolvan --help\`): $startup instructions."
    echo
    echo "| job | picture | TOLVAN.so / stock | TOLVAN.so, instructions | stock, instructions | ratio without start-up |"
    echo "|---|---|---|---|---|---|"
} >"$report.new"
IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
    for job in "${process_jobs[@]}"; do
        process_job_args "$job" "$pictures" "$size"
        fast=$(count "${host[@]}" --module "$build/TOLVAN.so" "${args[@]}" "$work/fast.$ext")
        stock=$(count "${host[@]}" --module "$build/TOLVAN_stock.so" "${args[@]}" "$work/stock.$ext")
        cmp -s "$work/fast.$ext" "$work/stock.$ext" \
            || { echo "run-qemu-count: $job $size: the two modules' outputs differ" >&2; exit 1; }
        if [ -n "${TOLVAN_QEMU_FUNCTIONS:-}" ]; then
            functions "$build/TOLVAN.so" "$job-$size-fast" "${args[@]}" "$work/fast.$ext"
            functions "$build/TOLVAN_stock.so" "$job-$size-stock" "${args[@]}" "$work/stock.$ext"
        fi
        awk -v j="$job" -v s="$size" -v f="$fast" -v k="$stock" -v b="$startup" 'BEGIN {
            printf "| %s | %s | **%.3f** | %.0f | %.0f | %.3f |\n", j, s, f / k, f, k, (f - b) / (k - b) }' >>"$report.new"
    done
done
mv "$report.new" "$report"
cat "$report"
