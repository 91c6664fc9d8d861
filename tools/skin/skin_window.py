"""Images read from the skin folder ("skin"), first part: the title strip, the window and tab
buttons, the message box, the album's pictures and tags, the demonstration pictures and the tool
bars."""

import functools
import math

from skin_shapes import Border, Box, Ellipse, Grow, Lines, Minus, Outline, Polygon, Union, arc
from skin_canvas import Canvas, _icon16, strip, vgrad
from skin_lettering import STROKE_GLYPHS, pixel_text, pixel_width, stroke_text
from skin_basic import _mark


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
