"""Shapes: signed distance in pixels, negative inside."""

import math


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
