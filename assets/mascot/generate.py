#!/usr/bin/env python3
"""Writes the eleven pictures of 느긋이 as SVG files into src/.

Each picture is one pose of the same figure: the shared head, outfits, arms and hands of parts.py
and body.py, placed so that the centre of the face falls exactly on the picture's crop centre (the
point the round avatar is cut around)."""

import json
import os
import sys

from parts import SUIT, SUIT_SHADE, SHIRT, Canvas, group, head, stroke
from body import (SHOULDER, anger_mark, arm, casual_legs, direction, finger_hand, fist, ground_shadow, marks, neck,
                  open_hand, phone, phone_hand, pointing_hand, shorts, sparkle, suit_jacket, sweat, thumbs_up,
                  trousers, undershirt)
from sleeping import sleeping

SIZE = 768

HERE = os.path.dirname(os.path.abspath(__file__))


def read_faces(path):
    """The crop centre of each picture, as fractions of its width and height, in the file's order.

    The screens cut the round avatar around the same centres, so both read this one table."""
    with open(path, encoding="utf-8") as f:
        faces = json.load(f)
    return {name: (centre["x"], centre["y"]) for name, centre in faces.items()}


CROP = read_faces(os.path.join(HERE, "faces.json"))

R, L = -1, 1  # the character's right arm is on the viewer's left


def casual_arm(side, elbow, wrist):
    return arm([SHOULDER[side], elbow, wrist])


def suit_arm(side, elbow, wrist):
    return arm([SHOULDER[side], elbow, wrist], SUIT, SUIT_SHADE, cuff=SHIRT)


def pocket_arm(side, sleeve=casual_arm):
    """An arm hanging with its hand pushed into the pocket; the shorts drawn later hide the hand."""
    return sleeve(side, (side * 150, 262), (side * 112, 392))


def standing(canvas, outfit, face, back="", front="", tilt=0, extras=""):
    """The standing figure. `back` is drawn behind the body (arms at the sides), `front` over the
    head and body (hands in front)."""
    parts = [ground_shadow()]
    if outfit == "casual":
        parts += [casual_legs(canvas), back, shorts(canvas), neck(canvas), undershirt(canvas)]
    else:
        parts += [trousers(canvas), back, neck(canvas), suit_jacket(canvas)]
    parts += [group(head(canvas, **face), angle=tilt), front, extras]
    return "".join(parts)


def casual_default(c):
    elbow, wrist = (-142, 258), (-70, 262)
    front = casual_arm(R, elbow, wrist) + phone_hand(-58, 244, direction(elbow, wrist) + 90, mirror=-1, facing="back")
    return standing(c, "casual", dict(eyes="open", brows="calm", mouth="smile"), back=pocket_arm(L), front=front)


def casual_suspicious(c):
    elbow, wrist = (-172, 180), (-118, 58)
    front = casual_arm(R, elbow, wrist) + group(phone(0, 0, 0, "back"), -100, 8, -12) + fist(-108, 40, direction(elbow, wrist) + 180)
    face = dict(eyes="side", brows="skeptic", mouth="smirk", look=(9, 1))
    extras = stroke("M138,-78 Q138,-98 156,-98 Q174,-98 174,-82 Q174,-70 158,-64 L158,-54", 6) + stroke("M158,-38 L158,-38", 8)
    return standing(c, "casual", face, back=pocket_arm(L), front=front, tilt=6, extras=extras)


def casual_refuse(c):
    front = ""
    for side in (R, L):
        elbow, wrist = (side * 120, 270), (-side * 62, 150)
        front += casual_arm(side, elbow, wrist)
    for side in (R, L):
        front += open_hand(-side * 72, 142, direction((side * 120, 270), (-side * 62, 150)), mirror=side)
    face = dict(eyes="squeeze", brows="stern", mouth="tight", blush=False)
    extras = marks(-120, -60, 200, 3) + marks(120, -60, -20, 3)
    return standing(c, "casual", face, front=front, extras=extras)


def casual_doomed(c):
    elbow, wrist = (-176, 30), (-100, -64)
    front = casual_arm(R, elbow, wrist) + open_hand(-100, -64, -62, mirror=-1)
    back = casual_arm(L, (150, 250), (158, 338)) + open_hand(158, 338, 10, mirror=1)
    extras = group(phone(0, 0, 0, "screen"), 196, 420, 34) + marks(196, 420, -60, 3, 16, 28, 4)
    gloom = "".join(stroke(f"M{x},-74 L{x},-48", 4, "#7a8fb8") for x in (-20, 0, 20))
    extras += sweat(96, -30, 1.3) + sweat(-104, 14) + gloom
    face = dict(eyes="wide", brows="worried", mouth="wavy", blush=False, look=(0, 2))
    return standing(c, "casual", face, back=back, front=front, tilt=-4, extras=extras)


