#!/usr/bin/env bash
# Takes the examples out of the README and the pages of docs/, so the
# build compiles them as they stand and the package stage runs the
# installed-package files and commands as written. Each code block that
# starts with a line "/* example: NAME */" (C and C++) or "# example: NAME"
# (make, CMake, shell and Python) goes to DIR/NAME, and a block named *.c
# also to DIR/NAME.cpp. A name given twice is an error: one example would
# silently replace the other.
#   doc-examples.sh DIR [SOURCE]   (SOURCE: the tree, default this one)
set -euo pipefail
dir="$1"
source_tree="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
mkdir -p "$dir"
awk -v dir="$dir" '
/^(\/\* example: [A-Za-z0-9_.]+ \*\/|# example: [A-Za-z0-9_.]+)$/ {
    name = $3
    if (name in seen) {
        print "doc-examples: " FILENAME ": example " name " already in " seen[name] > "/dev/stderr"
        exit 1
    }
    seen[name] = FILENAME
    out = dir "/" name
    both = name ~ /\.c$/
    printf "" > out
    if (both) printf "" > (out ".cpp")
}
name != "" && /^```/ {
    close(out)
    if (both) close(out ".cpp")
    name = ""
    next
}
name != "" {
    print >> out
    if (both) print >> (out ".cpp")
}
' "$source_tree/README.md" "$source_tree"/docs/*.md
