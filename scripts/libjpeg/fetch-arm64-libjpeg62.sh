#!/usr/bin/env bash
# Unpacks Debian's libjpeg62-turbo for arm64 (the system's own libjpeg 6.2,
# which the coexistence suite loads beside the module) into DEST (default
# .deps/arm64-libjpeg62), for the aarch64 suites run under qemu. The
# package comes from the machine's own Debian release through a private
# apt configuration: no architecture is added to the system and nothing is
# installed. Prints the folder holding libjpeg.so.62.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
dest="${1:-$root/.deps/arm64-libjpeg62}"
libdir="$dest/usr/lib/aarch64-linux-gnu"
if [ -f "$libdir/libjpeg.so.62" ]; then echo "$libdir"; exit 0; fi

. /etc/os-release
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$root/scripts/lib/private-apt.sh"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if ! private_apt "$work" "deb [arch=arm64 signed-by=$keyring] MIRROR $VERSION_CODENAME main" \
    'APT::Architecture "arm64";' 'APT::Architectures { "arm64"; };' >&2; then
    echo "arm64 libjpeg62: could not read Debian's arm64 index" >&2
    exit 1
fi
mkdir -p "$work/get"
if ! (cd "$work/get" && apt-get -q download libjpeg62-turbo:arm64 >"$work/log" 2>&1); then
    cat "$work/log" >&2
    echo "arm64 libjpeg62: could not download libjpeg62-turbo:arm64" >&2
    exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
dpkg-deb -x "$work"/get/libjpeg62-turbo_*_arm64.deb "$dest"
[ -f "$libdir/libjpeg.so.62" ] || { echo "arm64 libjpeg62: no libjpeg.so.62 in the package" >&2; exit 1; }
echo "$libdir"
