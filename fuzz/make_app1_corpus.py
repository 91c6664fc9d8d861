#!/usr/bin/env python3
"""Writes the seed files of the EXIF segment writer's fuzz target (fuzz/corpus/app1/): JPEG
streams with and without an EXIF segment, with an XMP segment in front of it, with fill bytes,
stray bytes, a Canon-style maker note, restart markers, data after the end, and cut short at
awkward places. Run from the repository root:
    python3 fuzz/make_app1_corpus.py
"""
import os
import struct
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tools", "fixtures"))
from make_metadata_fixtures import canon_block, exif_app1, full_block, jpeg  # noqa: E402

CORPUS = os.path.join(TOP, "fuzz", "corpus", "app1")


def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


def seeds():
    exif = exif_app1(full_block("<"))
    plain = jpeg(8, 8)
    with_exif = jpeg(8, 8, exif)
    xmp = segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
    soi, rest = plain[:2], plain[2:]
    return {
        "plain.jpg": plain,
        "exif.jpg": with_exif,
        "xmp_first.jpg": soi + xmp + segment(0xE1, exif) + rest,
        "xmp_only.jpg": soi + xmp + rest,
        "fill_bytes.jpg": soi + b"\xff\xff" + segment(0xE1, exif) + rest,
        "restart_marker.jpg": soi + b"\xff\xd3" + rest,
        "two_frames.jpg": with_exif + plain,
        "no_scan.jpg": soi + segment(0xE0, b"JFIF\0") + b"\xff\xd9",
        "cut_in_exif.jpg": with_exif[:40],
        "cut_in_length.jpg": soi + b"\xff\xe1\x00",
        "zero_length.jpg": soi + b"\xff\xe1\x00\x00" + rest,
        "stray_bytes.jpg": soi + b"\x00\x17" + segment(0xE1, exif) + b"\x00" + rest,
        "canon_note.jpg": jpeg(8, 8, exif_app1(canon_block())),
    }


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
