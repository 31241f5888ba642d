"""The thumbnail benchmark's tables, per photo set: medians of the timed
runs on one core and on eight (wall, user and system time apart) with
ratios to Pillow's (of wall time, and of user plus system time), and the quality of each tool's thumbnails as PSNR
against a float area average of the full-size full-colour decode (Pillow's
decoder, turned upright), of the thumbnail as made (BMP or PNG) and after
the tool's own JPEG encoding (each at its default, quality 75).

    thumb_bench_report.py WORK SIZE RUNS OUT.md SET=PHOTOS...
WORK/SET holds times.txt ("tool:cores run wall rss user sys"),
loadavg.txt, one folder of JPEG thumbnails per tool and lossless/, one of
BMP or PNG thumbnails per tool; PHOTOS the photos and photos.txt.
"""
import math
import os
import statistics
import sys

import numpy
from PIL import Image

TURNS = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
         4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
         6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
         8: Image.Transpose.ROTATE_90}

# tool: (shown as, lossless extension or None)
TOOLS = {
    "tolvan": ("`tolvan thumb` (default: n/8 at least three times the size)", ".bmp"),
    "tolvan-finest": ("`tolvan thumb --finest` (four times)", ".bmp"),
    "tolvan-fast": ("`tolvan thumb --fast` (once the size)", None),
    "vips": ("vipsthumbnail", ".png"),
    "pillow": ("Pillow `thumbnail()`", ".png"),
    "djpeg": ("`djpeg -scale 1/8` loop (decode only: no exact fit)", None),
}
SET_NAMES = {
    "debian": "JPEGs that Debian packages ship (bench/debian-photos.txt: desktop wallpapers of "
              "mate-backgrounds and plasma-workspace-wallpapers, most of them photographs, 1.3 to 18 MP)",
    "made": "photo-like JPEGs made here (bench/thumb_pictures.cpp: 2 to 24 MP, 3:2, 4:3 and 16:9, some "
            "standing, every second one progressive, a third with EXIF orientation 6, 8 or 3)",
}


def read_times(path):
    rows = {}
    with open(path) as lines:
        for line in lines:
            key, _run, wall, _rss, user, system = line.split()
            rows.setdefault(key, []).append((float(wall), float(user), float(system)))
    return {key: tuple(statistics.median(r[i] for r in runs) for i in range(3)) for key, runs in rows.items()}


def as_floats(image):
    return numpy.asarray(image.convert("RGB"), dtype=numpy.float64)


def area_average(full, size):
    """The float area average of full (height x width x 3) to size: each new
    pixel the mean of the old ones under it, weighted by how much of each
    it covers, from running sums (the integral of the old pixels, exact
    between their edges by straight lines)."""
    def along(values, new, axis):
        values = numpy.moveaxis(values, axis, 0)
        old = values.shape[0]
        sums = numpy.concatenate([numpy.zeros((1,) + values.shape[1:]), numpy.cumsum(values, axis=0)])
        edges = numpy.arange(new + 1) * old / new
        first = numpy.minimum(numpy.floor(edges).astype(int), old - 1)
        part = (edges - first).reshape((-1,) + (1,) * (values.ndim - 1))
        at = sums[first] + part * (sums[first + 1] - sums[first])
        return numpy.moveaxis((at[1:] - at[:-1]) * new / old, 0, axis)
    return along(along(full, size[1], 0), size[0], 1)


def psnr(made, reference):
    mse = float(numpy.mean((as_floats(made) - reference) ** 2))
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def quality(work, photos):
    scores = {tool: ([], []) for tool in TOOLS}
    with open(os.path.join(photos, "photos.txt")) as lines:
        for line in lines:
            name, _w, _h, _progressive, orientation = line.split()
            orientation = int(orientation)
            with Image.open(os.path.join(photos, name)) as image:
                full = image.convert("RGB")
            if orientation in TURNS:
                full = full.transpose(TURNS[orientation])
            full = as_floats(full)
            references = {}
            stem = os.path.splitext(name)[0]
            for tool, (_shown, lossless) in TOOLS.items():
                for at, (folder, extension) in enumerate(((tool, ".jpg" if tool != "djpeg" else ".ppm"),
                                                          (os.path.join("lossless", tool), lossless))):
                    path = os.path.join(work, folder, stem + (extension or ""))
                    if extension is None or not os.path.exists(path):
                        continue
                    with Image.open(path) as made:
                        made = made.convert("RGB")
                    if tool == "djpeg" and orientation in TURNS:
                        made = made.transpose(TURNS[orientation])
                    if made.size not in references:
                        references[made.size] = area_average(full, made.size)
                    scores[tool][at].append(psnr(made, references[made.size]))
    return scores


