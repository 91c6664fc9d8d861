/*
 * Reads PCX pictures into the bottom-up image and writes any valid image as run-length coded
 * 24-bit PCX. Decoding checks the header, its sizes and the amount of data before creating the
 * image, then settles the palette, then pulls one line of all planes at a time through a single
 * reader and turns it into palette indexes or blue, green, red pixels. Encoding goes the other
 * way: each row is split into red, green and blue planes, whose runs are collected in one buffer
 * and written per line.
 */
#include "CxImagePCX.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "CxByteReader.h"

namespace {
#pragma pack(push, 1)
// Filled straight from the file's first 128 bytes, so it must stay packed and keep its field
// order.
struct PcxHeader {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bitsPerPixel;
  uint16_t xMin, yMin, xMax, yMax;
  uint16_t hDpi, vDpi;
  uint8_t colorMap[48];
  uint8_t reserved;
  uint8_t planes;
  uint16_t bytesPerLine;
  uint16_t paletteInfo;
  uint16_t hScreenSize, vScreenSize;
  uint8_t filler[54];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128 && offsetof(PcxHeader, hDpi) == 12 &&
              offsetof(PcxHeader, colorMap) == 16 && offsetof(PcxHeader, planes) == 65 &&
              offsetof(PcxHeader, bytesPerLine) == 66);

constexpr size_t kPaletteBytes = 769;  // 0x0C then 256 red, green, blue triples

// Run-length coded scan-line bytes; runs may cross scan lines.
class LineReader {
 public:
  LineReader(CxFile* file, bool rle) : m_in(file), m_rle(rle) {}
  // Gives exactly n bytes, or false when the input ends first. What is left of a run stays in
  // m_left and m_value for the next call.
  bool Read(uint8_t* out, size_t n) {
    if (!m_rle) return m_in.Read(out, n);
    while (n > 0) {
      if (m_left == 0) {
        const int c = m_in.Get();
        if (c < 0) return false;
        // Two top bits set mark a count: C5 07 gives five bytes of 07. A count of zero leaves
        // m_left at 0, so the loop simply reads the next code.
        if ((c & 0xC0) == 0xC0) {
          const int v = m_in.Get();
          if (v < 0) return false;
          m_left = c & 0x3F;
          m_value = uint8_t(v);
        } else {
          m_left = 1;
          m_value = uint8_t(c);
        }
      }
      const size_t take = std::min(n, m_left);
      std::memset(out, m_value, take);
      out += take;
      n -= take;
      m_left -= take;
    }
    return true;
  }

 private:
  CxByteReader m_in;
  bool m_rle;
  size_t m_left = 0;
  uint8_t m_value = 0;
};

// A lone value of 0xC0 or more would read back as a count, so it gets a count of one: C8 is
// written as C1 C8. The count must be 1 to 63 to fit the low six bits.
void PutRun(std::vector<uint8_t>& out, uint8_t value, uint32_t count) {
  if (count > 1 || (value & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 | count));
  out.push_back(value);
}

// One plane's bytes of one line, as runs that never cross the line.
void EncodeLine(const uint8_t* line, uint32_t n, std::vector<uint8_t>& out) {
  uint32_t i = 0;
  while (i < n) {
    uint32_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
    PutRun(out, line[i], run);
    i += run;
  }
}
}  // namespace

