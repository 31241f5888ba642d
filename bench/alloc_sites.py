#!/usr/bin/env python3
"""What one benchmarked call holds at its peak, by allocation site.

Reads a trace that tolvan_bench writes with TOLVAN_BENCH_ALLOC_TRACE=FILE
(bench/counting_malloc.c) and prints, for the last measured call in it,
the blocks live at its peak that the call allocated,
grouped by the function that asked for them: the first caller outside
the C library, the JPEG library's memory manager and the allocation
functions themselves (a block of the library's small pool is named after
the request that opened it). Run one benchmark per trace, e.g.

  TOLVAN_BENCH_ALLOC_TRACE=t.txt build/bench/tolvan_bench \\
      --pictures=build/bench-pictures --sizes=12MP \\
      --check=none --benchmark_filter='load-1:2/12MP/stock' \\
      --benchmark_min_time=0.01
  bench/alloc_sites.py t.txt

Functions are found with nm in the files the trace's memory map names,
so read a trace before those files are built again.
"""
import bisect
import collections
import subprocess
import sys

# Frames that only pass a request on.
PASSING = ("malloc", "calloc", "realloc", "memalign", "count_in", "jpeg_get_small",
           "jpeg_get_large", "alloc_small", "alloc_large", "alloc_sarray", "alloc_barray",
           "realize_virt_arrays", "operator new", "__libc")


def read_trace(path):
    events, maps, in_maps = [], [], False
    with open(path) as trace:
        for line in trace:
            if in_maps:
                maps.append(line.split())
            elif line == "maps\n":
                in_maps = True
            else:
                events.append(line.split())
    return events, maps


class Symbols:
    """Function names of addresses, from the memory map and nm."""

    def __init__(self, maps):
        self.regions = []
        for fields in maps:
            if len(fields) >= 6 and "x" in fields[1] and fields[5].startswith("/"):
                start, end = (int(x, 16) for x in fields[0].split("-"))
                self.regions.append((start, end, int(fields[2], 16), fields[5]))
        self.tables = {}

    def table(self, path):
        if path not in self.tables:
            found = []
            listing = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True).stdout
            for line in listing.splitlines():
                parts = line.split(None, 2)
                if len(parts) == 3 and parts[1] in "tTwW":
                    found.append((int(parts[0], 16), parts[2]))
            found.sort()
            self.tables[path] = ([a for a, _ in found], [n for _, n in found])
        return self.tables[path]

    def name(self, address):
        for start, end, offset, path in self.regions:
            if start <= address < end:
                # In these files a code segment's addresses are its file
                # offsets, so the mapping's start is its offset's address.
                addresses, names = self.table(path)
                index = bisect.bisect_right(addresses, address - start + offset) - 1
                name = names[index] if index >= 0 else "?"
                # the system's libraries by name too, so that the C
                # library's frames are passed over
                base = path.rsplit("/", 1)[-1]
                return base + ":" + name if base.startswith("lib") else name
        return "?"


def peak_call(events):
    """The live blocks the last measured call allocated at its peak, and
    that peak above what was live when the call began."""
    live, start, peak, at_peak = {}, 0, 0, {}
    for event in events:
        if event[0] == "=":
            start = peak = int(event[3])
            live, at_peak = {}, {}
        elif event[0] == "+":
            live[event[2]] = (int(event[1]), event[4:])
            if int(event[3]) > peak:
                peak = int(event[3])
                at_peak = dict(live)
        elif event[0] == "-":
            live.pop(event[2], None)
    return peak - start, at_peak


def site(symbols, frames):
    names = [symbols.name(int(frame, 16)) for frame in frames]
    for index, name in enumerate(names):
        if not any(name.split(":")[-1].startswith(p) for p in PASSING) and not name.startswith("libc"):
            return name, names[:index]
    return names[-1] if names else "?", names


def main():
    events, maps = read_trace(sys.argv[1])
    symbols = Symbols(maps)
    peak, blocks = peak_call(events)
    by_site = collections.defaultdict(lambda: [0, 0, set()])
    for size, frames in blocks.values():
        name, through = site(symbols, frames)
        entry = by_site[name]
        entry[0] += size
        entry[1] += 1
        entry[2].update(n.split(":")[-1] for n in through if not n.startswith("libc"))
    print(f"peak {peak} bytes ({peak / 2**20:.3f} MiB) in {len(blocks)} blocks")
    for name, (size, count, through) in sorted(by_site.items(), key=lambda item: -item[1][0]):
        via = " via " + ", ".join(sorted(through - {"count_in"})) if through - {"count_in"} else ""
        print(f"{size:12d} {size / 2**10:10.1f} KiB {count:4d} blocks  {name}{via}")


if __name__ == "__main__":
    main()
