"""Measures ways of making a thumbnail from the module's 256-colour picture,
to choose the kit's default: for each photo, JpegLoad's picture (through
`tolvan load`) at the smallest n/8 at least K times the thumbnail on each
side, area-averaged to the thumbnail, with or without a 3x3 tent filter
first (to soften the dither's pattern), by a trapezoid of the box's
variance (softer edges, the same blur), by wider filters, or area-averaged
then smoothed where it is flat (an edge-preserving 3x3 filter, for the
dither's noise left in flat parts); and Pillow's thumbnail() as the one
users compare with. Where the loss lies: the full-colour decode at the
same n/8 (djpeg), area-averaged, and how much of the palette's error in
the thumbnail is still there once the thumbnail is averaged over 8x8
blocks (a regional error, which no filter of a few pixels removes). Each
is scored by PSNR against a float-precision area average of the
full-colour full-size decode, as it is (BMP) and after one encoder at
quality 75 (the JPEG library's default); and the processor time (user and
system) of each load, on one pinned core. The area average is worked out
exactly, as the kit does it; the wider filters are Pillow's.

    thumb_candidates.py TOLVAN DJPEG PHOTOS WORK SIZE CORE
"""
import math
import os
import resource
import statistics
import subprocess
import sys

import numpy
from PIL import Image, ImageFilter

from thumb_bench_report import area_average, as_floats, psnr

TENT = ImageFilter.Kernel((3, 3), [1, 2, 1, 2, 4, 2, 1, 2, 1], 16)
FACTORS = (1, 2, 3, 4, 8)
# How the loaded picture is reduced: the area average, alone or after the
# tent filter, or a wider filter (support two or four thumbnail pixels).
WAYS = ("box", "tent, box", "trapezoid", "box, smoothed where flat", "triangle", "cubic", "lanczos")
FILTERS = {"box": None, "tent, box": None, "trapezoid": None, "box, smoothed where flat": None,
           "triangle": Image.Resampling.BILINEAR, "cubic": Image.Resampling.BICUBIC,
           "lanczos": Image.Resampling.LANCZOS}


def exact_box(image, size):
    """The area average as the kit works it out (Pillow's box filter weighs
    each old pixel wholly in or out, not by how much of it is covered)."""
    averaged = area_average(as_floats(image), size)
    return Image.fromarray(numpy.clip(numpy.rint(averaged), 0, 255).astype(numpy.uint8), "RGB")


def trapezoid_weights(old, new):
    """The weights (new x old) of a trapezoid, a box of width s 3^0.5 / 2
    spread by one of s / 2, so its variance is the box's of s = old / new:
    the area average's blur with softer edges. Integrated over each old
    pixel at 32 points."""
    scale = old / new
    b = scale / 2
    a = math.sqrt(scale * scale - b * b)
    low, high = (a - b) / 2, (a + b) / 2
    points = (numpy.arange(32) + 0.5) / 32
    weights = numpy.zeros((new, old))
    for i in range(new):
        centre = (i + 0.5) * scale
        first, last = max(0, int(centre - high) - 1), min(old, int(centre + high) + 2)
        x = numpy.abs(numpy.arange(first, last)[:, None] + points[None, :] - centre)
        weights[i, first:last] = numpy.clip((high - x) / (high - low), 0, 1).sum(axis=1)
    return weights / weights.sum(axis=1, keepdims=True)


def trapezoid(image, size):
    pixels = as_floats(image)
    down, across = trapezoid_weights(pixels.shape[0], size[1]), trapezoid_weights(pixels.shape[1], size[0])
    made = numpy.einsum("yi,ijc,xj->yxc", down, pixels, across, optimize=True)
    return Image.fromarray(numpy.clip(numpy.rint(made), 0, 255).astype(numpy.uint8), "RGB")


def smoothed_where_flat(image, size, levels=2.0):
    """The area average, then each pixel the mean of its 3x3 neighbours
    weighted by nearness and by how close their colour is (a bilateral
    filter: a difference of a few levels, the dither's noise, is smoothed;
    an edge is kept)."""
    thumb = area_average(as_floats(image), size)
    height, width = thumb.shape[:2]
    padded = numpy.pad(thumb, ((1, 1), (1, 1), (0, 0)), mode="edge")
    total, weights = numpy.zeros_like(thumb), numpy.zeros((height, width))
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near = padded[1 + dy:1 + dy + height, 1 + dx:1 + dx + width]
            weight = math.exp(-(dx * dx + dy * dy) / 2) * numpy.exp(
                -0.5 * (numpy.abs(near - thumb).max(axis=2) / levels) ** 2)
            total += weight[..., None] * near
            weights += weight
    return Image.fromarray(numpy.clip(numpy.rint(total / weights[..., None]), 0, 255).astype(numpy.uint8), "RGB")


def regional_share(palette, full_colour, size):
    """The mean square of the palette's error in the thumbnail (against the
    full-colour decode's, both area-averaged) once the error is averaged
    over 8x8 blocks of thumbnail pixels, and as it is."""
    error = area_average(as_floats(palette), size) - area_average(as_floats(full_colour), size)
    height, width = (error.shape[0] // 8) * 8, (error.shape[1] // 8) * 8
    error = error[:height, :width]
    blocks = error.reshape(height // 8, 8, width // 8, 8, 3).mean(axis=(1, 3))
    return float(numpy.mean(blocks ** 2)), float(numpy.mean(error ** 2))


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
    tolvan, djpeg, photos, work, box, core = sys.argv[1:5] + [int(sys.argv[5]), sys.argv[6]]
    scores = {}
    seconds = {}
    regional = {}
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
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(["taskset", "-c", core, tolvan, "-q", "load", "--max", limits, path, bmp], check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            seconds.setdefault("load K=%d" % k, []).append(after.ru_utime - before.ru_utime + after.ru_stime
                                                           - before.ru_stime)
            with Image.open(bmp) as loaded:
                palette = loaded.convert("RGB")
            decoded = os.path.join(work, "n%d-full-colour.bmp" % n)
            subprocess.run([djpeg, "-bmp", "-scale", "%d/8" % n, "-outfile", decoded, path], check=True)
            with Image.open(decoded) as loaded:
                full_colour = loaded.convert("RGB")
            share = regional.setdefault(k, ([], [], []))
            share[0].append(psnr(exact_box(full_colour, size), reference))
            left, whole = regional_share(palette, full_colour, size)
            share[1].append(left)
            share[2].append(whole)
            for way in WAYS:
                if way != "box" and k > 4:
                    continue
                if way == "trapezoid":
                    thumb = trapezoid(palette, size)
                elif way == "box, smoothed where flat":
                    thumb = smoothed_where_flat(palette, size)
                else:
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
    print("| K | full-colour decode at that n/8, box: PSNR as is (mean dB) | the palette's error in the thumbnail: "
          "mean square | of it, left after 8x8 blocks |")
    print("|---|---|---|---|")
    for k, (decibels, left, whole) in sorted(regional.items()):
        print("| %d | %.2f | %.2f | %.0f%% |" % (k, statistics.mean(decibels), statistics.mean(whole),
                                                100 * sum(left) / sum(whole)))
    print()
    print("| load | total s (user + system, one core, each `tolvan load` with its start-up) |")
    print("|---|---|")
    for label, values in seconds.items():
        print("| %s | %.2f |" % (label, sum(values)))


main()
