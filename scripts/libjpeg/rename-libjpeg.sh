#!/usr/bin/env bash
# Makes a copy of a libjpeg archive with every symbol it defines renamed
# PREFIX+name (objcopy --redefine-syms, which renames the archive's own
# references to them too), and a header of #defines that makes code
# compiled after it call the renamed copy. Lets one program hold two
# builds of the library, as the benchmark's stock-floor loops do.
#   rename-libjpeg.sh ARCHIVE OUT_ARCHIVE OUT_HEADER PREFIX
set -euo pipefail
in="$1" out="$2" header="$3" prefix="$4"
nm_tool="${NM:-nm}" objcopy_tool="${OBJCOPY:-objcopy}"
map="$out.map"
"$nm_tool" -g --defined-only "$in" | awk 'NF == 3 { print $3 }' | sort -u >"$map.names"
[ -s "$map.names" ] || { echo "rename-libjpeg: no symbols in $in" >&2; exit 1; }
awk -v p="$prefix" '{ print $1, p $1 }' "$map.names" >"$map"
"$objcopy_tool" --redefine-syms="$map" "$in" "$out.tmp"
mv "$out.tmp" "$out"
{
    echo "// Made by scripts/libjpeg/rename-libjpeg.sh from $(basename "$in"): its symbols as $prefix*."
    echo "#pragma once"
    awk -v p="$prefix" '{ print "#define " $1 " " p $1 }' "$map.names"
} >"$header"
rm -f "$map.names"
