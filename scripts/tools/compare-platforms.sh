#!/usr/bin/env bash
# Cross-platform check: the same JPEG files loaded, and the same pictures
# saved, by the x86-64 Linux module and by another target's module must
# give byte-identical pictures and JPEG files, with the same exit statuses.
# Each side is driven by its own build of the reference host (tolvan, which
# writes the module's picture block unchanged and lets the module write the
# JPEG file), the other target's through its emulator (Wine, qemu-user, or
# none), both run in one work folder with the same relative file names.
#   compare-platforms.sh LINUX_BUILD TARGET_BUILD WORK
# LINUX_BUILD holds tolvan with TOLVAN.so beside it and its libjpeg tools
# (which make the inputs); TARGET_BUILD holds tolvan or tolvan.exe with the
# module beside it, its own libjpeg tools, and emulator.txt (how its
# programs start here). For a Windows build the Wine environment
# (scripts/lib/wine-env.sh) must be set up already.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
linux_build="$(cd "$1" && pwd)" target_build="$(cd "$2" && pwd)" work="$3"
samples="$linux_build/libjpeg/share/testimages"
cjpeg="$linux_build/libjpeg/bin/cjpeg" djpeg="$linux_build/libjpeg/bin/djpeg"
exe=""
[ -f "$target_build/tolvan.exe" ] && exe=.exe
target_name="$(basename "$target_build")"
# The library's INT32 is long, 32 bits wide on Windows and on 32-bit Linux.
long_bits=64
case "$(file -b "$target_build/libjpeg/bin/djpeg$exe")" in PE32* | "ELF 32-bit"*) long_bits=32 ;; esac
emulator_file="$target_build/emulator.txt"

rm -rf "$work"
mkdir -p "$work/in" "$work/linux" "$work/target"
cd "$work"
work="$PWD"

cp "$samples/testimg.jpg" "$samples/testimgp.jpg" "$samples/testimg.bmp" in/
"$cjpeg" -grayscale -outfile in/gray.jpg "$samples/testimg.ppm"
"$cjpeg" -sample 1x1 -quality 95 -optimize -restart 1 -outfile in/fine.jpg "$samples/testimg.ppm"
"$djpeg" -bmp -outfile in/truecolour.bmp in/testimg.jpg
head -c 4000 in/testimg.jpg >in/cut.jpg

# One line per call: the tolvan arguments, with OUT/ standing for the
# side's own output folder. Limits cover 1:1, reduction, enlargement (16/8),
# one side limited, and the smallest scale.
cases="$work/cases.txt"
: >"$cases"
for jpeg in testimg testimgp gray fine cut; do
    echo "load in/$jpeg.jpg OUT/$jpeg.bmp" >>"$cases"
    for max in 100x100 500x500 160x0 0x50 1x1; do
        echo "load --max $max in/$jpeg.jpg OUT/$jpeg-$max.bmp" >>"$cases"
    done
done
for picture in testimg truecolour; do
    echo "save in/$picture.bmp OUT/$picture.jpg" >>"$cases"
done

# on_target PROGRAM ARGS...: runs one of the target build's programs here.
on_target() {
    local emulator=()
    mapfile -t emulator < <(grep -v '^$' "$emulator_file" || true)
    "${emulator[@]}" "$@"
}
# run SIDE LINE: one call on one side; its exit status goes beside its output.
run() {
    local side="$1" line="${2//OUT\//$1/}"
    local status=0
    # shellcheck disable=SC2086  # the line is words without spaces
    # Each tolvan loads the module beside it, as it does when installed.
    if [ "$side" = linux ]; then
        "$linux_build/tolvan" $line >/dev/null 2>>"$side/stderr.txt" || status=$?
    else
        on_target "$target_build/tolvan$exe" $line >/dev/null 2>>"$side/stderr.txt" || status=$?
    fi
    local out="${line##* }"
    echo "$status" >"$out.status"
}
export -f run on_target
export linux_build target_build exe emulator_file