bool CxImagePCX::Decode(CxFile* file) {
  BeginDecode();
  const int64_t start = file->Tell();
  const int64_t size = file->Size();
  PcxHeader ph;
  if (start < 0 || size < 0 || file->Read(&ph, sizeof(ph), 1) != 1 || ph.manufacturer != 0x0A ||
      ph.encoding > 1) {
    SetError("not a PCX file");
    return false;
  }
  const uint32_t bpp = ph.bitsPerPixel, planes = ph.planes;
  const bool indexed = planes == 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8);
  const bool planar = bpp == 1 && planes >= 2 && planes <= 4;
  const bool truecolor = bpp == 8 && (planes == 3 || planes == 4);
  if ((!indexed && !planar && !truecolor) || ph.xMax < ph.xMin || ph.yMax < ph.yMin) {
    SetError("unsupported PCX format");
    return false;
  }
  // The corners are inclusive: 0 to 639 is 640 pixels.
  const uint32_t w = uint32_t(ph.xMax - ph.xMin) + 1, h = uint32_t(ph.yMax - ph.yMin) + 1;
  if (!CheckHeaderSize(w, h)) return false;
  const uint32_t lineBytes = ph.bytesPerLine;
  // Each plane's line must hold all the pixels, as the loops below index it by x: 10 pixels of 1
  // bit need 2 bytes, since 8 bits are too few.
  if (uint64_t(lineBytes) * 8 < uint64_t(w) * bpp) {
    SetError("bad PCX line length");
    return false;
  }
  // A run of two bytes gives at most 63 bytes.
  const uint64_t needed = uint64_t(lineBytes) * planes * h;
  const uint64_t left = uint64_t(size - start) - sizeof(ph);
  // 63 bytes from two is under 32 per byte, so a file failing this cannot fill the picture; it is
  // refused before memory is taken for it.
  if ((ph.encoding == 0 && needed > left) || needed > left * 32) {
    SetError("truncated PCX pixel data");
    return false;
  }

  std::vector<CxRGBQuad> palette(256);
  if (indexed && bpp == 8) {
    uint8_t raw[kPaletteBytes];
    const bool found = size - start >= int64_t(sizeof(ph) + kPaletteBytes) &&
                       file->Seek(size - int64_t(kPaletteBytes), SEEK_SET) &&
                       file->Read(raw, kPaletteBytes, 1) == 1 && raw[0] == 0x0C;
    for (int i = 0; i < 256; ++i) {
      palette[i] = found ? CxRGBQuad{raw[1 + 3 * i + 2], raw[1 + 3 * i + 1], raw[1 + 3 * i], 0}
                         : CxRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    // The palette was looked for at the file's end, so return to the first pixel byte.
    if (!file->Seek(start + int64_t(sizeof(ph)), SEEK_SET)) return false;
  } else if (indexed && bpp == 1) {
    palette[1] = {255, 255, 255, 0};
  } else if (!truecolor) {
    for (int i = 0; i < 16; ++i)
      palette[i] = {ph.colorMap[3 * i + 2], ph.colorMap[3 * i + 1], ph.colorMap[3 * i], 0};
  }

  if (!Create(w, h, truecolor ? 24 : 8)) return false;
  if (!truecolor) std::copy(palette.begin(), palette.end(), GetPalette());
  if (ph.hDpi > 0) SetXDPI(ph.hDpi);
  if (ph.vDpi > 0) SetYDPI(ph.vDpi);
  // One reader serves the whole picture; a new one per line would drop the rest of a run that
  // crosses lines.
  LineReader in(file, ph.encoding == 1);
  std::vector<uint8_t> line(size_t(lineBytes) * planes);
  for (uint32_t y = 0; y < h; ++y) {
    if (!in.Read(line.data(), line.size())) {
      Destroy();
      SetError("truncated PCX pixel data");
      return false;
    }
    uint8_t* dst = GetBits(h - 1 - y);
    for (uint32_t x = 0; x < w; ++x) {
      if (truecolor) {
        dst[3 * x + 2] = line[x];
        dst[3 * x + 1] = line[lineBytes + x];
        dst[3 * x] = line[2 * size_t(lineBytes) + x];
      } else if (planar) {
        uint8_t index = 0;
        // Plane p supplies bit p of the index, leftmost pixel in the top bit: x = 10 is bit 5 of
        // byte 1 in every plane.
        for (uint32_t p = 0; p < planes; ++p)
          index |= uint8_t(((line[p * size_t(lineBytes) + x / 8] >> (7 - x % 8)) & 1) << p);
        dst[x] = index;
      } else {
        const uint32_t perByte = 8 / bpp;
        // The leftmost pixel sits in the highest bits: at 2 bits, x = 5 is in byte 1, shifted down
        // by 4.
        const uint32_t shift = (perByte - 1 - x % perByte) * bpp;
        dst[x] = uint8_t((line[x / perByte] >> shift) & ((1u << bpp) - 1));
      }
    }
  }
  return true;
}

bool CxImagePCX::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const uint32_t w = GetWidth(), h = GetHeight();
  const uint32_t lineBytes = w + (w & 1);  // even, as readers expect
  // The field has 16 bits. A width of 65535 rounds up to 65536 and is refused, so 65534 is the
  // widest.
  if (lineBytes > 0xFFFF) {
    SetError("image too wide for PCX");
    return false;
  }
  PcxHeader ph{};
  ph.manufacturer = 0x0A;
  ph.version = 5;
  ph.encoding = 1;
  ph.bitsPerPixel = 8;
  ph.xMax = uint16_t(w - 1);
  ph.yMax = uint16_t(h - 1);
  ph.hDpi = uint16_t(std::clamp(GetXDPI(), 0, 0xFFFF));
  ph.vDpi = uint16_t(std::clamp(GetYDPI(), 0, 0xFFFF));
  ph.planes = 3;
  ph.bytesPerLine = uint16_t(lineBytes);
  ph.paletteInfo = 1;
  bool ok = file->Write(&ph, sizeof(ph), 1) == 1;
  // With an odd width the plane's last byte is never assigned and stays the zero set here.
  std::vector<uint8_t> bgr(size_t(w) * 3), plane(lineBytes), out;
  for (uint32_t y = 0; ok && y < h; ++y) {
    GetRowBGR(h - 1 - y, bgr.data());
    out.clear();
    for (int channel = 2; channel >= 0; --channel) {
      for (uint32_t x = 0; x < w; ++x) plane[x] = bgr[3 * x + channel];
      EncodeLine(plane.data(), lineBytes, out);
    }
    ok = file->Write(out.data(), out.size(), 1) == 1;
  }
  if (!ok) SetError("write error");
  return ok;
}
