#!/usr/bin/env python3
"""same_pixels.py OUT.ppm EXPECTED.bmp: exit 0 when the binary PPM holds the pixels of
the 24-bit bottom-up bitmap, top row first."""
import struct
import sys


def ppm(path):
    data = open(path, "rb").read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not a binary PPM")
    return int(fields[1]), int(fields[2]), fields[4]


def bmp(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for row in range(height - 1, -1, -1):
        line = data[offset + row * stride: offset + row * stride + 3 * width]
        rows.append(bytes(b for i in range(0, len(line), 3) for b in (line[i + 2], line[i + 1], line[i])))
    return width, height, b"".join(rows)


got, want = ppm(sys.argv[1]), bmp(sys.argv[2])
if got != want:
    sys.exit(f"{sys.argv[1]}: pixels differ from {sys.argv[2]}")
