"""The body of 느긋이 below the head: the two outfits, arms, hands and the phone.

Coordinates are in the figure's frame (origin at the centre of the face). The standing figure's
shoulders are at y 140 and its soles at y 620, so every standing picture has the same body."""

import math

from parts import (INK, LINE, SKIN, SKIN_SHADE, SHIRT, SHIRT_SHADE, SHORTS, SHORTS_STRIPE,
                   SLIDE, SLIDE_SOLE, SUIT, SUIT_SHADE, SUIT_LIGHT, TIE, TIE_SHADE, SHOE, PHONE, SCREEN,
                   SCREEN_GLOW, fmt, group, rim_shade, stroke, tube)

SHOULDER = {-1: (-100, 142), 1: (100, 142)}
ARM_WIDTH = 44


def ground_shadow(x=0, y=624, rx=150):
    return f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="16" fill="{INK}" opacity="0.12"/>'


# ---------------------------------------------------------------- casual outfit

def neck(canvas):
    return canvas.shape("M-34,60 L34,60 L36,112 L-36,112 Z", SKIN_SHADE, line=0)


def undershirt(canvas):
    """Shoulders and chest skin, then the sleeveless undershirt stretched over the belly."""
    skin_d = "M-38,86 C-80,88 -112,106 -118,146 L-120,214 L120,214 L118,146 C112,106 80,88 38,86 Z"
    out = canvas.shape(skin_d, SKIN, crescent=(-14, -6, SKIN_SHADE))
    shirt_d = ("M-46,92 Q0,150 46,92 L74,96 C76,130 88,156 108,170 C130,236 138,300 124,350 "
               "C118,378 106,394 98,402 Q0,414 -98,402 C-106,394 -118,378 -124,350 "
               "C-138,300 -130,236 -108,170 C-88,156 -76,130 -74,96 Z")
    # Ribbed hems at the neck and the armholes, and the belly rounding away from the light.
    shades = [
        f'<path d="M-70,392 Q0,374 70,392" fill="none" stroke="{SHIRT_SHADE}" stroke-width="8"/>',
        f'<path d="M-40,100 Q0,154 40,100" fill="none" stroke="{SHIRT_SHADE}" stroke-width="10"/>',
    ]
    out += canvas.shape(shirt_d, SHIRT, shades=shades, crescent=(-22, -10, SHIRT_SHADE))
    # The belly button shows through the thin cotton.
    out += stroke("M-4,318 Q0,324 4,318", 4, SHIRT_SHADE)
    return out


def shorts(canvas, pockets=True):
    d = ("M-112,372 L112,372 C122,410 128,452 126,490 L14,494 L4,448 L-4,448 L-14,494 L-126,490 "
         "C-128,452 -122,410 -112,372 Z")
    stripes = [f'<rect x="{x}" y="360" width="11" height="150" fill="{SHORTS_STRIPE}"/>' for x in range(-124, 130, 34)]
    stripes.append(rim_shade(d, -16, -8))
    out = canvas.shape(d, SHORTS, shades=stripes)
    out += stroke("M0,450 L0,404", 4)
    if pockets:
        for side in (-1, 1):
            out += stroke(f"M{side * 86},404 Q{side * 104},420 {side * 118},456", 5)
    return out


def bare_leg(canvas, x, top=466, bottom=598):
    """A chubby leg narrowing to the ankle, with a hint of the knee."""
    d = (f"M{x - 38},{top} C{x - 44},{top + 60} {x - 32},{bottom - 34} {x - 26},{bottom} "
         f"L{x + 26},{bottom} C{x + 32},{bottom - 34} {x + 44},{top + 60} {x + 38},{top} Z")
    knee = stroke(f"M{x - 12},{top + 62} Q{x},{top + 68} {x + 12},{top + 62}", 4, SKIN_SHADE)
    return canvas.shape(d, SKIN, crescent=(-12, 0, SKIN_SHADE), extra=knee)


