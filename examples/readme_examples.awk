# Writes each README code block that starts with a line
# "/* README example: NAME */" to DIR/NAME, and a block named *.c also to
# DIR/NAME.cpp, so the build compiles the README's examples as they stand;
# a Python block starts with "# README example: NAME.py" instead.
#   awk -v dir=DIR -f readme_examples.awk README.md
/^\/\* README example: [A-Za-z_]+\.(c|cpp) \*\/$/ {
    name = $4
    out = dir "/" name
    both = name ~ /\.c$/
    printf "" > out
    if (both) printf "" > (out ".cpp")
}
/^# README example: [A-Za-z_]+\.py$/ {
    name = $4
    out = dir "/" name
    both = 0
    printf "" > out
    next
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
