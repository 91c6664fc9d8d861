/*
 * Converts images between the exchange file's bytes and the working pixel format. Reading checks
 * the header and file size, decodes each colour sample through a curve table, and only then mixes
 * the primaries, since that mix is valid on linear values alone. Writing runs the same steps
 * backwards: primaries first, then the curve. LoadExchangeFile and SaveExchangeFile add the file
 * handling around these two; loading deletes its source after success, and saving commits only
 * after a complete write.
 */
#include "PluginExchange.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "SafeFile.h"

namespace {
constexpr double kFull = 65535.0;

// To the nearest sample: truncating in both directions would darken every round trip.
unsigned short ToSample(double x) { return (unsigned short)std::lround(std::clamp(x * kFull, 0.0, kFull)); }
// Clamps before the cast, because converting an out-of-range double to unsigned short is
// undefined. The cast itself drops the fraction.
unsigned short Clamp16(double v) { return (unsigned short)std::clamp(v, 0.0, kFull); }

uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The bytes are widened to unsigned before shifting, so a high top byte cannot overflow a signed
// int. A value with the top bit set comes out negative, which ReadExchangeImage rejects as a side
// below 1.
int32_t LoadLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void StoreLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

// Below the threshold the curve is a straight line: 1000 gives 1000 / 12.92 = 77.4, so 77.
// LineToGamma turns 77 into 995, so dark samples do not survive a round trip exactly.
unsigned short GammaToLine(unsigned short v) {
  const double x = v / kFull;
  return ToSample(x < 0.0404499 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
}

unsigned short LineToGamma(unsigned short v) {
  const double x = v / kFull;
  return ToSample(x < 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 0.4166666666666667) - 0.055);
}

namespace {
// Linear Adobe RGB primaries to sRGB primaries, then the encoding (LineToGamma or its table).
template <class Encode>
CPixel16 ToExchangePixel(CPixel16 pixel, const Encode& encode) {
  const double r = pixel.r, g = pixel.g, b = pixel.b;
  // Greys stay as they are, because r - g and b - g are 0. With r = 40000 and g = 20000, red
  // becomes 47966; with r = 0 and g = 10000 it would be -3983 and is clamped to 0. Such clipped
  // colours are not recovered by reading the file back.
  const unsigned short rs = Clamp16(std::trunc(r + 0.39832 * (r - g)));
  const unsigned short bs = Clamp16(std::trunc(b + 0.0429289 * (b - g)));
  return CPixel16(encode(rs), encode(pixel.g), encode(bs), pixel.a);
}

// A curve over every 16-bit sample.
std::vector<unsigned short> CurveTable(unsigned short (*curve)(unsigned short)) {
  std::vector<unsigned short> table(65536);
  for (size_t v = 0; v < table.size(); ++v) table[v] = curve((unsigned short)v);
  return table;
}
}  // namespace

CPixel16 aRGBToGamma16(CPixel16 pixel) { return ToExchangePixel(pixel, LineToGamma); }

bool ReadExchangeImage(FILE* file, uint64_t fileSize, CTarnholtImage16* image, int* channels) {
  if (!file || !image) return false;
  uint8_t head[kExchangeHeaderBytes];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
  const int32_t w = LoadLE32(head), h = LoadLE32(head + 4);
  const int c = head[8];
  if (c != 3 && c != 4) return false;
  if (w < 1 || h < 1 || w > kExchangeMaxSide || h > kExchangeMaxSide) return false;
  const uint64_t rowSamples = uint64_t(w) * uint64_t(c);
  // A 2 x 1 image with 3 channels needs 9 + 6 * 1 * 2 = 21 bytes. The largest permitted image
  // needs about 3.2 billion, hence the 64-bit product. Checking before any allocation keeps a
  // short file from claiming a huge image.
  if (fileSize != kExchangeHeaderBytes + rowSamples * uint64_t(h) * 2) return false;

  // Decoded into a scratch image, so that a short read leaves the caller's as it was.
  CTarnholtImage16 read;
  std::vector<uint8_t> row;
  std::vector<unsigned short> decode;
  try {
    row.resize(rowSamples * 2);
    decode = CurveTable(GammaToLine);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!read.Create(uint32_t(w), uint32_t(h))) return false;
  for (int32_t y = 0; y < h; ++y) {
    if (std::fread(row.data(), 1, row.size(), file) != row.size()) return false;
    CPixel16* out = read.GetBuffer(0, uint32_t(y));
    const uint8_t* in = row.data();
    for (int32_t x = 0; x < w; ++x, in += 2 * c) {
      const double r = decode[LoadLE16(in)], g = decode[LoadLE16(in + 2)], b = decode[LoadLE16(in + 4)];
      // Both pairs of weights sum to slightly more than 1, so truncation does not lower a grey by
      // one: 65535 gives 65535.13 here and stays 65535.
      out[x].r = Clamp16(std::trunc(0.715146 * r + 0.284856 * g));
      out[x].g = (unsigned short)g;
      out[x].b = Clamp16(std::trunc(0.041166 * g + 0.958839 * b));
      out[x].a = c == 4 ? LoadLE16(in + 6) : 65535;
    }
  }
  if (!image->DuplicateFrom(&read)) return false;
  if (channels) *channels = c;
  return true;
}

bool LoadExchangeFile(const std::string& utf8Path, CTarnholtImage16* image, int* channels) {
  FILE* file = std::fopen(utf8Path.c_str(), "rb");
  if (!file) return false;
  struct stat st {};
  // The size comes from the open stream, so it belongs to the very file being read. Anything but a
  // regular file is refused before a byte is read.
  bool done = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) &&
              ReadExchangeImage(file, uint64_t(st.st_size), image, channels);
  std::fclose(file);
  // While the host waits for the result the file must not exist; a file that was not ours
  // to read is never removed.
  if (done) unlink(utf8Path.c_str());
  return done;
}

bool WriteExchangeImage(CSafeFileWriter& writer, const CTarnholtImage16* image) {
  if (!image || !image->m_pBuffer) return false;
  uint8_t head[kExchangeHeaderBytes];
  StoreLE32(head, image->m_nWidth);
  StoreLE32(head + 4, image->m_nHeight);
  head[8] = 4;
  if (!writer.Write(head, sizeof head)) return false;
  std::vector<uint8_t> row;
  std::vector<unsigned short> encode;
  try {
    row.resize(size_t(image->m_nWidth) * 8);
    // The curve on every sample value once, not on every sample: a 24-megapixel result is
    // written in a fraction of the time.
    encode = CurveTable(LineToGamma);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto lookUp = [&encode](unsigned short v) { return encode[v]; };
  for (uint32_t y = 0; y < image->m_nHeight; ++y) {
    const CPixel16* in = image->GetBuffer(0, y);
    uint8_t* out = row.data();
    for (uint32_t x = 0; x < image->m_nWidth; ++x, out += 8) {
      const CPixel16 p = ToExchangePixel(in[x], lookUp);
      StoreLE16(out, p.r);
      StoreLE16(out + 2, p.g);
      StoreLE16(out + 4, p.b);
      StoreLE16(out + 6, p.a);
    }
    if (!writer.Write(row.data(), row.size())) return false;
  }
  return true;
}

bool SaveExchangeFile(const std::string& utf8Path, const CTarnholtImage16* image) {
  CSafeFileWriter writer;
  // The chain stops at the first failure, so Commit is reached only after the header and all rows
  // were written.
  return writer.Open(utf8Path) && WriteExchangeImage(writer, image) && writer.Commit();
}