def casual_legs(canvas):
    out = ""
    for side in (-1, 1):
        out += bare_leg(canvas, side * 63)
    for side in (-1, 1):
        out += slide(canvas, side * 66, 604, side)
    return out


def slide(canvas, x, y, side):
    sole = f"M{x - 44},{y} C{x - 44},{y - 14} {x + 44},{y - 14} {x + 44},{y} C{x + 44},{y + 16} {x - 44},{y + 16} {x - 44},{y} Z"
    out = canvas.shape(sole, SLIDE_SOLE)
    foot = f"M{x - 34},{y - 2} C{x - 36},{y - 30} {x + 36},{y - 30} {x + 34},{y - 2} Z"
    out += canvas.shape(foot, SKIN)
    # Toes peek out in front of the strap.
    for i in range(-2, 3):
        out += f'<circle cx="{x + i * 12 + side * 4}" cy="{y - 3}" r="5" fill="{SKIN}" stroke="{INK}" stroke-width="3"/>'
    strap = f"M{x - 38},{y - 10} C{x - 34},{y - 36} {x + 34},{y - 36} {x + 38},{y - 10} Z"
    out += canvas.shape(strap, SLIDE, extra=stroke(f"M{x - 30},{y - 20} Q{x},{y - 34} {x + 30},{y - 20}", 4, "#ffffff"))
    return out


# ---------------------------------------------------------------- serious outfit

def suit_jacket(canvas):
    jacket_d = ("M-40,86 C-92,88 -124,106 -126,156 C-136,234 -138,320 -126,380 C-120,410 -110,428 -102,436 "
                "Q0,448 102,436 C110,428 120,410 126,380 C138,320 136,234 126,156 C124,106 92,88 40,86 Z")
    out = canvas.shape(jacket_d, SUIT, crescent=(-20, -10, SUIT_SHADE))
    shirt_d = "M-40,90 L40,90 L0,262 Z"
    out += canvas.shape(shirt_d, SHIRT, line=0)
    tie_d = "M-12,112 L12,112 L18,236 L0,258 L-18,236 Z"
    out += canvas.shape(tie_d, TIE, shades=[f'<rect x="2" y="100" width="30" height="170" fill="{TIE_SHADE}"/>'], line=4.5)
    out += canvas.shape("M-14,96 L14,96 L10,116 L-10,116 Z", TIE, line=4.5)
    # Collar points, then the lapels folding out from the neck.
    for side in (-1, 1):
        out += canvas.shape(f"M{side * 8},92 L{side * 40},88 L{side * 30},124 Z", SHIRT, line=4.5)
        lapel = f"M{side * 42},88 L{side * 60},94 L{side * 52},150 L{side * 66},162 L{side * 2},292 Z"
        out += canvas.shape(lapel, SUIT_LIGHT, line=5)
    for y in (320, 372):
        out += f'<circle cx="0" cy="{y}" r="6" fill="{SUIT_SHADE}" stroke="{INK}" stroke-width="3"/>'
    out += stroke("M-70,350 L-30,350", 4, SUIT_SHADE)
    return out


def trousers(canvas):
    d = ("M-108,390 L108,390 C116,450 110,520 104,596 L18,598 L6,452 L-6,452 L-18,598 L-104,596 "
         "C-110,520 -116,450 -108,390 Z")
    out = canvas.shape(d, SUIT, crescent=(-14, -6, SUIT_SHADE))
    for side in (-1, 1):
        out += stroke(f"M{side * 60},470 L{side * 61},590", 4, SUIT_SHADE)
    for side in (-1, 1):
        x, y = side * 62, 606
        shoe = f"M{x - 40},{y + 10} C{x - 46},{y - 22} {x + 42},{y - 30} {x + 44},{y + 8} Q{x},{y + 20} {x - 40},{y + 10} Z"
        out += canvas.shape(shoe, SHOE, extra=stroke(f"M{x - 22},{y - 12} Q{x - 8},{y - 18} {x + 4},{y - 16}", 4, "#4a4d5c"))
    return out


# ---------------------------------------------------------------- arms

