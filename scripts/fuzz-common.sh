# Shared by scripts/test-fuzz.sh and scripts/fuzz-campaign.sh: builds the
# libFuzzer targets in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the module and libjpeg built with coverage
# instrumentation) and makes the seed corpora. Sourced from the repo root.

fuzz_build=build-fuzz
# diff_load and diff_save give each input to the module over the faster
# library and over the stock one and require the same results.
# exif is the host kit's EXIF orientation parser.
fuzz_targets=(load save diff_load diff_save exif)
declare -A fuzz_dict=([load]=fuzz/jpeg.dict [save]=fuzz/bmp.dict [diff_load]=fuzz/jpeg.dict [diff_save]=fuzz/bmp.dict
    [exif]=fuzz/exif.dict)
declare -A fuzz_seed=([load]=load [save]=save [diff_load]=load [diff_save]=save [exif]=exif)

fuzz_prepare() {
    for tool in clang clang++; do
        command -v "$tool" >/dev/null || { echo "fuzz: $tool not found (scripts/setup-packages.sh installs it)" >&2; return 1; }
    done
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -DTOLVAN_BUILD_FUZZ=ON \
        -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF >"$fuzz_build.configure.log" 2>&1 \
        || { cat "$fuzz_build.configure.log" >&2; return 1; }
    cmake --build "$fuzz_build" -j"$(nproc)" --target load_fuzzer save_fuzzer diff_load_fuzzer diff_save_fuzzer exif_fuzzer make_pictures \
        >"$fuzz_build.build.log" 2>&1 || { tail -n 40 "$fuzz_build.build.log" >&2; return 1; }
    rm -f "$fuzz_build.configure.log" "$fuzz_build.build.log"
    fuzz/make-corpus.sh "$fuzz_build" "$fuzz_build/seed" >"$fuzz_build/seed.log" 2>&1 \
        || { cat "$fuzz_build/seed.log" >&2; return 1; }
    tail -n 1 "$fuzz_build/seed.log"
}

# The findings libFuzzer wrote into FOLDER: crashes, leaks, timeouts, OOMs.
fuzz_findings() {
    find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' -o -name 'slow-unit-*' \) | sort
}

# The number after NAME (with or without a colon) in LINE, or "?".
fuzz_field() { # NAME LINE
    local value
    value=$(echo "$2" | grep -oE "$1:? [0-9/]+" | head -n 1 | awk '{print $NF}' || true)
    echo "${value:-?}"
}

# Replays a corpus once and prints "EDGES FEATURES" as libFuzzer counts
# them for a single process.
fuzz_corpus_coverage() { # TARGET CORPUS
    local line
    line=$("$fuzz_build/fuzz/${1}_fuzzer" -runs=0 -timeout=25 -rss_limit_mb=2048 "$2" 2>&1 \
        | grep -E '^#[0-9]+[[:space:]]+INITED' | tail -n 1 || true)
    echo "$(fuzz_field cov "$line") $(fuzz_field ft "$line")"
}
