#!/usr/bin/env python3
"""Draws Velmora's skin and resource images and writes them as PNG files.

Pure Python 3 standard library. Every shape is a signed distance field and a
pixel's coverage is 0.5 minus its distance, so edges that lie on the pixel grid
come out crisp and everything else is anti-aliased. Output is deterministic:
running the script twice gives identical bytes.

    python3 tools/skin/make_skin.py [--sheet /tmp/skin_sheet.png]

Writes Resources/basic/, Resources/skin/ (the default, dark skin) and
Resources/basic.bright/, Resources/skin.bright/ (the light test skin), and
copies the string table where the program looks for it.
"""

import functools
import math
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RESOURCES = os.path.join(ROOT, "Resources")


# ---------------------------------------------------------------------------
# PNG, JPEG and icon output
# ---------------------------------------------------------------------------

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(raw, width, height):
    """Picks per row the filter with the smallest sum of magnitudes."""
    stride = width * 4
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        candidates = []
        f0 = bytes(row)
        f1 = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 255 for i in range(stride))
        f2 = bytes((row[i] - prev[i]) & 255 for i in range(stride))
        f3 = bytes((row[i] - (((row[i - 4] if i >= 4 else 0) + prev[i]) >> 1)) & 255
                   for i in range(stride))
        f4 = bytes((row[i] - _paeth(row[i - 4] if i >= 4 else 0, prev[i],
                                    prev[i - 4] if i >= 4 else 0)) & 255 for i in range(stride))
        for kind, data in enumerate((f0, f1, f2, f3, f4)):
            cost = sum(v if v < 128 else 256 - v for v in data)
            candidates.append((cost, kind, data))
        cost, kind, data = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(kind)
        out += data
        prev = row
    return bytes(out)


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA pixels (a bytes object, rows top to bottom)."""
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    body = zlib.compress(_filter_rows(rgba, width, height), 9)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_jpeg(path, width, height, rgb, quality=92):
    """Writes 8-bit RGB pixels as a baseline JPEG through libjpeg-turbo's cjpeg, whose
    integer transform gives the same bytes on every machine."""
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    ppm = b"P6\n%d %d\n255\n" % (width, height) + rgb
    with open(path, "wb") as f:
        subprocess.run(["cjpeg", "-quality", str(quality), "-dct", "int", "-optimize"],
                       input=ppm, stdout=f, check=True)


def write_ico(path, images):
    """Writes a Windows icon from (width, height, RGBA bytes) images, each as a 32-bit
    bitmap with its AND mask, the form every icon reader knows."""
    entries, bodies = [], []
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        rows = []
        mask_stride = (width + 31) // 32 * 4
        masks = []
        for y in range(height - 1, -1, -1):
            row = bytearray()
            mask = bytearray(mask_stride)
            for x in range(width):
                r, g, b, a = data[(y * width + x) * 4:(y * width + x) * 4 + 4]
                row += bytes((b, g, r, a))
                if a == 0:
                    mask[x // 8] |= 0x80 >> (x % 8)
            rows.append(bytes(row))
            masks.append(bytes(mask))
        header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                             (width * 4 + mask_stride) * height, 0, 0, 0, 0)
        body = header + b"".join(rows) + b"".join(masks)
        entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                   len(body), offset))
        bodies.append(body)
        offset += len(body)
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(bodies))


# ---------------------------------------------------------------------------
# Shapes: signed distance in pixels, negative inside
# ---------------------------------------------------------------------------

class Shape:
    def bbox(self):
        raise NotImplementedError

    def dist(self, x, y):
        raise NotImplementedError


class Box(Shape):
    """Axis-aligned rectangle [x0, x1) x [y0, y1) with an optional corner radius."""

    def __init__(self, x0, y0, x1, y1, r=0.0):
        self.x0, self.y0, self.x1, self.y1, self.r = x0, y0, x1, y1, r
        self.cx, self.cy = (x0 + x1) / 2, (y0 + y1) / 2
        self.hx, self.hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def bbox(self):
        return self.x0, self.y0, self.x1, self.y1

    def dist(self, x, y):
        qx = abs(x - self.cx) - self.hx
        qy = abs(y - self.cy) - self.hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.r


class Ellipse(Shape):
    """Circle or ellipse; the distance is exact for circles and close for mild ellipses."""

    def __init__(self, cx, cy, rx, ry=None):
        self.cx, self.cy, self.rx = cx, cy, rx
        self.ry = rx if ry is None else ry

    def bbox(self):
        return self.cx - self.rx, self.cy - self.ry, self.cx + self.rx, self.cy + self.ry

    def dist(self, x, y):
        dx, dy = (x - self.cx) / self.rx, (y - self.cy) / self.ry
        k = math.hypot(dx, dy)
        return (k - 1.0) * min(self.rx, self.ry)


class Lines(Shape):
    """Polylines stroked with round caps and joins."""

    def __init__(self, paths, width):
        self.segs = []
        for path in paths:
            if len(path) == 1:
                path = [path[0], path[0]]
            for a, b in zip(path, path[1:]):
                self.segs.append((a[0], a[1], b[0] - a[0], b[1] - a[1]))
        self.half = width / 2
        xs = [p[0] for path in paths for p in path]
        ys = [p[1] for path in paths for p in path]
        self._bbox = (min(xs) - self.half, min(ys) - self.half, max(xs) + self.half, max(ys) + self.half)

    def bbox(self):
        return self._bbox

    def dist(self, x, y):
        best = 1e9
        for ax, ay, dx, dy in self.segs:
            px, py = x - ax, y - ay
            ll = dx * dx + dy * dy
            t = 0.0 if ll == 0 else max(0.0, min(1.0, (px * dx + py * dy) / ll))
            ex, ey = px - dx * t, py - dy * t
            d = ex * ex + ey * ey
            if d < best:
                best = d
        return math.sqrt(best) - self.half


class Polygon(Shape):
    def __init__(self, pts):
        self.pts = pts
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self._bbox = (min(xs), min(ys), max(xs), max(ys))

    def bbox(self):
        return self._bbox

    def dist(self, x, y):
        pts = self.pts
        best = 1e9
        inside = False
        j = len(pts) - 1
        for i in range(len(pts)):
            ax, ay = pts[j]
            bx, by = pts[i]
            dx, dy = bx - ax, by - ay
            px, py = x - ax, y - ay
            ll = dx * dx + dy * dy
            t = 0.0 if ll == 0 else max(0.0, min(1.0, (px * dx + py * dy) / ll))
            ex, ey = px - dx * t, py - dy * t
            best = min(best, ex * ex + ey * ey)
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / dy:
                inside = not inside
            j = i
        d = math.sqrt(best)
        return -d if inside else d


class Union(Shape):
    def __init__(self, *shapes):
        self.shapes = shapes

    def bbox(self):
        boxes = [s.bbox() for s in self.shapes]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                max(b[2] for b in boxes), max(b[3] for b in boxes))

    def dist(self, x, y):
        return min(s.dist(x, y) for s in self.shapes)


class Minus(Shape):
    """The first shape with the second cut out of it."""

    def __init__(self, a, b):
        self.a, self.b = a, b

    def bbox(self):
        return self.a.bbox()

    def dist(self, x, y):
        return max(self.a.dist(x, y), -self.b.dist(x, y))


class Border(Shape):
    """A band of the given width just inside the outline of a shape."""

    def __init__(self, shape, width=1.0):
        self.shape, self.width = shape, width

    def bbox(self):
        return self.shape.bbox()

    def dist(self, x, y):
        d = self.shape.dist(x, y)
        return max(d, -d - self.width)


class Outline(Shape):
    """A band of the given width centred on the outline of a shape."""

    def __init__(self, shape, width=1.0):
        self.shape, self.width = shape, width

    def bbox(self):
        x0, y0, x1, y1 = self.shape.bbox()
        w = self.width
        return x0 - w, y0 - w, x1 + w, y1 + w

    def dist(self, x, y):
        return abs(self.shape.dist(x, y)) - self.width / 2


class Grow(Shape):
    """The shape made larger (or smaller, for a negative amount) on every side."""

    def __init__(self, shape, amount):
        self.shape, self.amount = shape, amount

    def bbox(self):
        x0, y0, x1, y1 = self.shape.bbox()
        a = max(self.amount, 0)
        return x0 - a, y0 - a, x1 + a, y1 + a

    def dist(self, x, y):
        return self.shape.dist(x, y) - self.amount


def arc(cx, cy, rx, ry, a0, a1, step=12.0):
    """Points of an elliptical arc, angles in degrees counter-clockwise on screen."""
    n = max(2, int(math.ceil(abs(a1 - a0) / step)) + 1)
    pts = []
    for i in range(n):
        t = math.radians(a0 + (a1 - a0) * i / (n - 1))
        pts.append((cx + rx * math.cos(t), cy - ry * math.sin(t)))
    return pts


# ---------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats
# ---------------------------------------------------------------------------

def rgba(c, a=255):
    if len(c) == 4:
        return c
    return (c[0], c[1], c[2], a)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)

    def fill(self, shape, colour, alpha=1.0):
        """Composites a shape over the canvas; colour is RGB(A) 0..255 or f(x, y) -> RGBA."""
        x0, y0, x1, y1 = shape.bbox()
        xa, ya = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        xb, yb = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        fixed = None if callable(colour) else rgba(colour)
        px = self.px
        for y in range(ya, yb):
            for x in range(xa, xb):
                cov = 0.5 - shape.dist(x + 0.5, y + 0.5)
                if cov <= 0.0:
                    continue
                if cov > 1.0:
                    cov = 1.0
                r, g, b, a = fixed if fixed else rgba(colour(x + 0.5, y + 0.5))
                sa = a / 255.0 * cov * alpha
                if sa <= 0.0:
                    continue
                i = (y * self.w + x) * 4
                k = 1.0 - sa
                px[i] = r / 255.0 * sa + px[i] * k
                px[i + 1] = g / 255.0 * sa + px[i + 1] * k
                px[i + 2] = b / 255.0 * sa + px[i + 2] * k
                px[i + 3] = sa + px[i + 3] * k

    def clear(self, shape):
        """Cuts a shape out of the canvas (makes it transparent)."""
        x0, y0, x1, y1 = shape.bbox()
        xa, ya = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        xb, yb = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for y in range(ya, yb):
            for x in range(xa, xb):
                cov = min(1.0, max(0.0, 0.5 - shape.dist(x + 0.5, y + 0.5)))
                if cov > 0.0:
                    i = (y * self.w + x) * 4
                    for c in range(4):
                        self.px[i + c] *= 1.0 - cov

    def bits(self, rows, x, y, colour):
        """Sets whole pixels from a bitmap given as strings of '#' and '.'."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == "#":
                    self.fill(Box(x + dx, y + dy, x + dx + 1, y + dy + 1), colour)

    def paste(self, other, ox, oy):
        """Composites another canvas over this one at (ox, oy)."""
        for y in range(other.h):
            ty = y + oy
            if not 0 <= ty < self.h:
                continue
            for x in range(other.w):
                tx = x + ox
                if not 0 <= tx < self.w:
                    continue
                i = (y * other.w + x) * 4
                sa = other.px[i + 3]
                if sa <= 0.0:
                    continue
                j = (ty * self.w + tx) * 4
                for c in range(4):
                    self.px[j + c] = other.px[i + c] + self.px[j + c] * (1.0 - sa)

    def to_bytes(self, coverage=False):
        """8-bit straight RGBA; a coverage image stores its coverage in every channel."""
        out = bytearray(self.w * self.h * 4)
        px = self.px
        for i in range(0, len(px), 4):
            a = px[i + 3]
            av = int(a * 255.0 + 0.5)
            if av <= 0:
                continue
            if coverage:
                out[i:i + 4] = bytes((av, av, av, av))
            else:
                out[i] = min(255, int(px[i] / a * 255.0 + 0.5))
                out[i + 1] = min(255, int(px[i + 1] / a * 255.0 + 0.5))
                out[i + 2] = min(255, int(px[i + 2] / a * 255.0 + 0.5))
                out[i + 3] = min(255, av)
        return bytes(out)

    def to_rgb(self, background):
        """8-bit RGB over an opaque background colour, for formats without alpha."""
        out = bytearray(self.w * self.h * 3)
        px = self.px
        for i in range(self.w * self.h):
            k = 1.0 - px[i * 4 + 3]
            for c in range(3):
                out[i * 3 + c] = min(255, int((px[i * 4 + c] + background[c] / 255.0 * k) * 255.0 + 0.5))
        return bytes(out)


def vgrad(y0, c0, y1, c1):
    """Vertical linear gradient between two RGB(A) colours."""
    c0, c1 = rgba(c0), rgba(c1)

    def f(x, y):
        t = min(1.0, max(0.0, (y - y0) / float(y1 - y0)))
        return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))
    return f


def strip(cells, cell_w, h):
    """One canvas holding the given cell canvases side by side."""
    out = Canvas(cell_w * len(cells), h)
    for k, cell in enumerate(cells):
        out.paste(cell, k * cell_w, 0)
    return out


# ---------------------------------------------------------------------------
# Lettering: a stroke font (cap height 10 units) and a 5-pixel bitmap font
# ---------------------------------------------------------------------------

def _dot(x, y):
    return [(x, y)]


STROKE_GLYPHS = {
    "0": (6.0, [arc(3, 5, 3, 5, 0, 360)]),
    "1": (6.0, [[(1.0, 2.2), (3.4, 0), (3.4, 10)]]),
    "2": (6.0, [arc(3, 3, 3, 3, 160, -40) + [(0, 10), (6, 10)]]),
    "3": (6.0, [arc(3, 2.6, 2.6, 2.6, 140, -90), arc(3, 7.6, 3, 2.4, 90, -145)]),
    "4": (6.2, [[(4.6, 10), (4.6, 0), (0, 7), (6.2, 7)]]),
    "5": (6.0, [[(5.6, 0), (1.0, 0), (0.5, 4.6)] + arc(3, 6.9, 3, 3.1, 140, -140)]),
    "6": (6.0, [arc(3, 6.8, 3, 3.2, 0, 360), [(4.9, 0), (0.75, 4.6)]]),
    "7": (6.0, [[(0, 0), (6, 0), (2.2, 10)]]),
    "8": (6.0, [arc(3, 2.55, 2.5, 2.55, 0, 360), arc(3, 7.45, 2.9, 2.55, 0, 360)]),
    "9": (6.0, [arc(3, 3.2, 3, 3.2, 0, 360), [(5.2, 5.4), (1.1, 10)]]),
    "+": (6.0, [[(3, 2.4), (3, 7.6)], [(0.4, 5), (5.6, 5)]]),
    ":": (2.0, [_dot(1, 3.6), _dot(1, 9.4)]),
    "?": (6.0, [arc(3, 2.8, 3, 2.8, 160, -70) + [(3, 6.2), (3, 7.0)], _dot(3, 9.6)]),
    "!": (2.0, [[(1, 0), (1, 6.6)], _dot(1, 9.6)]),
    "i": (2.0, [_dot(1, 0.6), [(1, 3.4), (1, 10)]]),
    "V": (7.6, [[(0, 0), (3.8, 10), (7.6, 0)]]),
    "e": (6.8, [[(0.05, 6.5), (6.8, 6.5)] + arc(3.4, 6.5, 3.4, 3.5, 0, 322)]),
    "l": (1.6, [[(0.8, 0), (0.8, 10)]]),
    "m": (8.0, [[(0, 3), (0, 10)], arc(2, 5, 2, 2, 180, 0) + [(4, 10)],
                arc(6, 5, 2, 2, 180, 0) + [(8, 10)]]),
    "o": (7.0, [arc(3.5, 6.5, 3.5, 3.5, 0, 360)]),
    "r": (4.2, [[(0, 3), (0, 10)], arc(3.3, 6.3, 3.3, 3.3, 180, 75)]),
    "a": (7.0, [arc(3.3, 6.5, 3.3, 3.5, 0, 360), [(6.6, 3), (6.6, 10)]]),
}


def stroke_text(text, x, y, scale, width, spacing=1.6):
    """Shape of a text; (x, y) is the top of the cap height, scale is pixels per unit."""
    paths = []
    pen = 0.0
    for ch in text:
        adv, glyph = STROKE_GLYPHS[ch]
        for path in glyph:
            paths.append([(x + (pen + px) * scale, y + py * scale) for px, py in path])
        pen += adv + spacing
    return Lines(paths, width)


def stroke_width(text, scale, spacing=1.6):
    return (sum(STROKE_GLYPHS[ch][0] for ch in text) + spacing * (len(text) - 1)) * scale


PIXEL_GLYPHS = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..#", "..#", "..#", "#.#", ".#."],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
}


def pixel_text(canvas, text, x, y, colour):
    for ch in text:
        rows = PIXEL_GLYPHS[ch]
        canvas.bits(rows, x, y, colour)
        x += len(rows[0]) + 1


def pixel_width(text):
    return sum(len(PIXEL_GLYPHS[ch][0]) for ch in text) + len(text) - 1