def casual_praise(c):
    front = casual_arm(L, (182, 226), (168, 120)) + thumbs_up(164, 90, mirror=-1)
    back = casual_arm(R, (-160, 244), (-166, 326)) + phone_hand(-168, 340, 10, mirror=1, facing="back")
    extras = sparkle(214, 14) + sparkle(-150, -40, 10) + sparkle(240, -30, 8)
    return standing(c, "casual", dict(eyes="happy", brows="up", mouth="grin"), back=back, front=front, extras=extras)


def casual_nagging(c):
    elbow = (-140, 268)
    front = casual_arm(R, elbow, (-56, 214)) + pointing_hand(-42, 204, mirror=1)
    back = casual_arm(L, (182, 236), (124, 316)) + fist(118, 322, 60)
    extras = marks(-56, 195, 230, 5, 16, 36, 5, gap=40) + anger_mark(128, -84, 32)
    face = dict(eyes="open", brows="stern", mouth="talk")
    return standing(c, "casual", face, back=back, front=front, tilt=-5, extras=extras)


def serious_default(c):
    elbow, wrist = (-140, 262), (-62, 250)
    front = suit_arm(R, elbow, wrist) + phone_hand(-48, 232, direction(elbow, wrist) + 90, mirror=-1, facing="back")
    back = suit_arm(L, (136, 262), (134, 362)) + fist(134, 360, 0)
    return standing(c, "serious", dict(eyes="calm", brows="calm", mouth="smile"), back=back, front=front)


def serious_praise(c):
    front = suit_arm(L, (182, 226), (168, 120)) + thumbs_up(164, 90, mirror=-1)
    back = suit_arm(R, (-136, 262), (-134, 362)) + fist(-134, 360, 0)
    extras = sparkle(214, 14) + sparkle(240, -30, 8)
    return standing(c, "serious", dict(eyes="open", brows="up", mouth="grin"), back=back, front=front, extras=extras)


def serious_worried(c):
    # Fingers at the hinge of the glasses, as if to steady them.
    elbow, wrist = (-158, 196), (-84, 46)
    front = suit_arm(R, elbow, wrist) + finger_hand(-84, 46, -150, mirror=-1)
    back = suit_arm(L, (136, 262), (134, 362)) + fist(134, 360, 0)
    extras = sweat(100, -40, 1.2)
    face = dict(eyes="worried", brows="worried", mouth="worried", glasses_dy=3)
    return standing(c, "serious", face, back=back, front=front, tilt=3, extras=extras)


def master(c):
    elbow, wrist = (-150, 230), (-96, 168)
    front = casual_arm(R, elbow, wrist) + phone_hand(-88, 150, -8, mirror=-1, facing="screen")
    front += casual_arm(L, (176, 180), (170, 80)) + open_hand(172, 84, 172, mirror=-1)
    return standing(c, "casual", dict(eyes="open", brows="up", mouth="grin"), front=front)


POSES = {
    "casual_default": casual_default,
    "casual_suspicious": casual_suspicious,
    "casual_refuse": casual_refuse,
    "casual_doomed": casual_doomed,
    "casual_praise": casual_praise,
    "casual_nagging": casual_nagging,
    "casual_sleeping": sleeping,
    "serious_default": serious_default,
    "serious_praise": serious_praise,
    "serious_worried": serious_worried,
    "master": master,
}


def picture(name):
    canvas = Canvas()
    cx, cy = CROP[name]
    figure = group(POSES[name](canvas), cx * SIZE, cy * SIZE)
    defs = f"<defs>{''.join(canvas.defs)}</defs>" if canvas.defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">'
            f"<title>느긋이</title>{defs}{figure}</svg>\n")


def main():
    out_dir = os.path.join(HERE, "src")
    os.makedirs(out_dir, exist_ok=True)
    names = sys.argv[1:] or list(POSES)
    for name in names:
        with open(os.path.join(out_dir, f"{name}.svg"), "w", encoding="utf-8") as f:
            f.write(picture(name))


if __name__ == "__main__":
    main()
