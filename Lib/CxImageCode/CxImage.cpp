/*
 * Holds one picture and passes decoding and encoding to the codec class chosen by the format
 * number. A decode runs in a fresh codec object that first copies this image's settings; success
 * moves the codec's picture here through Transfer. An encode moves the picture into the codec and
 * back again, whatever the outcome. Load and Save add the file handling, and Save commits its
 * output after a successful encode. Pixel and alpha planes come from AllocatePixels, whose size
 * threshold the deleter must apply again.
 */
#include "CxImage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CxFile.h"
#include "CxImageBMP.h"
#include "CxImageGIF.h"
#include "CxImageJPG.h"
#include "CxImagePCX.h"
#include "CxImagePNG.h"
#include "CxImageTGA.h"
#include "CxImageTIF.h"
#include "SafeFile.h"

namespace {
// From this size on a picture gets a mapping of its own.
constexpr size_t kMappedBytes = size_t(8) << 20;
}  // namespace

// bytes has to be the size the block was requested with, because the same threshold decides here
// between munmap and free.
void CxImage::PixelMemory::operator()(uint8_t* bits) const {
  if (bytes >= kMappedBytes) munmap(bits, bytes);
  else std::free(bits);
}

// Zeroed memory whose pages the system commits only as they are first written, so a decoder
// that refuses a damaged file after a few rows has cost little.
std::unique_ptr<uint8_t[], CxImage::PixelMemory> CxImage::AllocatePixels(size_t bytes) {
  // A 24-bit picture of 1600 × 1200 takes 5760000 bytes and comes from the heap; one of 2000 ×
  // 1500 takes 9000000, above the 8388608 limit, and is mapped.
  if (bytes < kMappedBytes)
    return std::unique_ptr<uint8_t[], PixelMemory>(static_cast<uint8_t*>(std::calloc(bytes, 1)), PixelMemory{bytes});
  void* bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (bits == MAP_FAILED) return std::unique_ptr<uint8_t[], PixelMemory>(nullptr, PixelMemory{bytes});
  // This is a hint, so its result is ignored: if it is refused, ordinary pages serve as well.
  madvise(bits, bytes, MADV_HUGEPAGE);
  return std::unique_ptr<uint8_t[], PixelMemory>(static_cast<uint8_t*>(bits), PixelMemory{bytes});
}

void CxImage::Startup() {
  Destroy();
  m_nTransIndex = -1;
  m_nXDPI = m_nYDPI = 72;
  m_nJpegQuality = 75;
  m_nJpegYUVSample = 1;
  m_pJpgAdpQTable = nullptr;
  m_nMaxSide = kMaxSide;
  m_nMaxPixels = kMaxPixels;
  m_bOversized = false;
  m_nHeaderWidth = m_nHeaderHeight = 0;
  m_szLastError[0] = 0;
}

bool CxImage::Create(uint32_t width, uint32_t height, uint32_t bpp) {
  Destroy();
  // These are the fixed limits of the class. The caller's narrower ones are applied earlier, by
  // CheckHeaderSize.
  if ((bpp != 8 && bpp != 24) || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide || uint64_t(width) * height > kMaxPixels) {
    SetError("unsupported image size or depth");
    return false;
  }
  // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 4 words
  // or 16 bytes for 15 bytes of pixels.
  const uint32_t effWidth = ((width * bpp + 31) / 32) * 4;
  m_pBits = AllocatePixels(size_t(effWidth) * height);
  if (!m_pBits) {
    SetError("out of memory");
    return false;
  }
  if (bpp == 8) {
    m_palette.reset(new (std::nothrow) CxRGBQuad[256]);
    if (!m_palette) {
      // IsValid looks at the pixels alone, so they must go too or the image would pass as valid
      // without a palette.
      Destroy();
      SetError("out of memory");
      return false;
    }
  }
  // The dimensions are set once all memory is there, so a failed Create leaves an empty image.
  m_nWidth = width;
  m_nHeight = height;
  m_nBpp = bpp;
  m_nEffWidth = effWidth;
  if (bpp == 8) SetGrayPalette();
  return true;
}

