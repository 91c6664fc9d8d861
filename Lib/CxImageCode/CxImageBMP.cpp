/*
 * Reads BMP pictures of 1 to 32 bits a pixel into the shared 8-bit or 24-bit layout and writes
 * that layout back uncompressed. Decode works in file order through headers, size limits, colour
 * masks and palette, then checks where the pixels lie before Create allocates. Rows are then
 * unpacked by depth, or by DecodeRle for run-length data. A failure after Create destroys the
 * partly filled picture. The header structures are copied byte for byte between file and memory,
 * which needs the packing below and a little-endian machine.
 */
#include "CxImageBMP.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "CxByteReader.h"

namespace {
#pragma pack(push, 1)
// Without packing, the compiler would align bfSize to offset 4 and the structure would no longer
// match the 14 bytes in the file.
struct BmpFileHeader {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};
struct BmpInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
// The sides are unsigned here, so a file with this header cannot be top-down, and it has no
// compression field.
struct BmpCoreHeader {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14 && offsetof(BmpFileHeader, bfOffBits) == 10);
static_assert(sizeof(BmpInfoHeader) == 40 && offsetof(BmpInfoHeader, biBitCount) == 14 &&
              offsetof(BmpInfoHeader, biCompression) == 16 &&
              offsetof(BmpInfoHeader, biXPelsPerMeter) == 24 &&
              offsetof(BmpInfoHeader, biClrUsed) == 32);
static_assert(sizeof(BmpCoreHeader) == 12 && offsetof(BmpCoreHeader, bcBitCount) == 10);

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// One channel of a 16- or 32-bit pixel, widened or narrowed to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    // The mask 0x03E0 gives shift 5 and 5 bits.
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  uint8_t Get(uint32_t pixel) const {
    // An absent channel reads as 0; leaving here also avoids a division by a zero max below.
    if (!mask) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    const uint32_t max = (1u << bits) - 1;
    // Scales with rounding so that the largest value becomes 255: for 5 bits, 31 gives 255 and 16
    // gives 132. The min matters for a mask with gaps, where v can exceed max.
    return uint8_t((std::min(v, max) * 255 + max / 2) / max);
  }
};

// Run-length coded indices, bottom row first, into the 8-bit image. Pixels the codes skip
// stay 0. True when the codes reach the end of the bitmap or fill every row.
bool DecodeRle(CxFile* file, CxImage& image, bool fourBits) {
  CxByteReader in(file);
  const uint32_t w = image.GetWidth(), h = image.GetHeight();
  uint32_t x = 0, y = 0;
  auto put = [&](int index) {
    // Pixels beyond the row or the picture are dropped, but x still advances, so an overlong run
    // cannot spill into the next row.
    if (x < w && y < h) image.GetBits(y)[x] = uint8_t(index);
    ++x;
  };
  while (y < h) {
    const int count = in.Get();
    const int code = in.Get();
    if (count < 0 || code < 0) return false;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its code, high half first: count 5 with code 0x3A
      // gives 3, 10, 3, 10, 3.
      for (int i = 0; i < count; ++i) put(fourBits ? (i & 1 ? code & 15 : code >> 4) : code);
      continue;
    }
    // After a zero count the code is a command: 0 ends the row, 1 ends the bitmap, 2 moves the
    // position right and up, and larger values announce literal pixels.
    if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      const int dx = in.Get(), dy = in.Get();
      if (dx < 0 || dy < 0) return false;
      x += uint32_t(dx);
      y += uint32_t(dy);
    } else {
      // Absolute mode: code literal pixels, padded to a 16-bit boundary.
      const int bytes = fourBits ? (code + 1) / 2 : code;
      int done = 0;
      for (int i = 0; i < bytes; ++i) {
        const int v = in.Get();
        if (v < 0) return false;
        if (fourBits) {
          put(v >> 4);
          // The last low half may be filler: with 5 pixels in 3 bytes, done reaches 5 after the
          // third high half, and the low half is skipped.
          if (++done < code) put(v & 15);
          ++done;
        } else {
          put(v);
        }
      }
      // An odd number of literal bytes is followed by one padding byte, which must be consumed or
      // the next pair would be read out of step.
      if ((bytes & 1) && in.Get() < 0) return false;
    }
  }
  return true;
}
}  // namespace

