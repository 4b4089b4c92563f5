#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/zurivedur2.svg) to the PNGs the
# window and the hicolor theme use. Run after changing the SVG; the PNGs are
# kept in the repository so a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is needed (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" packaging/icons/zurivedur2.svg -o "packaging/icons/zurivedur2-$size.png"
done
