"""How the Python package's calls scale over threads: the same work (thumbnails
of one photo-sized JPEG, and loads of it at 1/2) done by 1 thread and by N
threads at once, its throughput with N threads as a ratio to one thread's,
measured in the same run. The kit makes each call without the interpreter's
lock, so N free cores should give close to N.

    python3 bench/python_threads.py BUILD [--threads 1,2,4,8] [--runs 5] [--items 48] [--size 2400x1600]

BUILD is a build folder (its python/ package and TOLVAN.so). Pin the cores
with taskset and say the load average: the ratios mean nothing on busy cores.
"""

import argparse
import os
import statistics
import sys
import tempfile
import threading
import time


def photo_rgb(width, height):
    """A smooth picture with some detail, like a photo for the codec's work."""
    row = bytes((x * 255 // max(width - 1, 1)) for x in range(width))
    rows = []
    for y in range(height):
        shade = (y * 255 // max(height - 1, 1))
        rgb = bytearray(3 * width)
        rgb[0::3] = row
        rgb[1::3] = bytes(((v + shade) // 2) ^ (y & 7) for v in row)
        rgb[2::3] = bytes([255 - shade]) * width
        rows.append(bytes(rgb))
    return b"".join(rows)


def timed(threads, items, work):
    """Seconds for threads threads to do items calls of work between them."""
    per_thread = [items // threads + (1 if i < items % threads else 0) for i in range(threads)]
    start = threading.Barrier(threads + 1)

    def worker(count):
        start.wait()
        for _ in range(count):
            work()

    pool = [threading.Thread(target=worker, args=(count,)) for count in per_thread]
    for thread in pool:
        thread.start()
    start.wait()
    began = time.perf_counter()
    for thread in pool:
        thread.join()
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--items", type=int, default=48)
    parser.add_argument("--size", default="2400x1600")
    options = parser.parse_args()
    sys.path.insert(0, os.path.join(options.build, "python"))
    import tolvan
    tolvan.use_module(os.path.join(options.build, "TOLVAN.so"))
    width, height = (int(side) for side in options.size.split("x"))
    counts = [int(count) for count in options.threads.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        photo = os.path.join(folder, "photo.jpg")
        tolvan.save(photo, tolvan.Picture.from_rgb(width, height, photo_rgb(width, height)))
        works = [("thumbnail 200x200", lambda: tolvan.thumbnail(photo, (200, 200))),
                 ("load at 1/2", lambda: tolvan.load(photo, (width // 2, height // 2)))]
        print("python threads: %dx%d JPEG, %d calls per run, median of %d runs, on %d cores this process may use"
              % (width, height, options.items, options.runs, len(os.sched_getaffinity(0))))
        print("%-18s %8s %12s %10s" % ("work", "threads", "ms per call", "vs %d" % counts[0]))
        for name, work in works:
            work()  # warm
            medians = {}
            for _ in range(options.runs):
                for count in counts:  # interleaved, so a busy moment hurts every count alike
                    medians.setdefault(count, []).append(timed(count, options.items, work))
            first = statistics.median(medians[counts[0]])
            for count in counts:
                seconds = statistics.median(medians[count])
                print("%-18s %8d %12.2f %10.2f" % (name, count, 1000 * seconds / options.items, first / seconds))


if __name__ == "__main__":
    main()
