#!/usr/bin/env python3
"""Times the durable replace of a batch of output files, three ways.

A batch load writes each picture as a new file and moves it over its name
only once the file is on disk. This measures what that costs for N files
of SIZE bytes in one folder, RUNS times in turn, medians and ranges:
  per-file:   each file written, synced, moved, its folder synced (as
              `tolvan load -o` does);
  one-syncfs: every file written, one syncfs of the file system, then the
              moves and one sync of the folder;
  kicked:     every file written with its write-back started at once
              (sync_file_range), then a sync of each, the moves and one
              sync of the folder.
All three keep the guarantee: a name holds its old file or the whole new
one. The bytes are random; only the sizes matter.
  measure_batch_sync.py N SIZE RUNS FOLDER
"""
import ctypes
import os
import statistics
import sys
import time

libc = ctypes.CDLL(None, use_errno=True)
SYNC_FILE_RANGE_WRITE = 2


def new_file(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    return fd


def per_file(folder, count, data):
    folder_fd = os.open(folder, os.O_RDONLY)
    for i in range(count):
        fd = new_file(f"{folder}/.{i}.new", data)
        os.fsync(fd)
        os.close(fd)
        os.rename(f"{folder}/.{i}.new", f"{folder}/{i}.bmp")
        os.fsync(folder_fd)
    os.close(folder_fd)


def one_syncfs(folder, count, data):
    folder_fd = os.open(folder, os.O_RDONLY)
    for i in range(count):
        os.close(new_file(f"{folder}/.{i}.new", data))
    if libc.syncfs(folder_fd) != 0:
        raise OSError(ctypes.get_errno(), "syncfs")
    for i in range(count):
        os.rename(f"{folder}/.{i}.new", f"{folder}/{i}.bmp")
    os.fsync(folder_fd)
    os.close(folder_fd)


def kicked(folder, count, data):
    folder_fd = os.open(folder, os.O_RDONLY)
    fds = []
    for i in range(count):
        fd = new_file(f"{folder}/.{i}.new", data)
        libc.sync_file_range(fd, ctypes.c_longlong(0), ctypes.c_longlong(0), SYNC_FILE_RANGE_WRITE)
        fds.append(fd)
    for fd in fds:
        os.fsync(fd)
        os.close(fd)
    for i in range(count):
        os.rename(f"{folder}/.{i}.new", f"{folder}/{i}.bmp")
    os.fsync(folder_fd)
    os.close(folder_fd)


def main():
    count, size, runs, root = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    data = os.urandom(size)
    ways = (("per-file", per_file), ("one-syncfs", one_syncfs), ("kicked", kicked))
    times = {name: [] for name, _ in ways}
    for _ in range(runs):
        for name, way in ways:
            folder = f"{root}/{name}"
            os.makedirs(folder, exist_ok=True)
            start = time.perf_counter()
            way(folder, count, data)
            times[name].append(time.perf_counter() - start)
    for name, values in times.items():
        print(f"{name:10s} median {statistics.median(values) * 1000:7.1f} ms"
              f" ({min(values) * 1000:.1f} to {max(values) * 1000:.1f}) for {count} files of {size} bytes")


if __name__ == "__main__":
    main()
