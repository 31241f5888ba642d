#!/usr/bin/env bash
# Builds libjpeg 9f with its own configure as a static, position-independent
# library (default configuration, so DCT scaling is on; NO_GETENV is the one
# setting added, below), plus its cjpeg and djpeg, into PREFIX. One build
# per toolchain and per instrumentation:
#   build-libjpeg.sh TARBALL PREFIX CC [HOST] [CFLAGS] [LDFLAGS]
# A build whose inputs have not changed is not repeated.
set -euo pipefail

tarball="$1" prefix="$2" cc="$3" host="${4:-}" cflags="${5:--O2}" ldflags="${6:-}"
# The module reads no configuration of any kind: without NO_GETENV the
# library's memory manager (jmemmgr.c) reads JPEGMEM from the environment.
# Every build leaves it out, the module's library and the reference cjpeg
# and djpeg alike; nothing else the library does changes.
cflags="$cflags -DNO_GETENV"
stamp="$prefix/.built"
want="$(sha256sum "$tarball" | cut -d' ' -f1) cc=$cc host=$host cflags=$cflags ldflags=$ldflags"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$prefix/lib/libjpeg.a" ]; then
    exit 0
fi

rm -rf "$prefix"
src="$prefix/src"
mkdir -p "$src"
tar -xzf "$tarball" -C "$src" --strip-components=1
cd "$src"
args=(--prefix="$prefix" --enable-static --disable-shared --with-pic)
[ -n "$host" ] && args+=(--host="$host")
# On Windows cjpeg and djpeg must put stdin and stdout in binary mode, or
# piped images are cut at the first 0x1A byte; only those tools read this.
case "$host" in *mingw* | *cygwin*) cflags="$cflags -DUSE_SETMODE" ;; esac
./configure "${args[@]}" CC="$cc" CFLAGS="$cflags" LDFLAGS="$ldflags" >"$prefix/configure.log" 2>&1 \
    || { tail -n 30 "$prefix/configure.log" >&2; exit 1; }
# The program targets carry the host's executable suffix (.exe for Windows);
# naming them without it makes make fall back to its built-in rule.
exeext="$(sed -n 's/^EXEEXT = *//p' Makefile)"
make -j"${TOLVAN_JOBS:-$(nproc)}" libjpeg.la "cjpeg$exeext" "djpeg$exeext" >"$prefix/make.log" 2>&1 \
    || { tail -n 30 "$prefix/make.log" >&2; exit 1; }
make install-libLTLIBRARIES install-includeHEADERS >>"$prefix/make.log" 2>&1 && cp jconfig.h "$prefix/include/" \
    || { tail -n 30 "$prefix/make.log" >&2; exit 1; }
mkdir -p "$prefix/bin" "$prefix/share/testimages"
for tool in cjpeg djpeg; do
    for f in "$tool" "$tool.exe" ".libs/$tool" ".libs/$tool.exe"; do
        [ -f "$f" ] && [ -x "$f" ] && cp "$f" "$prefix/bin/" || true
    done
done
cp testimg.jpg testimgp.jpg testimg.bmp testimg.ppm testimg.gif "$prefix/share/testimages/" 2>/dev/null || true
echo "$want" > "$stamp"
