#!/usr/bin/env python3
"""Writes the seed corpus of the plug-in exchange file fuzz target into fuzz/corpus/exchange/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "exchange")


def exchange(w, h, c, samples=None):
    head = struct.pack("<iiB", w, h, c)
    count = max(w, 0) * max(h, 0) * c
    body = samples if samples is not None else b"".join(struct.pack("<H", (i * 977) & 0xFFFF) for i in range(count))
    return head + body


def main():
    os.makedirs(OUT, exist_ok=True)
    good3 = exchange(5, 4, 3)
    good4 = exchange(3, 2, 4)
    seeds = {
        "rgb_5x4.bin": good3,
        "rgba_3x2.bin": good4,
        "empty.bin": b"",
        "cut_header.bin": good3[:6],
        "channels_0.bin": exchange(2, 2, 0, b""),
        "channels_2.bin": exchange(2, 2, 2),
        "channels_5.bin": exchange(2, 2, 5),
        "width_0.bin": exchange(0, 5, 3, b""),
        "height_negative.bin": exchange(5, -1, 3, b""),
        "oversized.bin": exchange(20001, 1, 3, b"\0" * 16),
        "huge_product.bin": struct.pack("<iiB", 0x7FFFFFFF, 0x7FFFFFFF, 4) + b"\0" * 64,
        "one_short.bin": good3[:-1],
        "one_long.bin": good4 + b"\0",
        "jpeg_start.bin": bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10]) + b"JFIF\0" + b"\0" * 32,
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
