#!/usr/bin/env python3
"""Checks rendered mascot pictures: 768 × 768 with an alpha channel, transparent corners, the face
opaque at the crop centre, and a file small enough to ship. Reads the pictures as PAM (RGBA) from
`dwebp -pam`, so it needs nothing beyond the standard library and the webp tools."""

import os
import subprocess
import sys

from generate import CROP, SIZE

MAX_BYTES = 150 * 1024
CORNER = 12


def read_pam(path):
    data = subprocess.run(["dwebp", "-quiet", "-pam", "-o", "-", path], check=True, capture_output=True).stdout
    header, _, pixels = data.partition(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in header.decode().splitlines()[1:] if " " in line)
    return int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"]), pixels


def problems(name, path):
    width, height, depth, pixels = read_pam(path)
    if (width, height) != (SIZE, SIZE):
        return [f"is {width} × {height}, not {SIZE} × {SIZE}"]
    if depth != 4:
        return ["has no alpha channel"]
    alpha = lambda x, y: pixels[(y * width + x) * 4 + 3]
    found = []
    for cx, cy in ((0, 0), (width - CORNER, 0), (0, height - CORNER), (width - CORNER, height - CORNER)):
        if any(alpha(cx + dx, cy + dy) for dx in range(CORNER) for dy in range(CORNER)):
            found.append(f"corner at {cx},{cy} is not transparent")
    fx, fy = CROP[name]
    if alpha(round(fx * SIZE), round(fy * SIZE)) != 255:
        found.append("the crop centre is not on the figure")
    size = os.path.getsize(path)
    if size > MAX_BYTES:
        found.append(f"is {size} bytes, more than {MAX_BYTES}")
    return found


def main(directory):
    failed = False
    for name in CROP:
        path = os.path.join(directory, f"{name}.webp")
        if not os.path.exists(path):
            print(f"{name}.webp: missing")
            failed = True
            continue
        for problem in problems(name, path):
            print(f"{name}.webp: {problem}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))))
