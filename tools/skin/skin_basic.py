"""Images read from the resource folder ("basic"): the frames, buttons and widgets the controls
draw with, the program's mark and its icons, the picture views' tools."""

import math

from skin_shapes import Border, Box, Ellipse, Grow, Lines, Outline, Polygon, Union
from skin_canvas import Canvas, _icon16, strip, vgrad
from skin_lettering import SMALL_DIGITS, STROKE_GLYPHS, stroke_text, stroke_width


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
