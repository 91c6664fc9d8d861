#!/usr/bin/env python3
"""Writes the preset files the program ships beside itself, read on a first run before the
user has a copy of their own:

    Resources/lockratio_mac.set   the aspect-ratio presets

A preset file is a 16-bit little-endian record size and the records back to back. A ratio
record is the name in 32 four-byte wide characters (zero-filled), then the width and the
height as unsigned 32-bit numbers: 136 bytes.

    python3 tools/presets/make_presets.py
"""
import pathlib
import struct

TOP = pathlib.Path(__file__).resolve().parents[2]
OUT = TOP / "Resources"

RATIOS = [("1:1", 1, 1), ("4:3", 4, 3), ("3:2", 3, 2), ("16:9", 16, 9), ("5:4", 5, 4)]
NAME_CHARS = 32


def ratio_record(name, width, height):
    wide = name.encode("utf-32-le")
    assert len(name) < NAME_CHARS
    return wide.ljust(NAME_CHARS * 4, b"\0") + struct.pack("<II", width, height)


def main():
    records = [ratio_record(*r) for r in RATIOS]
    size = len(records[0])
    assert size == 136
    (OUT / "lockratio_mac.set").write_bytes(struct.pack("<H", size) + b"".join(records))


if __name__ == "__main__":
    main()
