#!/usr/bin/env python3
"""Instructions executed per function of one module, under qemu-user.

  bench/qemu_functions.py BLOCKS LOADER_LOG MODULE [TOP]

BLOCKS is what bench/qemu_insn_count.c writes with blocks=FILE (a
translated block's guest address and the instructions executed in it);
LOADER_LOG is the guest loader's LD_DEBUG=files output of the same run,
which gives the address MODULE was loaded at. Each block is counted in
the function of MODULE it starts in (by aarch64-linux-gnu-nm); prints the
TOP functions (default 25), their instructions and their share of what
the module executed. bench/run-qemu-count.sh runs it with
TOLVAN_QEMU_FUNCTIONS set.
"""
import bisect
import collections
import os
import re
import subprocess
import sys


def load_address(loader_log, module):
    name = os.path.basename(module)
    lines = open(loader_log, errors="replace").read().splitlines()
    for index, line in enumerate(lines):
        if name + " [0];  generating link map" in line:
            found = re.search(r"base: 0x([0-9a-f]+)", lines[index + 1])
            if found:
                return int(found.group(1), 16)
    sys.exit(f"qemu_functions: {loader_log} does not say where {name} was loaded")


def functions(module):
    listing = subprocess.run(["aarch64-linux-gnu-nm", "-C", "--defined-only", module],
                             capture_output=True, text=True, check=True).stdout
    found = []
    for line in listing.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            found.append((int(parts[0], 16), parts[2]))
    found.sort()
    return [a for a, _ in found], [n for _, n in found]


def main():
    blocks, loader_log, module = sys.argv[1:4]
    top = int(sys.argv[4]) if len(sys.argv) > 4 else 25
    base = load_address(loader_log, module)
    size = os.path.getsize(module)
    addresses, names = functions(module)
    per_function = collections.Counter()
    for line in open(blocks):
        address, executed = line.split()
        offset = int(address, 16) - base
        if 0 <= offset < size:
            index = bisect.bisect_right(addresses, offset) - 1
            per_function[names[index] if index >= 0 else "?"] += int(executed)
    total = sum(per_function.values())
    print(f"{os.path.basename(module)}: {total} instructions in the module")
    for name, executed in per_function.most_common(top):
        print(f"{executed:14d} {100 * executed / total:6.2f}%  {name}")


if __name__ == "__main__":
    main()
