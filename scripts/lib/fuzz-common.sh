# Shared by scripts/stages/test-fuzz.sh and scripts/tools/fuzz-campaign.sh: builds the
# libFuzzer targets in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the module and libjpeg built with coverage
# instrumentation) and makes the seed corpora. Sourced from the repo root.

STAGE="${STAGE:-fuzz}"
source scripts/lib/stage-common.sh

fuzz_build=build-fuzz
# diff_load and diff_save give each input to the module over the faster
# library and over the stock one and require the same results.
# kit_frame and kit_picture fuzz the host kit's frame reader and picture
# code, each built 64-bit and 32-bit (kit_frame32, kit_picture32); exif is
# the kit's EXIF orientation parser, icc its ICC profile reader.
fuzz_targets=(load save diff_load diff_save kit_frame kit_picture kit_frame32 kit_picture32 exif icc)
declare -A fuzz_dict=([load]=fuzz/jpeg.dict [save]=fuzz/bmp.dict [diff_load]=fuzz/jpeg.dict [diff_save]=fuzz/bmp.dict
    [kit_frame]=fuzz/jpeg.dict [kit_picture]=fuzz/bmp.dict [kit_frame32]=fuzz/jpeg.dict [kit_picture32]=fuzz/bmp.dict
    [exif]=fuzz/exif.dict [icc]=fuzz/icc.dict)
declare -A fuzz_seed=([load]=load [save]=save [diff_load]=load [diff_save]=save
    [kit_frame]=jpeg [kit_picture]=picture [kit_frame32]=jpeg [kit_picture32]=picture [exif]=exif [icc]=icc)

# The kit's targets for 32-bit x86: the kit alone (and the module's
# acceptance, for the picture target) with clang -m32, built as the 64-bit
# ones are (fuzz/CMakeLists.txt), from the same sources.
fuzz_build_kit32() {
    local part
    for part in frame picture; do
        local sources=("fuzz/kit_${part}_fuzzer.cpp")
        [ "$part" = picture ] && sources+=(src/image/bitmap_layout.cpp)
        clang++ -m32 -std=c++20 -g -O1 -Iinclude -Isrc -Wall -Wextra -Werror \
            -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all \
            "${sources[@]}" -o "$fuzz_build/fuzz/kit_${part}32_fuzzer" || return 1
    done
}

fuzz_prepare() {
    for tool in clang clang++; do
        command -v "$tool" >/dev/null || { echo "fuzz: $tool not found (scripts/setup-packages.sh installs it)" >&2; return 1; }
    done
    CC=clang CXX=clang++ stage_configure "$fuzz_build" -DTOLVAN_BUILD_FUZZ=ON -DTOLVAN_BUILD_TESTS=OFF \
        -DTOLVAN_BUILD_BENCH=OFF
    stage_build "$fuzz_build" load_fuzzer save_fuzzer diff_load_fuzzer diff_save_fuzzer \
        kit_frame_fuzzer kit_picture_fuzzer exif_fuzzer icc_fuzzer make_pictures
    fuzz_build_kit32 >"$fuzz_build/kit32-build.log" 2>&1 || { tail -n 40 "$fuzz_build/kit32-build.log" >&2; return 1; }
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
