#!/usr/bin/env python3
"""Writes the seed corpus of the JPEG optimiser fuzz target into fuzz/corpus/jpeg_optimize/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "jpeg_optimize")


def request(quality, chroma=0, adaptive=0, more=0, blur=0, resize=0, value=0, policy=0, target=0, flags=2):
    """The 36 option bytes of the request record, little-endian."""
    return struct.pack("<B3xiBBBBiB3xIB3xiB3x", 2, quality, chroma, 0, adaptive, more, blur, resize, value,
                       policy, target, flags)


def picture(w, h):
    return bytes([w - 1, h - 1])


def gradient(n):
    return bytes((i * 7 + (i // 96) * 3) % 256 for i in range(n))


def noise(n, seed=1):
    out = bytearray()
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(seed >> 23)
    return bytes(out)


FILES = {
    "plain.bin": picture(24, 16) + request(80) + gradient(24 * 16 * 4),
    "everything.bin": picture(33, 21) + request(95, 2, 1, 1, 100, 4, 50, 2, 1) + noise(33 * 21 * 4),
    "shrink.bin": picture(40, 40) + request(100, 1, 1, 0, 0, 0, 0, 1, 1) + noise(40 * 40 * 4, 7),
    "tiny.bin": picture(1, 1) + request(0, 2, 1, 1, 50, 3, 0, 1, 1) + b"\x10\x80\xf0\xff",
    "seven.bin": picture(7, 7) + request(2, 2, 1, 1, 100, 4, 0, 2, 1) + noise(7 * 7 * 4, 3),
    "out_of_range.bin": picture(17, 9) + request(-40, 9, 255, 255, 999, 200, 0xFFFFFFFF, 77, -5, 0xFF)
    + gradient(64),
    "short_record.bin": picture(12, 12) + request(50)[:10],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
