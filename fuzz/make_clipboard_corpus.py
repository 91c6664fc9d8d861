#!/usr/bin/env python3
"""Writes the seed corpora of the clipboard fuzz targets into fuzz/corpus/dropfiles/ and dib/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def drop_files(paths, offset=20, wide=2, end=True):
    head = struct.pack("<IiiII", offset, 0, 0, 0, wide)
    if wide:
        body = b"".join(p.encode("utf-16-le") + b"\0\0" for p in paths) + (b"\0\0" if end else b"")
    else:
        body = b"".join(p.encode("utf-8") + b"\0" for p in paths) + (b"\0" if end else b"")
    return head + body


def dib(w, h, bits, rows, header=40, size_image=0, compression=0):
    head = struct.pack("<IiiHHIIiiII", header, w, h, 1, bits, compression, size_image, 0, 0, 0, 0)
    return head + b"\0" * (header - 40) + rows


def write(folder, seeds):
    out = os.path.join(HERE, "corpus", folder)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def main():
    two = drop_files(["/home/a/IMG_0001.jpg", "/home/a/Z\u00fcrich \U0001F600.png"])
    write("dropfiles", {
        "two.bin": two,
        "narrow.bin": drop_files(["/tmp/x.jpg"], wide=0),
        "empty_list.bin": drop_files([]),
        "offset_past.bin": drop_files(["/a"], offset=4096),
        "offset_in_head.bin": drop_files(["/a"], offset=4),
        "no_end.bin": drop_files(["/a"], end=False),
        "odd_length.bin": two + b"\x41",
        "head_only.bin": two[:20],
    })
    rows24 = bytes([1, 2, 3, 0, 4, 5, 6, 0])
    rows32 = bytes([1, 2, 3, 0, 4, 5, 6, 128])
    write("dib", {
        "24bit.bin": dib(1, 2, 24, rows24),
        "32bit.bin": dib(2, 1, 32, rows32, size_image=8),
        "top_down.bin": dib(1, -2, 24, rows24),
        "v5.bin": dib(2, -1, 32, rows32, header=124),
        "bitfields.bin": dib(2, 1, 32, b"\0" * 12 + rows32, compression=3),
        "16bit.bin": dib(2, 1, 16, rows24),
        "huge_height.bin": dib(2, 0x7FFFFFFF, 32, rows32),
        "most_negative_height.bin": dib(2, -0x80000000, 32, rows32),
        "size_image_past.bin": dib(2, 1, 32, rows32, size_image=0xFFFFFFF0),
        "truncated.bin": dib(2, 2, 32, rows32),
        "header_past.bin": dib(2, 1, 32, rows32, header=40)[:36],
    })


if __name__ == "__main__":
    main()