SMALL_DIGITS = {
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": ["..#.", ".##.", "..#.", "..#.", "..#.", "..#.", ".###"],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"],
    "3": ["###.", "...#", "...#", ".##.", "...#", "...#", "###."],
    "4": ["..#.", ".##.", "#.#.", "#.#.", "####", "..#.", "..#."],
    "5": ["####", "#...", "###.", "...#", "...#", "#..#", ".##."],
    "6": [".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."],
    "7": ["####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."],
    "8": [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."],
    "9": [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
    "+": ["...", "...", ".#.", "###", ".#.", "...", "..."],
}


# ---------------------------------------------------------------------------
# Themes
# ---------------------------------------------------------------------------

DARK = {
    "name": "dark",
    "window": (28, 30, 33),
    "window_top": (36, 38, 42),
    "window_edge": (58, 61, 66),
    "panel": (38, 40, 44),
    "panel_edge": (62, 65, 71),
    "raised": (52, 55, 60),
    "raised_edge": (76, 80, 87),
    "raised_hi": (70, 74, 80),
    "well": (22, 24, 27),
    "track": (22, 24, 27),
    "groove": (22, 24, 27),
    "dialog": (40, 42, 46),
    # Dark enough that the dialog's text reads over a white photo through the translucent body.
    "dialog_body": (28, 30, 33),
    "dialog_edge": (78, 82, 89),
    "tip": (20, 22, 25),
    "tip_edge": (90, 95, 102),
    "glyph": (206, 210, 216),
    "glyph_dim": (140, 145, 152),
    "text": (222, 225, 230),
    "control": (30, 32, 36),
    "control_edge": (118, 123, 131),
    "disabled": (88, 92, 98),
    "ink": (22, 24, 27),
    "knob": (228, 231, 235),
    "knob_edge": (130, 136, 144),
    "menu_glyph": (58, 62, 68),
    "sheet": (66, 70, 77),
    "sheet_edge": (98, 103, 111),
    "folder_back": (66, 71, 80),
    "folder_front": (92, 98, 108),
    "folder_front2": (80, 86, 95),
    "folder_hi": (120, 127, 138),
    "tag": (196, 200, 206),
    # Dark enough for the light text of selected rows and cells.
    "accent": (20, 100, 180),
    "warning": (236, 178, 72),
    "error": (226, 92, 86),
}

BRIGHT = {
    "name": "bright",
    "window": (236, 237, 240),
    "window_top": (246, 247, 249),
    "window_edge": (196, 199, 205),
    "panel": (250, 250, 251),
    "panel_edge": (206, 209, 214),
    "raised": (240, 241, 243),
    "raised_edge": (198, 202, 208),
    "raised_hi": (255, 255, 255),
    "well": (226, 228, 232),
    # The thumb and the slider's fill are drawn light by the widgets, so these stay darker.
    "track": (150, 155, 162),
    "groove": (186, 190, 196),
    "dialog": (248, 248, 249),
    "dialog_body": (248, 248, 249),
    "dialog_edge": (180, 184, 191),
    "tip": (252, 252, 253),
    "tip_edge": (170, 175, 182),
    "glyph": (60, 64, 70),
    "glyph_dim": (130, 135, 142),
    "text": (40, 43, 48),
    "control": (255, 255, 255),
    "control_edge": (140, 146, 154),
    "disabled": (196, 199, 204),
    "ink": (255, 255, 255),
    "knob": (255, 255, 255),
    "knob_edge": (140, 146, 154),
    "menu_glyph": (210, 213, 218),
    "sheet": (226, 228, 232),
    "sheet_edge": (184, 188, 195),
    "folder_back": (196, 201, 209),
    "folder_front": (222, 226, 232),
    "folder_front2": (210, 214, 221),
    "folder_hi": (246, 248, 250),
    "tag": (70, 74, 80),
    "accent": (40, 140, 220),
    "warning": (224, 150, 30),
    "error": (210, 64, 58),
}

# The palettes: six greys, then the accent. The dark one is the program's built-in palette
# (Lib/RenderWindow/Application.cpp); the bright one is written as its skin's palette file.
# Grey 0 is the text; grey 2 the dialogs' texts, the disabled ink and the progress bar's unlit
# track; grey 4 is what the dialog title band is lifted towards.
DARK_PALETTE = (235, 192, 172, 64, 170, 0) + DARK["accent"]
BRIGHT_PALETTE = (30, 70, 84, 190, 0, 250) + BRIGHT["accent"]

# Text must stand out from what lies behind it by at least this contrast ratio.
MIN_CONTRAST = 4.5
# The progress bar's unlit track (palette grey 2) against the dialog, by at least this.
MIN_TRACK_CONTRAST = 3.0


# ---------------------------------------------------------------------------
# Images read from the resource folder ("basic")
# ---------------------------------------------------------------------------

def img_frame(t):
    """Main window frame, nine-slice with automatic corners: 23-px side bands,
    a 32-row top band (the title strip) and a 33-row bottom band."""
    c = Canvas(64, 100)
    c.fill(Box(0, 0, 64, 100), t["window"])
    c.fill(Box(0, 0, 64, 32), vgrad(0, t["window_top"], 32, t["window"]))
    c.fill(Border(Box(0, 0, 64, 100)), t["window_edge"])
    return c


def img_btn(t):
    """Button face: only the red channel counts, as the shape mask."""
    c = Canvas(24, 24)
    shape = Box(0, 0, 24, 24, 4)
    c.fill(shape, (255, 255, 255), 0.92)
    c.fill(Border(shape), (255, 255, 255))
    return c


def img_roundframe(t):
    """Rounded panel; pixel (5, 5) is the flat page colour."""
    c = Canvas(40, 40)
    shape = Box(0, 0, 40, 40, 5)
    c.fill(shape, t["panel"])
    c.fill(Border(shape), t["panel_edge"])
    return c


def img_tabtitlebk(t):
    """Current-tab highlight; its colour is replaced by the accent, the alpha stays."""
    c = Canvas(32, 24)
    c.fill(Box(0, 0, 32, 24, 4), t["accent"], 0.16)
    c.fill(Box(1, 21, 31, 23, 1), t["accent"])
    return c


def _digit_cell(ch):
    cell = Canvas(20, 24)
    scale = 1.6
    x = (20 - STROKE_GLYPHS[ch][0] * scale) / 2
    cell.fill(stroke_text(ch, x, 4, scale, 2.3), (255, 255, 255))
    return cell


def img_digi(t):
    """Big digits 0-9 and '+', 20-px cells, coverage."""
    return strip([_digit_cell(ch) for ch in "0123456789+"], 20, 24)


def img_smalldigi(t):
    """Small digits 0-9 and '+', 5-px cells, coverage."""
    c = Canvas(55, 7)
    for k, ch in enumerate("0123456789+"):
        c.bits(SMALL_DIGITS[ch], k * 5, 0, (255, 255, 255))
    return c


def img_scrollbar(t):
    """Vertical scroll bar, 17 wide: rows 0-14 and 25-39 hold the arrows, rows
    15-24 the track, which is tiled; the thumb is painted over the track's alpha."""
    c = Canvas(17, 40)
    for top in (0, 25):
        c.fill(Box(1, top + 1, 16, top + 14, 3), t["raised"], 0.35)
    c.fill(Lines([[(5.5, 9.0), (8.5, 6.0), (11.5, 9.0)]], 1.5), t["glyph"])
    c.fill(Lines([[(5.5, 31.0), (8.5, 34.0), (11.5, 31.0)]], 1.5), t["glyph"])
    c.fill(Box(3, 15, 14, 25), t["track"], 0.55)
    c.fill(Box(4, 15, 13, 25), t["track"], 0.55)
    return c


def _box_cell(t, checked, disabled, radio):
    cell = Canvas(20, 20)
    alpha = 0.45 if disabled else 1.0
    shape = Ellipse(10, 10, 7) if radio else Box(3, 3, 17, 17, 3)
    on = t["disabled"] if disabled else t["accent"]
    if radio:
        cell.fill(shape, t["control"], alpha)
        cell.fill(Border(shape, 1.2), on if checked else t["control_edge"], alpha if not checked else 1.0)
        if checked:
            cell.fill(Ellipse(10, 10, 3.5), on)
    elif checked:
        cell.fill(shape, on)
        cell.fill(Lines([[(6.6, 10.2), (9.0, 12.6), (13.6, 7.6)]], 2.0), t["ink"])
    else:
        cell.fill(shape, t["control"], alpha)
        cell.fill(Border(shape), t["control_edge"], alpha)
    return cell


def img_checkbox(t):
    """Check box cells: off, on, disabled off, disabled on."""
    return strip([_box_cell(t, on, dis, False) for dis in (False, True) for on in (False, True)], 20, 20)


def img_ratio(t):
    """Radio button cells: off, on, disabled off, disabled on."""
    return strip([_box_cell(t, on, dis, True) for dis in (False, True) for on in (False, True)], 20, 20)


def img_expand(t):
    """Tree node cells: collapsed, expanded (also the combo arrow)."""
    collapsed = Canvas(16, 16)
    collapsed.fill(Lines([[(6.5, 4.5), (10.0, 8.0), (6.5, 11.5)]], 1.6), t["glyph"])
    expanded = Canvas(16, 16)
    expanded.fill(Lines([[(4.5, 6.5), (8.0, 10.0), (11.5, 6.5)]], 1.6), t["glyph"])
    return strip([collapsed, expanded], 16, 16)


def img_indicator(t):
    """12-px markers centred on (6, 6): curve point, curve end point, handle,
    inner handle, cross, offset marker."""
    light, dark = t["knob"], (20, 22, 25)
    cells = []

    def cell(shape, colour, halo=True):
        k = Canvas(12, 12)
        if halo:
            k.fill(Grow(shape, 1.0), dark, 0.85)
        k.fill(shape, colour)
        return k

    point = Canvas(12, 12)
    point.fill(Box(2, 2, 10, 10), dark, 0.85)
    point.fill(Border(Box(3, 3, 9, 9), 1.5), light)
    cells.append(point)
    cells.append(cell(Box(3, 3, 9, 9), light))
    cells.append(cell(Ellipse(6, 6, 4), light))
    inner = Canvas(12, 12)
    inner.fill(Ellipse(6, 6, 5), dark, 0.85)
    inner.fill(Ellipse(6, 6, 4), light)
    inner.fill(Ellipse(6, 6, 2.6), t["accent"])
    cells.append(inner)
    cells.append(cell(Lines([[(6, 1.5), (6, 10.5)], [(1.5, 6), (10.5, 6)]], 1.2), light))
    cells.append(cell(Polygon([(1.8, 1.5), (11.2, 1.5), (6.5, 7.8)]), light))
    return strip(cells, 12, 12)


def img_menuicon(t):
    """Menu cells, coverage: submenu arrow, check mark."""
    arrow = Canvas(16, 16)
    arrow.fill(Lines([[(6.5, 4.5), (10.0, 8.0), (6.5, 11.5)]], 1.5), (255, 255, 255))
    check = Canvas(16, 16)
    check.fill(Lines([[(3.5, 8.5), (6.5, 11.5), (12.5, 4.5)]], 1.8), (255, 255, 255))
    return strip([arrow, check], 16, 16)


def img_batch_add(t):
    """The batch dialog's add icon: exactly one 12-px cell, so the list's later icons keep their
    indexes."""
    c = Canvas(12, 12)
    c.fill(Box(1, 5, 11, 7), t["glyph"])
    c.fill(Box(5, 1, 7, 11), t["glyph"])
    return strip([c], 12, 12)


def img_batch_sub(t):
    """The batch dialog's remove icon, one 19-px cell."""
    c = Canvas(19, 19)
    c.fill(Box(4, 8.5, 15, 10.5), t["glyph"])
    return strip([c], 19, 19)


def img_batch_close(t):
    """19-px cells of the batch list: a neutral cross, then the cross of a photo that failed."""
    cross = Lines([[(5.5, 5.5), (13.5, 13.5)], [(13.5, 5.5), (5.5, 13.5)]], 1.8)
    cells = []
    for colour in (t["glyph"], t["error"]):
        c = Canvas(19, 19)
        c.fill(cross, colour)
        cells.append(c)
    return strip(cells, 19, 19)


def img_graphstyle(t):
    """The graphic background's styles, 40-px cells: plain, linear, radial, mirrored."""
    light, dark = (235, 235, 235), (40, 42, 46)

    def mix(u):
        u = min(1.0, max(0.0, u))
        return tuple(light[i] + (dark[i] - light[i]) * u for i in range(3)) + (255,)

    fills = [
        lambda x, y: mix(0.0),
        lambda x, y: mix((y - 8) / 24.0),
        lambda x, y: mix(math.hypot(x - 20, y - 20) / 17.0),
        lambda x, y: mix(abs(y - 20) / 12.0),
    ]
    cells = []
    for f in fills:
        k = Canvas(40, 40)
        shape = Box(8, 8, 32, 32, 3)
        k.fill(shape, f)
        k.fill(Border(shape), t["raised_edge"])
        cells.append(k)
    return strip(cells, 40, 40)


def img_mpanel(t):
    """Tiles, 40-px cells: a selected tile, then the tile panels stretch under their icons."""
    cells = []
    for selected in (True, False):
        k = Canvas(40, 40)
        shape = Box(0, 0, 40, 40, 5)
        k.fill(shape, t["raised"])
        k.fill(Box(5, 1, 35, 2), t["raised_hi"])
        k.fill(Border(shape), t["accent"] if selected else t["raised_edge"])
        cells.append(k)
    return strip(cells, 40, 40)


def img_kbd(t):
    """Keyboard-focus marker, drawn at the top-left corner of the focused control."""
    c = Canvas(12, 12)
    c.fill(Lines([[(1.5, 10.0), (1.5, 1.5), (10.0, 1.5)]], 2.0), t["accent"])
    return c


# The program's mark on a 32-unit tile: the tile's corner radius, the V's points and its width,
# and the V's colour. tools/icons/make_icons.py draws the desktop's icon from the same numbers.
MARK_RADIUS = 0.22 * 32
MARK_V = [(9, 9.5), (16, 23), (23, 9.5)]
MARK_V_WIDTH = 3.4
MARK_V_COLOUR = (20, 22, 25)


def _mark(c, x, y, size, t):
    """The program's mark: an accent tile with a V cut in dark."""
    s = size / 32.0
    c.fill(Box(x, y, x + size, y + size, MARK_RADIUS * s), t["accent"])
    c.fill(Lines([[(x + px * s, y + py * s) for px, py in MARK_V]], MARK_V_WIDTH * s), MARK_V_COLOUR)


def img_defwndicon(t):
    """Default window icon (kept by dialogs, not drawn)."""
    c = Canvas(32, 32)
    _mark(c, 0, 0, 32, t)
    return c


def img_appicon(t):
    """The program's icon ("Velmora.ico"): the mark drawn for each size the window manager and
    the task bar ask for."""
    icons = []
    for size in (128, 64, 48, 32, 16):
        c = Canvas(size, size)
        _mark(c, 0, 0, size, t)
        icons.append(c)
    return icons


def img_dialogframe(t):
    """Dialog frame, nine-slice with automatic corners: the 32-row top band is
    the title band, which the dialog lightens itself."""
    c = Canvas(64, 100)
    shape = Box(0, 0, 64, 100, 6)
    c.fill(shape, t["dialog_body"])
    c.fill(Box(1, 31, 63, 32), t["dialog_edge"], 0.5)
    c.fill(Border(shape), t["dialog_edge"])
    return c


def img_tip(t):
    """Tooltip frame, nine-slice with automatic corners."""
    c = Canvas(32, 32)
    shape = Box(0, 0, 32, 32, 4)
    c.fill(shape, t["tip"], 0.96)
    c.fill(Border(shape), t["tip_edge"])
    return c


def img_tippoint(t):
    """Tooltip frame with a pointer at the top; 19-px left and 9-px top bands."""
    c = Canvas(40, 32)
    body = Union(Box(0, 5, 40, 32, 3), Polygon([(8.0, 5.5), (13.5, 0.0), (19.0, 5.5)]))
    c.fill(body, t["tip"], 0.96)
    c.fill(Border(body), t["tip_edge"])
    return c


def img_sliderbar(t):
    """Slider track; fixed 25-px left and 5-px top bands, the groove runs from
    x 20 to 20 pixels before the right end, rows 3-16."""
    c = Canvas(80, 20)
    groove = Box(20, 3, 60, 17, 4)
    c.fill(groove, t["groove"], 0.9)
    c.fill(Border(groove), t["panel_edge"])
    return c


def img_slider(t):
    """Slider knob, 10 x 14."""
    c = Canvas(10, 14)
    shape = Box(0, 0, 10, 14, 3)
    c.fill(shape, t["knob"])
    c.fill(Border(shape), t["knob_edge"])
    c.fill(Box(4, 4, 5, 10), t["knob_edge"], 0.7)
    c.fill(Box(6, 4, 7, 10), t["knob_edge"], 0.7)
    return c


def img_propedit(t):
    """Pencil drawn at the right of editable property rows."""
    c = Canvas(16, 16)
    c.fill(Polygon([(10.6, 2.6), (13.4, 5.4), (6.2, 12.6), (3.4, 9.8)]), t["glyph"])
    c.fill(Polygon([(3.0, 10.6), (5.4, 13.0), (2.2, 13.8)]), t["glyph"])
    c.fill(Lines([[(9.6, 3.6), (12.4, 6.4)]], 0.9), t["panel"])
    return c


def _magnifier(c, t, sign):
    c.fill(Outline(Ellipse(12, 12, 6.5), 1.8), t["glyph"])
    c.fill(Lines([[(17.0, 17.0), (22.0, 22.0)]], 2.8), t["glyph"])
    c.fill(Box(8.5, 11, 15.5, 13), t["glyph"])
    if sign == "+":
        c.fill(Box(11, 8.5, 13, 15.5), t["glyph"])


def _zoom_cell(t, sign):
    """A 28-px magnifier with a plus or a minus."""
    k = Canvas(28, 28)
    _magnifier(k, t, sign)
    return k


def _pan_cell(t):
    pan = Canvas(28, 28)
    pan.fill(Lines([[(14, 6), (14, 22)], [(6, 14), (22, 14)]], 1.6), t["glyph"])
    for pts in ([(14, 4.5), (11, 8), (17, 8)], [(14, 23.5), (11, 20), (17, 20)],
                [(4.5, 14), (8, 11), (8, 17)], [(23.5, 14), (20, 11), (20, 17)]):
        pan.fill(Polygon(pts), t["glyph"])
    return pan


def _real_size_cell(t):
    real = Canvas(28, 28)
    scale = 1.2
    w = stroke_width("1:1", scale, 1.2)
    real.fill(stroke_text("1:1", (28 - w) / 2, 8, scale, 1.8, 1.2), t["glyph"])
    return real


def _best_fit_cell(t):
    fit = Canvas(28, 28)
    fit.fill(Border(Box(5, 7, 23, 21, 2), 1.6), t["glyph"])
    fit.fill(Lines([[(10, 14), (18, 14)]], 1.6), t["glyph"])
    fit.fill(Polygon([(8.5, 14), (11.5, 11), (11.5, 17)]), t["glyph"])
    fit.fill(Polygon([(19.5, 14), (16.5, 11), (16.5, 17)]), t["glyph"])
    return fit


def img_picviewtool(t):
    """Picture view tools, 28-px cells: zoom in, zoom out, pan (unused), real size, best fit."""
    cells = [_zoom_cell(t, "+"), _zoom_cell(t, "-"), _pan_cell(t), _real_size_cell(t), _best_fit_cell(t)]
    return strip(cells, 28, 28)


def _centred(cell, size):
    out = Canvas(size, size)
    out.paste(cell, (size - cell.w) // 2, (size - cell.h) // 2)
    return out


def _viewmode_cell(t, boxes):
    """A picture frame holding boxes of (x0, y0, x1, y1, theme colour)."""
    c = _icon16()
    c.fill(Border(Box(1.5, 2.5, 14.5, 13.5, 1), 1.1), t["glyph"])
    for x0, y0, x1, y1, colour in boxes:
        c.fill(Box(x0, y0, x1, y1), t[colour])
    return c


def _viewmode_in_place(t):
    c = _viewmode_cell(t, [(3.5, 4.5, 6.5, 11.5, "glyph_dim")])
    c.fill(Lines([[(8, 11), (10.5, 5.5), (13, 11)]], 1.2), t["accent"])
    return c


def _viewmode_blend(t):
    c = _icon16()
    c.fill(Ellipse(6, 8, 4.5), t["glyph_dim"])
    c.fill(Ellipse(10, 8, 4.5), t["accent"], 0.8)
    return c


def _viewmode_mask(t, active):
    c = _icon16()
    c.fill(Border(Box(1.5, 2.5, 14.5, 13.5, 1), 1.1), t["glyph"] if active else t["glyph_dim"])
    c.fill(Ellipse(8, 8, 3.5), t["accent"] if active else t["disabled"])
    return c


def img_viewmode(t):
    """Filter dialog view icons, 16-px cells: before, after, one above the other, side by
    side, in the edit view, blend, mask active, mask inactive."""
    cells = [_viewmode_cell(t, [(4, 5.5, 12, 10.5, "glyph_dim")]),
             _viewmode_cell(t, [(4, 5.5, 12, 10.5, "accent")]),
             _viewmode_cell(t, [(3.5, 4.5, 12.5, 7.5, "glyph_dim"), (3.5, 8.5, 12.5, 11.5, "accent")]),
             _viewmode_cell(t, [(3.5, 4.5, 7.5, 11.5, "glyph_dim"), (8.5, 4.5, 12.5, 11.5, "accent")]),
             _viewmode_in_place(t), _viewmode_blend(t), _viewmode_mask(t, True), _viewmode_mask(t, False)]
    return strip(cells, 16, 16)


def _ev_save(t, g):
    """A disk, 38 px."""
    c = Canvas(38, 38)
    disk = Polygon([(8, 8), (26, 8), (30, 12), (30, 30), (8, 30)])
    c.fill(Border(disk, 1.8), g)
    c.fill(Box(12, 9, 24, 15), g)
    c.fill(Box(12, 20, 26, 29), t["accent"], 0.6)
    return c


def _ev_info(t, g):
    """A round "i", 38 px."""
    c = Canvas(38, 38)
    disc = Ellipse(19, 19, 11.5)
    c.fill(disc, t["accent"], 0.35)
    c.fill(Border(disc, 1.8), g)
    c.fill(Ellipse(19, 13.5, 1.9), g)
    c.fill(Box(17.4, 17, 20.6, 26.5), g)
    return c


def _ev_add_image(t, g):
    """A picture with a plus at its corner, 38 px."""
    c = Canvas(38, 38)
    c.fill(Border(Box(6, 9, 27, 27, 1.5), 1.8), g)
    c.fill(Polygon([(9, 25), (15, 16), (19, 21), (22, 18), (25, 25)]), t["accent"], 0.8)
    c.clear(Ellipse(28, 26, 7.5))
    c.fill(Ellipse(28, 26, 6.5), t["accent"])
    c.fill(Box(24.5, 25, 31.5, 27), t["dialog"])
    c.fill(Box(27, 22.5, 29, 29.5), t["dialog"])
    return c


def _ev_print(t, g):
    """A printer with a sheet, 38 px."""
    c = Canvas(38, 38)
    c.fill(Border(Box(12, 7, 26, 15, 1), 1.8), g)
    c.fill(Box(6, 15, 32, 26, 2.5), g)
    c.clear(Box(12, 21, 26, 32))
    c.fill(Box(12, 21, 26, 31), t["accent"], 0.6)
    c.fill(Border(Box(12, 21, 26, 31), 1.5), g)
    return c


# The view bars' icons, 38-px frames in this order; the mask view reads the first four. The
# edit view's page commands follow, each with its dimmed look after it: save, information,
# add image, print.
EDITVIEW_FRAMES = [
    lambda t: _centred(_zoom_cell(t, "+"), 38),
    lambda t: _centred(_zoom_cell(t, "-"), 38),
    lambda t: _centred(_real_size_cell(t), 38),
    lambda t: _centred(_best_fit_cell(t), 38),
    lambda t: _ev_save(t, t["glyph"]),
    lambda t: _ev_save(t, t["glyph_dim"]),
    lambda t: _ev_info(t, t["glyph"]),
    lambda t: _ev_info(t, t["glyph_dim"]),
    lambda t: _ev_add_image(t, t["glyph"]),
    lambda t: _ev_add_image(t, t["glyph_dim"]),
    lambda t: _ev_print(t, t["glyph"]),
]


def img_editview(t):
    """The view bars' icons: zoom in, zoom out, real size, best fit, then the edit view's."""
    return strip([frame(t) for frame in EDITVIEW_FRAMES], 38, 38)


def _sel_clear(t):
    c = _icon16()
    for x0, y0, x1, y1 in ((1.5, 1.5, 5, 2.7), (7, 1.5, 9, 2.7), (11, 1.5, 14.5, 2.7), (1.5, 13.3, 5, 14.5),
                           (7, 13.3, 9, 14.5), (11, 13.3, 14.5, 14.5), (1.5, 1.5, 2.7, 5), (1.5, 7, 2.7, 9),
                           (1.5, 11, 2.7, 14.5), (13.3, 1.5, 14.5, 5), (13.3, 7, 14.5, 9), (13.3, 11, 14.5, 14.5)):
        c.fill(Box(x0, y0, x1, y1), t["glyph"])
    c.fill(Lines([[(5, 5), (11, 11)], [(11, 5), (5, 11)]], 1.6), t["accent"])
    return c


def _sel_feather(t):
    c = _icon16()
    for r, a in ((6.8, 0.25), (5.3, 0.45), (3.8, 0.7), (2.4, 1.0)):
        c.fill(Ellipse(8, 8, r), t["glyph"], a)
    return c


def _sel_erase(t):
    c = _icon16()
    body = Polygon([(1.5, 10.0), (8.5, 3.0), (14.5, 9.0), (7.5, 15.0)])
    c.fill(Polygon([(1.5, 10.0), (5.0, 6.5), (11.0, 12.5), (7.5, 15.0)]), t["accent"], 0.7)
    c.fill(Border(body, 1.2), t["glyph"])
    c.fill(Lines([[(5.0, 6.5), (11.0, 12.5)]], 1.2), t["glyph"])
    return c


def _sel_more(t):
    c = _icon16()
    for x in (3.5, 8, 12.5):
        c.fill(Ellipse(x, 8, 1.6), t["glyph"])
    return c


def img_selection(t):
    """The selection panel's icons, 16-px cells: clear, feather, smart erase, more."""
    return strip([_sel_clear(t), _sel_feather(t), _sel_erase(t), _sel_more(t)], 16, 16)


# ---------------------------------------------------------------------------
# Images read from the skin folder ("skin")
# ---------------------------------------------------------------------------

def img_title(t):
    """Title strip image: the mark and the name, blended at (-1, -1)."""
    c = Canvas(300, 32)
    _mark(c, 11, 8, 18, t)
    scale = 1.05
    c.fill(stroke_text("Velmora", 38, 12, scale, 1.7, 1.3), t["text"])
    return c


def img_maintabframe(t):
    """Main tab frame, nine-slice with automatic corners; pixel (5, 5) is the page colour,
    which a page switch fades over."""
    c = Canvas(40, 40)
    shape = Box(0, 0, 40, 40, 6)
    c.fill(shape, t["panel"])
    c.fill(Box(1, 1, 39, 12, 5), vgrad(1, t["raised"], 12, t["panel"]), 0.5)
    c.fill(Border(shape), t["window_edge"])
    return c


def _icon16():
    return Canvas(16, 16)


def img_help(t):
    """Help button: a question mark in a ring."""
    c = _icon16()
    c.fill(Border(Ellipse(8, 8, 7), 1.3), t["glyph"])
    c.fill(Lines([arc(8, 6.2, 2.5, 2.3, 160, -50) + [(8, 9.4)]], 1.5), t["glyph"])
    c.fill(Ellipse(8, 12, 0.95), t["glyph"])
    return c


def img_close(t):
    c = _icon16()
    c.fill(Lines([[(4.5, 4.5), (11.5, 11.5)], [(11.5, 4.5), (4.5, 11.5)]], 1.5), t["glyph"])
    return c


def img_maximize(t):
    c = _icon16()
    c.fill(Border(Box(4, 4, 12, 12, 1), 1.2), t["glyph"])
    return c


def img_minimize(t):
    c = _icon16()
    c.fill(Box(4, 10, 12, 11.4), t["glyph"])
    return c


def _corners(c, t, inward):
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        if inward:
            cx, cy = 8 - sx * 1.8, 8 - sy * 1.8
            pts = [(cx - sx * 3.5, cy), (cx, cy), (cx, cy - sy * 3.5)]
        else:
            cx, cy = 8 - sx * 4.5, 8 - sy * 4.5
            pts = [(cx + sx * 2.8, cy), (cx, cy), (cx, cy + sy * 2.8)]
        c.fill(Lines([pts], 1.4), t["glyph"])


def img_fullscreen(t):
    c = _icon16()
    _corners(c, t, False)
    return c


def img_recover(t):
    c = _icon16()
    _corners(c, t, True)
    return c


def img_add(t):
    c = _icon16()
    c.fill(Box(4, 7, 12, 9), t["glyph"])
    c.fill(Box(7, 4, 9, 12), t["glyph"])
    return c


def img_sub(t):
    c = _icon16()
    c.fill(Box(4, 7, 12, 9), t["glyph"])
    return c


def img_tableft(t):
    """The tab frame's scroll buttons: chevrons pointing left and right."""
    c = _icon16()
    c.fill(Lines([[(9.5, 4.5), (6.0, 8.0), (9.5, 11.5)]], 1.8), t["glyph"])
    return c


def img_tabright(t):
    c = _icon16()
    c.fill(Lines([[(6.5, 4.5), (10.0, 8.0), (6.5, 11.5)]], 1.8), t["glyph"])
    return c


def img_messagebox(t):
    """Message box icons, 64-px cells: notice, question, warning, error."""
    ink = (24, 26, 29)
    cells = []
    for kind in ("i", "?", "!", "x"):
        k = Canvas(64, 64)
        if kind == "!":
            k.fill(Grow(Polygon([(32, 12), (55, 52), (9, 52)]), 3.0), t["warning"])
            k.fill(stroke_text("!", 32 - 1.0 * 2.4, 22, 2.4, 4.4), ink)
        elif kind == "x":
            k.fill(Ellipse(32, 32, 26), t["error"])
            k.fill(Lines([[(23, 23), (41, 41)], [(41, 23), (23, 41)]], 4.6), ink)
        else:
            k.fill(Ellipse(32, 32, 26), t["accent"])
            scale = 2.6
            w = STROKE_GLYPHS[kind][0] * scale
            k.fill(stroke_text(kind, 32 - w / 2, 19, scale, 4.4), ink)
        cells.append(k)
    return strip(cells, 64, 64)


def img_folderthumb(t):
    """Folder picture, 200 x 200; the album lays up to four thumbnails over the
    front between x 58-194 and y 57-169."""
    c = Canvas(200, 200)
    c.fill(Box(8, 26, 84, 60, 7), t["folder_back"])
    c.fill(Box(8, 40, 192, 182, 8), t["folder_back"])
    c.fill(Box(14, 36, 186, 60, 4), t["sheet_edge"], 0.55)
    front = Box(4, 52, 196, 186, 8)
    c.fill(front, vgrad(52, t["folder_front"], 186, t["folder_front2"]))
    c.fill(Box(12, 53, 188, 54), t["folder_hi"], 0.8)
    c.fill(Border(front), t["folder_hi"], 0.35)
    c.fill(Box(14, 30, 44, 32, 1), t["accent"], 0.9)
    return c


def img_unknownthumb(t):
    """Picture of a file that has no thumbnail, 200 x 200."""
    c = Canvas(200, 200)
    sheet = Polygon([(52, 24), (124, 24), (150, 50), (150, 176), (52, 176)])
    c.fill(sheet, t["sheet"])
    c.fill(Border(sheet, 1.5), t["sheet_edge"])
    c.fill(Polygon([(124, 24), (124, 50), (150, 50)]), t["sheet_edge"])
    scale = 4.0
    w = STROKE_GLYPHS["?"][0] * scale
    c.fill(stroke_text("?", 101 - w / 2, 76, scale, 6.0), t["glyph_dim"])
    return c


def img_projectfile(t):
    """Picture of a project file (layers), 200 x 200."""
    c = Canvas(200, 200)
    shades = (t["folder_back"], t["sheet"], t["folder_front"])
    for k, shade in enumerate(shades):
        o = k * 22
        layer = Box(36 + o, 36 + o, 122 + o, 122 + o, 8)
        c.fill(Grow(layer, 2), (0, 0, 0), 0.25)
        c.fill(layer, shade)
        c.fill(Border(layer, 1.5), t["accent"] if k == 2 else t["sheet_edge"])
    top = 80
    c.fill(Ellipse(top + 54, top + 20, 7), t["accent"])
    c.fill(Polygon([(top + 8, top + 76), (top + 32, top + 44), (top + 52, top + 66),
                    (top + 62, top + 56), (top + 78, top + 76)]), t["glyph_dim"])
    return c


# The crop frame of the free crop demonstration: half sides about its centre, turned by about
# 8 degrees.
CROP_CORNERS = ((-128, -84), (128, -84), (128, 84), (-128, 84))


def _crop_turned(x, y):
    a = math.radians(8)
    return (200 + x * math.cos(a) - y * math.sin(a), 150 + x * math.sin(a) + y * math.cos(a))


@functools.lru_cache(maxsize=None)
def _crop_photo():
    """The photo of the free crop demonstration, dimmed outside the crop frame; the same in
    every skin, so drawn once."""
    c = Canvas(400, 300)
    photo = Box(24, 22, 376, 278)
    c.fill(Grow(photo, 3), (0, 0, 0), 0.3)
    c.fill(photo, vgrad(22, (96, 150, 214), 190, (214, 228, 240)))
    c.fill(Ellipse(292, 82, 26), (255, 236, 170))
    c.fill(Polygon([(24, 196), (96, 138), (160, 176), (236, 120), (330, 182), (376, 160),
                    (376, 278), (24, 278)]), (92, 128, 96))
    c.fill(Polygon([(24, 236), (120, 200), (214, 230), (300, 206), (376, 228), (376, 278),
                    (24, 278)]), (62, 98, 70))
    c.fill(Box(178, 206, 186, 246), (70, 52, 40))
    c.fill(Ellipse(182, 196, 20, 24), (48, 84, 58))
    c.fill(Minus(photo, Polygon([_crop_turned(x, y) for x, y in CROP_CORNERS])), (0, 0, 0), 0.5)
    return c


def img_freecropdemo(t):
    """How the free crop tool is used, 400 x 300: a photo in the edit view with a turned crop
    frame, the part outside it dimmed, its corner handles, the rotation arrow at a corner and
    the thirds inside."""
    c = Canvas(400, 300)
    c.fill(Box(0, 0, 400, 300), t["window"])
    c.paste(_crop_photo(), 0, 0)
    corners = [_crop_turned(x, y) for x, y in CROP_CORNERS]
    frame = Polygon(corners)
    turned = _crop_turned
    hw, hh = CROP_CORNERS[2]
    for k in (1, 2):
        u = -hw + 2 * hw * k / 3
        v = -hh + 2 * hh * k / 3
        c.fill(Lines([[turned(u, -hh), turned(u, hh)], [turned(-hw, v), turned(hw, v)]], 1.0),
               (255, 255, 255), 0.45)
    c.fill(Outline(frame, 2.0), t["accent"])
    for x, y in corners + [turned(0, -hh), turned(hw, 0), turned(0, hh), turned(-hw, 0)]:
        handle = Box(x - 5, y - 5, x + 5, y + 5, 1.5)
        c.fill(handle, (255, 255, 255))
        c.fill(Border(handle, 1.5), t["accent"])
    # Dragging outside a corner turns the frame.
    tx, ty = corners[1]
    path = arc(tx, ty, 26, 26, 20, 80, 6.0)
    c.fill(Lines([path], 3.0), (255, 255, 255))
    ax, ay = path[-1]
    c.fill(Polygon([(ax - 9, ay - 3), (ax + 2, ay - 9), (ax + 1, ay + 3)]), (255, 255, 255))
    return c


def _about_subject(cx, base):
    """The photo's subject for the about picture: a figure standing on the ground line."""
    return Union(Ellipse(cx, base - 118, 17, 19),
                 Polygon([(cx - 14, base - 96), (cx + 14, base - 96), (cx + 34, base - 62),
                          (cx + 26, base), (cx - 26, base), (cx - 34, base - 62)]))


def img_about(t):
    """The about box, 540 x 300: the mark and the name, a photo and the figure cut out of it
    over a checkerboard; the program writes its text line right-aligned at x 529, y 279."""
    c = Canvas(540, 300)
    panel = Box(0, 0, 540, 300, 10)
    c.fill(panel, t["dialog"])
    c.fill(Border(panel, 1.0), t["dialog_edge"])
    _mark(c, 24, 22, 40, t)
    c.fill(stroke_text("Velmora", 80, 30, 2.3, 3.0, 1.4), t["text"])
    top, bottom = 86, 262
    photo = Box(24, top, 262, bottom, 3)
    c.fill(photo, vgrad(top, (96, 150, 214), 220, (214, 228, 240)))
    c.fill(Ellipse(214, 120, 16), (255, 236, 170))
    c.fill(Polygon([(24, 214), (90, 176), (150, 200), (210, 160), (262, 190), (262, bottom), (24, bottom)]),
           (92, 128, 96))
    subject = _about_subject(132, 246)
    c.fill(subject, vgrad(top + 20, (222, 120, 84), bottom, (150, 70, 52)))
    c.fill(Outline(subject, 1.6), t["accent"])
    # The cut-out: the same figure alone over the checkerboard of transparency.
    cut = Box(278, top, 516, bottom, 3)
    c.fill(cut, (250, 250, 250))
    for row in range((bottom - top) // 11 + 1):
        for col in range((516 - 278) // 11 + 1):
            if (row + col) % 2:
                cell = Box(278 + col * 11, top + row * 11, min(516, 289 + col * 11), min(bottom, top + 11 + row * 11))
                c.fill(cell, (204, 204, 204))
    c.fill(Border(cut, 1.0), t["dialog_edge"])
    moved = _about_subject(397, 246)
    c.fill(Grow(moved, 2.5), (0, 0, 0), 0.25)
    c.fill(moved, vgrad(top + 20, (222, 120, 84), bottom, (150, 70, 52)))
    c.fill(Polygon([(264, 170), (276, 176), (264, 182)]), t["accent"])
    return c


IMAGE_TYPES = ("JPG", "BMP", "GIF", "PNG", "TIF", "TGA", "PCX", "RAW")


def img_imgtype(t):
    """Image type tags, 20-px cells, in the order of the image type numbers 1-8."""
    cells = []
    for label in IMAGE_TYPES:
        k = Canvas(20, 16)
        fill = t["accent"] if label == "RAW" else t["tag"]
        k.fill(Box(1, 4, 19, 13, 2), fill)
        pixel_text(k, label, (20 - pixel_width(label)) // 2, 6, (20, 22, 25) if t["name"] == "dark"
                   else (250, 250, 250))
        cells.append(k)
    return strip(cells, 20, 16)


def img_exif(t):
    """Badge shown on thumbnails that carry camera data."""
    c = Canvas(24, 12)
    c.fill(Box(0, 0, 24, 12, 2), (236, 238, 241))
    pixel_text(c, "EXIF", (24 - pixel_width("EXIF")) // 2, 4, (24, 26, 29))
    return c


def _dashes(points, closed, dash=2.2, gap=1.8):
    """The pieces of a dashed polyline, as paths for Lines."""
    pts = points + [points[0]] if closed else points
    pieces, on, left, cur = [], True, dash, [pts[0]]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        seg = math.hypot(x1 - x0, y1 - y0)
        pos = 0.0
        while seg - pos > left:
            pos += left
            p = (x0 + (x1 - x0) * pos / seg, y0 + (y1 - y0) * pos / seg)
            if on:
                pieces.append(cur + [p])
            cur, on = [p], not on
            left = dash if on else gap
        left -= seg - pos
        cur.append((x1, y1))
    if on and len(cur) > 1:
        pieces.append(cur)
    return pieces


def _corner_handles(c, t, pts):
    for x, y in pts:
        c.fill(Box(x - 1.5, y - 1.5, x + 1.5, y + 1.5), t["accent"])


def img_no(t):
    """The tool page's no-tool button: a barred circle in a 24-px tool cell."""
    c = Canvas(24, 24)
    c.fill(Border(Ellipse(12, 12, 8), 1.6), t["glyph"])
    c.fill(Lines([[(6.8, 17.2), (17.2, 6.8)]], 1.6), t["glyph"])
    return c


def img_toolbar(t):
    """Editing tool icons, 24-px cells: polygon, rectangle and ellipse selection, select by
    colour, lasso, (unused), clone stamp, brush, warp, repair, red eye, (unused), crop,
    perspective crop, move, free transform, text."""
    g, a, w = t["glyph"], t["accent"], 1.3
    cells = [Canvas(24, 24) for _ in range(17)]
    poly = [(5, 6), (17, 4), (20, 13), (12, 20), (4, 16)]
    cells[0].fill(Lines(_dashes(poly, True), w), g)
    _corner_handles(cells[0], t, poly)
    cells[1].fill(Lines(_dashes([(4.5, 5.5), (19.5, 5.5), (19.5, 18.5), (4.5, 18.5)], True), w), g)
    ring = arc(12, 12, 8, 6.5, 0, 360, 10)
    cells[2].fill(Lines(_dashes(ring[:-1], True), w), g)
    k = cells[3]
    k.fill(Box(4, 4, 11, 11, 1), g, 0.55)
    k.fill(Box(13, 4, 20, 11, 1), a)
    k.fill(Box(4, 13, 11, 20, 1), g, 0.35)
    k.fill(Box(13, 13, 20, 20, 1), a, 0.6)
    k.fill(Lines(_dashes([(11.5, 2.5), (21.5, 2.5), (21.5, 21.5), (11.5, 21.5)], True, 1.8, 1.6), 1.1), g)
    loop = arc(12, 10, 8, 5.5, 200, 560, 12)
    cells[4].fill(Lines([loop + [(8, 17), (9, 21)]], w), g)
    k = cells[6]
    k.fill(Ellipse(12, 5.5, 3), g)
    k.fill(Box(10.5, 7, 13.5, 13), g)
    k.fill(Box(5, 13, 19, 17, 1.5), g)
    k.fill(Box(5, 18.5, 19, 20.5), a)
    k = cells[7]
    k.fill(Lines([[(19.5, 4.5), (11, 13)]], 2.4), g)
    k.fill(Polygon([(10, 11.5), (12.5, 14), (8.5, 19.5), (4, 20.5), (5.5, 15.5)]), a)
    k = cells[8]
    for y in (6.5, 12, 17.5):
        k.fill(Lines([[(3 + i * 0.5, y + 2.4 * math.sin(i * 0.5 / 18.0 * math.pi * 2)) for i in range(37)]], 1.4), g)
    k.fill(Ellipse(12, 12, 2.2), a)
    k = cells[9]
    k.fill(Lines([[(5.5, 18.5), (18.5, 5.5)]], 7.0), g)
    k.fill(Polygon([(9.5, 12), (12, 9.5), (14.5, 12), (12, 14.5)]), a)
    k = cells[10]
    eye = Ellipse(12, 12, 9, 5.5)
    k.fill(Border(eye, 1.3), g)
    k.fill(Ellipse(12, 12, 3.6), t["error"])
    k.fill(Ellipse(13, 11, 1.0), (255, 255, 255))
    k = cells[12]
    k.fill(Lines([[(7, 2.5), (7, 17), (21.5, 17)], [(2.5, 7), (17, 7), (17, 21.5)]], 1.8), g)
    k = cells[13]
    quad = [(7, 5), (17, 5), (21, 19), (3, 19)]
    k.fill(Lines([quad + [quad[0]]], 1.4), g)
    _corner_handles(k, t, quad)
    k = cells[14]
    k.fill(Lines([[(12, 4), (12, 20)], [(4, 12), (20, 12)]], 1.6), g)
    for pts in ([(12, 2.5), (9, 6), (15, 6)], [(12, 21.5), (9, 18), (15, 18)],
                [(2.5, 12), (6, 9), (6, 15)], [(21.5, 12), (18, 9), (18, 15)]):
        k.fill(Polygon(pts), g)
    k = cells[15]
    k.fill(Border(Box(5, 5, 19, 19), 1.2), g)
    k.fill(Polygon([(12, 7.5), (16.5, 12), (12, 16.5), (7.5, 12)]), a, 0.8)
    _corner_handles(k, t, [(5.5, 5.5), (18.5, 5.5), (18.5, 18.5), (5.5, 18.5)])
    k = cells[16]
    k.fill(Box(5, 4, 19, 7), g)
    k.fill(Box(10.5, 4, 13.5, 20), g)
    k.fill(Box(8, 18.5, 16, 20.5), a)
    return strip(cells, 24, 24)


def img_albumtools(t):
    """The album toolbar's icons, 32-px cells: menu, view, edit, a series of shots, (unused),
    list size big thumbnails, thumbnails, list, sort by name, by date, by modification,
    (unused) x 3, the extraction wizard."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(32, 32) for _ in range(15)]
    k = cells[0]
    for y in (9, 16, 23):
        k.fill(Box(7, y - 1.5, 25, y + 1.5, 1.5), g)
    k = cells[1]
    k.fill(Border(Box(4, 7, 28, 25, 2), 1.6), g)
    k.fill(Polygon([(8, 22), (14, 14), (18, 19), (21, 16), (25, 22)]), a)
    k.fill(Ellipse(22, 11.5, 2), g)
    k = cells[2]
    k.fill(Lines([[(24, 6), (11, 19)]], 3.2), g)
    k.fill(Polygon([(9.5, 17.5), (13.5, 21.5), (8, 25), (5.5, 26.5), (7, 23)]), a)
    k.fill(Lines([[(5, 28.5), (27, 28.5)]], 1.4), g)
    # The series: three frames of one scene stacked behind each other.
    k = cells[3]
    for i, alpha in ((2, 0.45), (1, 0.7)):
        k.fill(Border(Box(4 + 4 * i, 4 + 3 * i, 24 + 4 * i, 19 + 3 * i, 1.5), 1.4), g, alpha)
    k.clear(Box(3, 3, 25, 20, 1.5))
    k.fill(Border(Box(4, 4, 24, 19, 1.5), 1.6), g)
    k.fill(Polygon([(7, 17), (12, 10), (15, 14), (18, 11.5), (21, 17)]), a)
    for cell, n in ((5, 2), (6, 3), (7, 0)):
        k = cells[cell]
        if n == 0:
            for y in (7, 13, 19, 25):
                k.fill(Box(5, y - 2, 9, y + 2, 0.8), a)
                k.fill(Box(11, y - 1.2, 27, y + 1.2, 0.8), g)
            continue
        side = 22.0 / n
        for j in range(n):
            for i in range(n):
                x0, y0 = 5 + i * side, 5 + j * side
                k.fill(Box(x0 + 1, y0 + 1, x0 + side - 1, y0 + side - 1, 1.2), g if (i + j) % 2 else a, 0.9)
    # The sort icons: three bars growing downward beside a mark of the order.
    for cell in (8, 9, 10):
        k = cells[cell]
        for j, w in enumerate((8, 12, 16)):
            k.fill(Box(4, 7 + j * 7, 4 + w, 10 + j * 7, 1), g)
        k.fill(Lines([[(26, 6), (26, 24)]], 1.6), g)
        k.fill(Polygon([(22, 21), (30, 21), (26, 27)]), g)
    k = cells[8]
    k.fill(Polygon([(18, 18), (21, 8), (24, 18)]), a, 0.0)
    k.fill(Lines([[(17.5, 19), (20.5, 9), (23.5, 19)], [(18.5, 15.5), (22.5, 15.5)]], 1.3), a)
    k = cells[9]
    k.fill(Border(Box(15, 9, 24, 19, 1), 1.2), a)
    k.fill(Box(15, 9, 24, 12), a)
    k = cells[10]
    k.fill(Border(Ellipse(19.5, 14, 5), 1.2), a)
    k.fill(Lines([[(19.5, 10.5), (19.5, 14), (22, 15.5)]], 1.2), a)
    k = cells[14]
    k.fill(Ellipse(16, 16, 10), g, 0.35)
    k.fill(Border(Ellipse(16, 16, 10), 1.3), g)
    k.fill(Lines([[(9, 24), (25, 8)]], 2.2), a)
    k.fill(Polygon([(23, 6), (27, 10), (26, 5)]), a)
    return strip(cells, 32, 32)


def _folder16(c, t):
    """A 16-px folder; the tree writes a photo count over its front (rows 5 to 11)."""
    c.fill(Box(1, 2.5, 7, 6, 1), t["folder_back"])
    c.fill(Box(1, 4, 15, 14, 1.2), t["folder_back"])
    c.fill(Box(1, 5.5, 15, 14, 1.2), vgrad(5.5, t["folder_front"], 14, t["folder_front2"]))
    c.fill(Box(1.6, 5.5, 14.4, 6.3), t["folder_hi"], 0.8)


def img_foldertree(t):
    """The folder trees' icons, 16-px cells: fixed drive, optical drive, (unused), removable
    drive, folder, folder holding photos, collapsed and expanded markers."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(16, 16) for _ in range(8)]
    k = cells[0]
    k.fill(Box(1.5, 4.5, 14.5, 11.5, 1.5), t["raised_edge"])
    k.fill(Box(2.5, 5.5, 13.5, 10.5, 1), t["raised"])
    k.fill(Ellipse(11.5, 8, 1.1), a)
    k = cells[1]
    k.fill(Ellipse(8, 8, 6.5), t["raised_edge"])
    k.fill(Border(Ellipse(8, 8, 4.3), 0.8), t["raised_hi"])
    k.fill(Border(Ellipse(8, 8, 1.6), 0.9), g)
    k = cells[3]
    k.fill(Box(4.5, 1.5, 11.5, 5.5, 0.5), t["raised_edge"])
    k.fill(Box(3, 5, 13, 15, 1.5), t["raised_edge"])
    k.fill(Box(4, 6, 12, 14, 1), t["raised"])
    k.fill(Box(6, 2.8, 7.4, 4.2), a)
    k.fill(Box(8.6, 2.8, 10, 4.2), a)
    _folder16(cells[4], t)
    k = cells[5]
    _folder16(k, t)
    k.fill(Box(2, 3, 6, 4.6, 0.6), a)
    cells[6].fill(Lines([[(6, 4.5), (9.5, 8), (6, 11.5)]], 1.5), t["glyph_dim"])
    cells[7].fill(Lines([[(4.5, 6), (8, 9.5), (11.5, 6)]], 1.5), t["glyph_dim"])
    return strip(cells, 16, 16)


def _arrow20(t, points):
    c = Canvas(20, 20)
    c.fill(Lines(points, 1.8), t["glyph"])
    return c


def img_prev(t):
    """The folder page's back, forward and up buttons, 20 x 20."""
    return _arrow20(t, [[(15, 10), (5.5, 10)], [(9.5, 6), (5.5, 10), (9.5, 14)]])


def img_next(t):
    return _arrow20(t, [[(5, 10), (14.5, 10)], [(10.5, 6), (14.5, 10), (10.5, 14)]])


def img_up(t):
    return _arrow20(t, [[(10, 15), (10, 5.5)], [(6, 9.5), (10, 5.5), (14, 9.5)]])


def img_newfolder(t):
    """A folder with a plus, 20 x 20."""
    c = Canvas(20, 20)
    _folder16(c, t)
    c.fill(Ellipse(14.5, 14.5, 4.6), t["accent"])
    c.fill(Lines([[(14.5, 12), (14.5, 17)], [(12, 14.5), (17, 14.5)]], 1.4), t["knob"])
    return c


def img_fav(t):
    """The favourites button: a star, 20 x 20."""
    c = Canvas(20, 20)
    c.fill(_star(10, 10.6, 7.6, 3.3), t["glyph"])
    return c


def img_message(t):
    """The album toolbar's message icon, 32 x 32: a speech bubble."""
    c = Canvas(32, 32)
    c.fill(Border(Box(4, 5, 28, 22, 4), 1.6), t["glyph"])
    c.fill(Polygon([(9, 21), (9, 28), (16, 21)]), t["glyph"])
    for x in (11, 16, 21):
        c.fill(Ellipse(x, 13.5, 1.6), t["accent"])
    return c


def _menu_canvas():
    return Canvas(16, 16)


def img_menucopy(t):
    c = _menu_canvas()
    back = Box(2, 2, 10, 11, 1.5)
    front = Box(6, 5, 14, 14, 1.5)
    c.fill(Border(back, 1.2), t["menu_glyph"])
    c.clear(Grow(front, 1.0))
    c.fill(front, t["accent"], 0.35)
    c.fill(Border(front, 1.2), t["menu_glyph"])
    return c


def img_menucut(t):
    c = _menu_canvas()
    c.fill(Lines([[(6.2, 10.0), (10.8, 2.0)], [(9.8, 10.0), (5.2, 2.0)]], 1.3), t["menu_glyph"])
    c.fill(Outline(Ellipse(5.0, 12.2, 2.2), 1.3), t["menu_glyph"])
    c.fill(Outline(Ellipse(11.0, 12.2, 2.2), 1.3), t["menu_glyph"])
    return c


def img_menupaste(t):
    c = _menu_canvas()
    board = Box(2.5, 3, 13.5, 15, 1.5)
    c.fill(Border(board, 1.2), t["menu_glyph"])
    c.fill(Box(5.5, 1.5, 10.5, 5, 1), t["menu_glyph"])
    c.fill(Box(5, 7, 11, 13, 0.5), t["accent"], 0.6)
    return c


def _return_arrow(mirror, scale=1.0, width=1.4):
    """A hooked arrow back (undo), or forward when mirrored, in a 16-px cell times scale."""
    def m(p):
        return ((16 - p[0]) * scale if mirror else p[0] * scale, p[1] * scale)
    shaft = [m(p) for p in [(3.5, 6.0)] + arc(9.0, 9.25, 3.25, 3.25, 90, -90) + [(5.5, 12.5)]]
    head = [m(p) for p in [(6.5, 3.0), (3.5, 6.0), (6.5, 9.0)]]
    return Lines([shaft, head], width)


def img_history(t):
    """28-px cells of the history strip: undo, redo, and the batch of the recorded steps (photos
    stacked behind a forward arrow). The chroma-key panel takes its batch icon from here too."""
    cells = []
    for mirror in (False, True):
        c = Canvas(28, 28)
        c.fill(_return_arrow(mirror, 1.75, 2.2), t["glyph"])
        cells.append(c)
    c = Canvas(28, 28)
    for i, tone in enumerate((t["glyph_dim"], t["glyph"])):
        x, y = 4 + i * 5, 5 + i * 5
        c.fill(Border(Box(x + 0.5, y + 0.5, x + 14.5, y + 11.5, 1.5), 1.4), tone)
    c.fill(Lines([[(16.5, 22.5), (25.5, 22.5)], [(22.0, 19.0), (25.5, 22.5), (22.0, 26.0)]], 1.6), t["accent"])
    cells.append(c)
    return strip(cells, 28, 28)


def img_menuundo(t):
    c = _menu_canvas()
    c.fill(_return_arrow(False), t["menu_glyph"])
    return c


def img_menuredo(t):
    c = _menu_canvas()
    c.fill(_return_arrow(True), t["menu_glyph"])
    return c


def _menu_freecrop(t):
    c = _menu_canvas()
    c.fill(Lines([[(4.5, 1.5), (4.5, 11.5), (14.5, 11.5)], [(1.5, 4.5), (11.5, 4.5), (11.5, 14.5)]], 1.3),
           t["menu_glyph"])
    c.fill(Box(5.5, 5.5, 11, 11), t["accent"], 0.6)
    return c


def _menu_imagesize(t):
    c = _menu_canvas()
    c.fill(Border(Box(1.5, 1.5, 14.5, 14.5, 1), 1.2), t["menu_glyph"])
    c.fill(Box(3.5, 8.5, 8.5, 12.5, 0.5), t["accent"], 0.6)
    c.fill(Lines([[(7.5, 8.5), (11.5, 4.5)], [(8.5, 4.5), (11.5, 4.5), (11.5, 7.5)]], 1.3), t["menu_glyph"])
    return c


def _star(cx, cy, r_out, r_in, points=5):
    pts = []
    for k in range(points * 2):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(90 + k * 180.0 / points)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return Polygon(pts)


def _menu_shape(t):
    c = _menu_canvas()
    star = _star(8, 8.6, 7.0, 3.0)
    c.fill(star, t["accent"], 0.5)
    c.fill(Border(star, 1.2), t["menu_glyph"])
    return c


def _bars(c, t, heights):
    for k, h in enumerate(heights):
        c.fill(Box(2 + k * 3, 14 - h, 4 + k * 3, 14), t["menu_glyph"])
    c.fill(Box(1, 14, 15, 15), t["menu_glyph"])


def _menu_autolevel(t):
    c = _menu_canvas()
    _bars(c, t, (3, 6, 10, 7, 4))
    c.fill(Lines([[(1.5, 2.5), (14.5, 2.5)]], 1.2), t["accent"])
    return c


def _menu_autocontrast(t):
    c = _menu_canvas()
    disc = Ellipse(8, 8, 6.5)
    c.fill(Minus(disc, Box(8, 0, 16, 16)), t["menu_glyph"])
    c.fill(Minus(disc, Box(0, 0, 8, 16)), t["accent"], 0.45)
    c.fill(Outline(disc, 1.2), t["menu_glyph"])
    return c


def _menu_film(t):
    c = _menu_canvas()
    c.fill(Box(1, 2, 15, 14, 1), t["menu_glyph"])
    for x in (2.5, 6.5, 10.5):
        c.clear(Box(x, 3, x + 2, 4.5))
        c.clear(Box(x, 11.5, x + 2, 13))
    c.clear(Box(3, 6, 13, 10))
    c.fill(Box(3, 6, 13, 10), t["accent"], 0.6)
    return c


def _menu_filters(t):
    c = _menu_canvas()
    c.fill(Lines([[(2.5, 13.5), (9.5, 6.5)]], 1.6), t["menu_glyph"])
    c.fill(_star(11.5, 4.5, 3.6, 1.2, 4), t["accent"])
    c.fill(_star(4.5, 4.0, 2.0, 0.7, 4), t["menu_glyph"])
    c.fill(_star(13.0, 11.5, 2.0, 0.7, 4), t["menu_glyph"])
    return c


def _menu_smarterase(t):
    c = _menu_canvas()
    body = Polygon([(1.5, 10.0), (8.5, 3.0), (14.5, 9.0), (7.5, 15.0)])
    tip = Polygon([(1.5, 10.0), (5.0, 6.5), (11.0, 12.5), (7.5, 15.0)])
    c.fill(tip, t["accent"], 0.6)
    c.fill(Border(body, 1.2), t["menu_glyph"])
    c.fill(Lines([[(5.0, 6.5), (11.0, 12.5)]], 1.2), t["menu_glyph"])
    return c


def _menu_property(t):
    c = _menu_canvas()
    disc = Ellipse(8, 8, 6.8)
    c.fill(disc, t["accent"], 0.35)
    c.fill(Border(disc, 1.2), t["menu_glyph"])
    c.fill(Ellipse(8, 4.8, 1.1), t["menu_glyph"])
    c.fill(Box(7.2, 7, 8.8, 12), t["menu_glyph"])
    return c


def _menu_save(t):
    c = _menu_canvas()
    disk = Polygon([(1.5, 1.5), (12.0, 1.5), (14.5, 4.0), (14.5, 14.5), (1.5, 14.5)])
    c.fill(Border(disk, 1.2), t["menu_glyph"])
    c.fill(Box(4, 2, 11, 6), t["menu_glyph"])
    c.fill(Box(4, 9, 12, 14), t["accent"], 0.6)
    return c


def _menu_print(t):
    c = _menu_canvas()
    c.fill(Border(Box(4, 1.5, 12, 6, 0.5), 1.2), t["menu_glyph"])
    c.fill(Box(1, 6, 15, 12, 1.5), t["menu_glyph"])
    c.clear(Box(4, 9.5, 12, 15))
    c.fill(Box(4, 9.5, 12, 14.5), t["accent"], 0.6)
    c.fill(Border(Box(4, 9.5, 12, 14.5), 1.0), t["menu_glyph"])
    return c


def _menu_redeye(t):
    c = _menu_canvas()
    eye = Ellipse(8, 8, 7, 4.3)
    c.fill(Border(eye, 1.2), t["menu_glyph"])
    c.fill(Ellipse(8, 8, 2.8), t["error"])
    c.fill(Ellipse(8.9, 7.2, 0.8), (255, 255, 255))
    return c


# The frames of the menu icon list, by index; the indices between have no icon yet and stay
# transparent.
MENU_ICONS = {
    2: _menu_freecrop,
    3: _menu_imagesize,
    4: _menu_shape,
    6: _menu_autolevel,
    7: _menu_autocontrast,
    10: _menu_film,
    19: _menu_filters,
    20: _menu_smarterase,
    21: _menu_redeye,
    23: _menu_property,
    24: _menu_save,
    25: _menu_print,
    26: img_menuundo,
    27: img_menuredo,
}


def img_menuicons(t):
    """The program's menu icons, 16-px frames indexed as the menus name them."""
    cells = [MENU_ICONS[k](t) if k in MENU_ICONS else _menu_canvas() for k in range(max(MENU_ICONS) + 1)]
    return strip(cells, 16, 16)


def img_film(t):
    """The adjustment column's background, nine-slice with an 80-px left and a 68-px top
    border: a panel darkening downwards, lit along the top, edged at the right."""
    c = Canvas(170, 140)
    c.fill(Box(0, 0, 170, 140), vgrad(0, t["raised"], 68, t["panel"]))
    c.fill(Box(0, 0, 170, 1), t["raised_hi"])
    c.fill(Box(169, 0, 170, 140), t["panel_edge"])
    return c


def img_menubutton(t):
    """The main menu button's icon: three bars."""
    c = Canvas(24, 24)
    for y in (6, 11, 16):
        c.fill(Box(4, y, 20, y + 2.5, 1.2), t["glyph"])
    return c


def _adjust_transform(t):
    c = Canvas(80, 80)
    g, a = t["glyph"], t["accent"]
    c.fill(Border(Box(14, 26, 50, 62, 2), 2.4), g, 0.6)
    c.fill(Polygon([(40, 16), (66, 30), (52, 56), (26, 42)]), a, 0.75)
    c.fill(Border(Polygon([(40, 16), (66, 30), (52, 56), (26, 42)]), 2.0), g)
    c.fill(Lines([arc(40, 40, 30, 30, 200, 300, 10)], 2.4), g)
    c.fill(Polygon([(58, 9), (66, 15), (56, 19)]), g)
    return c


def _adjust_exposure(t):
    c = Canvas(80, 80)
    g, a = t["glyph"], t["accent"]
    c.fill(Ellipse(40, 40, 16), a)
    for k in range(8):
        ang = k * math.pi / 4
        x0, y0 = 40 + 22 * math.cos(ang), 40 + 22 * math.sin(ang)
        x1, y1 = 40 + 30 * math.cos(ang), 40 + 30 * math.sin(ang)
        c.fill(Lines([[(x0, y0), (x1, y1)]], 3.0), g)
    return c


def _adjust_color(t):
    c = Canvas(80, 80)
    for (cx, cy), col in zip([(40, 28), (29, 48), (51, 48)], [(220, 70, 70), (70, 190, 90), (70, 120, 230)]):
        c.fill(Ellipse(cx, cy, 15), col, 0.8)
    c.fill(Border(Ellipse(40, 42, 30), 2.0), t["glyph"], 0.7)
    return c


def _adjust_enhancement(t):
    c = Canvas(80, 80)
    g, a = t["glyph"], t["accent"]
    c.fill(Lines([[(18, 62), (50, 30)]], 6.0), g)
    c.fill(Polygon([(50, 22), (58, 30), (50, 38), (42, 30)]), a)
    for x, y, r in ((60, 16, 4.5), (66, 42, 3.5), (36, 14, 3.0)):
        c.fill(Polygon([(x, y - r * 2), (x + r * 0.6, y - r * 0.6), (x + r * 2, y), (x + r * 0.6, y + r * 0.6),
                        (x, y + r * 2), (x - r * 0.6, y + r * 0.6), (x - r * 2, y), (x - r * 0.6, y - r * 0.6)]), g)
    return c


def _adjust_extraction(t):
    c = Canvas(80, 80)
    g, a = t["glyph"], t["accent"]
    for j in range(6):
        for i in range(6):
            if (i + j) % 2 == 0:
                c.fill(Box(12 + i * 9, 14 + j * 9, 21 + i * 9, 23 + j * 9), g, 0.25)
    person = Union(Ellipse(40, 30, 9), Box(26, 42, 54, 68, 9))
    c.fill(person, a)
    c.fill(Lines(_dashes([(20, 12), (60, 12), (60, 70), (20, 70)], True), 1.6), g)
    return c


def _layertool_new(t):
    c = Canvas(28, 28)
    c.fill(Border(Box(6, 5, 20, 21, 1.5), 1.4), t["glyph"])
    c.fill(Lines([[(18, 15), (18, 25)], [(13, 20), (23, 20)]], 2.0), t["accent"])
    return c


def _layertool_delete(t):
    c = Canvas(28, 28)
    c.fill(Box(7, 8, 21, 10), t["glyph"])
    c.fill(Box(12, 5.5, 16, 8), t["glyph"])
    c.fill(Border(Polygon([(8.5, 10), (19.5, 10), (18.5, 23), (9.5, 23)]), 1.4), t["glyph"])
    c.fill(Lines([[(12, 13), (12, 20)], [(16, 13), (16, 20)]], 1.2), t["glyph"])
    return c


def _layertool_merge(t):
    """The current layer pressed down into the one below it."""
    c = Canvas(28, 28)
    c.fill(Border(Box(5, 15, 23, 23, 1.5), 1.4), t["glyph"])
    c.fill(Lines([[(14, 4), (14, 12)]], 1.8), t["accent"])
    c.fill(Polygon([(10, 10), (18, 10), (14, 14.5)]), t["accent"])
    return c


def _layertool_rename(t):
    """A name line with a pencil over it."""
    c = Canvas(28, 28)
    c.fill(Lines([[(5, 22), (23, 22)]], 1.4), t["glyph"])
    c.fill(Lines([[(9, 17), (19, 7)]], 3.0), t["glyph"])
    c.fill(Polygon([(7, 19.5), (8.2, 15.6), (10.4, 17.8)]), t["accent"])
    return c


def _layertool_save(t):
    """An arrow down into a tray."""
    c = Canvas(28, 28)
    c.fill(Lines([[(6, 16), (6, 22), (22, 22), (22, 16)]], 1.6), t["glyph"])
    c.fill(Lines([[(14, 5), (14, 15)]], 1.8), t["accent"])
    c.fill(Polygon([(9.5, 13), (18.5, 13), (14, 18.5)]), t["accent"])
    return c


def _layertool_more(t):
    c = Canvas(28, 28)
    for x in (8, 14, 20):
        c.fill(Ellipse(x, 14, 1.8), t["glyph"])
    return c


def _layertool_exchange(t, to_selection):
    """A saved selection (filled tile) and the current one (dashed outline), with an arrow."""
    c = Canvas(28, 28)
    c.fill(Box(3, 4, 13, 14, 1.5), t["glyph"], 0.8)
    c.fill(Lines(_dashes([(15.5, 14.5), (24.5, 14.5), (24.5, 23.5), (15.5, 23.5)], True), 1.2), t["glyph"])
    arrow = [(9, 17), (9, 21), (13, 21)] if to_selection else [(20, 11), (20, 7), (16, 7)]
    c.fill(Lines([arrow], 1.6), t["accent"])
    tip = [(13, 18.5), (13, 23.5), (15.5, 21)] if to_selection else [(16, 4.5), (16, 9.5), (13.5, 7)]
    c.fill(Polygon(tip), t["accent"])
    return c


def _layertool_move(t, up):
    c = Canvas(28, 28)
    pts = [(8, 17), (14, 10), (20, 17)] if up else [(8, 11), (14, 18), (20, 11)]
    c.fill(Lines([pts], 2.2), t["glyph"])
    return c


# The layer and saved-selection tool strips' icons by frame.
LAYERTOOL_ICONS = {
    0: _layertool_new,
    1: _layertool_delete,
    2: _layertool_merge,
    3: _layertool_rename,
    4: _layertool_save,
    5: _layertool_more,
    6: lambda t: _layertool_exchange(t, True),
    7: lambda t: _layertool_exchange(t, False),
    8: lambda t: _layertool_move(t, True),
    9: lambda t: _layertool_move(t, False),
}


def img_layertool(t):
    """The layer and saved-selection tool strips, 28-px frames: new, delete, merge down, rename,
    export, more, saved to current selection, current selection to saved, up, down."""
    return strip([LAYERTOOL_ICONS[k](t) if k in LAYERTOOL_ICONS else Canvas(28, 28) for k in range(10)], 28, 28)


def img_eye(t):
    """The layer list's visibility eye, 20 x 16."""
    c = Canvas(20, 16)
    lid = Polygon(arc(10, 3.5, 9, 8, 214, 326) + arc(10, 12.5, 9, 8, 34, 146))
    c.fill(Border(lid, 1.3), t["glyph"])
    c.fill(Ellipse(10, 8, 2.8), t["glyph"])
    return c


def img_right(t):
    """The arrow that opens a list box's menu, 16 x 16."""
    c = Canvas(16, 16)
    c.fill(Polygon([(5, 3.5), (11.5, 8), (5, 12.5)]), t["glyph"])
    return c


def img_adjust(t):
    """The adjustment column's button icons, 80-px cells 64 high (so that a caption fits
    below them in a 100-px button): transform, exposure, colour, enhancement, extraction."""
    frames = [_adjust_transform, _adjust_exposure, _adjust_color, _adjust_enhancement, _adjust_extraction]
    cells = []
    for f in frames:
        cell = Canvas(80, 64)
        cell.paste(f(t), 0, -8)
        cells.append(cell)
    return strip(cells, 80, 64)


# ---------------------------------------------------------------------------
# What goes where
# ---------------------------------------------------------------------------

def _checks24(c, light, dark, x0=4, y0=4, side=16, cell=4):
    for j in range(side // cell):
        for i in range(side // cell):
            c.fill(Box(x0 + i * cell, y0 + j * cell, x0 + (i + 1) * cell, y0 + (j + 1) * cell),
                   light if (i + j) % 2 == 0 else dark)


def img_masktool(t):
    """The mask tool panel, 24-px cells: show the photo, grey checks, black and white checks,
    the mask, the colour swatch (its opaque black takes the backdrop colour), outline edit,
    paint, matte again, undo, redo, remove spill, feather, send to the masking service."""
    g, a, w = t["glyph"], t["accent"], 1.4
    cells = [Canvas(24, 24) for _ in range(13)]
    k = cells[0]
    k.fill(Border(Ellipse(12, 12, 9, 5.5), 1.4), g)
    k.fill(Ellipse(12, 12, 3.2), a)
    k = cells[1]
    _checks24(k, (240, 240, 240), (160, 160, 160))
    k.fill(Ellipse(12, 12, 5), a)
    k = cells[2]
    _checks24(k, (255, 255, 255), (0, 0, 0))
    k.fill(Ellipse(12, 12, 5), a)
    k = cells[3]
    k.fill(Box(4, 4, 20, 20), (0, 0, 0))
    k.fill(Ellipse(12, 12, 6), (255, 255, 255))
    k = cells[4]
    k.fill(Box(3, 3, 21, 21, 2), g)
    k.fill(Box(5, 5, 19, 19), (0, 0, 0))
    k = cells[5]
    poly = [(5, 6), (17, 4), (20, 13), (12, 20), (4, 16)]
    k.fill(Lines([poly + [poly[0]]], 1.2), g)
    _corner_handles(k, t, poly)
    k = cells[6]
    k.fill(Lines([[(19.5, 4.5), (11, 13)]], 2.4), g)
    k.fill(Polygon([(10, 11.5), (12.5, 14), (8.5, 19.5), (4, 20.5), (5.5, 15.5)]), a)
    k = cells[7]
    k.fill(Ellipse(12, 9, 5), g, 0.5)
    for x0 in (7, 10, 13, 16):
        k.fill(Lines([[(x0 + 0.5 * math.sin(i / 3.0), 11 + i) for i in range(10)]], 1.0), g)
    k.fill(Lines([[(4, 21), (20, 21)]], 1.2), a)
    cells[8].fill(_return_arrow(False, 1.5, 1.8), g)
    cells[9].fill(_return_arrow(True, 1.5, 1.8), g)
    k = cells[10]
    drop = Polygon([(12, 3.5)] + arc(12, 14.5, 6.5, 6.5, 30, -210, 12))
    k.fill(drop, g, 0.6)
    k.fill(Box(12, 8, 19, 21), a, 0.7)
    k.fill(Lines([[(5, 20), (19, 6)]], w), g)
    k = cells[11]
    for r, alpha in ((9, 0.2), (7, 0.4), (5, 0.7), (3, 1.0)):
        k.fill(Ellipse(12, 12, r), a, alpha)
    k = cells[12]
    k.fill(Border(Box(3, 8, 21, 20, 1), 1.3), g)
    k.fill(Lines([[(3.8, 8.8), (12, 15), (20.2, 8.8)]], 1.3), g)
    k.fill(Lines([[(14.5, 5.5), (17.5, 2.5), (20.5, 5.5)], [(17.5, 2.5), (17.5, 8)]], 1.4), a)
    return strip(cells, 24, 24)


def img_inouttool(t):
    """The keep/drop panel, 24-px cells: outline, seed spots, stroke, (unused), matte, show the
    outline, (unused), paint brush, segment fill, freehand loop."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(24, 24) for _ in range(10)]
    poly = [(5, 6), (17, 4), (20, 13), (12, 20), (4, 16)]
    cells[0].fill(Lines([poly + [poly[0]]], 1.4), g)
    for x, y, r in ((8, 8, 2.5), (15, 11, 3), (10, 16, 2)):
        cells[1].fill(Ellipse(x, y, r), g)
    cells[2].fill(Lines([[(4 + i, 14 - 5 * math.sin(i / 2.5)) for i in range(17)]], 2.4), g)
    k = cells[4]
    k.fill(Ellipse(12, 12, 8), g, 0.35)
    k.fill(Ellipse(12, 12, 5), a)
    k = cells[5]
    k.fill(Border(Ellipse(12, 12, 9, 5.5), 1.4), g)
    k.fill(Lines([[(6, 12), (18, 12)]], 1.0), a)
    k = cells[7]
    k.fill(Lines([[(19.5, 4.5), (11, 13)]], 2.4), g)
    k.fill(Polygon([(10, 11.5), (12.5, 14), (8.5, 19.5), (4, 20.5), (5.5, 15.5)]), g, 0.8)
    k = cells[8]
    k.fill(Lines([[(4, 8), (12, 12), (20, 6)], [(12, 12), (11, 20)]], 1.2), g)
    k.fill(Polygon([(12, 12), (20, 6), (20, 20), (11, 20)]), g, 0.5)
    cells[9].fill(Lines([[(12 + 8 * math.cos(i / 3.0) + math.sin(i), 12 + 6 * math.sin(i / 3.0))
                          for i in range(20)]], 1.4), g)
    return strip(cells, 24, 24)


def img_smallwarning(t):
    """The stroke warning sign, one 16-px cell."""
    c = Canvas(16, 16)
    c.fill(Polygon([(8, 1.5), (15, 14.5), (1, 14.5)]), (230, 180, 30))
    c.fill(Lines([[(8, 5.5), (8, 10)]], 1.8), (0, 0, 0))
    c.fill(Ellipse(8, 12.3, 1.0), (0, 0, 0))
    return strip([c], 16, 16)


def img_ok(t):
    """The apply button's tick."""
    c = Canvas(24, 24)
    c.fill(Lines([[(5, 12.5), (10, 17.5), (19.5, 6.5)]], 2.6), t["accent"])
    return c


def img_lock(t):
    """The crop ratio's padlock, 16-px cells: locked, then open with its shackle raised."""
    locked, opened = Canvas(16, 16), Canvas(16, 16)
    locked.fill(Border(Box(4.5, 1.5, 11.5, 10, 3.5), 1.6), t["glyph"])
    raised = Border(Box(4.5, -0.5, 11.5, 8, 3.5), 1.6)
    opened.fill(Minus(raised, Box(9, 4, 14, 7)), t["glyph"])
    for cell, body in ((locked, t["glyph"]), (opened, t["accent"])):
        cell.fill(Box(3, 7, 13, 15, 1.5), body)
        cell.fill(Box(7.2, 9.5, 8.8, 12.5), t["ink"])
    return strip([locked, opened], 16, 16)


def img_freetrans(t):
    """The free transform's modes, 24-px cells: keep ratio, keep shape, the apply tick (the box's
    OK button) and free corners."""
    g, a = t["glyph"], t["accent"]
    ratio, shape, free = Canvas(24, 24), Canvas(24, 24), Canvas(24, 24)
    # Keep ratio: a small frame inside a large one of the same shape, joined at a corner.
    ratio.fill(Border(Box(3, 5, 21, 19), 1.4), g)
    ratio.fill(Box(3, 12, 12, 19), a)
    ratio.fill(Lines([[(12, 12), (19, 7)]], 1.4), g)
    # Keep shape: a frame stretched out sideways by two arrows.
    shape.fill(Border(Box(7, 6, 17, 18), 1.4), g)
    shape.fill(Lines([[(1.5, 12), (6, 12)], [(18, 12), (22.5, 12)]], 1.4), a)
    shape.fill(Polygon([(1, 12), (4, 9.5), (4, 14.5)]), a)
    shape.fill(Polygon([(23, 12), (20, 9.5), (20, 14.5)]), a)
    # Free: a quadrilateral with a handle on every corner.
    corners = [(4, 6), (19, 3), (21, 20), (6, 17)]
    free.fill(Lines([corners + [corners[0]]], 1.4), g)
    for x, y in corners:
        free.fill(Box(x - 1.8, y - 1.8, x + 1.8, y + 1.8), a)
    return strip([ratio, shape, img_ok(t), free], 24, 24)


def img_undoreset(t):
    """The warp tool's panel, 24-px cells: undo and redo of the last push (two turning arrows,
    one over the other) and the reset to the last step (a bent grid with an arrow back)."""
    g, a = t["glyph"], t["accent"]
    undo, reset = Canvas(24, 24), Canvas(24, 24)
    undo.fill(Lines([arc(12, 10, 7, 5, 200, 20)], 1.5), g)
    undo.fill(Polygon([(16.5, 7.5), (21.5, 6), (20.5, 11.5)]), g)
    undo.fill(Lines([arc(12, 14, 7, 5, 20, -160)], 1.5), a)
    undo.fill(Polygon([(7.5, 16.5), (2.5, 18), (3.5, 12.5)]), a)
    # The grid, its middle line pushed aside as the brush does.
    reset.fill(Lines([[(4, 4), (4, 20)], [(20, 4), (20, 20)], [(4, 4), (20, 4)], [(4, 20), (20, 20)],
                      [(12, 4), (15, 12), (12, 20)], [(4, 12), (20, 12)]], 1.2), g)
    reset.fill(Lines([arc(12, 12, 6.5, 6.5, 120, -150)], 1.6), a)
    reset.fill(Polygon([(5.5, 5), (10, 6.5), (6, 10)]), a)
    return strip([undo, reset], 24, 24)


def img_texttool(t):
    """The text tool's panel, 24-px cells: underline, italic, bold, left, centre and right
    alignment, line spacing, smooth edges on and off, and the confirm box's tick."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(24, 24) for _ in range(9)]
    underline, italic, bold, left, centre, right, space, smooth, jagged = cells
    bowl = [(12 - 5 * math.cos(k * math.pi / 12), 12.5 + 5 * math.sin(k * math.pi / 12)) for k in range(13)]
    underline.fill(Lines([[(7, 4)] + bowl + [(17, 4)]], 2.0), g)
    underline.fill(Box(5, 19.5, 19, 21.5), a)
    italic.fill(Lines([[(14.5, 4.5), (9.5, 19.5)], [(11, 4.5), (18, 4.5)], [(6, 19.5), (13, 19.5)]], 2.0), g)
    bold.fill(Lines([[(8, 4)] + arc(12.5, 8, 4, 4, 90, -90) + [(8, 12)],
                     [(8, 12)] + arc(13, 16, 4.5, 4, 90, -90) + [(8, 20), (8, 4)]], 3.2), g)
    for cell, side in ((left, 0), (centre, 1), (right, 2)):
        for k, width in enumerate((16, 10, 16, 8)):
            x0 = 4 if side == 0 else (24 - width) / 2 if side == 1 else 20 - width
            cell.fill(Box(x0, 5 + k * 4, x0 + width, 6.6 + k * 4), g if k % 2 == 0 else a)
    for k in range(3):
        space.fill(Box(10, 5 + k * 6, 21, 6.6 + k * 6), g)
    space.fill(Lines([[(5, 6), (5, 18)]], 1.4), a)
    space.fill(Polygon([(5, 3), (2, 7), (8, 7)]), a)
    space.fill(Polygon([(5, 21), (2, 17), (8, 17)]), a)
    smooth.fill(Ellipse(12, 12, 7.5), g)
    smooth.fill(Ellipse(12, 12, 4), a)
    # The same disc in whole steps of two pixels.
    for y in range(4, 20, 2):
        half = 2 * int((8 ** 2 - (y + 1 - 12) ** 2) ** 0.5 / 2)
        jagged.fill(Box(12 - half, y, 12 + half, y + 2), g)
    jagged.fill(Box(10, 10, 14, 14), a)
    return strip(cells + [img_ok(t)], 24, 24)


def img_picker(t):
    """The re-matte tool's colour picker: an eyedropper, drawn at 22 px and shown 11 wide."""
    c = Canvas(22, 22)
    c.fill(Lines([[(4, 18), (13, 9)]], 3.0), t["glyph"])
    c.fill(Lines([[(11, 7), (15, 11)]], 2.4), t["glyph"])
    c.fill(Ellipse(16, 6, 4), t["accent"])
    c.fill(Ellipse(3.5, 18.5, 1.6), t["accent"])
    return c


def img_save(t):
    """The save dialog's tiles, 48-px cells: project, JPEG, PNG, save back, other formats."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(48, 48) for _ in range(5)]

    def sheet(k):
        k.fill(Polygon([(10, 4), (30, 4), (40, 14), (40, 44), (10, 44)]), g, 0.85)
        k.fill(Polygon([(30, 4), (40, 14), (30, 14)]), a)

    k = cells[0]
    for i in range(3):
        k.fill(Box(8 + 4 * i, 8 + 4 * i, 32 + 4 * i, 32 + 4 * i, 2), g if i < 2 else a)
    k = cells[1]
    sheet(k)
    k.fill(Polygon([(14, 38), (22, 26), (28, 33), (32, 28), (37, 38)]), a)
    k = cells[2]
    sheet(k)
    _checks24(k, (240, 240, 240), (160, 160, 160), 16, 20)
    k.fill(Ellipse(24, 28, 6), a)
    k = cells[3]
    sheet(k)
    k.fill(_return_arrow(False, 2.0, 3.0), a)
    k = cells[4]
    sheet(k)
    for y in (22, 29, 36):
        k.fill(Box(15, y, 35, y + 3), a)
    return strip(cells, 48, 48)


def img_include(t):
    """The pointer from the tiles to the preset list."""
    k = Canvas(24, 48)
    k.fill(Polygon([(4, 6), (20, 24), (4, 42)]), t["accent"])
    return k


def img_exiftag(t):
    """The photo-property groups, 16-px cells: file, general, camera, position."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(16, 16) for _ in range(4)]
    k = cells[0]
    k.fill(Polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)]), g, 0.9)
    k.fill(Polygon([(10, 1), (13, 4), (10, 4)]), a)
    k = cells[1]
    k.fill(Ellipse(8, 8, 7), a)
    k.fill(Ellipse(8, 4.5, 1.2), g)
    k.fill(Box(7, 7, 9, 12.5), g)
    k = cells[2]
    k.fill(Box(1, 4, 15, 14, 2), g, 0.9)
    k.fill(Box(5, 2, 10, 5, 1), g, 0.9)
    k.fill(Ellipse(8, 9, 3.6), a)
    k = cells[3]
    k.fill(Union(Ellipse(8, 6, 5), Polygon([(3.6, 8), (12.4, 8), (8, 15.5)])), a)
    k.fill(Ellipse(8, 6, 2), g)
    return strip(cells, 16, 16)



def _pin(c, t, cx, top, r):
    """A map pin whose round head of radius r sits at (cx, top + r)."""
    cy = top + r
    c.fill(Union(Ellipse(cx, cy, r), Polygon([(cx - r * 0.88, cy + r * 0.45), (cx + r * 0.88, cy + r * 0.45),
                                               (cx, cy + r * 2.1)])), t["accent"])
    c.fill(Ellipse(cx, cy, r * 0.4), t["glyph"])


def _tag16(c, t, dx, dy, colour):
    c.fill(Polygon([(1.5 + dx, 4 + dy), (8.5 + dx, 4 + dy), (12.5 + dx, 8 + dy), (8.5 + dx, 12 + dy),
                    (1.5 + dx, 12 + dy)]), colour)
    c.fill(Ellipse(8.6 + dx, 8 + dy, 1.1), t["dialog"])


def img_searchnode(t):
    """The search tree's icons, 16-px cells: dates, catalogues, keyword branch, keyword,
    collapsed and expanded markers, (unused), files without camera data, places."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(16, 16) for _ in range(9)]
    k = cells[0]
    k.fill(Box(1.5, 3, 14.5, 14.5, 1.5), g, 0.9)
    k.fill(Box(1.5, 3, 14.5, 6.5, 1.5), a)
    for x in (4.5, 8, 11.5):
        for y in (9, 12):
            k.fill(Box(x - 1, y - 1, x + 1, y + 1), t["dialog"])
    k.fill(Lines([[(5, 1.5), (5, 4.5)], [(11, 1.5), (11, 4.5)]], 1.4), g)
    k = cells[1]
    k.fill(Box(2, 2, 12, 14, 1), g, 0.9)
    k.fill(Box(4, 4, 10, 5.4), t["dialog"])
    k.fill(Box(4, 7, 10, 8.4), t["dialog"])
    k.fill(Border(Ellipse(11, 10.5, 3), 1.3), a)
    k.fill(Lines([[(13.2, 12.7), (15.2, 14.7)]], 1.6), a)
    k = cells[2]
    _tag16(k, t, 2, -2.5, g)
    _tag16(k, t, 0, 1.5, a)
    _tag16(cells[3], t, 1, 0, a)
    cells[4].fill(Lines([[(6, 4.5), (9.5, 8), (6, 11.5)]], 1.5), t["glyph_dim"])
    cells[5].fill(Lines([[(4.5, 6), (8, 9.5), (11.5, 6)]], 1.5), t["glyph_dim"])
    k = cells[7]
    k.fill(Box(1.5, 3, 14.5, 13, 1.2), g, 0.9)
    k.fill(Polygon([(3, 11.5), (6.5, 7), (9, 10), (10.5, 8.5), (13, 11.5)]), t["dialog"])
    k.fill(Lines([[(2, 15), (15, 2)]], 1.6), a)
    _pin(cells[8], t, 8, 1, 4.6)
    return strip(cells, 16, 16)


def img_searchpagetool(t):
    """The search page's tool panel, 24-px cells: new catalogue, edit catalogue, remove
    catalogue, name a place, search again."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(24, 24) for _ in range(5)]
    for k in cells[:3]:
        k.fill(Box(3, 3, 16, 20, 1.5), g, 0.9)
        for y in (7, 10.5, 14):
            k.fill(Box(5.5, y, 13.5, y + 1.4), t["dialog"])
    k = cells[0]
    k.fill(Ellipse(17.5, 17.5, 5.5), a)
    k.fill(Lines([[(17.5, 14.5), (17.5, 20.5)], [(14.5, 17.5), (20.5, 17.5)]], 1.6), t["dialog"])
    k = cells[1]
    k.fill(Lines([[(21, 9), (13, 17)]], 2.6), a)
    k.fill(Polygon([(12, 16), (14, 18), (10.5, 19.5)]), a)
    k = cells[2]
    k.fill(Ellipse(17.5, 17.5, 5.5), a)
    k.fill(Lines([[(14.5, 17.5), (20.5, 17.5)]], 1.6), t["dialog"])
    k = cells[3]
    _pin(k, t, 10, 2, 6.5)
    k.fill(Lines([[(22, 13), (15, 20)]], 2.4), g)
    k.fill(Polygon([(14, 19), (16, 21), (12.8, 22.2)]), g)
    k = cells[4]
    k.fill(Lines([arc(12, 12, 7.5, 7.5, 60, 330, 10)], 2.2), g)
    k.fill(Polygon([(15.5, 1.5), (20.5, 6.5), (13.5, 8.5)]), g)
    return strip(cells, 24, 24)

def img_batchprint(t):
    """The batch print's icons, 16-px cells: add photo, remove, add copy, add copy for all photos,
    keep a size preset, preset-size row, typed-size row, delete a size preset, next page,
    previous page, full-page copy."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(16, 16) for _ in range(11)]

    def sheet(k, x0, y0, x1, y1, alpha=0.9):
        k.fill(Border(Box(x0, y0, x1, y1, 1), 1.2), g, alpha)

    def plus(k, cx, cy, r, colour):
        k.fill(Box(cx - r, cy - 0.8, cx + r, cy + 0.8), colour)
        k.fill(Box(cx - 0.8, cy - r, cx + 0.8, cy + r), colour)

    # 0: a photo (a hill under the sun) with a plus.
    k = cells[0]
    sheet(k, 1, 3, 12, 12)
    k.fill(Polygon([(2.5, 11), (6, 6.5), (9, 9.5), (11, 8), (11, 11)]), g, 0.8)
    plus(k, 12, 12, 3.5, a)
    # 1: a minus.
    k = cells[1]
    k.fill(Box(3, 7, 13, 9, 0.5), g)
    # 2: a sheet with a plus.
    k = cells[2]
    sheet(k, 2, 1, 11, 13)
    plus(k, 12, 12, 3.5, a)
    # 3: two sheets with a plus.
    k = cells[3]
    sheet(k, 4, 1, 12, 11, 0.6)
    sheet(k, 1, 4, 9, 14)
    plus(k, 12, 12, 3.5, a)
    # 4: a floppy disk.
    k = cells[4]
    k.fill(Border(Box(2, 2, 14, 14, 1.5), 1.4), g)
    k.fill(Box(5, 2.5, 11, 6.5), g, 0.8)
    k.fill(Box(5, 9.5, 11, 13.5), a)
    # 5: a preset-size row: a ruled sheet.
    k = cells[5]
    sheet(k, 3, 1.5, 13, 14.5)
    for y in (5, 8, 11):
        k.fill(Box(5, y - 0.5, 11, y + 0.5), g, 0.7)
    # 6: a typed-size row: a sheet with a pencil.
    k = cells[6]
    sheet(k, 2, 1.5, 11, 14.5)
    k.fill(Lines([[(7, 12), (14, 5)]], 2.0), a)
    # 7: a sheet with a cross.
    k = cells[7]
    sheet(k, 2, 1, 11, 13)
    k.fill(Lines([[(9.5, 9.5), (14.5, 14.5)], [(14.5, 9.5), (9.5, 14.5)]], 1.6), t["error"])
    # 8 and 9: next and previous page.
    cells[8].fill(Polygon([(5, 2.5), (12, 8), (5, 13.5)]), g)
    cells[9].fill(Polygon([(11, 2.5), (4, 8), (11, 13.5)]), g)
    # 10: a sheet filled to its edges.
    k = cells[10]
    sheet(k, 2, 1, 14, 15)
    k.fill(Box(4, 3, 12, 13), a, 0.8)
    return strip(cells, 16, 16)


def img_arrow(t):
    """The canvas anchor's arrows, 16-px cells: left, up, right, down."""
    cells = []
    for dx, dy in ((-1, 0), (0, -1), (1, 0), (0, 1)):
        k = Canvas(16, 16)

        def at(along, across):
            # A point along the arrow's direction and across it, from the cell's centre.
            return (8 + dx * along - dy * across, 8 + dy * along + dx * across)

        k.fill(Lines([[at(-5.5, 0), at(3, 0)]], 2.0), t["glyph"])
        k.fill(Polygon([at(6, 0), at(1, -4.5), at(1, 4.5)]), t["glyph"])
        cells.append(k)
    return strip(cells, 16, 16)


def img_rgbblend(t):
    """The mix and transition strips' handle, 16 px: a light knob with a dark rim and a notch
    down its middle, readable on every band colour."""
    k = Canvas(16, 16)
    k.fill(Box(4, 1, 12, 15, 2.5), (40, 40, 40))
    k.fill(Box(5, 2, 11, 14, 1.8), (235, 235, 235))
    k.fill(Box(7.5, 4, 8.5, 12), (90, 90, 90))
    return k


def img_corner(t):
    """The content-aware resize's handle, 24 px: a light bracket round the bottom-right corner
    of the picture, its point at the cell's bottom-right, with a diagonal arrow inside; dark
    edged so that it shows over any photo."""
    k = Canvas(24, 24)
    bracket = [[(21.5, 6), (21.5, 21.5), (6, 21.5)]]
    k.fill(Lines(bracket, 5.0), (0, 0, 0), 0.8)
    k.fill(Lines(bracket, 2.6), (235, 235, 235))
    k.fill(Lines([[(8, 8), (16.5, 16.5)]], 3.6), (0, 0, 0), 0.8)
    k.fill(Polygon([(18, 18), (18, 11), (11, 18)]), (0, 0, 0), 0.8)
    k.fill(Lines([[(8, 8), (15.5, 15.5)]], 1.6), (235, 235, 235))
    k.fill(Polygon([(17, 17), (17, 12), (12, 17)]), (235, 235, 235))
    return k


def img_camera(t):
    """The photo list's corner mark, 48 x 36: a faint camera in the list's bottom-right corner,
    so that it reads as a watermark behind the thumbnails."""
    g = t["glyph"]
    k = Canvas(48, 36)
    body = Box(4, 9, 44, 32, 4)
    k.fill(Border(body, 2.0), g, 0.35)
    k.fill(Box(15, 4, 27, 10, 2), g, 0.35)
    k.fill(Border(Ellipse(24, 20.5, 8), 2.0), g, 0.35)
    k.fill(Ellipse(24, 20.5, 3.5), g, 0.25)
    k.fill(Box(36, 13, 40, 16, 1), g, 0.35)
    return k


def img_curvetool(t):
    """The curve dialogs' tools, 24-px cells: 8-bit and 16-bit shaping, straight segments, a
    smooth curve, the colour picker (its top-left 8 x 8 pixels stay clear for the picked
    colour's swatch), the automatic levels curve and the adaptive curve over a histogram."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(24, 24) for _ in range(7)]
    for k, text in ((cells[0], "8"), (cells[1], "16")):
        scale = 1.5
        k.fill(stroke_text(text, (24 - stroke_width(text, scale, 1.2)) / 2, 4.5, scale, 2.0, 1.2), g)
    for k in cells[2:4] + cells[5:]:
        k.fill(Border(Box(2.5, 2.5, 21.5, 21.5), 1.0), g, 0.45)
    cells[2].fill(Lines([[(3, 21), (9, 13), (15, 15), (21, 3)]], 1.8), a)
    cells[3].fill(Lines([[(3 + 18 * i / 24.0, 21 - 18 * (3 * (i / 24.0) ** 2 - 2 * (i / 24.0) ** 3))
                          for i in range(25)]], 1.8), a)
    # A pipette pointing down to the left, its bulb at the top right.
    k = cells[4]
    k.fill(Lines([[(5, 20), (14, 11)]], 3.0), g)
    k.fill(Lines([[(12, 8), (17, 13)]], 2.4), g)
    k.fill(Ellipse(18.5, 6.5, 4), a)
    k.fill(Ellipse(4, 21, 1.6), a)
    for k, heights in ((cells[5], (2, 5, 9, 12, 9, 6, 3)), (cells[6], (10, 3, 2, 12, 4, 2, 8))):
        for i, h in enumerate(heights):
            k.fill(Box(4 + 2.4 * i, 21 - h, 5.6 + 2.4 * i, 21), g, 0.35)
    cells[5].fill(Lines([[(6, 21), (18, 3)]], 1.8), a)
    cells[6].fill(Lines([[(3, 21), (7, 14), (11, 12), (14, 8), (18, 6), (21, 3)]], 1.8), a)
    return strip(cells, 24, 24)


def img_descreen(t):
    """The descreening's pattern sizes, 60-px cells: a patch of printed paper whose halftone
    dots, on a small, a medium and a big screen, grow from the light top-left corner to the
    dark bottom-right one."""
    cells = []
    for pitch in (4.0, 7.0, 12.0):
        k = Canvas(60, 60)
        k.fill(Box(4, 4, 56, 56, 3), (238, 236, 228))
        n = int(52 / pitch)
        margin = (52 - n * pitch) / 2 + 4
        for j in range(n):
            for i in range(n):
                cx, cy = margin + (i + 0.5) * pitch, margin + (j + 0.5) * pitch
                # Tone 0.1 to 0.9 along the diagonal; a dot's area follows the tone.
                tone = 0.1 + 0.8 * (i + j) / max(1, 2 * n - 2)
                k.fill(Ellipse(cx, cy, pitch * math.sqrt(tone / math.pi)), (30, 32, 38))
        cells.append(k)
    return strip(cells, 60, 60)


def img_rotateandbarrel(t):
    """The free rotation's and the lens correction's slider ends, 24 px each: turn
    anticlockwise, turn clockwise, a grid bulging out (barrel) and one pinched in
    (pincushion)."""
    g = t["glyph"]
    cells = []
    for clockwise in (False, True):
        k = Canvas(24, 24)
        # Three quarters of a circle with the arrow head where the turn ends.
        if clockwise:
            k.fill(Lines([arc(12, 13, 7, 7, 150, -90)], 1.8), g)
            k.fill(Polygon([(7.5, 3.5), (14.5, 6.0), (8.5, 10.5)]), g)
        else:
            k.fill(Lines([arc(12, 13, 7, 7, 30, 270)], 1.8), g)
            k.fill(Polygon([(16.5, 3.5), (9.5, 6.0), (15.5, 10.5)]), g)
        cells.append(k)
    for bulge in (2.0, -2.0):
        k = Canvas(24, 24)
        lines = []
        for i in range(3):
            v = 5 + 7 * i
            b = bulge * (1 if i == 2 else -1 if i == 0 else 0)
            # Each line bows through its midpoint by b, outward for the barrel.
            lines.append([(5 + 14 * s, v + b * 4 * s * (1 - s)) for s in (j / 8 for j in range(9))])
            lines.append([(v + b * 4 * s * (1 - s), 5 + 14 * s) for s in (j / 8 for j in range(9))])
        k.fill(Lines(lines, 1.4), g)
        cells.append(k)
    return strip(cells, 24, 24)


def img_3dmerge(t):
    """The stereo picture's panel icons, 24-px cells: swap the views, side by side, anaglyph."""
    g = t["glyph"]
    cells = [Canvas(24, 24) for _ in range(3)]
    # 0: two arrows passing each other.
    k = cells[0]
    k.fill(Lines([[(4, 8), (18, 8)], [(20, 16), (6, 16)]], 1.8), g)
    k.fill(Polygon([(21, 8), (16, 4), (16, 12)]), g)
    k.fill(Polygon([(3, 16), (8, 12), (8, 20)]), g)
    # 1: two frames side by side.
    k = cells[1]
    k.fill(Border(Box(2, 6, 11.5, 18, 1), 1.6), g)
    k.fill(Border(Box(12.5, 6, 22, 18, 1), 1.6), g)
    # 2: a red and a cyan disc overlapping.
    k = cells[2]
    k.fill(Ellipse(9, 12, 6.5), (220, 40, 40), 0.9)
    k.fill(Ellipse(15, 12, 6.5), (30, 200, 220), 0.75)
    return strip(cells, 24, 24)


def img_bigcheck(t):
    """The chosen candidate's check mark, 64 px: a white tick, shown by exclusive-or over the
    picture, on a soft dark disc."""
    c = Canvas(64, 64)
    c.fill(Ellipse(32, 32, 28), (0, 0, 0), 0.45)
    c.fill(Lines([[(16, 33), (27, 44), (48, 20)]], 7), (255, 255, 255))
    return c


def img_visual(t):
    """The variant chooser's mode pictures, 120-px cells: the plane of exposure and contrast
    variants, then the hexagon of colour variants."""
    cells = [Canvas(120, 120) for _ in range(2)]
    k = cells[0]
    for (x, y, grey) in ((60, 60, 140), (60, 24, 210), (60, 96, 70), (24, 60, 110), (96, 60, 170)):
        k.fill(Box(x - 16, y - 16, x + 16, y + 16, 3), (grey, grey, grey))
    k.fill(Border(Box(43, 43, 77, 77, 4), 1.6), t["accent"])
    k = cells[1]
    # More red up and right, more green down and right, more blue to the left; between them
    # the mixtures.
    around = ((300, (220, 90, 80)), (0, (210, 200, 90)), (60, (90, 200, 90)), (120, (110, 200, 220)),
              (180, (90, 120, 230)), (240, (220, 120, 220)))
    for (angle, colour) in around:
        a = math.radians(angle)
        k.fill(Ellipse(60 + 32 * math.cos(a), 60 + 32 * math.sin(a), 14), colour)
    k.fill(Ellipse(60, 60, 15), (160, 160, 160))
    k.fill(Border(Box(44, 44, 76, 76, 16), 1.6), t["accent"])
    return strip(cells, 120, 120)


def _figure(k, cx, top, scale, colour, alpha=1.0):
    """A standing person, head and shoulders down to the knees: the cut-out object."""
    k.fill(Union(Ellipse(cx, top + 7 * scale, 6 * scale),
                 Box(cx - 10 * scale, top + 15 * scale, cx + 10 * scale, top + 42 * scale, 6 * scale)),
           colour, alpha)


def img_aftermat(t):
    """The after-extraction tiles, 80-px cells: change background, background menu, delete the
    outside, move to a new layer, copy to a new layer, graphic background."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(80, 80) for _ in range(6)]
    photo = Box(8, 12, 72, 68, 3)
    # Another photo behind the object: a sky and a hill.
    k = cells[0]
    k.fill(photo, vgrad(12, (90, 150, 210), 68, (170, 210, 240)))
    k.fill(Polygon([(8, 68), (8, 50), (30, 36), (52, 48), (72, 40), (72, 68)]), (70, 140, 80))
    _figure(k, 40, 24, 1.0, g)
    # The background softened, with the menu's lines.
    k = cells[1]
    k.fill(photo, g, 0.25)
    for i in range(5):
        k.fill(Ellipse(18 + 11 * i, 30 + 6 * (i % 2), 7), a, 0.35)
    _figure(k, 40, 24, 1.0, g)
    k.fill(Polygon([(58, 56), (70, 56), (64, 64)]), a)
    # The outside removed: a dashed frame around the object alone.
    k = cells[2]
    for x in range(8, 72, 8):
        k.fill(Box(x, 12, x + 4, 14), g, 0.6)
        k.fill(Box(x, 66, x + 4, 68), g, 0.6)
    for y in range(12, 68, 8):
        k.fill(Box(8, y, 10, y + 4), g, 0.6)
        k.fill(Box(70, y, 72, y + 4), g, 0.6)
    _figure(k, 40, 22, 1.0, a)
    # Moved to a layer of its own: the layer lifted off the photo.
    k = cells[3]
    k.fill(Box(6, 26, 56, 72, 3), g, 0.3)
    k.fill(Box(24, 8, 74, 54, 3), g, 0.12)
    k.fill(Border(Box(24, 8, 74, 54, 3), 1.5), a)
    _figure(k, 49, 12, 0.95, g)
    # Copied: the object twice.
    k = cells[4]
    _figure(k, 30, 18, 1.0, g, 0.5)
    _figure(k, 48, 26, 1.0, a)
    # A generated background: a radial glow with the object and its shadow.
    k = cells[5]

    def glow(x, y):
        d = min(1.0, math.hypot(x - 40, y - 40) / 44.0)
        return tuple(int(c + (30 - c) * d) for c in a) + (255,)
    k.fill(photo, glow)
    k.fill(Ellipse(44, 64, 14, 3), (0, 0, 0), 0.45)
    _figure(k, 40, 22, 1.0, g)
    return strip(cells, 80, 80)


def img_matwizard(t):
    """The masking wizard's methods, 100-px cells: a stroke along the object, keep and drop
    marks, a plain backdrop keyed out."""
    g, a = t["glyph"], t["accent"]
    cells = [Canvas(100, 80) for _ in range(3)]
    k = cells[0]
    _figure(k, 50, 12, 1.4, g, 0.55)
    k.fill(Lines([arc(50, 42, 22, 33, 200, 520)], 3.0), a)
    k = cells[1]
    _figure(k, 50, 12, 1.4, g, 0.55)
    k.fill(Lines([[(44, 30), (50, 44), (56, 58)]], 5.0), (90, 200, 110))
    k.fill(Lines([[(10, 20), (14, 50), (12, 72)], [(88, 16), (86, 48), (90, 72)]], 5.0), (220, 80, 70))
    k = cells[2]
    k.fill(Box(10, 6, 90, 76, 3), (40, 110, 230))
    _figure(k, 50, 12, 1.4, g)
    return strip(cells, 100, 80)


def _regular(n, r, cx=64, cy=64):
    """A regular n-gon of circumradius r with a corner at the top."""
    return Polygon([(cx + r * math.sin(2 * math.pi * k / n), cy - r * math.cos(2 * math.pi * k / n))
                    for k in range(n)])


def _heart(cx, cy, scale):
    pts = []
    for k in range(120):
        a = 2 * math.pi * k / 120
        pts.append((cx + scale * 16 * math.sin(a) ** 3,
                    cy - scale * (13 * math.cos(a) - 5 * math.cos(2 * a) - 2 * math.cos(3 * a) - math.cos(4 * a))))
    return Polygon(pts)


def img_aperture(t):
    """Twelve aperture openings, white in black: a round lens, the blade counts of real lenses, a
    mirror lens's ring, a bubble's bright rim and a few shaped stops."""
    disc = Ellipse(64, 64, 60)
    # The lens where two circles of radius 58, 58 apart, overlap: an arc of each.
    eye = Polygon([(cx + 58 * math.cos(math.radians(a)), 64 + 58 * math.sin(math.radians(a)))
                   for cx, a0 in ((35, -60), (93, 120)) for a in range(a0, a0 + 121, 4)])

    def rim(x, y):
        v = int(140 + 115 * min(1.0, ((x - 64) ** 2 + (y - 64) ** 2) / 3600.0))
        return (v, v, v)

    shapes = [(disc, None)] + [(_regular(n, 60), None) for n in (5, 6, 7, 8)] + [
        (Minus(disc, Ellipse(64, 64, 29)), None), (disc, rim), (_heart(64, 60, 3.6), None),
        (_star(64, 68, 62, 25), None), (eye, None), (_regular(4, 60), None),
        (_regular(3, 62, cy=72), None)]
    cells = []
    for shape, colour in shapes:
        c = Canvas(128, 128)
        c.fill(Box(0, 0, 128, 128), (0, 0, 0))
        c.fill(shape, colour or (255, 255, 255))
        cells.append(c)
    return strip(cells, 128, 128)


def _grey_cells(functions, side=128, samples=4):
    """Opaque grey cells side pixels square from f(u, v) -> 0..1 over -1..1, sampled samples x
    samples per pixel."""
    out = Canvas(side * len(functions), side)
    step = 2.0 / (side * samples)
    for n, f in enumerate(functions):
        for y in range(side):
            for x in range(side):
                total = 0.0
                for j in range(samples):
                    v = -1.0 + (y * samples + j + 0.5) * step
                    for i in range(samples):
                        total += f(-1.0 + (x * samples + i + 0.5) * step, v)
                grey = min(1.0, max(0.0, total / (samples * samples)))
                k = (y * out.w + n * side + x) * 4
                out.px[k:k + 4] = [grey, grey, grey, 1.0]
    return out


def _glint(long_rays, short_rays=0, width=0.035, glow=0.16):
    """A glint: a soft core and rays fading to their tips; short rays sit between long ones."""
    def f(u, v):
        d = math.hypot(u, v)
        if d >= 1.0:
            return 0.0
        light = math.exp(-(d / glow) ** 2)
        a = math.atan2(v, u)
        for count, length, offset in ((long_rays, 1.0, 0.0), (short_rays, 0.55, math.pi / max(long_rays, 1))):
            for k in range(count):
                phi = a - offset - 2 * math.pi * k / count
                along, across = d * math.cos(phi), abs(d * math.sin(phi))
                if 0 < along < length:
                    light += math.exp(-(across / (width * (1.0 - along / length) + 0.004)) ** 2) * \
                        (1.0 - along / length) ** 1.5
        return min(1.0, light)
    return f


def img_starlight(t):
    """Six star shapes; the star-light dialog starts with cell 4."""
    return _grey_cells([_glint(4), _glint(6), _glint(8, width=0.025), _glint(5), _glint(4, 4),
                        _glint(12, width=0.02, glow=0.12)])


# (folder kind, file name, drawing function, cell width or None, coverage image). The name's
# ending picks the format: ".png", ".jpg" (over the dialog colour; JPEG has no alpha) or
# ".ico" (the function gives one canvas per size).
IMAGES = [
    ("basic", "frame.png", img_frame, None, False),
    ("basic", "btn.png", img_btn, None, True),
    ("basic", "roundframe.png", img_roundframe, None, False),
    ("basic", "tabtitlebk.png", img_tabtitlebk, None, False),
    ("basic", "digi.png", img_digi, 20, True),
    ("basic", "smalldigi.png", img_smalldigi, 5, True),
    ("basic", "scrollbar.png", img_scrollbar, None, False),
    ("basic", "checkbox.png", img_checkbox, 20, False),
    ("basic", "expand.png", img_expand, 16, False),
    ("basic", "ratio.png", img_ratio, 20, False),
    ("basic", "indicator.png", img_indicator, 12, False),
    ("basic", "menuicon.png", img_menuicon, 16, True),
    ("basic", "mpanel.png", img_mpanel, 40, False),
    ("basic", "graphstyle.png", img_graphstyle, 40, False),
    ("basic", "add.png", img_batch_add, 12, False),
    ("basic", "sub.png", img_batch_sub, 19, False),
    ("basic", "close.png", img_batch_close, 19, False),
    ("basic", "kbd.png", img_kbd, None, False),
    ("basic", "defwndicon.png", img_defwndicon, None, False),
    ("basic", "Velmora.ico", img_appicon, None, False),
    ("basic", "dialogframe.png", img_dialogframe, None, False),
    ("basic", "tip.png", img_tip, None, False),
    ("basic", "tippoint.png", img_tippoint, None, False),
    ("basic", "sliderbar.png", img_sliderbar, None, False),
    ("basic", "slider.png", img_slider, None, False),
    ("basic", "propedit.png", img_propedit, None, False),
    ("basic", "picviewtool.png", img_picviewtool, 28, False),
    ("basic", "viewmode.png", img_viewmode, 16, False),
    ("basic", "ok.png", img_ok, None, False),
    ("basic", "right.png", img_right, None, False),
    ("skin", "title-matting.png", img_title, None, False),
    ("skin", "close.png", img_close, None, False),
    ("skin", "maintabframe.png", img_maintabframe, None, False),
    ("skin", "help.png", img_help, None, False),
    ("skin", "cross.png", img_maximize, None, False),
    ("skin", "minimal.png", img_minimize, None, False),
    ("skin", "full_screen_dian.png", img_fullscreen, None, False),
    ("skin", "recover_dian.png", img_recover, None, False),
    ("skin", "add.png", img_add, None, False),
    ("skin", "sub.png", img_sub, None, False),
    ("skin", "tableft.png", img_tableft, None, False),
    ("skin", "tabright.png", img_tabright, None, False),
    ("skin", "messagebox.png", img_messagebox, 64, False),
    ("skin", "folderthumb.png", img_folderthumb, None, False),
    ("skin", "unknownthumb.png", img_unknownthumb, None, False),
    ("skin", "projectfile.png", img_projectfile, None, False),
    ("skin", "imgtype.png", img_imgtype, 20, False),
    ("skin", "exif.png", img_exif, None, False),
    ("skin", "toolbar.png", img_toolbar, 24, False),
    ("skin", "albumtools.png", img_albumtools, 32, False),
    ("skin", "message.png", img_message, None, False),
    ("skin", "foldertree.png", img_foldertree, 16, False),
    ("skin", "prev.png", img_prev, None, False),
    ("skin", "next.png", img_next, None, False),
    ("skin", "up.png", img_up, None, False),
    ("skin", "newfolder.png", img_newfolder, None, False),
    ("skin", "fav.png", img_fav, None, False),
    ("skin", "no.png", img_no, None, False),
    ("skin", "menucopy.png", img_menucopy, None, False),
    ("skin", "menucut.png", img_menucut, None, False),
    ("skin", "menupaste.png", img_menupaste, None, False),
    ("skin", "menuundo.png", img_menuundo, None, False),
    ("skin", "menuredo.png", img_menuredo, None, False),
    ("skin", "history.png", img_history, 28, False),
    ("skin", "freecropdemo.jpg", img_freecropdemo, None, False),
    ("skin", "menuicon.png", img_menuicons, 16, False),
    ("skin", "editview.png", img_editview, 38, False),
    ("skin", "selection.png", img_selection, 16, False),
    ("skin", "about-matting.png", img_about, None, False),
    ("skin", "masktool.png", img_masktool, 24, False),
    ("skin", "inouttool.png", img_inouttool, 24, False),
    ("skin", "smallwarning.png", img_smallwarning, 16, False),
    ("skin", "picker.png", img_picker, None, False),
    ("skin", "lock.png", img_lock, 16, False),
    ("skin", "freetrans.png", img_freetrans, 24, False),
    ("skin", "texttool.png", img_texttool, 24, False),
    ("skin", "undoreset.png", img_undoreset, 24, False),
    ("skin", "save.png", img_save, 48, False),
    ("skin", "include.png", img_include, None, False),
    ("skin", "film.png", img_film, None, False),
    ("skin", "menu.png", img_menubutton, None, False),
    ("skin", "adjust.png", img_adjust, 80, False),
    ("skin", "layertool.png", img_layertool, 28, False),
    ("skin", "eye.png", img_eye, None, False),
    ("skin", "exiftag.png", img_exiftag, 16, False),
    ("skin", "Arrow.png", img_arrow, 16, False),
    # The tag dialog asks for its own lower-case name, a file of its own on a case-sensitive
    # file system: frame 1 the up arrow of its add button, frame 2 the right arrow of its copy.
    ("skin", "arrow.png", img_arrow, 16, False),
    ("skin", "rgbblend.png", img_rgbblend, None, False),
    ("skin", "bigcheck.png", img_bigcheck, None, False),
    ("skin", "visual.png", img_visual, 120, False),
    ("skin", "aftermat.png", img_aftermat, 80, False),
    ("skin", "matwizard.png", img_matwizard, 100, False),
    ("skin", "aperture.png", img_aperture, 128, False),
    ("skin", "starlight.png", img_starlight, 128, False),
    ("skin", "batchprint.png", img_batchprint, 16, False),
    ("skin", "corner.png", img_corner, None, False),
    ("skin", "curvetool.png", img_curvetool, 24, False),
    ("skin", "descreen.png", img_descreen, 60, False),
    ("skin", "rotateandbarrel.png", img_rotateandbarrel, 24, False),
    ("skin", "3dmerge.png", img_3dmerge, 24, False),
    ("skin", "camera.png", img_camera, None, False),
    ("skin", "searchnode.png", img_searchnode, 16, False),
    ("skin", "searchpagetool.png", img_searchpagetool, 24, False),
]

SKINS = [("", DARK), (".bright", BRIGHT)]


def draw_all():
    """Yields (path, canvas or list of canvases, coverage, theme, cell width) for every file."""
    for suffix, theme in SKINS:
        for kind, name, func, cell, coverage in IMAGES:
            path = os.path.join(RESOURCES, kind + suffix, name)
            yield path, func(theme), coverage, theme, cell


def copy_text(src, dst, skip_keys=()):
    """Copies a string file, leaving out the lines of the given keys."""
    with open(src, "rb") as f:
        lines = f.read().split(b"\n")
    kept = [ln for ln in lines if not any(ln.startswith(b'"' + k.encode() + b'"=') for k in skip_keys)]
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    with open(dst, "wb") as f:
        f.write(b"\n".join(kept))


def write_strings():
    table = os.path.join(RESOURCES, "basic", "resource.txt")
    # The bright skin's resource folder replaces basic/ as a whole, string table included.
    copy_text(table, os.path.join(RESOURCES, "basic.bright", "resource.txt"))
    # Language files may not replace these keys, so the English file leaves them out.
    copy_text(table, os.path.join(RESOURCES, "basic", "Localize", "English.txt"),
              ("errinit", "errmem", "logpath"))
    with open(os.path.join(RESOURCES, "basic.bright", "config.txt"), "w", newline="\n") as f:
        f.write(",".join(str(v) for v in BRIGHT_PALETTE) + "\n")


# ---------------------------------------------------------------------------
# Contact sheet (for looking at the images; not part of the program)
# ---------------------------------------------------------------------------

def _face(grey, accent, mask, step):
    """A button face at a highlight step, worked out as the button does it."""
    level = (step + 1) * 200 // 7 + 50
    out = Canvas(mask.w, mask.h)
    for i in range(mask.w * mask.h):
        a = min(255, int(mask.px[i * 4] * 255 + 0.5) * level >> 8)
        tint = max(0, a - 50)
        col = [(grey * (256 - tint) + accent[c] * tint) >> 8 for c in range(3)]
        out.px[i * 4:i * 4 + 4] = [col[0] / 255 * a / 255, col[1] / 255 * a / 255,
                                   col[2] / 255 * a / 255, a / 255]
    return out


def _nine_slice(src, w, h):
    """Nine-slice stretch with automatic corners, as the program does it."""
    sw, sh = src.w, src.h
    tw = max(10, (sw - 30) // 2)
    th = max(10, (sh - 30) // 2)
    cw, ch = (sw - tw) // 2, (sh - th) // 2
    rw, bh = sw - cw - tw, sh - ch - th
    out = Canvas(w, h)
    for i in range(h):
        sy = i if i < ch else (sh - h + i if i >= h - bh else ch + (i - ch) % th)
        for j in range(w):
            sx = j if j < cw else (sw - w + j if j >= w - rw else cw + (j - cw) % tw)
            k, m = (i * w + j) * 4, (sy * sw + sx) * 4
            out.px[k:k + 4] = src.px[m:m + 4]
    return out


def _lift_title_band(dlg, target):
    """The dialog's own lightening of its 32-row title band."""
    for i in range(min(32, dlg.h) * dlg.w):
        a = dlg.px[i * 4 + 3]
        if a <= 0:
            continue
        green = int(dlg.px[i * 4 + 1] / a * 255 + 0.5)
        e = ((255 - green) * int(a * 255 + 0.5) >> 8) * 120 >> 8
        for c in range(3):
            v = int(dlg.px[i * 4 + c] / a * 255 + 0.5)
            v = (e * target + 127) // 255 + (v * (255 - e) + 127) // 255
            dlg.px[i * 4 + c] = v / 255 * a


def _luminance(rgb):
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The contrast ratio of two colours, 1 to 21."""
    la, lb = _luminance(a), _luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def check_contrast(theme, palette):
    """The palette's text on what lies behind it where the widgets draw it: selected rows and
    cells (the accent) and the dialog title band, lifted as the dialog lifts it; and the
    progress bar's unlit track on the dialog."""
    text, accent = palette[0:1] * 3, palette[6:9]
    worst = [("selected text", contrast(text, accent))]
    dlg = _nine_slice(img_dialogframe(theme), 190, 110)
    _lift_title_band(dlg, palette[4])
    band = min(contrast(text, [dlg.px[i + c] / dlg.px[i + 3] * 255 for c in range(3)])
               for i in (4 * (y * dlg.w + x) for y in range(4, 28) for x in range(40, 150))
               if dlg.px[i + 3] >= 0.8)
    worst.append(("dialog title", band))
    # The dialogs' texts on the body, which the program draws opaque: nothing behind shows.
    worst.append(("dialog text", contrast(palette[2:3] * 3, theme["dialog_body"])))
    # The bar draws its track in the grey of the palette's grey 2, as GetGray2 gives it.
    grey2 = palette[2:3] * 3
    track = (3 * grey2[0] + 6 * grey2[1] + grey2[2]) // 10
    checks = [(what, ratio, MIN_CONTRAST) for what, ratio in worst]
    checks.append(("progress track", contrast((track,) * 3, theme["dialog"]), MIN_TRACK_CONTRAST))
    for what, ratio, least in checks:
        if ratio < least:
            raise SystemExit("%s skin: %s contrast %.2f is below %.1f" % (theme["name"], what, ratio, least))


def _scaled(canvas, scale):
    w, h = canvas.w * scale, canvas.h * scale
    big = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            k = ((y // scale) * canvas.w + x // scale) * 4
            big.px[(y * w + x) * 4:(y * w + x) * 4 + 4] = canvas.px[k:k + 4]
    return big


def _mock(theme, palette):
    """A window, a tab frame, buttons, a dialog, a tip and a scroll bar put
    together the way the program composes them."""
    grey2, accent = palette[2], palette[6:9]
    out = _nine_slice(img_frame(theme), 480, 210)
    out.paste(img_title(theme), -1, -1)
    out.paste(_nine_slice(img_roundframe(theme), 460, 166), 10, 36)
    tab = _nine_slice(img_tabtitlebk(theme), 70, 24)
    for i in range(tab.w * tab.h):
        a = tab.px[i * 4 + 3]
        tab.px[i * 4:i * 4 + 3] = [accent[c] / 255 * a for c in range(3)]
    out.paste(tab, 20, 40)
    for k, step in enumerate((0, 6, 14)):
        out.paste(_nine_slice(_face(grey2, accent, img_btn(theme), step), 70, 26), 20 + k * 78, 80)
    for k, cell in enumerate((0, 1)):
        out.paste(strip_cell(img_checkbox(theme), 20, cell), 20 + k * 24, 120)
        out.paste(strip_cell(img_ratio(theme), 20, cell), 70 + k * 24, 120)
    out.paste(_nine_slice(img_tip(theme), 90, 24), 20, 150)
    dlg = _nine_slice(img_dialogframe(theme), 190, 110)
    _lift_title_band(dlg, palette[4])
    dlg.paste(img_close(theme), 190 - 32 + 7, 1 + 7)
    out.paste(dlg, 260, 60)
    bar = _nine_slice(img_scrollbar(theme), 17, 150)
    for y in range(40, 90):
        for x in range(2, 15):
            i = (y * 17 + x) * 4
            a = bar.px[i + 3]
            bar.px[i:i + 3] = [235 / 255 * a] * 3
    out.paste(bar, 450, 44)
    return out


def strip_cell(canvas, cell_w, index):
    out = Canvas(cell_w, canvas.h)
    for y in range(canvas.h):
        for x in range(cell_w):
            k = (y * canvas.w + index * cell_w + x) * 4
            out.px[(y * cell_w + x) * 4:(y * cell_w + x) * 4 + 4] = canvas.px[k:k + 4]
    return out


def write_sheet(path):
    """Every image at twice its size over its skin's window colour, then the mock-ups."""
    pad, scale, width = 6, 2, 1000
    placed, x, y, row_h = [], pad, pad, 0
    for _, drawn, coverage, theme, _ in draw_all():
        for canvas in drawn if isinstance(drawn, list) else [drawn]:
            w, h = canvas.w * scale, canvas.h * scale
            if x + w + pad > width:
                x, y, row_h = pad, y + row_h + pad, 0
            placed.append((x, y, canvas, coverage, theme))
            x += w + pad
            row_h = max(row_h, h)
    mock_y = y + row_h + pad
    sheet = Canvas(width, mock_y + 210 + pad)
    sheet.fill(Box(0, 0, sheet.w, sheet.h), (128, 128, 128))
    for x, y, canvas, coverage, theme in placed:
        back = (20, 20, 22) if coverage else theme["window"]
        sheet.fill(Box(x - 2, y - 2, x + canvas.w * scale + 2, y + canvas.h * scale + 2), back)
        sheet.paste(_scaled(canvas, scale), x, y)
    sheet.paste(_mock(DARK, DARK_PALETTE), pad, mock_y)
    sheet.paste(_mock(BRIGHT, BRIGHT_PALETTE), pad + 500, mock_y)
    write_png(path, sheet.w, sheet.h, sheet.to_bytes())


def write_menu_picture(path):
    """The menu icon sheets of both skins at three times their size over the menus' icon
    column, each frame under its index; for the documentation."""
    scale, gap, label = 3, 6, 12
    cell = 16 * scale + gap
    skins = [(DARK, 192), (BRIGHT, BRIGHT_PALETTE[1])]
    frames = max(MENU_ICONS) + 1
    out = Canvas(gap + frames * cell, gap + len(skins) * (label + 16 * scale + gap))
    out.fill(Box(0, 0, out.w, out.h), (128, 128, 128))
    for row, (theme, column_grey) in enumerate(skins):
        y = gap + row * (label + 16 * scale + gap)
        sheet = _scaled(img_menuicons(theme), scale)
        for k in range(frames):
            x = gap + k * cell
            digits = str(k)
            tx = x + (16 * scale - 5 * len(digits)) // 2
            for ch in digits:
                out.bits(SMALL_DIGITS[ch], tx, y, (255, 255, 255))
                tx += 5
            out.fill(Box(x, y + label, x + 16 * scale, y + label + 16 * scale), (column_grey,) * 3)
            out.paste(strip_cell(sheet, 16 * scale, k), x, y + label)
    write_png(path, out.w, out.h, out.to_bytes())


def main(argv):
    sheet = None
    if len(argv) > 1:
        if len(argv) == 3 and argv[1] == "--sheet":
            sheet = argv[2]
        else:
            sys.stderr.write("usage: make_skin.py [--sheet FILE.png]\n")
            return 2
    check_contrast(DARK, DARK_PALETTE)
    check_contrast(BRIGHT, BRIGHT_PALETTE)
    for path, canvas, coverage, theme, cell in draw_all():
        if cell and canvas.w % cell:
            raise SystemExit("%s: width %d is not a multiple of %d" % (path, canvas.w, cell))
        if path.endswith(".ico"):
            write_ico(path, [(c.w, c.h, c.to_bytes()) for c in canvas])
        elif path.endswith(".jpg"):
            write_jpeg(path, canvas.w, canvas.h, canvas.to_rgb(theme["dialog"]))
        else:
            write_png(path, canvas.w, canvas.h, canvas.to_bytes(coverage))
    write_strings()
    write_menu_picture(os.path.join(ROOT, "docs", "menu-icons.png"))
    if sheet:
        write_sheet(sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
