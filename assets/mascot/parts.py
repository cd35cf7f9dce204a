"""The pieces 느긋이 is built from: palette, head, faces, outfits, limbs, hands and props.

Every piece is drawn in the figure's own frame, whose origin is the centre of the face, so a picture
only has to move the whole figure onto its crop centre for the avatar to land on the face. Pieces
return SVG markup; clip paths they need are registered on the Canvas they are drawn for.
"""

import math
import re

# Outline and the palette of the character. The outline is the app's ink so the mascot sits well
# on the app's surfaces.
INK = "#18263b"
LINE = 6
SKIN = "#f8d2a9"
SKIN_SHADE = "#ecb68c"
BLUSH = "#f3907c"
HAIR = "#20222c"
HAIR_LIGHT = "#474d63"
SHIRT = "#fefdf9"
SHIRT_SHADE = "#e4e1da"
SHORTS = "#5a90e2"
SHORTS_STRIPE = "#2e5fb3"
SLIDE = "#2f4470"
SLIDE_SOLE = "#efe8dc"
SUIT = "#27375c"
SUIT_SHADE = "#1c2845"
SUIT_LIGHT = "#34487a"
TIE = "#2f6fd6"
TIE_SHADE = "#2257ad"
SHOE = "#262833"
PHONE = "#2e3342"
SCREEN = "#a8d0ff"
SCREEN_GLOW = "#dcecff"
SWEAT = "#9fd0f5"


def fmt(v):
    return f"{v:.1f}".rstrip("0").rstrip(".")


def polyline_d(points):
    return "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in points)


def shift_d(d, dx, dy):
    """Moves a path made only of absolute x,y pairs."""
    return re.sub(r"(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)", lambda m: f"{fmt(float(m[1]) + dx)},{fmt(float(m[2]) + dy)}", d)


def rim_shade(d, dx, dy, opacity=0.16):
    """A shadow along a shape's rim for use inside its clip: everything outside the shape moved by
    (dx, dy), so patterned fills darken evenly."""
    return f'<path d="M-2000,-2000 H2000 V2000 H-2000 Z {shift_d(d, dx, dy)}" fill-rule="evenodd" fill="{INK}" opacity="{opacity}"/>'


def smooth_d(points):
    """A path through the midpoints of the given points, bending at each point: rounded corners
    everywhere, which keeps spiky hair and blobby shapes soft."""
    n = len(points)
    mids = [((points[i][0] + points[(i + 1) % n][0]) / 2, (points[i][1] + points[(i + 1) % n][1]) / 2) for i in range(n)]
    d = f"M{fmt(mids[-1][0])},{fmt(mids[-1][1])}"
    for i in range(n):
        d += f" Q{fmt(points[i][0])},{fmt(points[i][1])} {fmt(mids[i][0])},{fmt(mids[i][1])}"
    return d + " Z"


class Canvas:
    """Collects the clip paths of one picture and hands out their ids."""

    def __init__(self):
        self.defs = []
        self.count = 0

    def clip(self, d):
        self.count += 1
        cid = f"c{self.count}"
        self.defs.append(f'<clipPath id="{cid}"><path d="{d}"/></clipPath>')
        return cid

    def shape(self, d, fill, shades=(), line=LINE, extra="", crescent=None):
        """A filled shape with its shading kept inside it and the outline drawn last, over both.
        `crescent` = (dx, dy, colour) shades the rim opposite the light: the shape in the shade
        colour with its own copy, moved by (dx, dy), laid over it in the base colour."""
        out = f'<path d="{d}" fill="{crescent[2] if crescent else fill}"/>'
        if crescent:
            shades = [f'<path d="{d}" fill="{fill}" transform="translate({fmt(crescent[0])},{fmt(crescent[1])})"/>', *shades]
        if shades:
            cid = self.clip(d)
            out += f'<g clip-path="url(#{cid})">{"".join(shades)}</g>'
        out += extra
        if line:
            out += f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="{line}" stroke-linejoin="round"/>'
        return out


