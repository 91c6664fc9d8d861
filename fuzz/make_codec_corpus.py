#!/usr/bin/env python3
"""Writes the seed files of the codec fuzz targets (fuzz/corpus/<target>/).

Every format's common variants, written here independently of the codecs they seed. JPEG
seeds come from cjpeg (libjpeg-turbo-progs). Run from the repository root:
    python3 fuzz/make_codec_corpus.py
"""
import os
import struct
import subprocess
import tempfile
import zlib

W, H = 13, 9
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def pixel(x, y):
    return (x * 19) & 255, (y * 28) & 255, ((x + y) * 9 + 40) & 255


def rows_rgb():
    return [[pixel(x, y) for x in range(W)] for y in range(H)]


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# JPEG -------------------------------------------------------------------------------------
def jpeg_seeds():
    ppm = b"P6 %d %d 255\n" % (W, H) + bytes(c for row in rows_rgb() for p in row for c in p)
    with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
        f.write(ppm)
        f.flush()
        for name, args in [("baseline.jpg", []), ("progressive.jpg", ["-progressive"]),
                           ("gray.jpg", ["-grayscale"]), ("444.jpg", ["-sample", "1x1"]),
                           ("restart.jpg", ["-restart", "1B"]),
                           ("arithmetic.jpg", ["-arithmetic"])]:
            data = subprocess.run(["cjpeg", "-quality", "70"] + args + [f.name],
                                  check=True, capture_output=True).stdout
            put("jpeg", name, data)
            if name in ("baseline.jpg", "progressive.jpg"):
                put("probe", name, data)
                # A header claiming 20000 x 20000, cut to 400 bytes.
                sof = max(data.find(b"\xff\xc0"), data.find(b"\xff\xc2"))
                huge = data[:sof + 5] + struct.pack(">HH", 20000, 20000) + data[sof + 9:]
                put("jpeg", "huge_" + name, huge[:400])
            if name == "baseline.jpg":
                # A stray byte between the JFIF segment and the next, which libjpeg skips.
                app0_end = 4 + struct.unpack(">H", data[4:6])[0]
                put("jpeg", "stray_byte.jpg", data[:app0_end] + b"\0" + data[app0_end:])


# PNG --------------------------------------------------------------------------------------
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, color, rows, extra=b"", interlaced=False):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 1 if interlaced else 0)
    raw = b""
    if interlaced:  # Adam7 passes of the packed 8-bit rows
        bpp = len(rows[0]) // width
        for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                               (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
            for y in range(y0, height, dy):
                line = b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in range(x0, width, dx))
                if line:
                    raw += b"\0" + line
    else:
        raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def png_seeds():
    rgb = [bytes(c for p in row for c in p) for row in rows_rgb()]
    rgba = [bytes(c for p in row for c in p + (p[0] ^ 0x5A,)) for row in rows_rgb()]
    put("png", "rgb.png", png(W, H, 8, 2, rgb))
    put("png", "rgba.png", png(W, H, 8, 6, rgba))
    put("png", "interlaced.png", png(W, H, 8, 2, rgb, interlaced=True))
    put("png", "rgb16.png", png(W, H, 16, 2, [bytes(b for c in r for b in (c, c)) for r in rgb]))
    put("png", "rgba16_interlaced.png", png(W, H, 16, 6, [bytes(b for c in r for b in (c, c ^ 0xA5)) for r in rgba],
                                            interlaced=True))
    put("png", "gray_alpha16.png", png(W, H, 16, 4, [bytes(b for x in range(W) for b in (x * 19, y, 255 - y, x))
                                                     for y in range(H)]))
    palette = png_chunk(b"PLTE", bytes(range(48))) + png_chunk(b"tRNS", bytes([0, 128, 255]))
    put("png", "palette.png", png(W, H, 4, 3, [bytes([(x * 16 + y) & 255 for x in range(7)])
                                               for y in range(H)], palette))
    put("png", "gray1.png", png(W, H, 1, 0, [bytes([0xA5 ^ y, 0x3C]) for y in range(H)]))
    put("probe", "rgba.png", png(W, H, 8, 6, rgba))
    # Sizes beyond what the file holds: a side above 65535, and 20000 x 20000 in 100 bytes.
    head = b"\x89PNG\r\n\x1a\n"
    put("png", "wide_70000.png", head + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 70000, 1, 8, 2, 0, 0, 0))
        + png_chunk(b"IDAT", zlib.compress(b"\0" * 16)))
    put("png", "huge_truncated.png", head + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0))
        + png_chunk(b"IDAT", zlib.compress(b"\0" * 64))[:40])


