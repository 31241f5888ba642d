# Writes each README code block that starts with a line
# "/* README example: NAME */" (C and C++) or "# README example: NAME"
# (make, CMake and shell) to DIR/NAME, and a block named *.c also to
# DIR/NAME.cpp, so the build compiles the README's examples as they stand
# and the package stage runs its installed-package files and commands.
#   awk -v dir=DIR -f readme_examples.awk README.md
/^(\/\* README example: [A-Za-z0-9_.]+ \*\/|# README example: [A-Za-z0-9_.]+)$/ {
    name = $4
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