# The loads first; then their 8-bit pictures, as each side's host would
# hold them, go back through the save of both sides.
xargs -P "${TOLVAN_JOBS:-$(nproc)}" -I{} bash -c 'run linux "{}"; run target "{}"' <"$cases"
: >"$cases"
for picture in linux/*.bmp; do
    name="$(basename "$picture" .bmp)"
    cp "$picture" "in/loaded-$name.bmp"
    echo "save in/loaded-$name.bmp OUT/loaded-$name.jpg" >>"$cases"
done
xargs -P "${TOLVAN_JOBS:-$(nproc)}" -I{} bash -c 'run linux "{}"; run target "{}"' <"$cases"

compared=0 differ=0
for name in $( { ls linux; ls target; } | sort -u); do
    case "$name" in stderr.txt) continue ;; esac
    if ! cmp -s "linux/$name" "target/$name"; then
        echo "compare-platforms: $name differs between x86-64 Linux and $target_name" >&2
        differ=$((differ + 1))
    fi
    compared=$((compared + 1))
done

# The documented exception. The library's INT32 is long: 64 bits on 64-bit
# Linux, 32 bits on Windows and 32-bit Linux, so a corrupt file whose
# dequantized coefficients overflow 32 bits in the IDCT gives each family
# its own bytes. tests/platform/coefficient-overflow.jpg is such a file,
# made by construction: cjpeg -quality 100 -baseline of the library's
# sample reduced to 29x19, with its quantization tables rewritten as 16-bit
# tables of 65535. There each module must equal its own build of djpeg
# (pixel rows exactly; palette entries the quantizer made, djpeg padding
# the rest with grey where the module leaves zeros); a target of the other
# family must differ from x86-64 Linux, one of the same family (aarch64)
# give the same bytes. Every other file above must give the same bytes on
# every target.
exception="$root/tests/platform/coefficient-overflow.jpg"
cp "$exception" in/overflow.jpg
# palette_entries BMP: its 256 palette entries, one a line, as hex.
palette_entries() { head -c 1078 "$1" | tail -c 1024 | od -An -tx1 -v -w4 | tr -d ' '; }
# same_as_djpeg MODULE_BMP DJPEG_BMP: rows and made palette entries equal.
same_as_djpeg() {
    cmp -s <(tail -c +1081 "$1") <(tail -c +1079 "$2") || return 1
    local ours theirs made
    ours="$(palette_entries "$1" | awk '{ e[NR] = $0 } END { n = NR; while (n > 0 && e[n] == "00000000") n--;
        for (i = 1; i <= n; i++) print e[i] }')"
    made="$(printf '%s\n' "$ours" | wc -l)"
    theirs="$(palette_entries "$2")"
    [ "$ours" = "$(head -n "$made" <<<"$theirs")" ] || return 1
    [ -z "$(tail -n +$((made + 1)) <<<"$theirs" | grep -v '^80808000$')" ]
}
exception_ok=1
for scale in 8 4; do
    limits=0x0
    [ "$scale" = 4 ] && limits=15x10
    for side in linux target; do
        if [ "$side" = linux ]; then
            "$linux_build/tolvan" load --max "$limits" in/overflow.jpg "$side/overflow-$scale.module.bmp" >/dev/null 2>&1 \
                && "$djpeg" -colors 256 -bmp -scale "$scale/8" -outfile "$side/overflow-$scale.djpeg.bmp" in/overflow.jpg \
                || exception_ok=0
        else
            on_target "$target_build/tolvan$exe" load --max "$limits" in/overflow.jpg "$side/overflow-$scale.module.bmp" >/dev/null 2>&1 \
                && on_target "$target_build/libjpeg/bin/djpeg$exe" -colors 256 -bmp -scale "$scale/8" \
                    -outfile "$side/overflow-$scale.djpeg.bmp" in/overflow.jpg \
                || exception_ok=0
        fi
        if ! same_as_djpeg "$side/overflow-$scale.module.bmp" "$side/overflow-$scale.djpeg.bmp"; then
            echo "compare-platforms: overflow.jpg at $scale/8: the $side module differs from its own djpeg" >&2
            exception_ok=0
        fi
    done
    if cmp -s "linux/overflow-$scale.module.bmp" "target/overflow-$scale.module.bmp"; then
        if [ "$long_bits" = 32 ]; then
            echo "compare-platforms: overflow.jpg at $scale/8 gives the same bytes with a 32-bit long: not the exception it should be" >&2
            exception_ok=0
        fi
    elif [ "$long_bits" = 64 ]; then
        echo "compare-platforms: overflow.jpg at $scale/8 differs though $target_name's long is 64 bits too" >&2
        exception_ok=0
    fi
done
if [ "$exception_ok" -eq 1 ]; then
    if [ "$long_bits" = 32 ]; then
        echo "compare-platforms: the coefficient-overflow file: each module equals its own djpeg, and the two differ (32-bit long), at 8/8 and 4/8"
    else
        echo "compare-platforms: the coefficient-overflow file: each module equals its own djpeg, and the two are the same (64-bit long), at 8/8 and 4/8"
    fi
fi

failed="$(grep -lv '^0$' linux/*.status target/*.status || true)"
if [ -n "$failed" ]; then
    echo "compare-platforms: calls that failed:" $failed >&2
    cat linux/stderr.txt target/stderr.txt >&2
fi
pictures="$(ls linux/*.bmp | wc -l)" jpegs="$(ls linux/*.jpg | wc -l)"
echo "compare-platforms: $target_name: $pictures pictures and $jpegs JPEG files, $compared files with exit statuses compared, $differ differ"
[ "$differ" -eq 0 ] && [ -z "$failed" ] && [ "$exception_ok" -eq 1 ] && [ "$pictures" -gt 0 ] && [ "$jpegs" -gt 0 ]
