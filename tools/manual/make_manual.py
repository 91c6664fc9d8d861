#!/usr/bin/python3
"""Typesets the user manual from manual.txt into "Resources/Velmora 8_User_Manual .pdf".

    tools/manual/make_manual.py

The source is plain text: "# " starts the title, "## " a section, blank lines end paragraphs.
Debian's python3-cairo draws it with the PDF surface in DejaVu Sans on A4 pages; the file's
dates are fixed so that the output repeats.
"""

import os

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "manual.txt")
OUTPUT = os.path.join(HERE, "..", "..", "Resources", "Velmora 8_User_Manual .pdf")

PAGE_W, PAGE_H = 595.0, 842.0  # A4 in points
MARGIN = 64.0
FONT = "DejaVu Sans"
STYLES = {"title": (22.0, True, 18.0), "section": (14.0, True, 8.0), "body": (10.5, False, 8.0)}
STAMP = "2026-01-01T00:00:00Z"


def blocks(text):
    """(style, text) for each title, section and paragraph of the source."""
    for chunk in text.split("\n\n"):
        chunk = " ".join(chunk.split("\n")).strip()
        if not chunk:
            continue
        if chunk.startswith("## "):
            yield "section", chunk[3:]
        elif chunk.startswith("# "):
            yield "title", chunk[2:]
        else:
            yield "body", chunk


def wrap(ctx, text, width):
    lines, line = [], ""
    for word in text.split():
        trial = word if not line else line + " " + word
        if ctx.text_extents(trial).x_advance > width and line:
            lines.append(line)
            line = word
        else:
            line = trial
    if line:
        lines.append(line)
    return lines


def main():
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    surface = cairo.PDFSurface(OUTPUT, PAGE_W, PAGE_H)
    surface.set_metadata(cairo.PDF_METADATA_TITLE, "Velmora 8 User Manual")
    surface.set_metadata(cairo.PDF_METADATA_CREATE_DATE, STAMP)
    surface.set_metadata(cairo.PDF_METADATA_MOD_DATE, STAMP)
    ctx = cairo.Context(surface)
    y = MARGIN
    for style, content in blocks(text):
        size, bold, after = STYLES[style]
        ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(size)
        leading = size * 1.45
        lines = wrap(ctx, content, PAGE_W - 2 * MARGIN)
        # A section heading never ends a page alone.
        needed = leading * (len(lines) + (2 if style == "section" else 0))
        if y + needed > PAGE_H - MARGIN:
            ctx.show_page()
            y = MARGIN
        if style == "section":
            y += size * 0.6
        ctx.set_source_rgb(0.1, 0.2, 0.35) if style != "body" else ctx.set_source_rgb(0.1, 0.1, 0.1)
        for line in lines:
            y += leading
            ctx.move_to(MARGIN, y)
            ctx.show_text(line)
        y += after
    surface.finish()


if __name__ == "__main__":
    main()
