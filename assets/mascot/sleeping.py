"""The one seated pose: 느긋이 curled up with his knees drawn in, dozing over the phone.

The whole body leans to the left, so the face sits left of the picture's middle; like every
picture, it is drawn around the centre of the face."""

from parts import INK, SKIN, SKIN_SHADE, SHORTS, SHORTS_STRIPE, group, head, rim_shade, stroke, tube
from body import arm, ground_shadow, phone_hand, slide, undershirt

LEAN = -12  # degrees: the upper body tips to the left
HEAD_TILT = -16
BODY_TIP = -7
# The seat of the shorts, seen under and between the knees.
SEAT_D = ("M-100,360 C-104,330 -60,318 40,322 C140,326 214,330 222,362 C232,400 214,430 170,440 "
          "C100,452 -10,452 -64,440 C-104,430 -98,390 -100,360 Z")


def snore(x, y, size):
    s = size / 2
    return stroke(f"M{x - s},{y - s} L{x + s},{y - s} L{x - s},{y + s} L{x + s},{y + s}", max(4, size / 5), INK)


def seat(canvas):
    stripes = [f'<rect x="{x}" y="300" width="11" height="160" fill="{SHORTS_STRIPE}"/>' for x in range(-124, 250, 34)]
    return canvas.shape(SEAT_D, SHORTS, shades=stripes + [rim_shade(SEAT_D, -14, -10)])


def sleeping(canvas):
    body = [group(undershirt(canvas), 8, -6, LEAN)]
    # Knees drawn up in front of the chest: thighs running back to the hips, shins down to the
    # feet in their slides.
    legs = (((-6, 196), (-66, 366), (-22, 408)), ((124, 204), (190, 370), (146, 412)))
    for knee, hip, _ in legs:
        body.append(tube([knee, hip], 76, SKIN, SKIN_SHADE))
    body.append(seat(canvas))
    for knee, _, ankle in legs:
        body.append(tube([knee, ankle], 70, SKIN, SKIN_SHADE))
    body.append(slide(canvas, -26, 430, -1))
    body.append(slide(canvas, 152, 434, 1))
    # Arms round the knees, both hands on the phone propped between them.
    body.append(arm([(-60, 154), (-98, 282), (24, 236)]))
    body.append(arm([(135, 112), (214, 272), (100, 236)]))
    body.append(phone_hand(62, 200, -6, mirror=1, facing="back"))
    out = [ground_shadow(64, 452, 210)]
    # The whole curled body tips over to the left, pivoting where it sits.
    out.append(f'<g transform="rotate({BODY_TIP} 60 440)">{"".join(body)}</g>')
    out.append(group(head(canvas, eyes="sleep", brows="calm", mouth="o", glasses_dy=6), angle=HEAD_TILT))
    out.append(snore(112, -40, 22) + snore(152, -74, 30) + snore(200, -110, 38))
    return "".join(out)
