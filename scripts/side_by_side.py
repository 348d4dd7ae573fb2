#!/usr/bin/env python3
"""Puts 24-bit BMP pictures side by side, left to right, into one 8-bit RGB PNG.

    side_by_side.py OUT.png IN.bmp... [--crop X,Y,W,H] [--gap N]

--crop takes the same region of every picture (X, Y from the top-left corner); --gap
is the width of the white strip between pictures (8 by default). Pictures of different
heights are aligned at the top on white. Standard library only, so that the demo needs
nothing beyond Python itself.
"""

import argparse
import os
import struct
import sys
import zlib


def read_bmp(path):
    """Returns (width, height, rows), rows top to bottom as RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0 or width <= 0 or height == 0:
        raise ValueError(f"{path}: not an uncompressed 24-bit BMP")
    bottom_up = height > 0
    height = abs(height)
    stride = (3 * width + 3) & ~3
    if offset + stride * (height - 1) + 3 * width > len(data):
        raise ValueError(f"{path}: the pixel array is cut short")
    rows = []
    for y in range(height):
        stored = height - 1 - y if bottom_up else y
        start = offset + stored * stride
        bgr = data[start : start + 3 * width]
        rgb = bytearray(len(bgr))
        rgb[0::3] = bgr[2::3]
        rgb[1::3] = bgr[1::3]
        rgb[2::3] = bgr[0::3]
        rows.append(bytes(rgb))
    return width, height, rows


def crop(picture, x, y, w, h):
    width, height, rows = picture
    w = max(0, min(w, width - x))
    h = max(0, min(h, height - y))
    return w, h, [row[3 * x : 3 * (x + w)] for row in rows[y : y + h]]


def compose(pictures, gap):
    white = b"\xff\xff\xff"
    height = max(p[1] for p in pictures)
    width = sum(p[0] for p in pictures) + gap * (len(pictures) - 1)
    rows = []
    for y in range(height):
        parts = []
        for i, (w, h, picture_rows) in enumerate(pictures):
            if i:
                parts.append(white * gap)
            parts.append(picture_rows[y] if y < h else white * w)
        rows.append(b"".join(parts))
    return width, height, rows


def sub_filtered(row):
    # PNG filter 1 (Sub): each byte less the one three to its left; photographs
    # compress noticeably better this way than unfiltered.
    out = bytearray(row)
    out[3:] = bytes((a - b) & 0xFF for a, b in zip(row[3:], row))
    return b"\x01" + bytes(out)


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, picture):
    width, height, rows = picture
    raw = b"".join(sub_filtered(row) for row in rows)
    png = (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + png_chunk(b"IDAT", zlib.compress(raw, 9))
        + png_chunk(b"IEND", b"")
    )
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(png)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description="BMP pictures side by side into one PNG")
    parser.add_argument("output")
    parser.add_argument("inputs", nargs="+")
    parser.add_argument("--crop", help="X,Y,W,H: the same region of every picture")
    parser.add_argument("--gap", type=int, default=8)
    args = parser.parse_args()
    try:
        pictures = [read_bmp(p) for p in args.inputs]
        if args.crop:
            x, y, w, h = (int(v) for v in args.crop.split(","))
            pictures = [crop(p, x, y, w, h) for p in pictures]
        write_png(args.output, compose(pictures, max(0, args.gap)))
    except (OSError, ValueError) as e:
        print(f"side_by_side.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
