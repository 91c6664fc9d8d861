#!/usr/bin/env python3
"""Draws the tools' 32 x 32 pointer images and writes them as XPM arrays to
Lib/RenderWindow/ToolCursorXpm.cpp. Black strokes with a white halo, so that a cursor reads
on light and dark pictures alike; white fills; one accent colour where a cursor has one.

    python3 tools/cursors/make_cursors.py
"""
import math
import os

SIZE = 32
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(TOP, "Lib", "RenderWindow", "ToolCursorXpm.cpp")


class Canvas:
    def __init__(self):
        self.ink = set()     # black
        self.fill = set()    # white
        self.accent = {}     # (x, y) -> colour
        self.top = set()     # white over everything

    def dot(self, x, y, layer="ink"):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < SIZE and 0 <= y < SIZE:
            if layer == "ink":
                self.ink.add((x, y))
            elif layer == "fill":
                self.fill.add((x, y))
            elif layer == "top":
                self.top.add((x, y))
            else:
                self.accent[(x, y)] = layer

    def line(self, x0, y0, x1, y1, layer="ink", width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dx in range(width):
                for dy in range(width):
                    self.dot(x + dx - (width - 1) / 2, y + dy - (width - 1) / 2, layer)

    def arc(self, cx, cy, rx, ry, a0, a1, layer="ink"):
        steps = int(abs(a1 - a0) * max(rx, ry) / 10) + 8
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            self.dot(cx + rx * math.cos(a), cy + ry * math.sin(a), layer)

    def disc(self, cx, cy, r, layer):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, layer)

    def ring(self, cx, cy, r):
        self.arc(cx, cy, r, r, 0, 360)

    def glyph(self, x0, y0, rows):
        for dy, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c == "#":
                    self.dot(x0 + dx, y0 + dy)

    def xpm(self, name, hot):
        colours = [(" ", "None"), (".", "#000000"), ("X", "#FFFFFF")]
        accents = sorted(set(self.accent.values()))
        for i, colour in enumerate(accents):
            colours.append(("o+*"[i], colour))
        key = {colour: char for char, colour in colours}
        grid = [[" "] * SIZE for _ in range(SIZE)]
        for (x, y) in self.fill:
            grid[y][x] = "X"
        for (x, y), colour in self.accent.items():
            grid[y][x] = key[colour]
        for (x, y) in self.ink:
            grid[y][x] = "."
        for (x, y) in self.top:
            grid[y][x] = "X"
        # The halo: every clear pixel beside a black one turns white.
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < SIZE and 0 <= ny < SIZE and grid[ny][nx] == " ":
                        grid[ny][nx] = "X"
        lines = ['    "%d %d %d 1 %d %d",' % (SIZE, SIZE, len(colours), hot[0], hot[1])]
        lines += ['    "%s c %s",' % c for c in colours]
        lines += ['    "%s",' % "".join(row) for row in grid]
        return "const char* const %s[] = {\n%s\n};\n" % (name, "\n".join(lines))


def lasso(c, dx=0, dy=0):
    c.arc(18 + dx, 11 + dy, 10, 7, 0, 360)
    # The rope: from the loop's lower left down to the hot spot.
    c.line(12 + dx, 17 + dy, 11 + dx, 21 + dy)
    c.line(11 + dx, 21 + dy, 9 + dx, 25 + dy)


def plus(c, x, y):
    c.line(x - 3, y, x + 3, y)
    c.line(x, y - 3, x, y + 3)


def minus(c, x, y):
    c.line(x - 3, y, x + 3, y)


def wand(c):
    c.line(14, 14, 27, 1, width=2)
    # The sparkle round the rod's end.
    for (ax, ay, bx, by) in ((10, 14, 10, 22), (6, 18, 14, 18), (7, 15, 13, 21), (7, 21, 13, 15)):
        c.line(ax, ay, bx, by)


