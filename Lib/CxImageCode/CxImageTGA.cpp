/*
 * Reads Targa pictures into the bitmap that CxImage holds and writes that bitmap back as
 * uncompressed true colour. Decode works forward through the file, from header to ID field, colour
 * map and pixels, and tests the format and the size before it creates the bitmap. PixelStream
 * hides whether the pixels are raw or run-length coded, so Decode asks it for a row at a time and
 * only has to place that row by the origin bits.
 */
#include "CxImageTGA.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "CxByteReader.h"

namespace {
#pragma pack(push, 1)
// Read and written as raw bytes, so the packing matters: with natural alignment colorMapFirst
// would move from offset 3 to 4 and every later field would shift too.
struct TgaHeader {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t colorMapFirst;
  uint16_t colorMapLength;
  uint8_t colorMapDepth;
  uint16_t xOrigin;
  uint16_t yOrigin;
  uint16_t width;
  uint16_t height;
  uint8_t pixelDepth;
  uint8_t descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18 && offsetof(TgaHeader, colorMapDepth) == 7 &&
              offsetof(TgaHeader, width) == 12 && offsetof(TgaHeader, pixelDepth) == 16);

// TGA_RLE is a flag added to one of the other three: type 10 is 8 + 2, run-length coded true
// colour.
enum { TGA_MAPPED = 1, TGA_TRUECOLOR = 2, TGA_GRAY = 3, TGA_RLE = 8 };

// A 15- or 16-bit pixel (x-r5-g5-b5, little-endian) as 8-bit blue, green, red.
void Expand555(uint16_t p, uint8_t* bgr) {
  // The top three bits are repeated at the bottom so that the full range is reached: 31 gives 248
  // | 7 = 255, where a plain shift would stop at 248.
  const auto widen = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
  bgr[0] = widen(p & 31);
  bgr[1] = widen((p >> 5) & 31);
  bgr[2] = widen((p >> 10) & 31);
}

// The pixel stream: raw, or run-length packets that may run across rows.
class PixelStream {
 public:
  PixelStream(CxFile* file, bool rle, uint32_t bytesPerPixel)
      : m_in(file), m_rle(rle), m_bytes(bytesPerPixel) {}

  // Fills out with count pixels, or gives false when the file ends first. What is left of a packet
  // waits in m_left and m_repeat for the next call: with rows of 3 pixels, a head byte of 0x83
  // starts a run of 4, and its last pixel opens the next row.
  bool Read(uint8_t* out, uint32_t count) {
    if (!m_rle) return m_in.Read(out, size_t(count) * m_bytes);
    while (count > 0) {
      if (m_left == 0) {
        const int head = m_in.Get();
        if (head < 0) return false;
        m_left = (head & 0x7F) + 1;
        m_repeat = head & 0x80;
        if (m_repeat && !m_in.Read(m_value, m_bytes)) return false;
      }
      const uint32_t n = std::min(count, m_left);
      if (m_repeat) {
        for (uint32_t i = 0; i < n; ++i) std::memcpy(out + i * m_bytes, m_value, m_bytes);
      } else if (!m_in.Read(out, size_t(n) * m_bytes)) {
        return false;
      }
      out += size_t(n) * m_bytes;
      count -= n;
      m_left -= n;
    }
    return true;
  }

 private:
  CxByteReader m_in;
  bool m_rle;
  uint32_t m_bytes;
  uint32_t m_left = 0;
  bool m_repeat = false;
  // The pixel a run repeats; four bytes are enough because Decode admits no depth above 32.
  uint8_t m_value[4] = {};
};
}  // namespace

