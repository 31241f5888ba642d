# Writes each README code block that starts with a line
# "/* README example: NAME */" to DIR/NAME, and a block named *.c also to
# DIR/NAME.cpp, so the build compiles the README's examples as they stand.
#   awk -v dir=DIR -f readme_examples.awk README.md
/^\/\* README example: [A-Za-z_]+\.(c|cpp) \*\/$/ {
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
