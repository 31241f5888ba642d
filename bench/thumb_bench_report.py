"""The thumbnail benchmark's table: medians of the timed runs (wall, user
and system time apart), the ratio of `tolvan thumb -j 1` to vipsthumbnail
on one thread, the speed-up of -j N over -j 1, and the quality of each
tool's thumbnails as PSNR against a Lanczos resize of the full-size decode
(Pillow's), turned upright where the tool turns them.

    thumb_bench_report.py WORK PHOTOS OUT.md
WORK holds times.txt ("tool run wall rss user sys"), scaling.txt
("jobs run wall rss user sys"), loadavg.txt and one folder per tool's
thumbnails; PHOTOS the photos and photos.txt.
"""
import math
import os
import statistics
import sys

from PIL import Image, ImageChops, ImageStat

TURNS = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
         4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
         6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
         8: Image.Transpose.ROTATE_90}

# tool: (shown as, thumbnail folder, file extension, turned upright)
TOOLS = {
    "tolvan": ("`tolvan thumb -j 1`", "tolvan", ".jpg", True),
    "tolvan-bmp": ("`tolvan thumb --format bmp` (no JPEG re-encoding)", "tolvan-bmp", ".bmp", True),
    "vips": ("`vipsthumbnail`, one thread", "vips", ".jpg", True),
    "pillow": ("Pillow `thumbnail()`", "pillow", ".jpg", True),
    "djpeg": ("`djpeg -scale 1/8` loop (decode only: no exact fit, not turned)", "djpeg", ".ppm", False),
}


def read_rows(path):
    rows = {}
    with open(path) as lines:
        for line in lines:
            key, _run, wall, _rss, user, system = line.split()
            rows.setdefault(key, []).append((float(wall), float(user), float(system)))
    return rows


def medians(runs):
    return tuple(statistics.median(r[i] for r in runs) for i in range(3))


def psnr(a, b):
    rms = ImageStat.Stat(ImageChops.difference(a, b)).rms
    mse = sum(r * r for r in rms) / len(rms)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def quality(work, photos):
    scores = {tool: [] for tool in TOOLS}
    exact = {tool: 0 for tool in TOOLS}
    count = 0
    with open(os.path.join(photos, "photos.txt")) as lines:
        for line in lines:
            name, _w, _h, _progressive, orientation = line.split()
            orientation = int(orientation)
            count += 1
            with Image.open(os.path.join(photos, name)) as image:
                stored = image.convert("RGB")
            upright = stored.transpose(TURNS[orientation]) if orientation in TURNS else stored
            stem = os.path.splitext(name)[0]
            for tool, (_shown, folder, extension, turned) in TOOLS.items():
                path = os.path.join(work, folder, stem + extension)
                if not os.path.exists(path):
                    continue
                with Image.open(path) as made:
                    made = made.convert("RGB")
                full = upright if turned else stored
                reference = full.resize(made.size, Image.Resampling.LANCZOS)
                scores[tool].append(psnr(made, reference))
                if max(made.size) == 200 and made.size[0] <= 200 and made.size[1] <= 200:
                    exact[tool] += 1
    return scores, exact, count


def main():
    work, photos, out = sys.argv[1:4]
    times = read_rows(os.path.join(work, "times.txt"))
    scaling = read_rows(os.path.join(work, "scaling.txt"))
    with open(os.path.join(work, "loadavg.txt")) as text:
        load = text.read().split("\n")
    scores, exact, count = quality(work, photos)
    runs = len(times["tolvan"])
    doc = []
    doc.append("# Thumbnail benchmark\n")
    doc.append("`bench/run-thumb-bench.sh`: 200x200 thumbnails of %d photo-like JPEGs of 2 to 24 MP "
               "(`bench/thumb_pictures.cpp`: 3:2, 4:3 and 16:9, some standing, every second one "
               "progressive, a third with EXIF orientation 6, 8 or 3), each tool writing a folder of "
               "thumbnails in one run. Medians of %d runs, the tools taken in turn, single-thread runs "
               "pinned to one core (`taskset -c %s`). Load average of the machine (1, 5, 15 min) "
               "before: %s; after: %s.\n" % (count, runs, load[2], load[0], load[1]))
    doc.append("| tool | wall s | user s | system s | wall / tolvan | CPU / tolvan |")
    doc.append("|---|---|---|---|---|---|")
    base = medians(times["tolvan"])
    for tool in ("tolvan", "vips", "pillow", "djpeg"):
        if tool not in times:
            continue
        wall, user, system = medians(times[tool])
        doc.append("| %s | %.3f | %.3f | %.3f | %.2f | %.2f |" % (
            TOOLS[tool][0], wall, user, system, wall / base[0], (user + system) / (base[1] + base[2])))
    if "vips" in times:
        vips = medians(times["vips"])
        doc.append("\n`tolvan thumb -j 1` / vipsthumbnail (one thread): wall %.2f, CPU (user + system) %.2f "
                   "(below 1: TOLVAN faster).\n" % (base[0] / vips[0], (base[1] + base[2]) / (vips[1] + vips[2])))
    doc.append("Threads: `tolvan thumb -j N` on cores %s, shared with the other work on the machine (see "
               "the load average): where more threads are runnable than cores, each gets a share of a "
               "core, so wall time there says how much of the machine N threads won, and the CPU time how "
               "much work they did. The last column compares with `-j 1` alone on its pinned core (the "
               "first table).\n" % load[3])
    doc.append("| -j N | wall s | user s | system s | speed-up over -j 1 on the same cores | "
               "speed-up over -j 1 pinned |")
    doc.append("|---|---|---|---|---|---|")
    one = medians(scaling["1"])[0]
    for jobs in sorted(scaling, key=int):
        wall, user, system = medians(scaling[jobs])
        doc.append("| %s | %.3f | %.3f | %.3f | %.2f | %.2f |" % (jobs, wall, user, system, one / wall,
                                                                   base[0] / wall))
    doc.append("\nQuality: PSNR (dB) of each thumbnail against a Lanczos resize of the full-size decode to "
               "the same size; higher is closer. TOLVAN's thumbnails come from the module's dithered "
               "256-colour picture.\n")
    doc.append("| tool | median | mean | lowest | thumbnails that fit 200x200 exactly |")
    doc.append("|---|---|---|---|---|")
    for tool, values in scores.items():
        if values:
            doc.append("| %s | %.2f | %.2f | %.2f | %d of %d |" % (TOOLS[tool][0], statistics.median(values),
                                                                  statistics.mean(values), min(values),
                                                                  exact[tool], len(values)))
    with open(out, "w") as text:
        text.write("\n".join(doc) + "\n")


main()
