#!/usr/bin/env bash
# Fetches the thumbnail benchmark's photos (bench/debian-photos.txt) from
# the Debian packages that ship them, with apt-get download into a folder
# of its own, and checks each against its SHA-256. The packages are
# unpacked there, not installed.
#   fetch-debian-photos.sh OUT_FOLDER
# Leaves OUT_FOLDER/NAME.jpg for every photo and OUT_FOLDER/photos.txt
# ("name width height progressive orientation", as the benchmark's own
# photos), or fails naming the photo that does not match.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
list="$root/bench/debian-photos.txt"
work="$out/.packages"
mkdir -p "$work"
mapfile -t packages < <(grep -v '^#' "$list" | awk '{print $2}' | sort -u)
for package in "${packages[@]}"; do
    if ! ls "$work/${package}"_*.deb >/dev/null 2>&1; then
        (cd "$work" && apt-get download -q "$package" >/dev/null 2>"$work/download.log") || {
            cat "$work/download.log" >&2
            echo "fetch-debian-photos: cannot download $package (run apt-get update?)" >&2
            exit 1
        }
    fi
    dpkg-deb -x "$work/${package}"_*.deb "$work/tree"
done
grep -v '^#' "$list" | while read -r sum package path name; do
    cp "$work/tree$path" "$out/$name"
    echo "$sum  $out/$name"
done | sha256sum --quiet -c - || { echo "fetch-debian-photos: a photo is not the one pinned" >&2; exit 1; }
rm -rf "$work/tree"
/usr/bin/python3 - "$out" "$list" >"$out/photos.txt" <<'PY'
import sys
from PIL import Image
out, listing = sys.argv[1:3]
for line in open(listing):
    if line.startswith("#"):
        continue
    name = line.split()[3]
    with Image.open(out + "/" + name) as image:
        width, height = image.size
        print(name, width, height, 1 if image.info.get("progressive") else 0, image.getexif().get(0x0112, 1))
PY
