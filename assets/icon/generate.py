#!/usr/bin/env python3
"""Writes icon.svg: 느긋이's face on a round badge in the app's primary colour, for the window,
the tray and the installer. The head is the mascot's own piece, so the icon always matches the
pictures."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "mascot"))

from parts import INK, Canvas, group, head  # noqa: E402
from body import undershirt  # noqa: E402

PRIMARY = "#2563c9"
SURFACE = "#f6f0e7"
SIZE = 256


def icon():
    canvas = Canvas()
    badge = f'<circle cx="128" cy="128" r="122" fill="{PRIMARY}"/>'
    # Shoulders and face sit inside the badge; the shoulders are cut off by its rim.
    figure = undershirt(canvas) + head(canvas, eyes="open", brows="up", mouth="smile")
    clip = '<clipPath id="badge"><circle cx="128" cy="128" r="122"/></clipPath>'
    ring = f'<circle cx="128" cy="128" r="119" fill="none" stroke="{SURFACE}" stroke-width="6" opacity="0.35"/>'
    rim = f'<circle cx="128" cy="128" r="122" fill="none" stroke="{INK}" stroke-width="6"/>'
    body = f'<g clip-path="url(#badge)">{group(figure, 128, 128, 0, 0.92)}</g>'
    defs = f"<defs>{clip}{''.join(canvas.defs)}</defs>"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">'
            f"<title>느긋살이</title>{defs}{badge}{ring}{body}{rim}</svg>\n")


if __name__ == "__main__":
    with open(os.path.join(HERE, "icon.svg"), "w", encoding="utf-8") as f:
        f.write(icon())
