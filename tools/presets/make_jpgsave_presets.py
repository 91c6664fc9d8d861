#!/usr/bin/env python3
"""Writes Resources/jpgsave_mac.set, the JPEG presets a first run offers.

The file is what the preset store writes: a 16-bit little-endian record size, then 4544-byte
records. A record is the name in 32 four-byte characters, then the optimiser's 4416-byte
request, every byte the preset does not set left zero (the path, the flags, the table choice,
the blur, the image references, the padding).
Run it after changing the list and commit both:  python3 tools/presets/make_jpgsave_presets.py
"""
import pathlib
import struct

TOP = pathlib.Path(__file__).resolve().parents[2]
OUT = TOP / "Resources" / "jpgsave_mac.set"

NAME_CHARS = 32
REQUEST_SIZE = 4416
RECORD_SIZE = NAME_CHARS * 4 + REQUEST_SIZE
HEAD = 2

# Resize types: 0 none, 3 long side. Policies: 0 none, 1 shrink, 2 lower the quality.
# Metadata: 0 none, 1 limited EXIF, 2 all.
PRESETS = [
    # name, quality, full chroma, metadata, optimise more, resize type, resize value, policy, KB
    ("Web 200 KB", 85, 0, 1, 1, 3, 1600, 2, 200),
    ("E-mail 100 KB", 80, 0, 0, 1, 3, 1024, 1, 100),
    ("High quality", 95, 1, 2, 0, 0, 1024, 0, 200),
]


def record(name, quality, chroma, exif, opt_more, resize_type, resize_value, policy, target_kb):
    encoded = name.encode("utf-32-le")
    assert len(name) < NAME_CHARS
    request = bytearray(REQUEST_SIZE)
    struct.pack_into("<B", request, 0, HEAD)
    struct.pack_into("<i", request, 4, quality)
    struct.pack_into("<BBBB", request, 8, chroma, exif, 0, opt_more)
    struct.pack_into("<B", request, 16, resize_type)
    struct.pack_into("<I", request, 20, resize_value)
    struct.pack_into("<B", request, 24, policy)
    struct.pack_into("<i", request, 28, target_kb)
    out = encoded + bytes(NAME_CHARS * 4 - len(encoded)) + bytes(request)
    assert len(out) == RECORD_SIZE
    return out


def main():
    data = struct.pack("<H", RECORD_SIZE) + b"".join(record(*p) for p in PRESETS)
    OUT.write_bytes(data)


if __name__ == "__main__":
    main()