# TIFF -------------------------------------------------------------------------------------
def tiff(width, height, spp, bps, photometric, data, extra_tags=(), tiled=False, planar=False):
    """Little-endian, one strip (or one 16 × 16 tile), uncompressed; planar: one per sample,
    data holding the planes one after the other."""
    pieces = spp if planar else 1
    size = len(data) // pieces
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bps] * spp), (259, 3, [1]),
               (262, 3, [photometric]), (277, 3, [spp]), (284, 3, [2 if planar else 1])]
    if tiled:
        entries += [(322, 3, [16]), (323, 3, [16]), (324, 4, [0] * pieces), (325, 4, [size] * pieces)]
    else:
        entries += [(273, 4, [0] * pieces), (278, 4, [height]), (279, 4, [size] * pieces)]
    entries = sorted(entries + list(extra_tags))
    data_at = 8
    ifd_at = data_at + len(data) + (len(data) & 1)
    heap_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd, heap = b"", b""
    for tag, kind, values in entries:
        if tag in (273, 324):
            values = [data_at + i * size for i in range(pieces)]
        fmt = "<H" if kind == 3 else "<I"
        blob = b"".join(struct.pack(fmt, v) for v in values)
        if len(blob) <= 4:
            field = blob.ljust(4, b"\0")
        else:
            field = struct.pack("<I", heap_at + len(heap))
            heap += blob + (b"\0" if len(blob) & 1 else b"")
        ifd += struct.pack("<HHI", tag, kind, len(values)) + field
    out = b"II*\0" + struct.pack("<I", ifd_at) + data + (b"\0" if len(data) & 1 else b"")
    return out + struct.pack("<H", len(entries)) + ifd + b"\0\0\0\0" + heap


def tiff_seeds():
    rgb = bytes(c for row in rows_rgb() for p in row for c in p)
    put("tiff", "rgb.tif", tiff(W, H, 3, 8, 2, rgb))
    rgba = bytes(c for row in rows_rgb() for p in row for c in p + (200,))
    put("tiff", "rgba.tif", tiff(W, H, 4, 8, 2, rgba, [(338, 3, [2])]))
    put("tiff", "gray.tif", tiff(W, H, 1, 8, 1, bytes((x * y) & 255 for y in range(H) for x in range(W))))
    put("tiff", "rgb16.tif", tiff(W, H, 3, 16, 2, bytes(b for c in rgb for b in (c, c))))
    # 16-bit samples with low bytes of their own: planar strips, and gray with alpha in a tile.
    planes = b"".join(struct.pack("<H", p[c] << 8 | (p[c] ^ 0x5A)) for c in range(3) for row in rows_rgb() for p in row)
    put("tiff", "planar16.tif", tiff(W, H, 3, 16, 2, planes, planar=True))
    tile16 = bytearray(16 * 16 * 4)
    for y in range(H):
        for x in range(W):
            struct.pack_into("<HH", tile16, (y * 16 + x) * 4, x * 5000 + 17, y * 7000 + 3)
    put("tiff", "gray_alpha16_tiled.tif", tiff(W, H, 2, 16, 1, bytes(tile16), [(338, 3, [2])], tiled=True))
    tile = bytearray(16 * 16 * 3)
    for y in range(H):
        tile[y * 48:y * 48 + W * 3] = rgb[y * W * 3:(y + 1) * W * 3]
    put("tiff", "tiled.tif", tiff(W, H, 3, 8, 2, bytes(tile), tiled=True))
    colormap = [(i * 4096) & 0xFFFF for i in range(48)]
    put("tiff", "palette4.tif", tiff(W, H, 1, 4, 3, bytes([0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xD0] * H),
                                     [(320, 3, colormap)]))
    # 20000 x 20000 gray in one LZW strip of 28 bytes: the header claims far more than the file.
    huge = bytearray(tiff(20000, 20000, 1, 8, 1, b"\x80\x00\x20\x10" + b"\x5a" * 24))
    at = huge.find(struct.pack("<HHI", 259, 3, 1))
    huge[at + 8:at + 10] = struct.pack("<H", 5)
    put("tiff", "huge_lzw.tif", bytes(huge))


