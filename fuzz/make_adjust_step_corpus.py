#!/usr/bin/env python3
"""Writes the seed corpus of the stored adjustment step fuzz target into fuzz/corpus/adjust_step/.

Each seed is the step kind as one byte, then the record as history steps and scheme files store
it (machine byte order, little-endian here)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "adjust_step")


def threshold(method, level_pct, transition, area, size=20):
    """Kind 24: size, padding, method, threshold, transition, adaptive area."""
    return bytes([24]) + struct.pack("<HHiiii", size, 0, method, level_pct, transition, area)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "threshold_fixed.bin": threshold(0, 30, 0, 5),
        "threshold_adaptive.bin": threshold(1, 50, 20, 60),
        "threshold_diffuse.bin": threshold(2, 0, 0, 0),
        "threshold_halftone.bin": threshold(3, 0, 0, 0),
        "threshold_unknown_method.bin": threshold(-1, 50, 0, 0),
        "threshold_empty.bin": bytes([24]),
        "threshold_cut_in_method.bin": threshold(1, 50, 20, 60)[:7],
        "threshold_size_beyond_bytes.bin": threshold(1, 50, 20, 60, size=20)[:13],
        "threshold_size_field_short.bin": threshold(1, 50, 20, 60, size=6),
        "threshold_longer_record.bin": threshold(0, 50, 10, 0, size=64) + bytes(44),
        "threshold_huge_transition.bin": threshold(0, 50, 900000, 0),
        "threshold_out_of_range.bin": threshold(1, -500, -1, 2**31 - 1),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
