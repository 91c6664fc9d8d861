#!/usr/bin/env python3
"""Writes the seed corpus of the stored adjustment step fuzz target into fuzz/corpus/adjust_step/.

Each seed is the step kind as one byte followed by the stored record."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "adjust_step")


def record24(value, crop, size=24):
    """The 24-byte record of kinds 8 and 10: size, padding, one double, the crop flag, padding."""
    return struct.pack("<H6xdi4x", size, value, crop)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "rotate_30_crop.bin": bytes([8]) + record24(30 * 3.1415926 / 180, 1),
        "rotate_minus_90.bin": bytes([8]) + record24(-math.pi / 2, 0),
        "rotate_zero.bin": bytes([8]) + record24(0.0, 1),
        "rotate_huge.bin": bytes([8]) + record24(1e300, 1),
        "rotate_nan.bin": bytes([8]) + record24(float("nan"), 0),
        "rotate_short.bin": bytes([8]) + record24(0.7, 1)[:12],
        "rotate_size_lies.bin": bytes([8]) + record24(0.7, 1, size=0xFFFF)[:17],
        "rotate_long.bin": bytes([8]) + record24(-2.5, 1, size=40) + bytes(16),
        "rotate_empty.bin": bytes([8]),
        "lens_plus_one_crop.bin": bytes([10]) + record24(1.0, 1),
        "lens_minus_one_crop.bin": bytes([10]) + record24(-1.0, 1),
        "lens_half.bin": bytes([10]) + record24(0.5, 0),
        "lens_infinite.bin": bytes([10]) + record24(float("-inf"), 1),
        "lens_beyond_range.bin": bytes([10]) + record24(-7e10, 1),
        "lens_short.bin": bytes([10]) + record24(0.3, 1)[:3],
        "unknown_kind.bin": bytes([99]) + record24(1.0, 1),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
