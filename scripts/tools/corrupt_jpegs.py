#!/usr/bin/env python3
"""Writes COUNT damaged copies of the given JPEG files into FOLDER, for
scripts/tools/diff-corrupt-files.sh: each copy has some of its entropy-coded
bytes changed (coefficients far out of range, bad Huffman codes), often
its quantization tables' values raised as well (so that valid
coefficients multiply past what 32-bit sums hold), and now and then is cut
short. The same seed gives the same files.
  corrupt_jpegs.py FOLDER COUNT SEED FILE.jpg...
"""
import random
import sys


def segments(data):
    """(marker, start of its payload, end) for each segment before the scan."""
    found, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        length = (data[at + 2] << 8) | data[at + 3]
        found.append((marker, at + 4, at + 2 + length))
        if marker == 0xDA:
            break
        at += 2 + length
    return found


def damage(data, rng):
    data = bytearray(data)
    parts = segments(data)
    scan = next((end for marker, _, end in parts if marker == 0xDA), len(data) // 2)
    if rng.random() < 0.6:
        for marker, start, end in parts:
            if marker != 0xDB:
                continue
            at = start
            while at < end:
                wide = data[at] >> 4
                size = 128 if wide else 64
                for i in range(at + 1, min(at + 1 + size, end)):
                    if rng.random() < 0.3:
                        data[i] = rng.choice((0xFF, rng.randrange(1, 256)))
                at += 1 + size
    for _ in range(rng.randrange(1, 12)):
        if scan < len(data) - 2:
            data[rng.randrange(scan, len(data) - 2)] = rng.randrange(256)
    if rng.random() < 0.1:
        data = data[: rng.randrange(scan, len(data))]
    return bytes(data)


def main():
    folder, count, seed, sources = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    rng = random.Random(seed)
    originals = [open(path, "rb").read() for path in sources]
    for n in range(count):
        with open(f"{folder}/c{n:06d}.jpg", "wb") as out:
            out.write(damage(rng.choice(originals), rng))


if __name__ == "__main__":
    main()
