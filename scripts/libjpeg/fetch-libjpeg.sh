#!/usr/bin/env bash
# Puts the pinned IJG libjpeg 9f source tarball at the path given (default
# .deps/jpegsrc-9f.tar.gz) and checks its SHA-256. It comes from, in order:
# TOLVAN_LIBJPEG_TARBALL when set (a local copy of the same tarball); the
# repository's own copy, third_party/jpegsrc-9f.tar.gz; and only when that
# is missing (a source tree exported without it), as a fallback, Debian's
# source package libjpeg9 (unstable), fetched with a private apt
# configuration so that the system's own apt state is not touched.
set -euo pipefail

SHA256=04705c110cb2469caa79fb71fba3d7bf834914706e9641a4589485c1f832565b
root="$(cd "$(dirname "$0")/../.." && pwd)"
dest="${1:-$root/.deps/jpegsrc-9f.tar.gz}"
pinned="$root/third_party/jpegsrc-9f.tar.gz"
mkdir -p "$(dirname "$dest")"

check() { echo "$SHA256  $1" | sha256sum --check --status; }

if [ -f "$dest" ] && check "$dest"; then exit 0; fi

if [ -n "${TOLVAN_LIBJPEG_TARBALL:-}" ]; then
    if [ ! -f "$TOLVAN_LIBJPEG_TARBALL" ]; then
        echo "libjpeg: TOLVAN_LIBJPEG_TARBALL names '$TOLVAN_LIBJPEG_TARBALL', which does not exist" >&2
        exit 1
    fi
    if ! check "$TOLVAN_LIBJPEG_TARBALL"; then
        echo "libjpeg: '$TOLVAN_LIBJPEG_TARBALL' is not the libjpeg 9f tarball (SHA-256 must be $SHA256)" >&2
        exit 1
    fi
    cp "$TOLVAN_LIBJPEG_TARBALL" "$dest"
    exit 0
fi

if [ -f "$pinned" ]; then
    # A damaged copy is an error, not a reason to go to the network.
    if ! check "$pinned"; then
        echo "libjpeg: $pinned is damaged (its SHA-256 must be $SHA256); restore it with git checkout" >&2
        exit 1
    fi
    cp "$pinned" "$dest"
    exit 0
fi

echo "libjpeg: $pinned is missing; trying Debian's source package libjpeg9" >&2
if ! command -v apt-get >/dev/null; then
    echo "libjpeg: no apt-get here to fetch Debian's source package libjpeg9;" >&2
    echo "libjpeg: download the IJG jpegsrc.v9f.tar.gz (SHA-256 $SHA256) and set TOLVAN_LIBJPEG_TARBALL to its path" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/get"
. "$root/scripts/lib/private-apt.sh"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if ! private_apt "$work" "deb-src [signed-by=$keyring] MIRROR unstable main"; then
    echo "libjpeg: could not read Debian's source index; set TOLVAN_LIBJPEG_TARBALL to a local jpegsrc 9f tarball" >&2
    exit 1
fi
if ! (cd "$work/get" && apt-get -q source --download-only --tar-only libjpeg9 >"$work/log" 2>&1); then
    cat "$work/log" >&2
    echo "libjpeg: could not download Debian's source package libjpeg9; set TOLVAN_LIBJPEG_TARBALL to a local jpegsrc 9f tarball" >&2
    exit 1
fi
tarball="$(ls "$work"/get/libjpeg9_9f.orig.tar.* 2>/dev/null | head -n1 || true)"
if [ -z "$tarball" ] || ! check "$tarball"; then
    echo "libjpeg: Debian's libjpeg9 source is not the pinned 9f tarball (SHA-256 $SHA256); set TOLVAN_LIBJPEG_TARBALL" >&2
    exit 1
fi
cp "$tarball" "$dest"
echo "libjpeg: fetched and verified $(basename "$dest")"
