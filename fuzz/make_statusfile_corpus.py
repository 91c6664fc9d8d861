#!/usr/bin/env python3
"""Writes the seed corpus of the "BVStatus.flg" fuzz target into fuzz/corpus/statusfile/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "statusfile")
HEAD = 1184


def wide(text, chars):
    """UTF-32 little-endian, padded with zeros to a field of `chars` characters."""
    return text.encode("utf-32-le").ljust(4 * chars, b"\0")


def head(label, offset, size, kind):
    record = wide(label, 32) + struct.pack("<IIBBxxiBxH", offset, size, kind, 0, -1, 0, 0)
    return record.ljust(HEAD, b"\0")


def document(path, steps):
    heads = b"".join(head("step %d" % i, 100 * i, 100, 255 if i == 0 else 12) for i in range(steps))
    return wide(path, 512) + struct.pack("<H", steps) + heads


def main():
    os.makedirs(OUT, exist_ok=True)
    folder = "/nonexistent/velmora-fuzz/"
    two = struct.pack("<H", 2) + document(folder + "his1.bvtmp", 2) + document(folder + "his2.bvtmp", 3)
    seeds = {
        "two_documents.flg": two,
        "empty.flg": b"",
        "count_0.flg": struct.pack("<H", 0) + two[2:],
        "count_257.flg": struct.pack("<H", 257) + two[2:],
        "cut_in_path.flg": two[:1000],
        "cut_in_head.flg": two[:2 + 2048 + 2 + 700],
        "unterminated_path.flg": struct.pack("<H", 1) + b"a\0\0\0" * 512 + struct.pack("<H", 1) + head("x", 0, 1, 255),
        "steps_0.flg": struct.pack("<H", 1) + wide(folder + "his1.bvtmp", 512) + struct.pack("<H", 0),
        "steps_257.flg": struct.pack("<H", 1) + wide(folder + "his1.bvtmp", 512) + struct.pack("<H", 257)
        + head("x", 0, 1, 255),
        "outside_folder.flg": struct.pack("<H", 1) + document("/etc/passwd", 1),
        "climbing_out.flg": struct.pack("<H", 1) + document(folder + "../x.bvtmp", 1),
        "head_past_file.flg": struct.pack("<H", 1) + wide(folder + "his1.bvtmp", 512) + struct.pack("<H", 1)
        + head("x", 0xFFFFFF00, 0x1000, 255),
        "long_tail.flg": two + b"\xab" * 3000,
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
