#!/usr/bin/env python3
"""Draws the desktop's icon of Velmora: the program's mark (the skin generator's numbers, so the
window's icon and the desktop's are one picture) as an SVG, and PNGs of the icon theme's usual
sizes rendered from it by rsvg-convert (Debian's librsvg2-bin).

    python3 tools/icons/make_icons.py

Writes desktop/icons/hicolor/scalable/apps/velmora.svg and
desktop/icons/hicolor/SIZExSIZE/apps/velmora.png.
"""

import os
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "skin"))
import make_skin  # noqa: E402

HICOLOR = os.path.join(ROOT, "desktop", "icons", "hicolor")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def svg():
    accent = "#%02x%02x%02x" % make_skin.DARK["accent"]
    v_colour = "#%02x%02x%02x" % make_skin.MARK_V_COLOUR
    points = " ".join("%g,%g" % p for p in make_skin.MARK_V)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
        '  <title>Velmora</title>\n'
        '  <rect width="32" height="32" rx="%g" fill="%s"/>\n'
        '  <polyline points="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round"'
        ' stroke-linejoin="round"/>\n'
        '</svg>\n' % (make_skin.MARK_RADIUS, accent, points, v_colour, make_skin.MARK_V_WIDTH))


def main():
    scalable = os.path.join(HICOLOR, "scalable", "apps", "velmora.svg")
    os.makedirs(os.path.dirname(scalable), exist_ok=True)
    with open(scalable, "w") as f:
        f.write(svg())
    for size in SIZES:
        png = os.path.join(HICOLOR, "%dx%d" % (size, size), "apps", "velmora.png")
        os.makedirs(os.path.dirname(png), exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png, scalable], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
