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

The drawing lives in the skin_*.py modules beside this script: output, shapes, canvas,
lettering, themes and the images by family; this script says what goes where.
"""

import os
import sys

from skin_output import RESOURCES, ROOT, write_ico, write_jpeg, write_png
from skin_shapes import Box
from skin_canvas import Canvas
from skin_lettering import SMALL_DIGITS
from skin_themes import BRIGHT, BRIGHT_PALETTE, DARK, DARK_PALETTE, MIN_CONTRAST, MIN_TRACK_CONTRAST
from skin_basic import (
    img_appicon, img_batch_add, img_batch_close, img_batch_sub, img_btn, img_checkbox, img_defwndicon,
    img_dialogframe, img_digi, img_editview, img_expand, img_frame, img_graphstyle, img_indicator, img_kbd,
    img_menuicon, img_mpanel, img_picviewtool, img_propedit, img_ratio, img_roundframe, img_scrollbar,
    img_selection, img_slider, img_sliderbar, img_smalldigi, img_tabtitlebk, img_tip, img_tippoint,
    img_viewmode)
from skin_window import (
    img_about, img_add, img_albumtools, img_close, img_exif, img_folderthumb, img_freecropdemo,
    img_fullscreen, img_help, img_imgtype, img_maintabframe, img_maximize, img_messagebox, img_minimize,
    img_no, img_projectfile, img_recover, img_sub, img_tableft, img_tabright, img_title, img_toolbar,
    img_unknownthumb)
from skin_menus import (
    MENU_ICONS, img_adjust, img_eye, img_fav, img_film, img_foldertree, img_history, img_layertool,
    img_menubutton, img_menucopy, img_menucut, img_menuicons, img_menupaste, img_menuredo, img_menuundo,
    img_message, img_newfolder, img_next, img_prev, img_right, img_up)
from skin_tools import (
    img_3dmerge, img_aftermat, img_aperture, img_arrow, img_batchprint, img_bigcheck, img_camera, img_corner,
    img_curvetool, img_descreen, img_exiftag, img_freetrans, img_include, img_inouttool, img_lock,
    img_masktool, img_matwizard, img_ok, img_picker, img_rgbblend, img_rotateandbarrel, img_save,
    img_searchnode, img_searchpagetool, img_smallwarning, img_starlight, img_texttool, img_undoreset,
    img_visual)
# The mark's numbers, which tools/icons/make_icons.py draws the desktop's icon from.
from skin_basic import MARK_RADIUS, MARK_V, MARK_V_COLOUR, MARK_V_WIDTH  # noqa: F401


# ---------------------------------------------------------------------------
# What goes where
# ---------------------------------------------------------------------------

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
