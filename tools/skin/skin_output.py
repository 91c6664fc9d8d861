"""Where the images go and how they are written: PNG, JPEG (through cjpeg) and Windows
icon files."""

import os
import struct
import subprocess
import zlib


ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RESOURCES = os.path.join(ROOT, "Resources")


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(raw, width, height):
    """Picks per row the filter with the smallest sum of magnitudes."""
    stride = width * 4
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        candidates = []
        f0 = bytes(row)
        f1 = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 255 for i in range(stride))
        f2 = bytes((row[i] - prev[i]) & 255 for i in range(stride))
        f3 = bytes((row[i] - (((row[i - 4] if i >= 4 else 0) + prev[i]) >> 1)) & 255
                   for i in range(stride))
        f4 = bytes((row[i] - _paeth(row[i - 4] if i >= 4 else 0, prev[i],
                                    prev[i - 4] if i >= 4 else 0)) & 255 for i in range(stride))
        for kind, data in enumerate((f0, f1, f2, f3, f4)):
            cost = sum(v if v < 128 else 256 - v for v in data)
            candidates.append((cost, kind, data))
        cost, kind, data = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(kind)
        out += data
        prev = row
    return bytes(out)


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA pixels (a bytes object, rows top to bottom)."""
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    body = zlib.compress(_filter_rows(rgba, width, height), 9)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_jpeg(path, width, height, rgb, quality=92):
    """Writes 8-bit RGB pixels as a baseline JPEG through libjpeg-turbo's cjpeg, whose
    integer transform gives the same bytes on every machine."""
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    ppm = b"P6\n%d %d\n255\n" % (width, height) + rgb
    with open(path, "wb") as f:
        subprocess.run(["cjpeg", "-quality", str(quality), "-dct", "int", "-optimize"],
                       input=ppm, stdout=f, check=True)


def write_ico(path, images):
    """Writes a Windows icon from (width, height, RGBA bytes) images, each as a 32-bit
    bitmap with its AND mask, the form every icon reader knows."""
    entries, bodies = [], []
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        rows = []
        mask_stride = (width + 31) // 32 * 4
        masks = []
        for y in range(height - 1, -1, -1):
            row = bytearray()
            mask = bytearray(mask_stride)
            for x in range(width):
                r, g, b, a = data[(y * width + x) * 4:(y * width + x) * 4 + 4]
                row += bytes((b, g, r, a))
                if a == 0:
                    mask[x // 8] |= 0x80 >> (x % 8)
            rows.append(bytes(row))
            masks.append(bytes(mask))
        header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                             (width * 4 + mask_stride) * height, 0, 0, 0, 0)
        body = header + b"".join(rows) + b"".join(masks)
        entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                   len(body), offset))
        bodies.append(body)
        offset += len(body)
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(bodies))
