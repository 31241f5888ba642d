#!/usr/bin/env bash
# The Windows stage: cross-builds TOLVAN.dll, the reference host and the
# suites for 32-bit Windows in build-win32 with the mingw-w64 toolchain,
# runs the suites under Wine, checks the DLL's exports and imports, and
# checks that the DLL and the Linux module (the main build folder, build/,
# configured as the main suite configures it) give byte-identical pictures
# and JPEG files.
set -euo pipefail
cd "$(dirname "$0")/.."
STAGE=win32
source scripts/stage-common.sh
jobs="$(nproc)"
build=build-win32
failures=()

echo "win32: building in $build"
stage_configure "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake"
stage_build "$build"

# The prefix is made here, once, before any Wine process runs in parallel;
# one Wine server serves the whole run.
. scripts/wine-env.sh "$PWD/$build/wineprefix"
wine_server_start
trap wine_server_stop EXIT

echo "win32: running the suites under Wine"
ctest --test-dir "$build" --output-on-failure -j"$jobs" || failures+=("suites under Wine")

echo "win32: checking the DLL's exports and imports"
objdump_tool="$(command -v i686-w64-mingw32-objdump || command -v objdump)"
dump="$("$objdump_tool" -p "$build/TOLVAN.dll")"
# Named exports as "ordinal name": the name table gives each name's index
# from the ordinal base.
base="$(sed -n 's/^Ordinal Base[[:space:]]*//p' <<<"$dump" | head -n 1)"
exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' <<<"$dump" \
    | while read -r index name; do echo "$((base + index)) $name"; done)"
functions="$(sed -n '/^Export Address Table --/,/^$/p' <<<"$dump" | grep -c 'Export RVA' || true)"
want_exports=$'1 JpegLoad\n2 JpegSave'
if [ "$exports" != "$want_exports" ] || [ "$functions" -ne 2 ]; then
    echo "win32: TOLVAN.dll should export exactly JpegLoad (1) and JpegSave (2); it exports $functions:" >&2
    echo "$exports" >&2
    failures+=("exports")
else
    echo "win32: exports: JpegLoad @1, JpegSave @2, nothing else"
fi
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
not_system="$(grep -viE '^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
if [ -z "$imports" ] || [ -n "$not_system" ]; then
    echo "win32: TOLVAN.dll must import system DLLs only; it imports:" $imports >&2
    failures+=("imports")
else
    echo "win32: imports: system DLLs only (" $imports ")"
fi

echo "win32: comparing with the Linux module"
native=build
stage_configure "$native"
stage_build "$native" TOLVAN tolvan
bash scripts/compare-platforms.sh "$native" "$build" "$build/compare-platforms" || failures+=("cross-platform check")

if [ ${#failures[@]} -ne 0 ]; then
    echo "win32: FAILED: ${failures[*]}"
    exit 1
fi
echo "win32: passed (suites under Wine, exports, imports, cross-platform check)"
