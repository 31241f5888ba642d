#!/usr/bin/env bash
# The PGO training of the module's libjpeg (scripts/libjpeg/build-libjpeg-fast.sh):
# runs the instrumented cjpeg and djpeg in TRAIN the way the module uses the
# library: decoding to 256 dithered colours at every scale, encoding 24-bit
# pictures with the defaults. The pictures are the tarball's test images
# (SRC) and one larger picture made from them; none is the benchmark's.
#   libjpeg-training.sh TRAIN SRC
# Every run writes its own profile, TRAIN/profiles/NN.profraw.
set -euo pipefail
train="$1" src="$2"
pics="$train/pictures" profiles="$train/profiles"
mkdir -p "$pics" "$profiles"
# Runs that make pictures write their profile here, and it is not used.
export LLVM_PROFILE_FILE="$train/making.profraw"
n=0
run() { # TOOL ARGS... ; stdout to a file of its own
    n=$((n + 1))
    LLVM_PROFILE_FILE="$profiles/$(printf %03d $n).profraw" "$train/$1" "${@:2}"
}
# A larger picture (908x596, 4:2:0 and 4:4:4, baseline and progressive):
# the tarball's photo enlarged by the decoder's own 16/8 scaling.
"$train/djpeg" -scale 16/8 -ppm "$src/testimg.jpg" >"$pics/large.ppm"
"$train/cjpeg" -quality 90 "$pics/large.ppm" >"$pics/large.jpg"
"$train/cjpeg" -quality 95 -sample 1x1 "$pics/large.ppm" >"$pics/large444.jpg"
"$train/cjpeg" -progressive "$pics/large.ppm" >"$pics/largep.jpg"
rm -f "$profiles"/*.profraw; n=0
for jpg in "$src/testimg.jpg" "$src/testimgp.jpg" "$pics/large.jpg" "$pics/large444.jpg" "$pics/largep.jpg"; do
    for scale in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
        run djpeg -colors 256 -bmp -scale $scale/8 "$jpg" >"$pics/out.bmp"
    done
done
for picture in "$src/testimg.ppm" "$src/testimg.bmp" "$pics/large.ppm"; do
    run cjpeg "$picture" >"$pics/out.jpg"
done
echo "training: $n runs"
