#!/usr/bin/env bash
# Re-draws the application icon: writes icon.svg from the mascot's pieces and renders it to the
# PNG sizes the window, the tray and the installer use, checking each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONDONTWRITEBYTECODE=1
python3 "$here/generate.py"
for size in 32 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$here/icon-$size.png" "$here/icon.svg"
done
python3 "$here/check.py" "$here"
echo "icon: rendered and checked"