def arm(points, sleeve=SKIN, shade=SKIN_SHADE, cuff=None):
    """An arm as shoulder → elbow → wrist. A suit sleeve ends in a shirt cuff just before the wrist."""
    out = tube(points, ARM_WIDTH, sleeve, shade)
    if cuff:
        (ex, ey), (wx, wy) = points[-2], points[-1]
        length = math.hypot(wx - ex, wy - ey)
        ux, uy = (wx - ex) / length, (wy - ey) / length
        start = (wx - ux * 14, wy - uy * 14)
        out += tube([start, (wx, wy)], ARM_WIDTH - 6, cuff, None)
    return out


def direction(a, b):
    """The angle that turns a hand drawn pointing down (+y) to point from a to b."""
    return math.degrees(math.atan2(b[1] - a[1], b[0] - a[0])) - 90


# Hands are drawn with the wrist at the origin and the fingers towards +y, then turned into place.

def finger_hand(x, y, angle=0, mirror=1):
    """A loose fist with the index finger stretched out along +y (to push glasses up, to point)."""
    out = tube([(mirror * -6, 14), (mirror * -8, 50)], 15, SKIN, line=4.5)
    out += f'<ellipse cx="0" cy="18" rx="24" ry="21" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}"/>'
    out += stroke(f"M{mirror * 6},8 Q{mirror * 18},16 {mirror * 10},30", 4)
    return group(out, x, y, angle)


def fist(x, y, angle=0, mirror=1):
    body = (f'<ellipse cx="0" cy="18" rx="25" ry="23" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}"/>'
            + stroke(f"M{mirror * 4},8 Q{mirror * 16},14 {mirror * 10},28", 4))
    return group(body, x, y, angle)


def open_hand(x, y, angle=0, mirror=1):
    """A flat open hand with the fingers fanned; fingers towards +y before turning, the thumb on the
    `mirror` side."""
    m = mirror
    fingers = ""
    for spread, length, base in ((-22, 26, -15), (-7, 31, -5), (8, 30, 5), (22, 24, 15)):
        a = math.radians(spread)
        bx, by = m * base, 30
        fingers += tube([(bx, by), (bx + m * math.sin(a) * length, by + math.cos(a) * length)], 14, SKIN, line=4.5)
    thumb = tube([(m * 16, 16), (m * 40, 24)], 15, SKIN, line=4.5)
    palm = f'<ellipse cx="0" cy="22" rx="25" ry="22" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}"/>'
    cover = "".join(f'<circle cx="{m * dx}" cy="32" r="6" fill="{SKIN}"/>' for dx in (-15, -5, 5, 15))
    crease = stroke(f"M{m * -10},26 Q{m * 2},34 {m * 12},24", 3, SKIN_SHADE)
    return group(fingers + thumb + palm + cover + crease, x, y, angle)


def thumbs_up(x, y, mirror=1):
    """A fist seen from the side with the thumb straight up; `mirror` picks which way the knuckles face."""
    m = mirror
    fist_d = f"M{-m * 24},-16 Q{-m * 26},24 0,26 Q{m * 28},24 {m * 26},-4 Q{m * 24},-20 0,-20 Q{-m * 20},-20 {-m * 24},-16 Z"
    out = tube([(-m * 8, -18), (-m * 8, -48)], 18, SKIN, line=LINE)
    out += f'<path d="{fist_d}" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}" stroke-linejoin="round"/>'
    for yy in (-6, 6, 16):
        out += stroke(f"M{m * 4},{yy} L{m * 22},{yy - 2}", 3.5)
    out += stroke(f"M{-m * 12},-30 L{-m * 6},-30", 3, SKIN_SHADE)
    return group(out, x, y)


