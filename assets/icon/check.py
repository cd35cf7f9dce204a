#!/usr/bin/env python3
"""Checks the icon PNGs: each exists, is square at its size, and is RGBA with transparent corners."""

import os
import struct
import sys
import zlib

SIZES = (32, 64, 128, 256)


def read_png(path):
    """Width, height, colour type and the unfiltered RGBA rows of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace:
        return width, height, colour, None
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, colour, rows


def problems(path, size):
    width, height, colour, rows = read_png(path)
    if (width, height) != (size, size):
        return [f"is {width} × {height}, not {size} × {size}"]
    if rows is None:
        return [f"is not 8-bit RGBA (colour type {colour})"]
    corners = [(0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)]
    return [f"corner {x},{y} is not transparent" for x, y in corners if rows[y][x * 4 + 3]]


def main(directory):
    failed = False
    for size in SIZES:
        path = os.path.join(directory, f"icon-{size}.png")
        found = problems(path, size) if os.path.exists(path) else ["missing"]
        for problem in found:
            print(f"icon-{size}.png: {problem}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))))
