#!/usr/bin/env bash
# Renders the toolbox's palette icons (toolbox/images/gif/*.png, the folder Scilab's palette
# loader reads) from the block drawings in images/svg. Run it after changing
# a drawing and commit both.
set -euo pipefail
images="$(cd "$(dirname "$0")/../../toolbox/images" && pwd)"
command -v convert >/dev/null || { echo "needs ImageMagick's convert (Debian: imagemagick)" >&2; exit 1; }
for drawing in "$images"/svg/*.svg; do
    name="$(basename "$drawing" .svg)"
    # 4x the drawing's 60x40 units: sharp in the palette at any zoom.
    convert -background none -density 384 "$drawing" -resize 120x80 -depth 8 "$images/gif/$name.png"
    echo "$images/gif/$name.png"
done
