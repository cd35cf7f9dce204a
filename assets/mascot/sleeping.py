"""The one seated pose: 느긋이 curled up with his knees drawn in, dozing over the phone.

The whole body leans to the left, so the face sits left of the picture's middle; like every
picture, it is drawn around the centre of the face."""

from parts import INK, SKIN, SKIN_SHADE, SHORTS, SHORTS_STRIPE, group, head, rim_shade, stroke, tube
from body import arm, ground_shadow, phone_hand, slide, undershirt

LEAN = -12  # degrees: the upper body tips to the left
HEAD_TILT = -16
SEAT_D = "M-118,340 C-126,300 -60,280 60,284 C180,288 248,310 240,360 C236,410 200,440 60,442 C-80,440 -114,400 -118,340 Z"


def snore(x, y, size):
    s = size / 2
    return stroke(f"M{x - s},{y - s} L{x + s},{y - s} L{x - s},{y + s} L{x + s},{y + s}", max(4, size / 5), INK)


def seat(canvas):
    stripes = [f'<rect x="{x}" y="270" width="11" height="190" fill="{SHORTS_STRIPE}"/>' for x in range(-124, 250, 34)]
    return canvas.shape(SEAT_D, SHORTS, shades=stripes + [rim_shade(SEAT_D, -14, -10)])


def sleeping(canvas):
    out = [ground_shadow(64, 452, 210), seat(canvas)]
    out.append(group(undershirt(canvas), 8, -6, LEAN))
    # Knees drawn up in front of the chest, feet in slides on the floor.
    for knee, ankle in (((-14, 208), (-26, 410)), ((128, 218), (150, 414))):
        out.append(tube([knee, ankle], 68, SKIN, SKIN_SHADE))
    out.append(slide(canvas, -30, 432, -1))
    out.append(slide(canvas, 156, 436, 1))
    # Arms round the knees, both hands on the phone resting on them.
    out.append(arm([(-60, 154), (-96, 262), (22, 214)]))
    out.append(arm([(135, 112), (210, 240), (98, 214)]))
    out.append(phone_hand(60, 176, -6, mirror=1, facing="back"))
    out.append(group(head(canvas, eyes="sleep", brows="calm", mouth="o", glasses_dy=6), angle=HEAD_TILT))
    out.append(snore(108, -96, 22) + snore(148, -136, 30) + snore(198, -180, 40))
    return "".join(out)
