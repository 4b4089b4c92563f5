#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/zurivedur2.svg) to the PNGs the
# window and the hicolor theme use, and packs them into the .ico of the
# Windows program. Run after changing the SVG; the PNGs are
# kept in the repository so a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is needed (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" packaging/icons/zurivedur2.svg -o "packaging/icons/zurivedur2-$size.png"
done

# An .ico may hold PNG images as they are (Windows Vista and later read them).
python3 - packaging/icons <<'PY'
import struct, sys, os
folder = sys.argv[1]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(os.path.join(folder, f"zurivedur2-{s}.png"), "rb").read() for s in sizes]
offset = 6 + 16 * len(sizes)
out = struct.pack("<HHH", 0, 1, len(sizes))
for size, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(os.path.join(folder, "zurivedur2.ico"), "wb").write(out + b"".join(images))
PY