def tube(points, width, fill, shade=None, line=LINE):
    """A limb: a round-capped stroke with an outline. The shade is a narrower copy moved towards the
    lower right by exactly as much as keeps it inside the limb."""
    d = polyline_d(points)
    common = 'fill="none" stroke-linecap="round" stroke-linejoin="round"'
    out = ""
    if line:
        out += f'<path d="{d}" {common} stroke="{INK}" stroke-width="{width + 2 * line}"/>'
    out += f'<path d="{d}" {common} stroke="{fill}" stroke-width="{width}"/>'
    if shade:
        narrow = width * 0.38
        shift = (width - narrow) / 2 / math.sqrt(2)
        out += f'<path d="{d}" {common} stroke="{shade}" stroke-width="{fmt(narrow)}" transform="translate({fmt(shift)},{fmt(shift)})"/>'
    return out


def stroke(d, width=LINE, color=INK, extra=""):
    return f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{fmt(width)}" stroke-linecap="round" stroke-linejoin="round"{extra}/>'


def group(content, x=0, y=0, angle=0, scale=1):
    t = []
    if x or y:
        t.append(f"translate({fmt(x)},{fmt(y)})")
    if angle:
        t.append(f"rotate({fmt(angle)})")
    if scale != 1:
        t.append(f"scale({fmt(scale)})")
    return f'<g transform="{" ".join(t)}">{content}</g>' if t else content


# ---------------------------------------------------------------- head

FACE_D = "M0,-86 C54,-86 88,-54 88,-2 C88,50 60,90 0,90 C-60,90 -88,50 -88,-2 C-88,-54 -54,-86 0,-86 Z"

HAIR_POINTS = [
    (-90, 16), (-100, -30), (-112, -50), (-98, -60), (-110, -80), (-86, -86), (-80, -106), (-58, -96),
    (-42, -112), (-20, -98), (0, -114), (22, -98), (44, -110), (58, -94), (84, -100), (84, -80),
    (108, -76), (98, -56), (110, -34), (96, -22), (92, 16), (84, -6), (82, -36), (64, -42), (54, -60),
    (36, -46), (20, -64), (2, -48), (-16, -66), (-34, -46), (-50, -62), (-62, -42), (-80, -38), (-84, -6),
]

HAIR_STRANDS = [
    "M-60,-88 Q-40,-100 -20,-94",
    "M10,-98 Q34,-106 52,-96",
    "M-84,-62 Q-74,-76 -54,-78",
]


def head(canvas, eyes="open", brows="calm", mouth="smile", blush=True, glasses_dy=0, look=(0, 0)):
    """The head with one expression. `look` moves the pupils, `glasses_dy` lets the glasses slip."""
    hair_d = smooth_d(HAIR_POINTS)
    out = []
    # Ears sit behind the face.
    for side in (-1, 1):
        out.append(canvas.shape(f"M{side * 80},-22 C{side * 110},-30 {side * 112},30 {side * 80},28 Z", SKIN,
                                shades=[f'<ellipse cx="{side * 96}" cy="4" rx="8" ry="14" fill="{SKIN_SHADE}"/>']))
    # Shade down the far cheek and under the fringe.
    shades = [f'<path d="{hair_d}" fill="{SKIN_SHADE}" transform="translate(4,12)"/>']
    out.append(canvas.shape(FACE_D, SKIN, shades=shades, crescent=(-12, -6, SKIN_SHADE)))
    if blush:
        for side in (-1, 1):
            out.append(f'<ellipse cx="{side * 58}" cy="34" rx="15" ry="9" fill="{BLUSH}" opacity="0.5"/>')
    out.append(canvas.shape(hair_d, HAIR, line=LINE))
    for d in HAIR_STRANDS:
        out.append(stroke(d, 5, HAIR_LIGHT))
    out.append(stroke("M-5,18 Q2,30 8,20", 4.5))  # nose
    out.append(face_eyes(eyes, look))
    out.append(face_brows(brows))
    out.append(face_mouth(mouth))
    out.append(group(glasses(), 0, glasses_dy))
    return "".join(out)


def glasses():
    out = []
    for side in (-1, 1):
        cx = side * 37
        out.append(f'<circle cx="{cx}" cy="0" r="27" fill="#ffffff" fill-opacity="0.18" stroke="{INK}" stroke-width="6.5"/>')
        out.append(stroke(f"M{cx - 15},-12 L{cx - 7},-20", 4, "#ffffff", ' opacity="0.9"'))
        out.append(stroke(f"M{side * 64},-4 L{side * 86},-8", 6))
    out.append(stroke("M-11,-4 Q0,-12 11,-4", 6))
    return "".join(out)


