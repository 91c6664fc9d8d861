"""Canvas: premultiplied RGBA floats, filled with shapes."""

import math

from skin_shapes import Box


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


def _icon16():
    return Canvas(16, 16)