# GIF --------------------------------------------------------------------------------------
def lzw(indices, min_bits):
    """GIF LZW without string matching: a clear code before the table would widen codes."""
    clear, end = 1 << min_bits, (1 << min_bits) + 1
    bits, acc, nbits, out, since_clear = min_bits + 1, 0, 0, bytearray(), 0
    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += bits
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8
    emit(clear)
    for i in indices:
        if since_clear == (1 << bits) - end - 2:
            emit(clear)
            since_clear = 0
        emit(i)
        since_clear += 1
    emit(end)
    if nbits:
        out.append(acc & 255)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([min_bits]) + blocks + b"\0"


def gif(width, height, indices, interlaced=False, transparent=None, frame=None):
    palette = bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, (i * 40) & 255))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF3, 2, 0) + palette
    if transparent is not None:
        out += b"\x21\xF9\x04\x01\0\0" + bytes([transparent]) + b"\0"
    fx, fy, fw, fh = frame or (0, 0, width, height)
    out += b"\x2C" + struct.pack("<HHHHB", fx, fy, fw, fh, 0x40 if interlaced else 0)
    return out + lzw(indices, 4) + b"\x3B"


def gif_seeds():
    indices = [(x + 3 * y) % 16 for y in range(H) for x in range(W)]
    put("gif", "plain.gif", gif(W, H, indices))
    put("gif", "interlaced.gif", gif(W, H, indices, interlaced=True))
    put("gif", "offset.gif", gif(W + 4, H + 2, indices, transparent=5, frame=(2, 1, W, H)))


