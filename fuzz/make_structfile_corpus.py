#!/usr/bin/env python3
"""Writes the seed corpus of the preset file fuzz target into fuzz/corpus/structfile/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "structfile")


def preset(size, count):
    """A head for records of `size` bytes and `count` records of a byte pattern."""
    return struct.pack("<H", size) + b"".join(bytes((i * 7 + b) & 0xFF for b in range(size)) for i in range(count))


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "empty.set": b"",
        "one_byte.set": b"\x88",
        "head_only.set": preset(136, 0),
        "three_records.set": preset(136, 3),
        "shorter_records.set": preset(128, 4),
        "half_a_record.set": preset(136, 3)[:2 + 136 * 5 // 2],
        "longer_records.set": preset(137, 2),
        "size_zero.set": struct.pack("<H", 0) + b"abc",
        "size_one.set": preset(1, 40),
        "size_65535.set": struct.pack("<H", 65535) + bytes(100),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
