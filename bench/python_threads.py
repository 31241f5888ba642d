"""How the Python package's calls scale over threads: the same work (thumbnails
of one photo-sized JPEG, and loads of it at 1/2) done by 1 thread and by N
threads at once, its throughput with N threads as a ratio to one thread's,
and the same for N processes (a pool started beforehand), which share no
interpreter lock: the reference, measured in the same run. The kit makes
each call without the lock, so threads should scale as processes do, and
N free cores give close to N.

    python3 bench/python_threads.py BUILD [--threads 1,2,4,8] [--runs 5] [--items 48] [--size 2400x1600]

BUILD is a build folder (its python/ package and TOLVAN.so). Pin the cores
with taskset and say the load average: the ratios mean nothing on busy cores.
"""

import argparse
import multiprocessing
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


_WORKS = ("thumbnail 200x200", "load at 1/2")


def _call(kind, photo, size):
    import tolvan
    if kind == _WORKS[0]:
        tolvan.thumbnail(photo, (200, 200))
    else:
        tolvan.load(photo, (size[0] // 2, size[1] // 2))


def _calls(kind, photo, size, count):
    for _ in range(count):
        _call(kind, photo, size)


def _open_module(build):
    sys.path.insert(0, os.path.join(build, "python"))
    import tolvan
    tolvan.use_module(os.path.join(build, "TOLVAN.so"))


def timed_processes(pool, processes, items, kind, photo, size):
    """Seconds for a pool's processes to do items calls between them."""
    per_process = [items // processes + (1 if i < items % processes else 0) for i in range(processes)]
    began = time.perf_counter()
    pool.starmap(_calls, [(kind, photo, size, count) for count in per_process], chunksize=1)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--items", type=int, default=48)
    parser.add_argument("--size", default="2400x1600")
    options = parser.parse_args()
    _open_module(options.build)
    import tolvan
    width, height = (int(side) for side in options.size.split("x"))
    counts = [int(count) for count in options.threads.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        photo = os.path.join(folder, "photo.jpg")
        tolvan.save(photo, tolvan.Picture.from_rgb(width, height, photo_rgb(width, height)))
        print("python threads: %dx%d JPEG, %d calls per run, median of %d runs, on %d cores this process may use"
              % (width, height, options.items, options.runs, len(os.sched_getaffinity(0))))
        print("%-18s %6s %14s %10s %14s %10s %12s" % ("work", "N", "threads ms", "vs %d" % counts[0], "processes ms",
                                                       "vs %d" % counts[0], "thr / proc"))
        context = multiprocessing.get_context("spawn")
        pools = {count: context.Pool(count, _open_module, (options.build,)) for count in counts}
        for kind in _WORKS:
            _call(kind, photo, (width, height))  # warm
            threads, processes = {}, {}
            for _ in range(options.runs):
                for count in counts:  # interleaved, so a busy moment hurts every count alike
                    threads.setdefault(count, []).append(
                        timed(count, options.items, lambda: _call(kind, photo, (width, height))))
                    processes.setdefault(count, []).append(
                        timed_processes(pools[count], count, options.items, kind, photo, (width, height)))
            first_thread = statistics.median(threads[counts[0]])
            first_process = statistics.median(processes[counts[0]])
            for count in counts:
                thread, process = statistics.median(threads[count]), statistics.median(processes[count])
                print("%-18s %6d %14.2f %10.2f %14.2f %10.2f %12.2f"
                      % (kind, count, 1000 * thread / options.items, first_thread / thread,
                         1000 * process / options.items, first_process / process, process / thread))
        for pool in pools.values():
            pool.close()
            pool.join()


if __name__ == "__main__":
    main()
