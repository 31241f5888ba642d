# The plot beside the ratio table: time against megapixels for TOLVAN in
# process, the bare loop, the tolvan process and the library's own tool,
# for loads at 1:1 and 24-bit saves. Called by run-bench.sh with
# data (the ratio table's plot data, without its -load/-save ending) and
# out (the PNG to write).
set terminal pngcairo size 1200,520 font "sans,10"
set output out
set multiplot layout 1,2 title "TOLVAN and libjpeg 9f: median time against picture size"
set logscale xy
set xlabel "megapixels"
set ylabel "time (ms)"
set key top left
set grid
set style data linespoints

set title "load at 1:1: JpegLoad against djpeg -colors 256 -bmp"
plot data."-load" using 1:2 title "JpegLoad, in process" pt 7, \
     ''           using 1:3 title "bare decode loop" pt 5, \
     ''           using 1:4 title "tolvan load, whole process" pt 9, \
     ''           using 1:5 title "djpeg, whole process" pt 11

set title "save, 24-bit: JpegSave against cjpeg"
plot data."-save" using 1:2 title "JpegSave, in process" pt 7, \
     ''           using 1:3 title "bare encode loop" pt 5, \
     ''           using 1:4 title "tolvan save, whole process" pt 9, \
     ''           using 1:5 title "cjpeg, whole process" pt 11
unset multiplot