def pupil(x, y, rx, ry, shine=2.5):
    out = f'<ellipse cx="{fmt(x)}" cy="{fmt(y)}" rx="{rx}" ry="{ry}" fill="{INK}"/>'
    if shine:
        out += f'<circle cx="{fmt(x + shine)}" cy="{fmt(y - 3)}" r="{shine}" fill="#ffffff"/>'
    return out


def face_eyes(kind, look=(0, 0)):
    lx, ly = look
    out = []
    for side in (-1, 1):
        cx = side * 37
        if kind == "open":
            out.append(pupil(cx + lx, 2 + ly, 7, 9, 2.6))
        elif kind == "side":
            # Heavy upper lids over pupils pushed to one corner.
            out.append(pupil(cx + lx, 4 + ly, 7, 7, 0))
            out.append(stroke(f"M{cx - 14},-3 L{cx + 14},-1", 5))
        elif kind == "happy":
            out.append(stroke(f"M{cx - 11},6 Q{cx},-10 {cx + 11},6", 5.5))
        elif kind == "sleep":
            out.append(stroke(f"M{cx - 12},0 Q{cx},12 {cx + 12},0", 5))
        elif kind == "squeeze":
            out.append(stroke(f"M{cx - side * 10},-8 L{cx + side * 9},1 L{cx - side * 10},10", 5))
        elif kind == "wide":
            out.append(f'<circle cx="{cx}" cy="1" r="13" fill="#ffffff" stroke="{INK}" stroke-width="3.5"/>')
            out.append(pupil(cx + lx, 2 + ly, 4, 4, 0))
        elif kind == "worried":
            out.append(pupil(cx + lx, 3 + ly, 6.5, 8.5, 2.4))
        elif kind == "calm":
            out.append(pupil(cx + lx, 3 + ly, 7, 8, 2.4))
            out.append(stroke(f"M{cx - 11},-5 Q{cx},-9 {cx + 11},-5", 4))
        else:
            raise ValueError(kind)
    return "".join(out)


# Each brow as (inner end, outer end) heights, for the brow over the character's right eye; the
# left one mirrors it unless the kind is lopsided.
BROWS = {
    "calm": ((-42, -44), (-42, -44)),
    "up": ((-50, -46), (-50, -46)),
    "stern": ((-36, -48), (-36, -48)),
    "worried": ((-50, -38), (-50, -38)),
    "skeptic": ((-38, -42), (-54, -50)),
}


def face_brows(kind):
    out = []
    for side, (inner, outer) in zip((-1, 1), BROWS[kind]):
        out.append(stroke(f"M{side * 24},{inner} L{side * 52},{outer}", 7.5))
    return "".join(out)


def face_mouth(kind):
    if kind == "smile":
        return stroke("M-20,44 Q0,58 20,44", 5)
    if kind == "grin":
        d = "M-28,40 Q0,44 28,40 Q24,74 0,74 Q-24,74 -28,40 Z"
        return (f'<path d="{d}" fill="#8c2f3a"/><path d="M-14,66 Q0,56 14,66 Q8,74 0,74 Q-8,74 -14,66 Z" fill="#f07a7a"/>'
                + f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="5" stroke-linejoin="round"/>')
    if kind == "smirk":
        return stroke("M-16,52 Q4,52 20,42", 5)
    if kind == "tight":
        return stroke("M-24,50 Q-12,44 0,50 Q12,44 24,50", 5.5)
    if kind == "wavy":
        d = "M-22,48 Q-14,38 -6,48 Q2,58 8,48 Q14,38 22,48 L22,60 Q0,66 -22,60 Z"
        return f'<path d="{d}" fill="#8c2f3a" stroke="{INK}" stroke-width="5" stroke-linejoin="round"/>'
    if kind == "talk":
        d = "M-18,42 Q0,38 18,42 Q16,66 0,66 Q-16,66 -18,42 Z"
        return (f'<path d="{d}" fill="#8c2f3a"/><path d="M-9,60 Q0,54 9,60 Q5,66 0,66 Q-5,66 -9,60 Z" fill="#f07a7a"/>'
                + f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="5" stroke-linejoin="round"/>')
    if kind == "o":
        return f'<ellipse cx="2" cy="52" rx="8" ry="9" fill="#8c2f3a" stroke="{INK}" stroke-width="4.5"/>'
    if kind == "worried":
        return stroke("M-16,52 Q-8,46 0,50 Q8,54 16,48", 5)
    raise ValueError(kind)
