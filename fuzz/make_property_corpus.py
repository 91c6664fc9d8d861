#!/usr/bin/env python3
"""Writes the seed files of the Windows property reader's fuzz target (fuzz/corpus/property/):
the EXIF test photos of Lib/ImageCore/tests/data/ (both byte orders, maker notes, a directory
loop, a block cut short, damaged offsets, a stray byte), a TIFF file whose own directory holds a
text of 70,000 bytes, and a PNG, which has no properties. Run from the repository root after
tools/fixtures/make_metadata_fixtures.py:
    python3 fuzz/make_property_corpus.py
"""
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tools", "fixtures"))
from make_metadata_fixtures import ASCII, LONG, SHORT, png, tiff, write  # noqa: E402

DATA = os.path.join(TOP, "Lib", "ImageCore", "tests", "data")
CORPUS = os.path.join(TOP, "fuzz", "corpus", "property")
PHOTOS = ["exif_le.jpg", "exif_be.jpg", "canon_note.jpg", "nikon_iso.jpg", "loop_exif.jpg",
          "truncated_exif.jpg", "bad_exif.jpg", "stray_byte.jpg", "no_exif.jpg"]


def big_text_tiff():
    """A 2 x 2 RGB TIFF (one uncompressed strip after the directory) with a long description."""
    ifd0 = [(256, SHORT, [2]), (257, SHORT, [2]), (258, SHORT, [8, 8, 8]), (259, SHORT, [1]),
            (262, SHORT, [2]), (270, ASCII, "d" * 69999), (271, ASCII, "Velmora"),
            (273, LONG, [0]), (277, SHORT, [3]), (278, SHORT, [2]), (279, LONG, [12])]
    block = tiff("<", ifd0)
    # The strip goes at the end; its offset entry is patched in place.
    strip_at = len(block)
    entry = block.index(bytes([273 & 0xFF, 273 >> 8, LONG, 0, 1, 0, 0, 0]))
    return block[:entry + 8] + strip_at.to_bytes(4, "little") + block[entry + 12:] + bytes(range(12))


def seeds():
    files = {}
    for name in PHOTOS:
        with open(os.path.join(DATA, name), "rb") as f:
            files[name] = f.read()
    files["big_text.tif"] = big_text_tiff()
    files["plain.png"] = png(4, 4)
    return files


if __name__ == "__main__":
    write(CORPUS, seeds())
