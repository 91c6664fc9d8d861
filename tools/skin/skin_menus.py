"""Images read from the skin folder, second part: the folder page's buttons, the menus' and the
history's icons, the adjustment column and the layer tool strips."""

import math

from skin_shapes import Border, Box, Ellipse, Grow, Lines, Minus, Outline, Polygon, Union, arc
from skin_canvas import Canvas, strip, vgrad
from skin_window import _dashes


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
