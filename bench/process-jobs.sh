# The whole-process jobs the emulated benchmarks run (bench/run-wine-bench.sh,
# bench/run-qemu-count.sh): the reference host's load at 1:1, 1/2 and 2x
# and its 24-bit save, on the benchmark's pictures. Source it, then
#   process_job_args JOB PICTURES SIZE
# sets args (the host's arguments before the output file) and ext (the
# output's extension) for one job of process_jobs.
process_jobs=(load-1:1 load-1:2 load-2:1 save-24-bit)

process_job_args() {
    local job=$1 pictures=$2 size=$3 w h
    local jpeg="$pictures/$size.jpg" bmp="$pictures/$size-24.bmp"
    [ -f "$jpeg" ] && [ -f "$bmp" ] \
        || { echo "$(basename "$0"): no $jpeg or $bmp (run bench/run-bench.sh first)" >&2; exit 1; }
    read -r w h < <(od -An -t d4 -j 18 -N 8 "$bmp")
    case $job in
        load-1:1) args=(load "$jpeg") ;;
        load-1:2) args=(load --max "$(((w * 4 + 7) / 8))x$(((h * 4 + 7) / 8))" "$jpeg") ;;
        load-2:1) args=(load --max "$((w * 2))x$((h * 2))" "$jpeg") ;;
        save-24-bit) args=(save "$bmp") ;;
    esac
    ext=bmp
    [ "$job" != save-24-bit ] || ext=jpg
}
