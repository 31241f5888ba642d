#!/usr/bin/env bash
# Builds the module's libjpeg 9f: the tarball's library sources, unchanged,
# with some of them replaced by TOLVAN's own files (src/libjpeg/, see
# docs/libjpeg-changes.md), as a static, position-independent library into
# PREFIX:
#   build-libjpeg-fast.sh TARBALL PREFIX CC HOST CFLAGS STOCK_PREFIX PGO [TARBALL_FILE=OUR_FILE | +=OUR_FILE]...
# An entry +=OUR_FILE adds a source of TOLVAN's own that replaces no file
# (the SIMD routines and their dispatch); header=OUR_FILE names a header
# those include, which only keys the build; cflags:SOURCE=FLAGS compiles
# the source named SOURCE (the base name of the file compiled, the
# tarball's or ours) with FLAGS after CFLAGS.
# STOCK_PREFIX is the stock build of the same tarball for the same HOST
# (scripts/libjpeg/build-libjpeg.sh); its configured jconfig.h is used, so this
# build runs no configure of its own.
# PGO=pgo (clang only) builds the library twice: once instrumented, linked
# into the tarball's cjpeg and djpeg, which are run on training pictures
# made from the tarball's own test images (never the benchmark's
# pictures); then optimized with the profile those runs wrote. Profile
# counts are exact, not sampled, and the runs are single-threaded, so the
# same sources and training give the same profile and the same library
# (kept as PREFIX/libjpeg.profdata). PGO=none compiles once with CFLAGS.
# A build whose inputs have not changed is not repeated.
set -euo pipefail

tarball="$1" prefix="$2" cc="$3" host="$4" cflags="$5" stock="$6" pgo="$7"
shift 7
replacements=("$@")
here="$(cd "$(dirname "$0")" && pwd)"

want="$(sha256sum "$tarball" "$0" "$here/libjpeg-training.sh" | cut -d' ' -f1 | tr '\n' ' ')cc=$cc host=$host cflags=$cflags pgo=$pgo"
declare -A file_cflags=()
our_files=()
for r in "${replacements[@]}"; do
    case "$r" in
        cflags:*) name="${r%%=*}"; file_cflags[${name#cflags:}]="${r#*=}"; want+=" $r" ;;
        *) our_files+=("${r#*=}"); want+=" ${r%%=*}=$(sha256sum "${r#*=}" | cut -d' ' -f1)" ;;
    esac
done
# and the headers beside them, which they include
for h in $(printf '%s\n' "${our_files[@]}" | xargs -n1 dirname | sort -u | sed 's|$|/*.h|'); do
    [ ! -f "$h" ] || want+=" $(basename "$h")=$(sha256sum "$h" | cut -d' ' -f1)"
done
stamp="$prefix/.built"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$prefix/lib/libjpeg.a" ]; then
    exit 0
fi

rm -rf "$prefix"
src="$prefix/src"
mkdir -p "$src" "$prefix/lib" "$prefix/include"
tar -xzf "$tarball" -C "$src" --strip-components=1
cp "$stock/include/jconfig.h" "$src/jconfig.h"
log="$prefix/build.log"
: >"$log"

# The library's sources as the tarball's Makefile.am lists them; the memory
# manager's system part (@MEMORYMGR@) is jmemnobs.c, as the stock configure
# chooses by default.
sources=($(sed -n '/^LIBSOURCES *=/,/[^\\]$/p' "$src/Makefile.am" \
    | sed 's/^LIBSOURCES *=//; s/\\//g; s/@MEMORYMGR@/jmemnobs/'))
declare -A replace=()
added=()
for r in "${replacements[@]}"; do
    case "${r%%=*}" in
        +) added+=("${r#*=}") ;;
        header | cflags:*) ;;
        *) replace[${r%%=*}]="${r#*=}" ;;
    esac
done
files=()
for s in "${sources[@]}"; do
    if [ -n "${replace[$s]:-}" ]; then files+=("${replace[$s]}"); unset "replace[$s]"; else files+=("$src/$s"); fi