# BMP --------------------------------------------------------------------------------------
def bmp(width, height, bpp, pixels, palette=b"", compression=0, masks=b"", core=False):
    head = (struct.pack("<IHHHH", 12, width, height, 1, bpp) if core else
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, len(pixels),
                        2835, 2835, len(palette) // 4, 0))
    offset = 14 + len(head) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + head + masks + palette + pixels


def bmp_seeds():
    def rows(bytes_of_row, top_down=False):
        order = range(H) if top_down else reversed(range(H))
        out = b""
        for y in order:
            r = bytes_of_row(y)
            out += r + b"\0" * (-len(r) % 4)
        return out
    rgb = rows_rgb()
    put("bmp", "rgb24.bmp", bmp(W, H, 24, rows(lambda y: bytes(c for p in rgb[y] for c in p[::-1]))))
    put("bmp", "topdown.bmp", bmp(W, -H, 24, rows(lambda y: bytes(c for p in rgb[y] for c in p[::-1]), True)))
    put("bmp", "rgb32.bmp", bmp(W, H, 32, rows(lambda y: bytes(c for p in rgb[y] for c in p[::-1] + (0,)))))
    put("bmp", "rgb565.bmp", bmp(W, H, 16, rows(lambda y: b"".join(struct.pack("<H", (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3) for p in rgb[y])),
                                 compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    palette = bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, i * 8, 0))
    put("bmp", "pal4.bmp", bmp(W, H, 4, rows(lambda y: bytes(((2 * x + y) % 16) << 4 | (2 * x + y + 1) % 16 for x in range(7))), palette))
    put("bmp", "mono.bmp", bmp(W, H, 1, rows(lambda y: bytes([0xA5 ^ y, 0x3C])), palette[:8]))
    rle8 = b"".join(bytes([5, y, 0, 3, 1, 2, 3, 0, 5, 4, 0, 0]) for y in range(H - 1)) + b"\0\2\3\1\2\7\0\1"
    put("bmp", "rle8.bmp", bmp(W, H, 8, rle8, palette, compression=1))
    rle4 = b"".join(bytes([6, 0x12, 0, 4, 0x34, 0x56, 3, 0x77, 0, 0]) for y in range(H)) + b"\0\1"
    put("bmp", "rle4.bmp", bmp(W, H, 4, rle4, palette, compression=2))
    core_palette = bytes(c for i in range(256) for c in (i, 255 - i, i // 2))
    put("bmp", "os2.bmp", bmp(W, H, 8, rows(lambda y: bytes((x * 17 + y) & 255 for x in range(W))), core_palette, core=True))


# TGA --------------------------------------------------------------------------------------
def tga(kind, depth, descriptor, data, cmap=b"", cmap_len=0, cmap_depth=0, ident=b""):
    return struct.pack("<BBBHHBHHHHBB", len(ident), 1 if cmap else 0, kind, 0, cmap_len, cmap_depth,
                       0, 0, W, H, depth, descriptor) + ident + cmap + data


def tga_rle(pixels, size):
    out, i = b"", 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + pixels[i]
        else:
            out += b"\0" + pixels[i]
        i += run
    return out


def tga_seeds():
    rgb = [bytes(p[::-1]) for y in reversed(range(H)) for p in rows_rgb()[y]]
    put("tga", "rgb24.tga", tga(2, 24, 0, b"".join(rgb), ident=b"seed"))
    put("tga", "rle24.tga", tga(10, 24, 0, tga_rle([p if i % 5 else rgb[0] for i, p in enumerate(rgb)], 3)))
    put("tga", "rgba32.tga", tga(2, 32, 0x28, b"".join(p + bytes([i & 255]) for i, p in enumerate(rgb))))
    cmap = bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, i * 5))
    put("tga", "mapped.tga", tga(1, 8, 0, bytes((i * 7) % 16 for i in range(W * H)), cmap, 16, 24))
    put("tga", "grayrle.tga", tga(11, 8, 0x20, tga_rle([bytes([i // 4]) for i in range(W * H)], 1)))
    put("tga", "rgb16.tga", tga(2, 16, 0, b"".join(struct.pack("<H", (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3) for p in rgb)))


# PCX --------------------------------------------------------------------------------------
def pcx(bpp, planes, line_bytes, lines, palette16=b"", palette256=None):
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, bpp, 0, 0, W - 1, H - 1, 72, 72)
    head += palette16.ljust(48, b"\0") + struct.pack("<BBHHHH", 0, planes, line_bytes, 1, 0, 0)
    head = head.ljust(128, b"\0")
    body = b""
    for line in lines:
        i = 0
        while i < len(line):
            run = 1
            while i + run < len(line) and run < 63 and line[i + run] == line[i]:
                run += 1
            if run > 1 or line[i] >= 0xC0:
                body += bytes([0xC0 | run])
            body += bytes([line[i]])
            i += run
    return head + body + (b"\x0C" + palette256 if palette256 else b"")


def pcx_seeds():
    rgb = rows_rgb()
    planar = [b"".join(bytes(p[c] for p in row) + b"\0" for c in range(3)) for row in rgb]
    put("pcx", "rgb24.pcx", pcx(8, 3, W + 1, planar))
    put("pcx", "pal8.pcx", pcx(8, 1, W + 1, [bytes((x * y) & 255 for x in range(W)) + b"\0" for y in range(H)],
                               palette256=bytes(c for i in range(256) for c in (i, i // 2, 255 - i))))
    ega = bytes(c for i in range(16) for c in (i * 16, i * 8, 255 - i * 16))
    put("pcx", "ega.pcx", pcx(1, 4, 2, [b"".join(bytes([0xA5 ^ (y * p), 0x80]) for p in range(4))
                                        for y in range(H)], ega))
    put("pcx", "mono.pcx", pcx(1, 1, 2, [bytes([0x5A ^ y, 0x40]) for y in range(H)]))


if __name__ == "__main__":
    jpeg_seeds()
    png_seeds()
    tiff_seeds()
    gif_seeds()
    bmp_seeds()
    tga_seeds()
    pcx_seeds()
