#!/usr/bin/env python3
"""Draws the sample photo that `tools/dev run` opens: a fuzzy ball with a soft rim and fine
hairs, and its soft shadow, on a wooden table before a linen wall. The hairs and the blurred
rim are what an extraction has to get right; the textures keep it from being a colour key.

    python3 tools/samples/make_sample.py    # writes Resources/samples/sample.jpg

Pure Python 3 standard library and libjpeg-turbo's cjpeg; deterministic (fixed seeds).
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin"))
from make_skin import RESOURCES, write_jpeg  # noqa: E402

W, H = 960, 640
HORIZON = 430
BALL_X, BALL_Y, BALL_R = 430.0, 335.0, 140.0


class ValueNoise:
    """Smooth noise in 0..1 from a lattice of random values, cell pixels wide; it repeats
    every 256 cells."""

    SIDE = 256

    def __init__(self, seed, cell):
        rnd = random.Random(seed)
        self.cell = cell
        self.v = [rnd.random() for _ in range(self.SIDE * self.SIDE)]

    def at(self, x, y):
        fx, fy = x / self.cell, y / self.cell
        ix, iy = math.floor(fx), math.floor(fy)
        tx, ty = fx - ix, fy - iy
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        n, v = self.SIDE, self.v
        x0, x1, y0, y1 = ix % n, (ix + 1) % n, (iy % n) * n, ((iy + 1) % n) * n
        a = v[y0 + x0] + (v[y0 + x1] - v[y0 + x0]) * tx
        b = v[y1 + x0] + (v[y1 + x1] - v[y1 + x0]) * tx
        return a + (b - a) * ty


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def background():
    coarse, fine, grain = ValueNoise(1, 64), ValueNoise(2, 9), ValueNoise(3, 3)
    pix = [0.0] * (W * H * 3)
    for y in range(H):
        for x in range(W):
            n = coarse.at(x, y)
            if y < HORIZON:
                # Linen: a woven check of fine threads over a slow cloud.
                weave = 0.5 + 0.25 * math.sin(x * 1.9) * math.sin(y * 0.4) + 0.25 * math.sin(y * 1.9) * math.sin(x * 0.4)
                k = 0.78 + 0.14 * n + 0.08 * weave + 0.05 * (fine.at(x, y) - 0.5)
                light = 1.0 - 0.25 * (y / HORIZON)
                base = (168, 178, 190)
            else:
                # Wood: grain rings bent by the noise, darker away from the light.
                ring = math.sin(x * 0.045 + 9.0 * coarse.at(x * 0.5, y * 2.0) + y * 0.01)
                k = 0.72 + 0.16 * ring + 0.08 * fine.at(x, y * 0.3) + 0.06 * (grain.at(x, y) - 0.5)
                light = 0.95 - 0.35 * ((y - HORIZON) / (H - HORIZON))
                base = (150, 98, 58)
            i = (y * W + x) * 3
            for ch in range(3):
                pix[i + ch] = base[ch] * k * light
    # The table's edge catches the light.
    for y in range(HORIZON - 2, HORIZON + 3):
        for x in range(W):
            i = (y * W + x) * 3
            for ch in range(3):
                pix[i + ch] = min(255.0, pix[i + ch] * 1.25)
    return pix


def shadow(pix):
    cx, cy, rx, ry = BALL_X + 30, BALL_Y + BALL_R - 4, BALL_R * 1.15, 30.0
    for y in range(HORIZON, H):
        for x in range(int(cx - 2 * rx), int(cx + 2 * rx)):
            if not 0 <= x < W:
                continue
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            k = 1.0 - 0.55 * math.exp(-1.6 * d)
            i = (y * W + x) * 3
            for ch in range(3):
                pix[i + ch] *= k


def body(pix):
    fur = ValueNoise(4, 6)
    light = (-0.45, -0.6, 0.66)
    r0 = int(BALL_R + 12)
    for y in range(int(BALL_Y) - r0, int(BALL_Y) + r0):
        for x in range(int(BALL_X) - r0, int(BALL_X) + r0):
            dx, dy = x - BALL_X, y - BALL_Y
            d = math.hypot(dx, dy)
            # A rim 20 pixels soft: the fur thins out rather than ending.
            a = 1.0 - smoothstep(BALL_R - 14, BALL_R + 6, d + 10 * (fur.at(x, y) - 0.5))
            if a <= 0:
                continue
            rr = min(d / BALL_R, 0.999)
            nz = math.sqrt(1 - rr * rr)
            lam = max(0.0, (dx / BALL_R) * light[0] + (dy / BALL_R) * light[1] + nz * light[2])
            shade = 0.35 + 0.75 * lam
            tex = 0.9 + 0.18 * fur.at(x * 1.3, y * 1.3)
            col = (236 * shade * tex, 176 * shade * tex, 92 * shade * tex)
            i = (y * W + x) * 3
            for ch in range(3):
                pix[i + ch] = pix[i + ch] * (1 - a) + min(255.0, col[ch]) * a


def splat(pix, x, y, col, a):
    ix, iy = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - ix, y - iy
    for ox, oy, w in ((0, 0, (1 - fx) * (1 - fy)), (1, 0, fx * (1 - fy)), (0, 1, (1 - fx) * fy), (1, 1, fx * fy)):
        px, py = ix + ox, iy + oy
        if 0 <= px < W and 0 <= py < H:
            k = a * w
            i = (py * W + px) * 3
            for ch in range(3):
                pix[i + ch] = pix[i + ch] * (1 - k) + col[ch] * k


def hairs(pix):
    rnd = random.Random(5)
    for _ in range(3200):
        ang = rnd.uniform(0, 2 * math.pi)
        start = BALL_R * rnd.uniform(0.8, 0.98)
        length = rnd.uniform(14, 46)
        bend = rnd.uniform(-0.012, 0.012)
        x, y = BALL_X + start * math.cos(ang), BALL_Y + start * math.sin(ang)
        heading = ang + rnd.uniform(-0.35, 0.35)
        lit = 0.55 + 0.45 * max(0.0, -math.cos(ang) * 0.6 - math.sin(ang) * 0.8)
        col = (250 * lit + 5, 205 * lit + 10, 130 * lit + 10)
        steps = int(length * 2)
        for s in range(steps):
            t = s / steps
            # Thin and fading towards the tip: fine edges, not a solid fringe.
            splat(pix, x, y, col, 0.55 * (1 - t) ** 0.7)
            heading += bend
            x += 0.5 * math.cos(heading)
            y += 0.5 * math.sin(heading)


def main():
    pix = background()
    shadow(pix)
    body(pix)
    hairs(pix)
    rgb = bytes(max(0, min(255, int(v + 0.5))) for v in pix)
    path = os.path.join(RESOURCES, "samples", "sample.jpg")
    write_jpeg(path, W, H, rgb, quality=90)
    return 0


if __name__ == "__main__":
    sys.exit(main())
