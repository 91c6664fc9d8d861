#!/usr/bin/env python3
"""Writes the preset files the program ships beside itself, read on a first run before the
user has a copy of their own:

    Resources/lockratio_mac.set   the aspect-ratio presets
    Resources/papersize_mac.set   the batch print's paper-size presets

A preset file is a 16-bit little-endian record size and the records back to back. A ratio
record is the name in 32 four-byte wide characters (zero-filled), then the width and the
height as unsigned 32-bit numbers: 136 bytes. A paper-size record is the width and the height
in inches as 64-bit floats, then the name in 32 four-byte wide characters: 144 bytes.

    python3 tools/presets/make_presets.py
"""
import pathlib
import struct

TOP = pathlib.Path(__file__).resolve().parents[2]
OUT = TOP / "Resources"

RATIOS = [("1:1", 1, 1), ("4:3", 4, 3), ("3:2", 3, 2), ("16:9", 16, 9), ("5:4", 5, 4)]
NAME_CHARS = 32
# The common photo print sizes, in inches.
PAPER_SIZES = [("2.5 x 3.5", 2.5, 3.5), ("3.5 x 5", 3.5, 5.0), ("4 x 6", 4.0, 6.0), ("5 x 7", 5.0, 7.0),
               ("8 x 10", 8.0, 10.0)]


def ratio_record(name, width, height):
    wide = name.encode("utf-32-le")
    assert len(name) < NAME_CHARS
    return wide.ljust(NAME_CHARS * 4, b"\0") + struct.pack("<II", width, height)


def paper_record(name, width, height):
    assert len(name) < NAME_CHARS
    return struct.pack("<dd", width, height) + name.encode("utf-32-le").ljust(NAME_CHARS * 4, b"\0")


def write_preset_file(name, records, size):
    assert all(len(r) == size for r in records)
    (OUT / name).write_bytes(struct.pack("<H", size) + b"".join(records))


def main():
    write_preset_file("lockratio_mac.set", [ratio_record(*r) for r in RATIOS], 136)
    write_preset_file("papersize_mac.set", [paper_record(*p) for p in PAPER_SIZES], 144)


if __name__ == "__main__":
    main()