bool CxImageBMP::Decode(CxFile* file) {
  BeginDecode();
  // The picture may begin partway through the stream, so file offsets are counted from here.
  const int64_t start = file->Tell();
  const int64_t size = file->Size();
  if (start < 0 || size < 0) {
    SetError("the stream cannot be measured");
    return false;
  }
  BmpFileHeader fh;
  if (file->Read(&fh, sizeof(fh), 1) != 1 || fh.bfType != 0x4D42) {
    SetError("not a BMP file");
    return false;
  }
  // Sized for the longest header accepted below.
  uint8_t head[124] = {};
  if (file->Read(head, 4, 1) != 1) {
    SetError("truncated BMP header");
    return false;
  }
  const uint32_t headSize = GetLE32(head);
  const bool core = headSize == 12;
  // The lower bounds also keep headSize - 4 from wrapping in the next read.
  if (!core && (headSize < 40 || headSize > 124)) {
    SetError("unsupported BMP header");
    return false;
  }
  if (file->Read(head + 4, headSize - 4, 1) != 1) {
    SetError("truncated BMP header");
    return false;
  }
  // 64 bits let the height be negated even when the file holds the lowest 32-bit value.
  int64_t width, height;
  uint32_t bpp, compression = BI_RGB, colorsUsed = 0;
  int32_t ppmX = 0, ppmY = 0;
  if (core) {
    BmpCoreHeader ch;
    std::memcpy(&ch, head, sizeof(ch));
    width = ch.bcWidth;
    height = ch.bcHeight;
    bpp = ch.bcBitCount;
  } else {
    BmpInfoHeader ih;
    std::memcpy(&ih, head, sizeof(ih));
    width = ih.biWidth;
    height = ih.biHeight;
    bpp = ih.biBitCount;
    compression = ih.biCompression;
    colorsUsed = ih.biClrUsed;
    ppmX = ih.biXPelsPerMeter;
    ppmY = ih.biYPelsPerMeter;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  const bool bppOk = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  const bool compressionOk = compression == BI_RGB || (compression == BI_RLE8 && bpp == 8) ||
                             (compression == BI_RLE4 && bpp == 4) ||
                             (compression == BI_BITFIELDS && (bpp == 16 || bpp == 32));
  if (!bppOk || !compressionOk || width < 0 ||
      (topDown && compression != BI_RGB && compression != BI_BITFIELDS)) {
    SetError("unsupported BMP format");
    return false;
  }
  if (!CheckHeaderSize(uint64_t(width), uint64_t(height))) return false;

  int64_t pos = start + 14 + headSize;
  // These are the layouts used without explicit masks: 5 bits per channel at 16 bits a pixel, 8
  // per channel at 32.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == BI_BITFIELDS) {
    // Headers of 52 bytes or more contain the masks at offset 40. After a shorter one they follow
    // as 12 separate bytes, and pos has to move past them.
    if (headSize >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = GetLE32(head + 40 + 4 * i);
    } else {
      uint8_t m[12];
      if (file->Read(m, 12, 1) != 1) {
        SetError("truncated BMP header");
        return false;
      }
      for (int i = 0; i < 3; ++i) masks[i] = GetLE32(m + 4 * i);
      pos += 12;
    }
  }
  std::vector<CxRGBQuad> palette;
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    const uint32_t entry = core ? 3 : 4;
    uint32_t n = colorsUsed && colorsUsed < maxColors ? colorsUsed : maxColors;
    // Writers of the old header often store fewer entries than the depth implies; the pixel
    // offset tells how many there are.
    if (fh.bfOffBits > 14 + headSize && start + fh.bfOffBits > pos)
      n = std::min<uint32_t>(n, uint32_t((start + fh.bfOffBits - pos) / entry));
    // An offset of 50 after a 12-byte header at 4 bits leaves (50 - 26) / 3 = 8 entries instead of
    // 16.
    std::vector<uint8_t> raw(size_t(n) * entry);
    if (pos + int64_t(raw.size()) > size || file->Read(raw.data(), raw.size(), 1) != 1) {
      SetError("truncated BMP palette");
      return false;
    }
    // Entries hold blue, green and red; the fourth byte of the longer headers' entries is dropped.
    palette.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      palette[i] = {raw[i * entry], raw[i * entry + 1], raw[i * entry + 2], 0};
    pos += int64_t(raw.size());
  }
  // A zero offset is a common writer's slip: the pixels then follow the palette.
  const int64_t dataStart = fh.bfOffBits ? start + fh.bfOffBits : pos;
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // The last row may lack its padding. For 10 pixels of 4 bits the stride is 8 bytes, but 5 are
  // enough for the final row.
  const uint64_t lastRow = (uint64_t(width) * bpp + 7) / 8;
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  // The first test keeps size - dataStart positive for the second, and CheckHeaderSize has already
  // ruled out a zero height. Run-length data has no length known in advance, so DecodeRle finds a
  // shortage itself.
  if (dataStart >= size ||
      (!rle && stride * uint64_t(height - 1) + lastRow > uint64_t(size - dataStart))) {
    SetError("truncated BMP pixel data");
    return false;
  }
  if (!Create(uint32_t(width), uint32_t(height), bpp <= 8 ? 8 : 24)) return false;
  if (bpp <= 8) {
    CxRGBQuad* pal = GetPalette();
    // Replaces the gray ramp set by Create; indices without a stored entry become black.
    for (int i = 0; i < 256; ++i) pal[i] = i < int(palette.size()) ? palette[i] : CxRGBQuad{};
  }
  // 2835 pixels per metre become 72 dots per inch. Zero or negative values leave the resolution as
  // it was.
  if (ppmX > 0) SetXDPI(DpiFromPixelsPerMetre(uint32_t(ppmX)));
  if (ppmY > 0) SetYDPI(DpiFromPixelsPerMetre(uint32_t(ppmY)));
  if (!file->Seek(dataStart, SEEK_SET)) {
    Destroy();
    SetError("truncated BMP pixel data");
    return false;
  }
  if (rle) {
    // CxByteReader fetches blocks of up to 16384 bytes, so the stream may end up beyond the
    // picture's last code.
    if (!DecodeRle(file, *this, compression == BI_RLE4)) {
      Destroy();
      SetError("truncated BMP pixel data");
      return false;
    }
    return true;
  }

  const uint32_t w = uint32_t(width), h = uint32_t(height);
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  std::vector<uint8_t> row(stride);
  for (uint32_t r = 0; r < h; ++r) {
    if (file->Read(row.data(), r + 1 < h ? stride : lastRow, 1) != 1) {
      Destroy();
      SetError("truncated BMP pixel data");
      return false;
    }
    // Rows are stored bottom-up, so a top-down file fills the image from its last row backwards.
    uint8_t* dst = GetBits(topDown ? h - 1 - r : r);
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        const uint32_t perByte = 8 / bpp, mask = (1u << bpp) - 1;
        for (uint32_t x = 0; x < w; ++x) {
          // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 takes byte 1 with shift
          // 4 and x = 3 the same byte with shift 0.
          const uint32_t shift = (perByte - 1 - x % perByte) * bpp;
          dst[x] = uint8_t((row[x / perByte] >> shift) & mask);
        }
        break;
      }
      case 24:
        // The file's byte order is already blue, green, red. The padding is not copied, so it
        // keeps the zeros from Create.
        std::memcpy(dst, row.data(), size_t(w) * 3);
        break;
      default:
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t p = bpp == 16 ? GetLE16(&row[2 * x]) : GetLE32(&row[4 * x]);
          dst[3 * x] = blue.Get(p);
          dst[3 * x + 1] = green.Get(p);
          dst[3 * x + 2] = red.Get(p);
        }
    }
  }
  return true;
}

