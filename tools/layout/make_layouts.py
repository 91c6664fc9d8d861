#!/usr/bin/env python3
"""Writes the dialog layouts Resources/rc/NAME.xrc from the tables tools/layout/NAME.txt.

A table gives the dialog and its controls in dialog units:
    dialog NAME WIDTH HEIGHT TITLE
    KIND ID X Y WIDTH HEIGHT [LABEL]
KIND is static, button, edit, list, check, radio or slider; ID a number, wxID_OK, wxID_CANCEL,
wxID_YES, wxID_NO or "-" for none; TITLE and LABEL are string-table keys (either may hold
spaces; no label means an empty one; a TITLE in double quotes is taken as it stands, blanks at
its ends included). Lines starting with "#" are comments.
Dialog units become pixels by x 3/2 and y 13/8; each edge is rounded on its own, so controls
that touch in dialog units still touch in pixels. The dialog's size is its client area.
Run it after changing a table and commit both:  python3 tools/layout/make_layouts.py
"""
import math
import pathlib
import sys
from xml.sax.saxutils import escape, quoteattr

TOP = pathlib.Path(__file__).resolve().parents[2]
TABLES = TOP / "tools" / "layout"
OUT = TOP / "Resources" / "rc"

CLASSES = {
    "static": "wxStaticText",
    "button": "wxButton",
    "edit": "wxTextCtrl",
    "list": "wxListBox",
    "check": "wxCheckBox",
    "radio": "wxRadioButton",
    "slider": "wxSlider",
}


def px(units, num, den):
    # Halves round up, as everywhere in the layouts.
    return math.floor(units * num / den + 0.5)


def geometry(x, y, w, h):
    left, top = px(x, 3, 2), px(y, 13, 8)
    return left, top, px(x + w, 3, 2) - left, px(y + h, 13, 8) - top


def convert(table):
    name = None
    lines = []
    for number, raw in enumerate(table.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        where = f"{table.name}:{number}"
        if words[0] == "dialog":
            if name or len(words) < 5:
                sys.exit(f"{where}: one line 'dialog NAME WIDTH HEIGHT TITLE' first")
            name = words[1]
            if name != table.stem:
                sys.exit(f"{where}: the dialog must be named after its table")
            w, h = px(int(words[2]), 3, 2), px(int(words[3]), 13, 8)
            lines.append(f'  <object class="wxDialog" name="{name}">')
            title = line.split(None, 4)[4]
            title = title[1:-1] if len(title) > 1 and title[0] == title[-1] == '"' else " ".join(words[4:])
            lines.append(f"    <title>{escape(title)}</title>")
            lines.append(f"    <size>{w},{h}</size>")
            continue
        if not name:
            sys.exit(f"{where}: the dialog line comes first")
        if words[0] not in CLASSES or len(words) < 6:
            sys.exit(f"{where}: 'KIND ID X Y WIDTH HEIGHT [LABEL]' with KIND one of {', '.join(CLASSES)}")
        x, y, w, h = geometry(*(int(v) for v in words[2:6]))
        ident = "" if words[1] == "-" else f" name={quoteattr(words[1])}"
        lines.append(f'    <object class="{CLASSES[words[0]]}"{ident}>')
        label = " ".join(words[6:])
        if label:
            lines.append(f"      <label>{escape(label)}</label>")
        lines.append(f"      <pos>{x},{y}</pos>")
        lines.append(f"      <size>{w},{h}</size>")
        lines.append("    </object>")
    if not name:
        sys.exit(f"{table.name}: no dialog line")
    lines.append("  </object>")
    head = ['<?xml version="1.0" encoding="UTF-8"?>',
            f"<!-- Made by tools/layout/make_layouts.py from tools/layout/{table.name}; edit the table. -->",
            '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">']
    return name, "\n".join(head + lines + ["</resource>", ""])


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for table in sorted(TABLES.glob("*.txt")):
        name, text = convert(table)
        (OUT / f"{name}.xrc").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
