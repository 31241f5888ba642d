#!/usr/bin/env bash
# Builds TOLVAN (the module, the reference host and the suites) for one
# target in build-TARGET (or the folder given), from the same sources and
# the same pinned libjpeg 9f tarball as every other target:
#   build-target.sh TARGET [FOLDER]
# TARGET is one of
#   linux    this machine (x86-64 Linux), build/TOLVAN.so
#   win32    32-bit Windows, build-win32/TOLVAN.dll (mingw-w64, run under Wine)
#   win64    64-bit Windows, build-win64/TOLVAN.dll (mingw-w64, run under 64-bit Wine)
#   aarch64  64-bit ARM Linux, build-aarch64/TOLVAN.so (gcc-12 cross, run under qemu-user)
#   i386     32-bit Linux, build-i386/TOLVAN.so (gcc-12 cross, runs natively)
# Each cross target's toolchain file is cmake/toolchains/TARGET.cmake.
set -euo pipefail
cd "$(dirname "$0")/../.."

target="${1:-}"
case "$target" in
    linux) build="${2:-build}" ;;
    win32 | win64 | aarch64 | i386) build="${2:-build-$target}" ;;
    *)
        echo "usage: build-target.sh linux|win32|win64|aarch64|i386 [FOLDER]" >&2
        exit 2
        ;;
esac
STAGE="$target"
source scripts/lib/stage-common.sh

args=()
if [ "$target" != linux ]; then
    args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake")
fi
if [ "$target" = aarch64 ]; then
    # qemu finds the target's libc and libstdc++ in the cross sysroot; the
    # coexistence suite's system libjpeg 6.2 for arm64 is unpacked apart
    # and given to the emulated programs alone.
    libjpeg62="$(bash scripts/libjpeg/fetch-arm64-libjpeg62.sh)"
    args+=("-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v qemu-aarch64);-L;/usr/aarch64-linux-gnu;-E;LD_LIBRARY_PATH=$libjpeg62")
fi

echo "$target: building in $build"
stage_configure "$build" --no-warn-unused-cli "${args[@]}"
stage_build "$build"