def brush(c, dx=0, dy=0):
    # Handle up to the upper right, then a wider ferrule and the bristles ending at the tip.
    c.line(15 + dx, 11 + dy, 25 + dx, 1 + dy, width=2)
    c.line(11 + dx, 13 + dy, 13 + dx, 15 + dy)
    c.line(13 + dx, 9 + dy, 17 + dx, 13 + dy)
    c.line(11 + dx, 13 + dy, 13 + dx, 9 + dy)
    c.line(13 + dx, 15 + dy, 17 + dx, 13 + dy)
    for i in range(4):
        c.line(11 + dx + i, 14 + dy - i, 7 + dx, 19 + dy)


LETTER_F = ["#####", "#....", "#....", "####.", "#....", "#....", "#...."]
LETTER_B = ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."]
QUESTION = [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."]
CHECK = ["......#", ".....#.", "....#..", "#..#...", ".##....", ".#....."]


def accent_disc(colour, mark):
    c = Canvas()
    c.disc(15, 15, 8, colour)
    c.ring(15, 15, 8.5)
    mark(c)
    return c


ARROW = [
    "#",
    "##",
    "#o#",
    "#oo#",
    "#ooo#",
    "#oooo#",
    "#ooooo#",
    "#oooooo#",
    "#ooooooo#",
    "#oooooooo#",
    "#ooooo#####",
    "#oo#oo#",
    "#o# #oo#",
    "##  #oo#",
    "#    #oo#",
    "     #oo#",
    "      ##",
]


def preview_arrow():
    """The pixels of a left-pointing arrow, point at (2, 14): a head 14 wide, a shaft 8 high."""
    pts = set()
    for x in range(2, 30):
        if x < 16:
            half = x - 2
        else:
            half = 4
        for y in range(14 - half, 14 + half + 1):
            pts.add((x, y))
    return pts


def cursors():
    made = []

    def add(name, hot, c):
        made.append((name, hot, c))

    c = Canvas(); lasso(c); add("g_xpmLasso", (9, 25), c)
    c = Canvas(); lasso(c); plus(c, 25, 25); add("g_xpmLassoAdd", (9, 25), c)
    c = Canvas(); lasso(c); minus(c, 25, 25); add("g_xpmLassoSubtract", (9, 25), c)
    c = Canvas(); lasso(c); c.ring(25, 25, 3); add("g_xpmLassoIntersect", (9, 25), c)

    c = Canvas()
    c.line(0, 9, 24, 9)
    c.line(7, 1, 7, 30)
    for x in range(14, 29, 3):
        c.line(x, 16, x + 1, 16); c.line(x, 28, x + 1, 28)
    for y in range(16, 29, 3):
        c.line(14, y, 14, y + 1); c.line(28, y, 28, y + 1)
    add("g_xpmCrop", (7, 9), c)

    c = Canvas()
    c.arc(16, 16, 7, 7, 200, 340)
    c.line(22.6, 13.6, 24, 9); c.line(22.6, 13.6, 18.5, 11.5)
    c.arc(16, 16, 7, 7, 20, 160)
    c.line(9.4, 18.4, 8, 23); c.line(9.4, 18.4, 13.5, 20.5)
    c.dot(16, 9, "fill")
    add("g_xpmRotate", (16, 9), c)

    c = Canvas(); wand(c); plus(c, 25, 25); add("g_xpmWandAdd", (10, 18), c)
    c = Canvas(); wand(c); minus(c, 25, 25); add("g_xpmWandSubtract", (10, 18), c)
    c = Canvas(); brush(c); add("g_xpmBrush", (7, 19), c)
    c = Canvas(); brush(c, -1, 1); c.glyph(19, 20, LETTER_F); c.ring(28, 26, 2.5)
    add("g_xpmBrushFore", (6, 20), c)
    c = Canvas(); brush(c, -1, 1); c.glyph(19, 20, LETTER_B); c.disc(28, 26, 2.5, "ink")
    add("g_xpmBrushBack", (6, 20), c)

    c = Canvas()
    c.disc(16, 13, 9, "ink")
    c.arc(16, 13, 10, 10, 0, 360, "top")
    c.line(10, 7, 22, 19, "top", width=2)
    add("g_xpmErase", (16, 13), c)

    add("g_xpmPickBlue", (15, 15), accent_disc("#0000FF", lambda c: (c.line(23, 23, 29, 29), c.line(29, 23, 23, 29))))
    add("g_xpmPickRed", (15, 15), accent_disc("#FF0000", lambda c: c.glyph(24, 22, QUESTION)))
    add("g_xpmPickGreen", (15, 15), accent_disc("#00FF00", lambda c: c.glyph(23, 23, CHECK)))

    c = Canvas()
    c.disc(13, 13, 7, "fill")
    for i in range(12):
        c.line(13 + 7 * math.cos(math.radians(-45 + 90 * i / 11)) * 0.9,
               13 + 7 * math.sin(math.radians(-45 + 90 * i / 11)) * 0.9, 24, 24, "fill")
    c.arc(13, 13, 7.5, 7.5, 45 + 45, 45 + 315)
    c.line(13 + 7.5 * math.cos(math.radians(0)), 13 + 7.5 * math.sin(math.radians(0)), 24, 24)
    c.line(13 + 7.5 * math.cos(math.radians(90)), 13 + 7.5 * math.sin(math.radians(90)), 24, 24)
    add("g_xpmDrop", (15, 15), c)

    # The pipette points down to the left: its tip is the hot spot, its bulb up to the right.
    c = Canvas()
    c.line(4, 23, 8, 19)
    for k in range(-1, 2):
        c.line(9 + k, 19 + k, 17 + k, 11 + k, "fill")
    c.line(7, 18, 15, 10)
    c.line(10, 21, 18, 13)
    c.line(7, 18, 10, 21)
    c.line(14, 8, 20, 14, width=2)
    c.disc(22.5, 5.5, 4.5, "ink")
    c.line(17, 9, 19, 7, width=2)
    add("g_xpmEyedropper", (4, 23), c)

    # The add-point pointer: a white arrow with its tip at the hot spot, a plus sign beside it.
    c = Canvas()
    for dy, row in enumerate(ARROW):
        for dx, ch in enumerate(row):
            if ch != " ":
                c.dot(2 + dx, 2 + dy, "ink" if ch == "#" else "fill")
    for layer, d in (("ink", 1), ("top", 0)):
        c.line(16 + d, 7 - d, 24 + d, 7 - d, layer)
        c.line(20 + d, 3 - d, 20 + d, 11 - d, layer)
        c.line(16 + d, 8 - d, 24 + d, 8 - d, layer)
        c.line(21 + d, 3 - d, 21 + d, 11 - d, layer)
    add("g_xpmAddPoint", (2, 2), c)

    # The click-to-sample pointer: a ring round the sampled spot with gapped cross hairs, so
    # the spot itself stays visible under the hot spot.
    c = Canvas()
    c.ring(16, 15, 6)
    for a, b in ((2, 11), (21, 30)):
        c.line(a, 15, b - 1, 15)
    for a, b in ((1, 10), (20, 29)):
        c.line(16, a, 16, b - 1)
    c.dot(16, 15)
    add("g_xpmSampleSpot", (16, 15), c)

    # The album preview's stepping pointers: a broad white arrow with a black outline, its
    # point at the hot spot, for the previous photo to the left and the next to the right.
    for name, hot, mirror in (("g_xpmPreviewPrevious", (2, 14), False), ("g_xpmPreviewNext", (29, 14), True)):
        c = Canvas()
        shape = preview_arrow()
        for (x, y) in shape:
            outline = any((x + dx, y + dy) not in shape for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            c.dot(31 - x if mirror else x, y, "ink" if outline else "fill")
        add(name, hot, c)
    return made


def main():
    parts = ["// Written by tools/cursors/make_cursors.py; change the script, not this file.",
             '#include "CursorXpm.h"', ""]
    for name, hot, c in cursors():
        parts.append(c.xpm(name, hot))
    with open(OUT, "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    main()