// Resolution, transparent index, limits and error text stay. Create relies on this: it calls
// Destroy after a decoder has already taken its caller's limits.
void CxImage::Destroy() {
  m_pBits.reset();
  m_pAlpha.reset();
  m_palette.reset();
  m_nWidth = m_nHeight = m_nBpp = m_nEffWidth = 0;
}

void CxImage::Transfer(CxImage& from) {
  // Without this test the Destroy at the end would throw away the image's own pixels.
  if (&from == this) return;
  m_pBits = std::move(from.m_pBits);
  m_pAlpha = std::move(from.m_pAlpha);
  m_palette = std::move(from.m_palette);
  m_nWidth = from.m_nWidth;
  m_nHeight = from.m_nHeight;
  m_nBpp = from.m_nBpp;
  m_nEffWidth = from.m_nEffWidth;
  m_nTransIndex = from.m_nTransIndex;
  m_nXDPI = from.m_nXDPI;
  m_nYDPI = from.m_nYDPI;
  CopySettings(from);
  m_bOversized = from.m_bOversized;
  m_nHeaderWidth = from.m_nHeaderWidth;
  m_nHeaderHeight = from.m_nHeaderHeight;
  std::memcpy(m_szLastError, from.m_szLastError, sizeof(m_szLastError));
  // The moves leave the source's dimensions behind; this clears them so that they agree with its
  // missing planes.
  from.Destroy();
}

void CxImage::CopySettings(const CxImage& from) {
  m_nJpegQuality = from.m_nJpegQuality;
  m_nJpegYUVSample = from.m_nJpegYUVSample;
  m_pJpgAdpQTable = from.m_pJpgAdpQTable;
  m_nMaxSide = from.m_nMaxSide;
  m_nMaxPixels = from.m_nMaxPixels;
}

uint8_t* CxImage::GetBits(uint32_t row) const {
  if (!m_pBits || row >= m_nHeight) return nullptr;
  return m_pBits.get() + size_t(row) * m_nEffWidth;
}

void CxImage::GetRowBGR(uint32_t row, uint8_t* bgr) const {
  const uint8_t* src = GetBits(row);
  if (!src) return;
  if (m_nBpp == 24) {
    std::memcpy(bgr, src, size_t(m_nWidth) * 3);
    return;
  }
  for (uint32_t x = 0; x < m_nWidth; ++x) {
    // Create allocates 256 entries, so every value of an index byte is in range.
    const CxRGBQuad& c = m_palette[src[x]];
    bgr[3 * x] = c.b;
    bgr[3 * x + 1] = c.g;
    bgr[3 * x + 2] = c.r;
  }
}

void CxImage::SetGrayPalette() {
  if (!m_palette) return;
  for (int i = 0; i < 256; ++i) m_palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
}

bool CxImage::IsGrayScale() const {
  if (m_nBpp != 8 || !m_palette) return false;
  for (int i = 0; i < 256; ++i) {
    const CxRGBQuad& c = m_palette[i];
    if (c.b != i || c.g != i || c.r != i) return false;
  }
  return true;
}

bool CxImage::AlphaCreate() {
  // An existing plane is kept with its values, not reset to opaque.
  if (m_pAlpha) return true;
  if (!AlphaAllocate()) return false;
  std::memset(m_pAlpha.get(), 255, size_t(m_nWidth) * m_nHeight);
  return true;
}

// Replaces an earlier plane with a zeroed one, so pixels stay fully transparent until written. It
// must follow Create, which sets the dimensions used here.
bool CxImage::AlphaAllocate() {
  if (!m_pBits) return false;
  m_pAlpha = AllocatePixels(size_t(m_nWidth) * m_nHeight);
  return m_pAlpha != nullptr;
}

void CxImage::SetDecodeLimits(uint32_t maxSide, uint64_t maxPixels) {
  // A caller can narrow the limits but not raise them above the class constants.
  m_nMaxSide = std::min(maxSide, kMaxSide);
  m_nMaxPixels = std::min(maxPixels, kMaxPixels);
}

bool CxImage::CheckHeaderSize(uint64_t width, uint64_t height) {
  // Recorded before the checks so that a refused size can still be read; values beyond 32 bits are
  // clamped, not wrapped.
  m_nHeaderWidth = uint32_t(std::min<uint64_t>(width, UINT32_MAX));
  m_nHeaderHeight = uint32_t(std::min<uint64_t>(height, UINT32_MAX));
  if (width == 0 || height == 0) {
    SetError("empty image");
    return false;
  }
  // The side tests come first, so the product is formed only for sides up to 65535 and cannot
  // overflow.
  if (width > m_nMaxSide || height > m_nMaxSide || width * height > m_nMaxPixels) {
    m_bOversized = true;
    SetError("image too large");
    return false;
  }
  return true;
}

