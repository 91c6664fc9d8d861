#!/usr/bin/env python3
"""Writes Resources/basic/mpoApp2.dat (and its copy in basic.bright/), the two multi-picture APP2 segments of a stereo file.

A stereo picture file (CIPA DC-007, Multi-Picture Format) holds two JPEG images, each with an
APP2 segment "MPF\\0" after its start. The program reads this template, splits it before its
second 0xFF byte into the first image's segment T1 and the second image's T2, and patches three
32-bit fields of T1 (segment bytes 62, 78 and 82: the sizes of both images and the offset of the
second) before writing each segment after its image's first 20 bytes. So T1 holds no 0xFF
after its marker, and its MP entries sit at segment bytes 58 and 74.

T1 (172 bytes): the marker, its length, "MPF\\0", a little-endian MP header at segment byte 8
whose offsets count from there; the MP Index IFD (version "0100", two images, the 32-byte MP
entry list), then the first image's MP Attribute IFD. T2 (98 bytes): the second image's
segment with its Attribute IFD alone. The images are a multi-frame disparity pair (type code
0x020002), the first marked representative; each Attribute IFD carries the tags that type
requires: its individual number, the base viewpoint 1, a convergence angle of 0 degrees and a
baseline of 65 mm.
Run it after changing the layout and commit both:
    python3 tools/mpo/make_mpo_template.py [OUTPUT]
"""
import pathlib
import struct
import sys

TOP = pathlib.Path(__file__).resolve().parents[2]
# The bright skin's resource folder stands in for basic/ as a whole, so it carries a copy.
OUTS = [TOP / "Resources" / folder / "mpoApp2.dat" for folder in ("basic", "basic.bright")]

UNDEFINED, LONG, RATIONAL, SRATIONAL = 7, 4, 5, 10
HEADER = 8  # segment byte of the MP header; every IFD offset counts from it
DISPARITY = 0x020002
REPRESENTATIVE = 0x20000000


def entry(tag, kind, count, value):
    """One 12-byte IFD entry; value is 4 bytes (inline data or an offset)."""
    return struct.pack("<HHI", tag, kind, count) + value


def attribute_ifd(number, start):
    """The MP Attribute IFD of image `number` at segment byte `start`, its rationals after it."""
    count = 5
    values = start + 2 + 12 * count + 4
    ifd = struct.pack("<H", count)
    ifd += entry(0xB000, UNDEFINED, 4, b"0100")  # MPFVersion
    ifd += entry(0xB101, LONG, 1, struct.pack("<I", number))  # MPIndividualNum
    ifd += entry(0xB204, LONG, 1, struct.pack("<I", 1))  # BaseViewpointNum
    ifd += entry(0xB205, SRATIONAL, 1, struct.pack("<I", values - HEADER))  # ConvergenceAngle
    ifd += entry(0xB206, RATIONAL, 1, struct.pack("<I", values + 8 - HEADER))  # BaselineLength
    ifd += struct.pack("<I", 0)  # no further IFD
    ifd += struct.pack("<ii", 0, 1)  # 0 degrees
    ifd += struct.pack("<II", 65, 1000)  # 65 mm, in metres
    return ifd


def segment(body):
    """An APP2 segment: the marker, the big-endian length (which counts itself), the body."""
    return b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body


def mp_header():
    return b"MPF\x00" + b"II*\x00" + struct.pack("<I", 8)


def first_segment():
    body = bytearray(mp_header())  # segment bytes 4..15; the index IFD at 16
    index_start = 16
    entries_start = index_start + 2 + 12 * 3 + 4  # 58
    attribute_start = entries_start + 32  # 90
    body += struct.pack("<H", 3)
    body += entry(0xB000, UNDEFINED, 4, b"0100")  # MPFVersion
    body += entry(0xB001, LONG, 1, struct.pack("<I", 2))  # NumberOfImages
    body += entry(0xB002, UNDEFINED, 32, struct.pack("<I", entries_start - HEADER))  # MPEntry
    body += struct.pack("<I", attribute_start - HEADER)  # the first image's Attribute IFD
    # MP entries: attribute, size, offset (the first image's is 0), two dependants. The program
    # writes both sizes and the second offset.
    body += struct.pack("<IIIHH", REPRESENTATIVE | DISPARITY, 0, 0, 0, 0)
    body += struct.pack("<IIIHH", DISPARITY, 0, 0, 0, 0)
    body += attribute_ifd(1, attribute_start)
    seg = segment(bytes(body))
    assert len(seg) == 172 and b"\xff" not in seg[1:]
    return seg


def second_segment():
    seg = segment(mp_header() + attribute_ifd(2, 16))
    assert len(seg) == 98
    return seg


def main():
    data = first_segment() + second_segment()
    assert len(data) <= 512
    for out in [pathlib.Path(sys.argv[1])] if len(sys.argv) > 1 else OUTS:
        out.write_bytes(data)


if __name__ == "__main__":
    main()