def pointing_hand(x, y, mirror=1, scale=1.45):
    """A hand pointing straight at the viewer: the index finger comes out of the fist towards us, so
    it shows as a round fingertip with the nail on top, over the curled fingers and the thumb."""
    m = mirror
    out = f'<rect x="-30" y="-24" width="62" height="56" rx="24" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}"/>'
    for yy in (8, 20):
        out += stroke(f"M{m * 6},{yy} L{m * 26},{yy}", 3.5)
    out += tube([(-m * 28, 20), (-m * 2, 24)], 14, SKIN, line=4)
    # The index finger, short because it points at us, its tip and nail nearest the viewer.
    out += tube([(-m * 2, -14), (-m * 14, 0)], 32, SKIN, line=LINE)
    out += f'<ellipse cx="{-m * 17}" cy="-2" rx="8" ry="6.5" transform="rotate({m * 40} {-m * 17} -2)" fill="#fde9d6" stroke="{INK}" stroke-width="3"/>'
    return group(out, x, y, 0, scale)


def phone(x, y, angle=0, facing="screen"):
    out = f'<rect x="-21" y="-36" width="42" height="72" rx="9" fill="{PHONE}" stroke="{INK}" stroke-width="{LINE}"/>'
    if facing == "screen":
        out += f'<rect x="-15" y="-28" width="30" height="54" rx="4" fill="{SCREEN}"/>'
        out += f'<path d="M-15,-6 L4,-28 L14,-28 L-15,6 Z" fill="{SCREEN_GLOW}" opacity="0.8"/>'
    else:
        out += f'<circle cx="-9" cy="-24" r="4" fill="#555b6e"/>'
    return group(out, x, y, angle)


def phone_hand(x, y, angle=0, mirror=1, facing="screen"):
    """A hand holding the phone upright: palm behind, fingers round one edge, thumb over the other."""
    m = mirror
    out = f'<ellipse cx="0" cy="20" rx="26" ry="22" fill="{SKIN}" stroke="{INK}" stroke-width="{LINE}"/>'
    out += phone(0, 0, 0, facing)
    for i, yy in enumerate((2, 16, 30)):
        out += f'<ellipse cx="{m * 22}" cy="{yy}" rx="9" ry="8" fill="{SKIN}" stroke="{INK}" stroke-width="4"/>'
    out += tube([(-m * 24, 30), (-m * 14, 12)], 14, SKIN, line=4)
    return group(out, x, y, angle)


def sweat(x, y, scale=1):
    d = "M0,-14 C6,-4 10,2 10,7 A10,10 0 0 1 -10,7 C-10,2 -6,-4 0,-14 Z"
    return group(f'<path d="{d}" fill="#a9d8f7" stroke="{INK}" stroke-width="3.5"/>'
                 f'<circle cx="-3" cy="5" r="2.5" fill="#ffffff"/>', x, y, 0, scale)


def sparkle(x, y, r=14, color="#f6c343"):
    d = f"M0,{-r} Q{r * 0.2},{-r * 0.2} {r},0 Q{r * 0.2},{r * 0.2} 0,{r} Q{-r * 0.2},{r * 0.2} {-r},0 Q{-r * 0.2},{-r * 0.2} 0,{-r} Z"
    return group(f'<path d="{d}" fill="{color}" stroke="{INK}" stroke-width="3"/>', x, y)


def marks(x, y, angle, count=3, length=22, spread=26, width=5, color=INK, gap=8):
    """Short strokes fanning out from a point, `gap` away from it, for emphasis."""
    out = ""
    for i in range(count):
        a = math.radians(angle + (i - (count - 1) / 2) * spread)
        x0, y0 = x + math.cos(a) * gap, y + math.sin(a) * gap
        x1, y1 = x + math.cos(a) * (gap + length), y + math.sin(a) * (gap + length)
        out += stroke(f"M{fmt(x0)},{fmt(y0)} L{fmt(x1)},{fmt(y1)}", width, color)
    return out


def anger_mark(x, y, size=26):
    """The four bent strokes of a cartoon vein: cross with a nag."""
    s = size
    arms = "".join(
        group(stroke(f"M{-s * 0.15},{-s * 0.55} Q{-s * 0.15},{-s * 0.15} {-s * 0.55},{-s * 0.15}", 6, "#e5484d"), 0, 0, a)
        for a in (0, 90, 180, 270))
    return group(arms, x, y, 8)