namespace {
// One channel of HSLtoRGB: hue in degrees, m1 and m2 the band the channel runs between.
float HueToRGB(float m1, float m2, float hue) {
  // HSLtoRGB passes a hue of 0..360 shifted by at most 120 either way, so one turn is enough to
  // bring it back into range.
  if (hue > 360) hue -= 360;
  else if (hue < 0) hue += 360;
  // The channel climbs from m1 to m2 over the first 60 degrees, holds until 180, falls back by 240
  // and then rests at m1. Between 0 and 1, a hue of 30 or of 210 gives 0.5.
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}
}  // namespace

CxRGBQuad CxImage::RGBtoHSL(CxRGBQuad rgb) {
  // Integer arithmetic on a 0..255 scale; 255 / 6 is a sixth of the hue circle.
  constexpr int kMax = 255;
  const int r = rgb.r, g = rgb.g, b = rgb.b;
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const int l = ((hi + lo) * kMax + kMax) / (2 * kMax);
  int h = kMax * 2 / 3, sat = 0;
  // Differing channels make span and both saturation divisors non-zero. A gray skips the block and
  // keeps hue 170 and saturation 0.
  if (hi != lo) {
    const int span = hi - lo;
    sat = l <= kMax / 2 ? (span * kMax + (hi + lo) / 2) / (hi + lo)
                        : (span * kMax + (2 * kMax - hi - lo) / 2) / (2 * kMax - hi - lo);
    const int rd = ((hi - r) * (kMax / 6) + span / 2) / span;
    const int gd = ((hi - g) * (kMax / 6) + span / 2) / span;
    const int bd = ((hi - b) * (kMax / 6) + span / 2) / span;
    // The strongest channel picks the third of the circle (0, 85 or 170), and the other two shift
    // the hue within it. For red 255, green 0, blue 128, bd is 21 and gd is 42, so h is -21 and is
    // stored as 235.
    if (r == hi) h = bd - gd;
    else if (g == hi) h = kMax / 3 + rd - bd;
    else h = 2 * kMax / 3 + gd - rd;
  }
  CxRGBQuad hsl;
  hsl.r = uint8_t(h);  // a negative hue wraps round the circle
  hsl.g = uint8_t(sat);
  hsl.b = uint8_t(l);
  return hsl;
}

CxRGBQuad CxImage::HSLtoRGB(CxRGBQuad hsl) {
  const float h = float(hsl.r) * 360.0f / 255.0f, sat = float(hsl.g) / 255.0f, l = float(hsl.b) / 255.0f;
  // m1 and m2 lie equally far below and above the lightness; the saturation sets how far.
  const float m2 = l <= 0.5f ? l * (1 + sat) : l + sat - l * sat, m1 = 2 * l - m2;
  CxRGBQuad rgb;
  if (hsl.g == 0) {
    rgb.r = rgb.g = rgb.b = uint8_t(l * 255.0f);
  } else {
    rgb.r = uint8_t(HueToRGB(m1, m2, h + 120) * 255.0f);
    rgb.g = uint8_t(HueToRGB(m1, m2, h) * 255.0f);
    rgb.b = uint8_t(HueToRGB(m1, m2, h - 120) * 255.0f);
  }
  return rgb;
}

void CxImage::SetError(const char* text) {
  // Passing the text as an argument keeps a percent sign in it from being read as a format; longer
  // texts are cut to 255 characters.
  std::snprintf(m_szLastError, sizeof(m_szLastError), "%s", text ? text : "");
}

// A failed decode leaves this image as it was, apart from the error and the refused size.
template <class CODEC>
bool CxImage::DecodeAs(CxFile* file) {
  CODEC codec;
  // A new codec starts with the widest limits; without this copy its header check would not apply
  // the caller's.
  codec.CopySettings(*this);
  if (codec.Decode(file)) {
    Transfer(codec);
    return true;
  }
  m_bOversized = codec.m_bOversized;
  m_nHeaderWidth = codec.m_nHeaderWidth;
  m_nHeaderHeight = codec.m_nHeaderHeight;
  std::memcpy(m_szLastError, codec.m_szLastError, sizeof(m_szLastError));
  return false;
}