done
[ ${#replace[@]} -eq 0 ] || { echo "build-libjpeg-fast: not a library source: ${!replace[*]}" >&2; exit 1; }
files+=("${added[@]}")
for name in "${!file_cflags[@]}"; do
    printf '%s\n' "${files[@]}" | grep -q "/$name\$" \
        || { echo "build-libjpeg-fast: flags for a source not compiled: $name" >&2; exit 1; }
done

pic=-fPIC
case "$host" in *mingw* | *cygwin*) pic= ;; esac
# The module reads no configuration: the memory manager's JPEGMEM variable
# is compiled out.
base_flags="$cflags $pic -DNO_GETENV -I$src"

# compile OBJDIR FLAGS...: the sources in compile_files (all of them unless
# set otherwise), each with its own cflags: entry's flags after FLAGS.
compile_files=("${files[@]}")
compile() {
    local dir="$1" name; shift
    mkdir -p "$dir/.file-flags"
    printf '%s\n' "$@" >"$dir/.flags"
    for name in "${!file_cflags[@]}"; do
        printf '%s\n' ${file_cflags[$name]} >"$dir/.file-flags/$name"
    done
    printf '%s\n' "${compile_files[@]}" | xargs -P"${TOLVAN_JOBS:-$(nproc)}" -I{} sh -c \
        'f="$1"; shift; b="$(basename "$f")"; own=""; [ ! -f "$0/.file-flags/$b" ] || own="$(cat "$0/.file-flags/$b")"
         exec '"$cc"' "$@" $own -c "$f" -o "$0/${b%.c}.o"' \
        "$dir" {} $(cat "$dir/.flags") >>"$log" 2>&1 \
        || { tail -n 30 "$log" >&2; echo "build-libjpeg-fast: compiling failed (log: $log)" >&2; exit 1; }
}

if [ "$pgo" = pgo ]; then
    profdata="$(command -v llvm-profdata || true)"
    [ -n "$profdata" ] || profdata="$(command -v llvm-profdata-14 || true)"
    [ -n "$profdata" ] || { echo "build-libjpeg-fast: llvm-profdata not found" >&2; exit 1; }
    train="$prefix/train"
    compile "$train/obj" $base_flags -fprofile-instr-generate
    for tool in cjpeg djpeg; do
        case $tool in
            cjpeg) tool_sources="cjpeg.c rdppm.c rdgif.c rdtarga.c rdrle.c rdbmp.c rdswitch.c cdjpeg.c" ;;
            djpeg) tool_sources="djpeg.c wrppm.c wrgif.c wrtarga.c wrrle.c wrbmp.c rdcolmap.c cdjpeg.c" ;;
        esac
        (cd "$src" && $cc $cflags -I"$src" -fprofile-instr-generate $tool_sources "$train"/obj/*.o \
            -o "$train/$tool") >>"$log" 2>&1 \
            || { tail -n 30 "$log" >&2; exit 1; }
    done
    bash "$here/libjpeg-training.sh" "$train" "$src" >>"$log" 2>&1 \
        || { tail -n 30 "$log" >&2; echo "build-libjpeg-fast: training failed" >&2; exit 1; }
    # One merge thread: with several, the order of the profile's records
    # follows how the inputs were shared out, and the build must repeat.
    "$profdata" merge --num-threads=1 -o "$prefix/libjpeg.profdata" "$train"/profiles/*.profraw >>"$log" 2>&1
    # Files the profile made slower (docs/libjpeg-changes.md has the
    # measurement) are built with CFLAGS alone.
    without_profile=" tolvan_jquant2.c "
    compile_files=()
    plain_files=()
    for f in "${files[@]}"; do
        case "$without_profile" in
            *" $(basename "$f") "*) plain_files+=("$f") ;;
            *) compile_files+=("$f") ;;
        esac
    done
    compile "$prefix/obj" $base_flags -fprofile-instr-use="$prefix/libjpeg.profdata" -Wno-profile-instr-unprofiled
    compile_files=("${plain_files[@]}")
    compile "$prefix/obj-plain" $base_flags
    mv "$prefix"/obj-plain/*.o "$prefix/obj/" && rm -rf "$prefix/obj-plain"
    rm -rf "$train"
else
    compile "$prefix/obj" $base_flags
fi

ar_tool="${AR:-ar}"
case "$host" in ?*) command -v "$host-ar" >/dev/null && ar_tool="$host-ar" ;; esac
rm -f "$prefix/lib/libjpeg.a"
"$ar_tool" rcsD "$prefix/lib/libjpeg.a" $(printf '%s\n' "${files[@]}" | xargs -n1 basename | sed "s|\.c\$|.o|; s|^|$prefix/obj/|")
# With the library's internal header, for the tests that drive its modules
# directly (tests/libjpeg).
cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$src/jconfig.h" "$src/jpegint.h" "$prefix/include/"
echo "$want" >"$stamp"
