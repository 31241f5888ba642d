# The demo's picture sheet: the module's 8-bit BMP pictures at their own
# pixel size, each drawn through its own palette with its title above it.
# Run by scripts/tools/demo-sheet.sh, which passes the number of pictures
# (n) and, for each, its file (f1..), width and stride and height (w1, s1,
# h1, ...), the place of its lower left corner in pixels from the sheet's
# lower left (x1, y1, ...), its palette file (p1..: index, red, green, blue
# per line) and its title (t1..), and the sheet's file (out), width and
# height.
set terminal png medium size sheet_w, sheet_h background rgb "white"
set output out
unset key; unset border; unset tics; unset colorbox
set margins 0, 0, 0, 0

array R[256]; array G[256]; array B[256]
set multiplot
do for [i = 1:n] {
    file = value(sprintf("f%d", i)); w = value(sprintf("w%d", i)); s = value(sprintf("s%d", i))
    h = value(sprintf("h%d", i)); pal = value(sprintf("p%d", i)); title = value(sprintf("t%d", i))
    x = value(sprintf("x%d", i)); y = value(sprintf("y%d", i))
    stats pal using (R[int($1) + 1] = $2, G[int($1) + 1] = $3, B[int($1) + 1] = $4) nooutput
    set origin 1.0 * x / sheet_w, 1.0 * y / sheet_h
    set size 1.0 * w / sheet_w, 1.0 * h / sheet_h
    set xrange [-0.5 : w - 0.5]; set yrange [-0.5 : h - 0.5]
    set label 1 title at graph 0, graph 1 offset 0, 1 left front
    plot file binary skip=1080 array=(s, h) format="%uchar" \
        using (R[$1 + 1]):(G[$1 + 1]):(B[$1 + 1]) with rgbimage
}
unset multiplot
