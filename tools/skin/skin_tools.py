"""Images read from the skin folder, third part: the tool panels and the dialogs' pictures, from
the mask tools to the lens blur's apertures and the star light."""

import math

from skin_shapes import Border, Box, Ellipse, Lines, Minus, Polygon, Union, arc
from skin_canvas import Canvas, strip, vgrad
from skin_lettering import stroke_text, stroke_width
from skin_window import _corner_handles
from skin_menus import _return_arrow, _star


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