template <class CODEC>
bool CxImage::EncodeAs(CxFile* file) {
  CODEC codec;
  // The pixels are moved, not copied, so this image is empty while the codec works.
  codec.Transfer(*this);
  const bool ok = codec.Encode(file);
  // This runs after a failure too: it returns the picture and brings the codec's error text with
  // it.
  Transfer(codec);
  return ok;
}

void CxImage::BeginDecode() {
  m_bOversized = false;
  m_nHeaderWidth = m_nHeaderHeight = 0;
  m_szLastError[0] = 0;
}

bool CxImage::Decode(CxFile* file, int32_t type) {
  BeginDecode();
  if (!file) {
    SetError("no file");
    return false;
  }
  switch (type) {
    case CXIMAGE_FORMAT_BMP:
      return DecodeAs<CxImageBMP>(file);
    case CXIMAGE_FORMAT_GIF:
      return DecodeAs<CxImageGIF>(file);
    case CXIMAGE_FORMAT_JPG:
      return DecodeAs<CxImageJPG>(file);
    case CXIMAGE_FORMAT_PNG:
      return DecodeAs<CxImagePNG>(file);
    case CXIMAGE_FORMAT_TIF:
      return DecodeAs<CxImageTIF>(file);
    case CXIMAGE_FORMAT_TGA:
      return DecodeAs<CxImageTGA>(file);
    case CXIMAGE_FORMAT_PCX:
      return DecodeAs<CxImagePCX>(file);
    default:
      SetError("unknown format");
      return false;
  }
}

bool CxImage::Encode(CxFile* file, int32_t type) {
  if (!file || !IsValid()) {
    SetError(file ? "no image" : "no file");
    return false;
  }
  switch (type) {
    case CXIMAGE_FORMAT_BMP:
      return EncodeAs<CxImageBMP>(file);
    case CXIMAGE_FORMAT_GIF:
      return EncodeAs<CxImageGIF>(file);
    case CXIMAGE_FORMAT_JPG:
      return EncodeAs<CxImageJPG>(file);
    case CXIMAGE_FORMAT_PNG:
      return EncodeAs<CxImagePNG>(file);
    case CXIMAGE_FORMAT_TIF:
      return EncodeAs<CxImageTIF>(file);
    case CXIMAGE_FORMAT_TGA:
      return EncodeAs<CxImageTGA>(file);
    case CXIMAGE_FORMAT_PCX:
      return EncodeAs<CxImagePCX>(file);
    default:
      SetError("unknown format");
      return false;
  }
}

bool CxImage::Load(const char* utf8Path, int32_t type) {
  CxIOFile file;
  if (!file.Open(utf8Path, "rb")) {
    // Decode is not reached on this path, so the results of an earlier decode are cleared here.
    BeginDecode();
    SetError("cannot open the file");
    return false;
  }
  return Decode(&file, type);
}

bool CxImage::Save(const char* utf8Path, int32_t type) {
  // Format and picture are checked before the output is opened, so a refusal touches no file. A
  // new format needs a case here as well as in Encode.
  switch (type) {
    case CXIMAGE_FORMAT_BMP:
    case CXIMAGE_FORMAT_GIF:
    case CXIMAGE_FORMAT_JPG:
    case CXIMAGE_FORMAT_PNG:
    case CXIMAGE_FORMAT_TIF:
    case CXIMAGE_FORMAT_TGA:
    case CXIMAGE_FORMAT_PCX:
      break;
    default:
      SetError("unknown format");
      return false;
  }
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  CSafeFileWriter out;
  if (!utf8Path || !out.Open(utf8Path)) {
    SetError("cannot create the file");
    return false;
  }
  // The stream is borrowed: CxIOFile will not close it, which leaves it to the writer for Commit
  // or Abandon.
  CxIOFile file(out.Stream());
  if (!Encode(&file, type)) {
    out.Abandon();
    return false;
  }
  if (!out.Commit()) {
    SetError("write error");
    return false;
  }
  return true;
}