bool CxImageBMP::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t bpp = GetBpp();
  const uint32_t paletteBytes = bpp == 8 ? 1024 : 0;
  // The pixel limit keeps this product within 32 bits.
  const uint32_t imageBytes = GetEffWidth() * GetHeight();
  // The pixels begin after 14 + 40 header bytes and the palette. A 24-bit picture of 10 × 10 has
  // rows of 32 bytes, so the file size is 54 + 320 = 374.
  BmpFileHeader fh{0x4D42, 54 + paletteBytes + imageBytes, 0, 0, 54 + paletteBytes};
  const int32_t ppm = int32_t(PixelsPerMetreFromDpi(GetXDPI()));
  // The positive height marks the rows as bottom-up, which matches how they are stored.
  BmpInfoHeader ih{40,
                   int32_t(GetWidth()),
                   int32_t(GetHeight()),
                   1,
                   uint16_t(bpp),
                   BI_RGB,
                   imageBytes,
                   ppm,
                   int32_t(PixelsPerMetreFromDpi(GetYDPI())),
                   bpp == 8 ? 256u : 0u,
                   0};
  bool ok = file->Write(&fh, sizeof(fh), 1) == 1 && file->Write(&ih, sizeof(ih), 1) == 1;
  // CxRGBQuad has the same four bytes as a palette entry in the file, so the table is written as
  // it stands.
  if (ok && bpp == 8) ok = file->Write(GetPalette(), sizeof(CxRGBQuad), 256) == 256;
  // The stored rows are already a BMP's: bottom-up, padded to 4 bytes.
  if (ok) ok = file->Write(GetBits(0), GetEffWidth(), GetHeight()) == GetHeight();
  if (!ok) SetError("write error");
  return ok;
}