def section(name, work, photos, size, runs):
    times = read_times(os.path.join(work, "times.txt"))
    with open(os.path.join(work, "loadavg.txt")) as text:
        load = text.read().split("\n")
    with open(os.path.join(photos, "photos.txt")) as text:
        count = len(text.readlines())
    scores = quality(work, photos)
    doc = ["## %s\n" % name,
           "%d %s; %dx%d thumbnails, each tool writing a folder of them in one run. Medians of %d runs, the "
           "tools taken in turn; one core: `taskset -c %s`; eight cores: `taskset -c %s` (tolvan `-j 8`, "
           "vipsthumbnail as 8 processes over an eighth of the files each, Pillow in a pool of 8 processes). "
           "Load average of the machine (1, 5, 15 min) before: %s; after: %s.\n"
           % (count, SET_NAMES.get(name, name), size, size, runs, load[2], load[3], load[0], load[1]),
           "| tool | one core: wall s | user s | system s | / Pillow (wall) | / Pillow (user + system) | eight "
           "cores: wall s | user s | system s | / Pillow (wall) | / Pillow (user + system) |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    pillow = {cores: times.get("pillow:%d" % cores) for cores in (1, 8)}
    for tool, (shown, _lossless) in TOOLS.items():
        cells = []
        for cores in (1, 8):
            figures = times.get("%s:%d" % (tool, cores))
            if figures is None:
                cells.append("| | | | |")
                continue
            ratio = figures[0] / pillow[cores][0] if pillow[cores] else float("nan")
            # Processor time: what a loaded machine, whose other work also
            # runs on the pinned core, changes least.
            busy = (figures[1] + figures[2]) / (pillow[cores][1] + pillow[cores][2]) if pillow[cores] else float("nan")
            cells.append("%.3f | %.3f | %.3f | %.2f | %.2f |" % (figures[0], figures[1], figures[2], ratio, busy))
        doc.append("| %s | %s %s" % (shown, cells[0], cells[1]))
    doc.append("\nQuality: PSNR (dB, mean over the photos; higher is closer) of each thumbnail against a float "
               "area average of the full-size full-colour decode to the same size: as made (BMP or PNG) and "
               "after the tool's own JPEG encoding at its default quality (75 for all three). TOLVAN's "
               "thumbnails come from the module's dithered 256-colour picture.\n")
    doc.append("| tool | as made | after JPEG | lowest after JPEG |")
    doc.append("|---|---|---|---|")
    for tool, (shown, _lossless) in TOOLS.items():
        jpeg, lossless = scores[tool]
        if jpeg:
            doc.append("| %s | %s | %.2f | %.2f |" % (shown, "%.2f" % statistics.mean(lossless) if lossless else "",
                                                    statistics.mean(jpeg), min(jpeg)))
    return doc


def main():
    work, size, runs, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    doc = ["# Thumbnail benchmark\n",
           "`bench/run-thumb-bench.sh`. Times are whole runs of each command over a folder of photos, so "
           "they include each tool's start-up; ratios are to Pillow's in the same run. On a loaded machine the "
           "ratio of processor time (user + system) is the steadier: other work shares the pinned core and "
           "stretches wall time.\n"]
    for entry in sys.argv[5:]:
        name, photos = entry.split("=", 1)
        doc += section(name, os.path.join(work, name), photos, size, runs)
        doc.append("")
    with open(out, "w") as text:
        text.write("\n".join(doc) + "\n")


if __name__ == "__main__":
    main()