bool CxImageTGA::Decode(CxFile* file) {
  BeginDecode();
  TgaHeader th;
  if (file->Read(&th, sizeof(th), 1) != 1) {
    SetError("not a TGA file");
    return false;
  }
  const int kind = th.imageType & ~TGA_RLE;
  const bool rle = th.imageType & TGA_RLE;
  const uint32_t depth = th.pixelDepth;
  const bool formatOk =
      th.colorMapType <= 1 && th.imageType <= 11 &&
      ((kind == TGA_MAPPED && th.colorMapType == 1 && depth == 8) ||
       (kind == TGA_TRUECOLOR && (depth == 15 || depth == 16 || depth == 24 || depth == 32)) ||
       (kind == TGA_GRAY && depth == 8));
  const uint32_t mapDepth = th.colorMapDepth;
  const bool mapOk =
      th.colorMapType == 0 || mapDepth == 15 || mapDepth == 16 || mapDepth == 24 || mapDepth == 32;
  if (!formatOk || !mapOk) {
    SetError("unsupported TGA format");
    return false;
  }
  if (!CheckHeaderSize(th.width, th.height)) return false;
  if (!file->Seek(th.idLength, SEEK_CUR)) {
    SetError("truncated TGA file");
    return false;
  }

  std::vector<CxRGBQuad> palette(256);
  // The map is read even for a true-colour picture, since the pixels come after it.
  if (th.colorMapType == 1) {
    const uint32_t entry = (mapDepth + 7) / 8;
    std::vector<uint8_t> raw(size_t(th.colorMapLength) * entry);
    if (!raw.empty() && file->Read(raw.data(), raw.size(), 1) != 1) {
      SetError("truncated TGA colour map");
      return false;
    }
    for (uint32_t i = 0; i < th.colorMapLength; ++i) {
      const uint32_t index = th.colorMapFirst + i;
      // An 8-bit index cannot reach entries past 255, so they are read but not kept.
      if (index >= 256) break;
      const uint8_t* e = &raw[i * entry];
      uint8_t bgr[3];
      if (entry == 2)
        Expand555(GetLE16(e), bgr);
      else
        std::memcpy(bgr, e, 3);
      palette[index] = {bgr[0], bgr[1], bgr[2], 0};
    }
  }

  const uint32_t w = th.width, h = th.height;
  const uint32_t bytesPerPixel = (depth + 7) / 8;
  const uint64_t count = uint64_t(w) * h;
  // A run-length packet of two bytes or more gives at most 128 pixels, so a file cannot
  // describe more than 64 pixels per byte left.
  const uint64_t left = uint64_t(std::max<int64_t>(file->Remaining(), 0));
  // The product needs 64 bits: 65535 x 65535 pixels of 4 bytes are over 17 billion. Testing before
  // Create keeps a short file from claiming a large bitmap.
  if ((!rle && count * bytesPerPixel > left) || (rle && count > left * 64)) {
    SetError("truncated TGA pixel data");
    return false;
  }
  // The low four descriptor bits count the alpha bits; when they are zero the fourth byte of each
  // pixel is ignored.
  const bool alpha = depth == 32 && (th.descriptor & 0x0F) != 0;
  const bool mapped = kind != TGA_TRUECOLOR;
  if (!Create(w, h, mapped ? 8 : 24) || (alpha && !AlphaCreate())) return false;
  if (kind == TGA_MAPPED) std::copy(palette.begin(), palette.end(), GetPalette());
  const bool topOrigin = th.descriptor & 0x20;
  const bool rightOrigin = th.descriptor & 0x10;
  PixelStream in(file, rle, bytesPerPixel);
  std::vector<uint8_t> pixels(size_t(w) * bytesPerPixel);
  for (uint32_t r = 0; r < h; ++r) {
    if (!in.Read(pixels.data(), w)) {
      Destroy();
      SetError("truncated TGA pixel data");
      return false;
    }
    // Stored rows run from the bottom up, so a top-origin file is turned over: with h = 4 its
    // first row goes to row 3.
    const uint32_t row = topOrigin ? h - 1 - r : r;
    uint8_t* dst = GetBits(row);
    uint8_t* dstAlpha = alpha ? GetAlpha() + size_t(row) * w : nullptr;
    for (uint32_t c = 0; c < w; ++c) {
      const uint32_t x = rightOrigin ? w - 1 - c : c;
      const uint8_t* p = &pixels[size_t(c) * bytesPerPixel];
      if (mapped) {
        dst[x] = p[0];
      } else if (bytesPerPixel == 2) {
        Expand555(GetLE16(p), dst + 3 * x);
      } else {
        std::memcpy(dst + 3 * x, p, 3);
        if (dstAlpha) dstAlpha[x] = p[3];
      }
    }
  }
  return true;
}

bool CxImageTGA::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t w = GetWidth(), h = GetHeight();
  const bool alpha = HasAlpha();
  // Bottom-left origin: the stored rows go out in their own order.
  TgaHeader th{0,
               0,
               TGA_TRUECOLOR,
               0,
               0,
               0,
               0,
               0,
               uint16_t(w),
               uint16_t(h),
               uint8_t(alpha ? 32 : 24),
               uint8_t(alpha ? 8 : 0)};
  bool ok = file->Write(&th, sizeof(th), 1) == 1;
  std::vector<uint8_t> bgr(size_t(w) * 3), row(size_t(w) * (alpha ? 4 : 3));
  for (uint32_t y = 0; ok && y < h; ++y) {
    // Rows are fetched as three bytes per pixel whatever the bitmap's depth, which is why the
    // header never announces a colour map.
    GetRowBGR(y, bgr.data());
    if (alpha) {
      const uint8_t* a = GetAlpha() + size_t(y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        std::memcpy(&row[4 * x], &bgr[3 * x], 3);
        row[4 * x + 3] = a[x];
      }
      ok = file->Write(row.data(), row.size(), 1) == 1;
    } else {
      ok = file->Write(bgr.data(), bgr.size(), 1) == 1;
    }
  }
  if (!ok) SetError("write error");
  return ok;
}
