"""Measures ways of making a thumbnail from the module's 256-colour picture,
to choose the kit's default: for each photo, JpegLoad's picture (through
`tolvan load`) at the smallest n/8 at least K times the thumbnail on each
side, area-averaged to the thumbnail, with or without a 3x3 tent filter
first (to soften the dither's pattern); and Pillow's thumbnail() as the one
users compare with. Each is scored by PSNR against a float-precision area
average of the full-colour full-size decode, as it is (BMP) and after one
encoder at quality 75 (the JPEG library's default); and the decode time of
each load, on one pinned core. The area average is worked out exactly, as
the kit does it; the wider filters are Pillow's.

    thumb_candidates.py TOLVAN PHOTOS WORK SIZE CORE
"""
import os
import statistics
import subprocess
import sys
import time

import numpy
from PIL import Image, ImageFilter

from thumb_bench_report import area_average, as_floats, psnr

TENT = ImageFilter.Kernel((3, 3), [1, 2, 1, 2, 4, 2, 1, 2, 1], 16)
FACTORS = (1, 2, 3, 4, 8)
# How the loaded picture is reduced: the area average, alone or after the
# tent filter, or a wider filter (support two or four thumbnail pixels).
WAYS = ("box", "tent, box", "triangle", "cubic", "lanczos")
FILTERS = {"box": None, "tent, box": None,
           "triangle": Image.Resampling.BILINEAR, "cubic": Image.Resampling.BICUBIC,
           "lanczos": Image.Resampling.LANCZOS}


def exact_box(image, size):
    """The area average as the kit works it out (Pillow's box filter weighs
    each old pixel wholly in or out, not by how much of it is covered)."""
    averaged = area_average(as_floats(image), size)
    return Image.fromarray(numpy.clip(numpy.rint(averaged), 0, 255).astype(numpy.uint8), "RGB")


def after_jpeg(image, path):
    image.save(path, quality=75)
    with Image.open(path) as saved:
        return saved.convert("RGB")


def fit(width, height, box):
    if width >= height:
        return box, max(1, round(height * box / width))
    return max(1, round(width * box / height)), box


def scaled(size, n):
    return (size * n + 7) // 8


def main():
    tolvan, photos, work, box, core = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    scores = {}
    seconds = {}
    for line in open(os.path.join(photos, "photos.txt")):
        name, width, height = line.split()[:3]
        width, height = int(width), int(height)
        path = os.path.join(photos, name)
        size = fit(width, height, box)
        with Image.open(path) as image:
            full = image.convert("RGB")
        reference = area_average(as_floats(full), size)
        loads = {}
        for k in FACTORS:
            n = next((n for n in range(1, 9) if scaled(width, n) >= k * size[0] and scaled(height, n) >= k * size[1]), 8)
            loads[k] = n
        for k, n in sorted(loads.items()):
            bmp = os.path.join(work, "n%d.bmp" % n)
            limits = "%dx%d" % (scaled(width, n), scaled(height, n))
            start = time.perf_counter()
            subprocess.run(["taskset", "-c", core, tolvan, "-q", "load", "--max", limits, path, bmp], check=True)
            seconds.setdefault("load K=%d" % k, []).append(time.perf_counter() - start)
            with Image.open(bmp) as loaded:
                palette = loaded.convert("RGB")
            for way in WAYS:
                if way != "box" and k > 4:
                    continue
                source = palette.filter(TENT) if way == "tent, box" else palette
                thumb = exact_box(source, size) if FILTERS[way] is None else source.resize(size, FILTERS[way])
                label = "K=%d, %s" % (k, way)
                scores.setdefault(label, ([], []))
                scores[label][0].append(psnr(thumb, reference))
                scores[label][1].append(psnr(after_jpeg(thumb, os.path.join(work, "t.jpg")), reference))
        with Image.open(path) as image:
            image.thumbnail(size)
            thumb = image.convert("RGB").resize(size) if image.size != size else image.convert("RGB")
        scores.setdefault("Pillow thumbnail()", ([], []))
        scores["Pillow thumbnail()"][0].append(psnr(thumb, reference))
        scores["Pillow thumbnail()"][1].append(psnr(after_jpeg(thumb, os.path.join(work, "t.jpg")), reference))
        ceiling = exact_box(full, size)
        scores.setdefault("full-colour 1:1, area average (the ceiling)", ([], []))
        scores["full-colour 1:1, area average (the ceiling)"][0].append(psnr(ceiling, reference))
        scores["full-colour 1:1, area average (the ceiling)"][1].append(
            psnr(after_jpeg(ceiling, os.path.join(work, "t.jpg")), reference))
    print("| way | PSNR as is (mean dB) | PSNR after JPEG q75, one encoder (mean dB) |")
    print("|---|---|---|")
    for label, (lossless, jpeg) in scores.items():
        print("| %s | %.2f | %.2f |" % (label, statistics.mean(lossless), statistics.mean(jpeg)))
    print()
    print("| load | total s (wall, one core, each `tolvan load` with its start-up) |")
    print("|---|---|")
    for label, values in seconds.items():
        print("| %s | %.2f |" % (label, sum(values)))


main()
