# The benchmark scripts' shared start. Sourced, it makes the tree's root
# the working folder and gives
#   bench_build FOLDER PLATFORM TARGET...
# which configures FOLDER for PLATFORM (linux, win32, win64 or aarch64)
# when it is not configured yet, then builds only the TARGETs, as many
# jobs at once as TOLVAN_JOBS says (default: every core). A folder already
# configured, by the test stages say, is built as it is.
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bench_build() {
    local folder=$1 platform=$2
    shift 2
    echo "== building in $folder"
    if [ ! -f "$folder/CMakeCache.txt" ]; then
        case $platform in
            linux) cmake -S . -B "$folder" >/dev/null ;;
            # Its emulator setting comes with the target's own build.
            aarch64) bash scripts/tools/build-target.sh aarch64 "$folder" >/dev/null ;;
            *) cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$platform.cmake" >/dev/null ;;
        esac
    fi
    cmake --build "$folder" -j"${TOLVAN_JOBS:-$(nproc)}" --target "$@" >/dev/null
}
