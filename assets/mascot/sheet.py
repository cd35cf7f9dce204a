#!/usr/bin/env python3
"""Composes a contact sheet of the rendered pictures: each at 360 px as a full figure, and as the
round avatar at 72 and 36 px cut exactly as the screens cut it (the picture scaled to three times
the avatar's size, its crop centre on the circle's centre, over the weak primary colour).

Usage: sheet.py DIR — DIR holds <name>.png for every picture; writes DIR/contact-sheet.svg, which
rsvg-convert turns into the PNG (it may only reference files beside it)."""

import os
import sys

from generate import CROP

COLUMNS = 4
CELL_W, CELL_H = 390, 480
FULL = 360
AVATAR_BG = "#dddfe3"
SURFACE = "#f6f0e7"
CARD = "#fcfaf7"


def avatar(name, x, y, size, clip_id):
    cx, cy = CROP[name]
    big = 3 * size
    left, top = size / 2 - cx * big, size / 2 - cy * big
    return (f'<clipPath id="{clip_id}"><circle cx="{size / 2}" cy="{size / 2}" r="{size / 2}"/></clipPath>'
            f'<g transform="translate({x},{y})"><g clip-path="url(#{clip_id})">'
            f'<rect width="{size}" height="{size}" fill="{AVATAR_BG}"/>'
            f'<image href="{name}.png" x="{left}" y="{top}" width="{big}" height="{big}"/></g></g>')


def sheet():
    rows = (len(CROP) + COLUMNS - 1) // COLUMNS
    width, height = COLUMNS * CELL_W, rows * CELL_H
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">',
           f'<rect width="{width}" height="{height}" fill="{SURFACE}"/>']
    for i, name in enumerate(CROP):
        x, y = (i % COLUMNS) * CELL_W + 15, (i // COLUMNS) * CELL_H + 10
        out.append(f'<rect x="{x}" y="{y}" width="{FULL}" height="{FULL}" rx="16" fill="{CARD}"/>')
        out.append(f'<image href="{name}.png" x="{x}" y="{y}" width="{FULL}" height="{FULL}"/>')
        out.append(avatar(name, x + 10, y + FULL + 16, 72, f"a{i}"))
        out.append(avatar(name, x + 100, y + FULL + 34, 36, f"b{i}"))
        out.append(f'<text x="{x + 150}" y="{y + FULL + 58}" font-family="DejaVu Sans" font-size="18" fill="#18263b">{name}</text>')
    out.append("</svg>\n")
    return "".join(out)


if __name__ == "__main__":
    directory = sys.argv[1]
    with open(os.path.join(directory, "contact-sheet.svg"), "w", encoding="utf-8") as f:
        f.write(sheet())
