#!/usr/bin/env bash
# Re-draws the mascot pictures after the artwork changes: writes src/*.svg from the generator,
# renders each to a 768 × 768 PNG with alpha (rsvg-convert), encodes it losslessly to <name>.webp
# beside this script (cwebp), checks the results, and leaves a contact sheet to look at.
# Usage: assets/mascot/render.sh [WORK_DIR]   (the PNGs and the sheet go to WORK_DIR, default a temp dir)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d -t neugeut-mascot.XXXXXX)}
mkdir -p "$work"
export PYTHONDONTWRITEBYTECODE=1

python3 "$here/generate.py"
for svg in "$here"/src/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert --width 768 --height 768 --format png --output "$work/$name.png" "$svg"
  # -exact keeps the colour of fully transparent pixels untouched, so edges stay clean when scaled.
  cwebp -quiet -lossless -z 9 -exact "$work/$name.png" -o "$here/$name.webp"
done

python3 "$here/check.py" "$here"
python3 "$here/sheet.py" "$work"
rsvg-convert --format png --output "$work/contact-sheet.png" "$work/contact-sheet.svg"
echo "mascot: 11 pictures checked; contact sheet: $work/contact-sheet.png"
