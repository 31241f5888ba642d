#!/usr/bin/env bash
# One target's stage (test-win32.sh, test-win64.sh, test-aarch64.sh and
# test-i386.sh run it): builds the target in build-TARGET
# (scripts/tools/build-target.sh), runs the project's suites on that platform
# (under Wine, under qemu-user, or natively), checks the module's file type,
# exports and imports, and checks that it gives the same bytes as the
# x86-64 Linux module (build/, configured as the main suite configures it).
#   test-target.sh win32|win64|aarch64|i386
set -euo pipefail
cd "$(dirname "$0")/../.."
target="$1"
STAGE="$target"
source scripts/lib/stage-common.sh
build="build-$target"
failures=()

# What `file` must say of the module and the reference host.
case "$target" in
    win32) module=TOLVAN.dll tool=tolvan.exe arch='PE32 executable \(DLL\).*Intel 80386' tool_arch='PE32 executable.*Intel 80386' ;;
    win64) module=TOLVAN.dll tool=tolvan.exe arch='PE32\+ executable \(DLL\).*x86-64' tool_arch='PE32\+ executable.*x86-64' ;;
    aarch64) module=TOLVAN.so tool=tolvan arch='ELF 64-bit LSB shared object, ARM aarch64' tool_arch='ELF 64-bit LSB .*ARM aarch64' ;;
    i386) module=TOLVAN.so tool=tolvan arch='ELF 32-bit LSB shared object, Intel 80386' tool_arch='ELF 32-bit LSB .*Intel 80386' ;;
    *) echo "usage: test-target.sh win32|win64|aarch64|i386" >&2; exit 2 ;;
esac

started=$(date +%s)
bash scripts/tools/build-target.sh "$target" "$build"
echo "$target: built in $(( $(date +%s) - started ))s"

case "$target" in
    win*)
        # The prefix is made here, once, before any Wine process runs in
        # parallel; one Wine server serves the whole run.
        . scripts/lib/wine-env.sh "$PWD/$build/wineprefix" "$target"
        wine_server_start
        trap wine_server_stop EXIT
        where="under Wine"
        ;;
    aarch64) where="under qemu-aarch64" ;;
    *) where="natively" ;;
esac

echo "$target: running the suites $where"
started=$(date +%s)
# Under parallel load 64-bit Wine now and then fails to start a program
# (no output at all), and 32-bit Wine now and then crashes one at its exit
# after the program has written its whole report (seen on skipped tests);
# such a test is run again, up to three times in all. A test that fails in
# earnest fails every time.
# Under an emulator each suite program is started once for all its cases,
# which are then listed one by one; natively each case runs apart.
rerun=()
case "$target" in win*) rerun=(--repeat until-pass:3) ;; esac
case "$target" in
    i386) ctest --test-dir "$build" --output-on-failure -j"$tolvan_jobs" || failures+=("suites $where") ;;
    *) stage_suite_tests "$build" --output-on-failure -j"$tolvan_jobs" "${rerun[@]}" || failures+=("suites $where") ;;
esac
echo "$target: suites took $(( $(date +%s) - started ))s"

echo "$target: checking the artifacts' architecture"
for pair in "$module:$arch" "$tool:$tool_arch"; do
    file_name="${pair%%:*}" want="${pair#*:}"
    said="$(file -b "$build/$file_name")"
    if grep -Eq "$want" <<<"$said"; then
        echo "$target: $file_name: $said"
    else
        echo "$target: $file_name should be /$want/; file says: $said" >&2
        failures+=("architecture of $file_name")
    fi
done

echo "$target: checking the module's exports and imports"
case "$target" in
    win*) bash scripts/tools/check-exports.sh windows "$build/$module" || failures+=("exports or imports") ;;
    *) bash scripts/tools/check-exports.sh linux "$build/$module" || failures+=("exports or imports") ;;
esac
if [ "$target" = win64 ]; then
    echo "$target: checking the AVX2 code's memory moves"
    bash scripts/tools/check-avx2-stack.sh "$build/$module" || failures+=("AVX2 stack alignment")
fi

echo "$target: comparing with the x86-64 Linux module"
native=build
stage_hold "$native"
stage_configure_once "$native"
stage_build "$native" TOLVAN tolvan
bash scripts/tools/compare-platforms.sh "$native" "$build" "$build/compare-platforms" || failures+=("cross-platform check")
stage_release

if [ ${#failures[@]} -ne 0 ]; then
    echo "$target: FAILED: ${failures[*]}"
    exit 1
fi
echo "$target: passed (suites $where, architecture, exports, imports, cross-platform check)"
