#include "ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "CPU.h"
#include "Channel.h"
#include "ParallelFor.h"
#include "SafeFile.h"
#include "TarnholtAssert.h"
#include "WideString.h"

uint16_t g_sRGB[256];
uint16_t g_AdobeRGB[256];
uint8_t g_sRGBTab[65536];
uint8_t g_AdobeRGBTab[65536];

namespace {
// Files name their colour space with values the program does not know (3 and up); those are
// read as sRGB rather than left unconverted.
bool IsAdobeRGB(int type) { return type == 2; }

// Truncates towards zero, then clamps to a 16-bit value.
int ClampWord(double v) { return std::clamp(int(v), 0, 65535); }

// 8-bit alpha 255 is opaque in 16 bits too; other values keep their scale.
uint16_t Alpha8To16(uint8_t a) { return a == 255 ? 65535 : uint16_t(a << 8); }

// The sRGB-to-working primaries of linear values, truncated.
uint16_t WorkingRed(double r, double g) { return uint16_t(0.715146 * r + 0.284856 * g); }
uint16_t WorkingBlue(double g, double b) { return uint16_t(0.041166 * g + 0.958839 * b); }

// WorkingRed and WorkingBlue of every pair of 8-bit sRGB codes (red or blue with green), built
// with the other tables: an 8-bit pixel converts by lookups alone, to the same values.
uint16_t g_RedFrom8[256 * 256];
uint16_t g_BlueFrom8[256 * 256];

CPixel16 SRGB8To16(CPixel8 p) {
  return CPixel16(g_RedFrom8[p.r << 8 | p.g], g_sRGB[p.g], g_BlueFrom8[p.b << 8 | p.g], Alpha8To16(p.a));
}

CPixel16 ARGB8To16(CPixel8 p) { return CPixel16(g_sRGB[p.r], g_sRGB[p.g], g_sRGB[p.b], Alpha8To16(p.a)); }

// The working-to-sRGB primaries: red and blue recomputed and clamped, green and alpha kept.
inline CPixel16 WorkingToSRGBPrimaries(CPixel16 p) {
  const double r = p.r, g = p.g, b = p.b;
  return CPixel16(uint16_t(ClampWord(r + 0.39832 * (r - g))), p.g, uint16_t(ClampWord(b + 0.0429289 * (b - g))), p.a);
}

inline CPixel8 Pixel16ToSRGB8(CPixel16 p) {
  const CPixel16 q = WorkingToSRGBPrimaries(p);
  return CPixel8(g_sRGBTab[q.r], g_sRGBTab[q.g], g_sRGBTab[q.b], uint8_t(p.a >> 8));
}

// Pixels per run below which a conversion stays on the calling thread: about a millisecond of
// work, far more than starting a thread costs.
constexpr uint32_t kMinRunPixels = 1 << 18;

// Runs body(first, n) over runs of [0, count) pixels, spread over the processors for big images.
// Each pixel is converted on its own, so the split never changes a result.
void ForPixelRuns(uint32_t count, const std::function<void(uint32_t, uint32_t)>& body) {
  const int runs = int(std::min<uint32_t>(count / kMinRunPixels + 1, uint32_t(ProcessorCount())));
  ParallelFor(0, runs, runs, 1, [&](int first, int last) {
    const uint32_t from = uint32_t(uint64_t(count) * uint32_t(first) / uint32_t(runs));
    const uint32_t to = uint32_t(uint64_t(count) * uint32_t(last) / uint32_t(runs));
    body(from, to - from);
  });
}

template <class PLANE, class CODE>
void DumpPlane(const PLANE& plane, const wchar_t* path, CODE code) {
  const size_t count = size_t(plane.m_nWidth) * plane.m_nHeight;
  CTarnholtImage8 image;
  if (!plane.m_pBuffer || count == 0 || !image.Create(plane.m_nWidth, plane.m_nHeight)) return;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t v = code(plane.m_pBuffer[i]);
    image.m_pBuffer[i] = CPixel8(v, v, v, 255);
  }
  image.SaveToFile(path, false);
}

double HueOfHSL(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}
}  // namespace

void InitImageCore() {
  static std::once_flag once;
  std::call_once(once, CColorSpace::Init);
}

void CColorSpace::Init() {
  for (int i = 0; i < 256; ++i) {
    const double b = i / 256.0;
    g_AdobeRGB[i] = uint16_t(65536 * std::pow(b, 2.19921875) + 0.5);
    const double l = b < 0.0404499 ? b / 12.92 : std::pow((b + 0.055) / 1.055, 2.4);
    g_sRGB[i] = uint16_t(65536 * l + 0.5);
  }
  for (int c = 0; c < 256; ++c)
    for (int g = 0; g < 256; ++g) {
      g_RedFrom8[c << 8 | g] = WorkingRed(g_sRGB[c], g_sRGB[g]);
      g_BlueFrom8[c << 8 | g] = WorkingBlue(g_sRGB[g], g_sRGB[c]);
    }
  for (int i = 0; i < 65536; ++i) {
    const double x = i / 65536.0;
    const double e = x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
    g_sRGBTab[i] = uint8_t(std::min(255, int(256 * e + 0.5)));
    g_AdobeRGBTab[i] = uint8_t(std::min(255, int(256 * std::pow(x, 0.4547069271758437))));
  }
}

double CColorSpace::LineToGamma(double x) {
  return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double CColorSpace::GammaToLine(double x) {
  return x < 0.0404499 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

void CColorSpace::ToARGB16(const CTarnholtImage8* src, CTarnholtImage16* dst, int type) {
  if (IsAdobeRGB(type))
    FromARGBTo16(src, dst);
  else
    FromSRGBTo16(src, dst);
}

void CColorSpace::FromSRGBTo16(const CTarnholtImage8* src, CTarnholtImage16* dst) {
  TARNHOLT_ASSERT(src && dst && src->m_nTotalPixel == dst->m_nTotalPixel);
  ForPixelRuns(src->m_nTotalPixel, [&](uint32_t first, uint32_t n) {
    PixelsFrom8(dst->m_pBuffer + first, src->m_pBuffer + first, n, 1);
  });
}

void CColorSpace::FromARGBTo16(const CTarnholtImage8* src, CTarnholtImage16* dst) {
  TARNHOLT_ASSERT(src && dst && src->m_nTotalPixel == dst->m_nTotalPixel);
  ForPixelRuns(src->m_nTotalPixel, [&](uint32_t first, uint32_t n) {
    PixelsFrom8(dst->m_pBuffer + first, src->m_pBuffer + first, n, 2);
  });
}

void CColorSpace::PixelsFrom8(CPixel16* dst, const CPixel8* src, uint32_t n, int type) {
  if (IsAdobeRGB(type))
    for (uint32_t i = 0; i < n; ++i) dst[i] = ARGB8To16(src[i]);
  else
    for (uint32_t i = 0; i < n; ++i) dst[i] = SRGB8To16(src[i]);
}

void CColorSpace::ToSRGB(const CTarnholtImage16* src, CTarnholtImage8* dst) {
  TARNHOLT_ASSERT(src && dst && src->m_nTotalPixel == dst->m_nTotalPixel);
  PixelToSRGB8(src->m_pBuffer, dst->m_pBuffer, src->m_nTotalPixel);
}

void CColorSpace::ToAdobeRGB(const CTarnholtImage16* src, CTarnholtImage8* dst) {
  TARNHOLT_ASSERT(src && dst && src->m_nTotalPixel == dst->m_nTotalPixel);
  PixelsTo8(dst->m_pBuffer, src->m_pBuffer, src->m_nTotalPixel, 2);
}

CPixel16 CColorSpace::TosRGB16(CPixel16 p) { return WorkingToSRGBPrimaries(p); }

void CColorSpace::TosRGB16(CTarnholtImage16* image) {
  TARNHOLT_ASSERT(image);
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) image->m_pBuffer[i] = WorkingToSRGBPrimaries(image->m_pBuffer[i]);
}

void CColorSpace::PixelToSRGB8(const CPixel16* src, CPixel8* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Pixel16ToSRGB8(src[i]);
}

void CColorSpace::PixelFromSRGB8(CPixel16* dst, const CPixel8* src, uint32_t n) { PixelsFrom8(dst, src, n, 1); }

void CColorSpace::PixelsTo8(CPixel8* dst, const CPixel16* src, uint32_t n, int type) {
  if (!IsAdobeRGB(type)) {
    PixelToSRGB8(src, dst, n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i)
    dst[i] = CPixel8(g_AdobeRGBTab[src[i].r], g_AdobeRGBTab[src[i].g], g_AdobeRGBTab[src[i].b], uint8_t(src[i].a >> 8));
}

void CColorSpace::PixelsFromSRGB16(CPixel16* dst, const uint16_t* samples, int channels, uint32_t n, int type) {
  static const std::vector<uint16_t> decode = [] {
    std::vector<uint16_t> c(65536);
    for (size_t v = 0; v < c.size(); ++v) c[v] = uint16_t(std::lround(GammaToLine(double(v) / 65535.0) * 65535.0));
    return c;
  }();
  const bool convert = !IsAdobeRGB(type), colour = channels >= 3, alpha = channels % 2 == 0;
  for (uint32_t i = 0; i < n; ++i, samples += channels) {
    const uint16_t g = decode[samples[colour ? 1 : 0]];
    const uint16_t a = alpha ? samples[channels - 1] : 65535;
    if (!colour) {
      dst[i] = CPixel16(g, g, g, a);
      continue;
    }
    const uint16_t r = decode[samples[0]], b = decode[samples[2]];
    if (!convert) {
      dst[i] = CPixel16(r, g, b, a);
      continue;
    }
    // The inverse of the working-to-sRGB primaries step; grays stay gray.
    dst[i] = CPixel16(uint16_t(ClampWord(0.715146 * r + 0.284856 * g + 0.5)), g,
                      uint16_t(ClampWord(0.041166 * g + 0.958839 * b + 0.5)), a);
  }
}

void CColorSpace::RGBToHSL(CPixel16* pixels, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    CPixel16& p = pixels[i];
    const double r = p.r / 65535.0, g = p.g / 65535.0, b = p.b / 65535.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double d = mx - mn, l = (mx + mn) / 2;
    double h = 0, s = 0;
    if (d != 0) {
      s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
      const double dr = ((mx - r) / 6 + d / 2) / d;
      const double dg = ((mx - g) / 6 + d / 2) / d;
      const double db = ((mx - b) / 6 + d / 2) / d;
      if (std::fabs(r - mx) < 0.00001)
        h = db - dg;
      else if (std::fabs(g - mx) < 0.00001)
        h = 1.0 / 3 + dr - db;
      else if (std::fabs(b - mx) < 0.00001)
        h = 2.0 / 3 + dg - dr;
      if (h < 0) h += 1;
      if (h > 1) h -= 1;
    }
    p.r = uint16_t(h * 65535);
    p.g = uint16_t(s * 65535);
    p.b = uint16_t(l * 65535);
  }
}

void CColorSpace::HSLToRGB(CPixel16* pixels, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    CPixel16& p = pixels[i];
    if (p.g == 0) {
      p.r = p.g = p.b;
      continue;
    }
    const double h = p.r / 65535.0, s = p.g / 65535.0, l = p.b / 65535.0;
    const double q = l < 0.5 ? l * (1 + s) : (l + s) - s * l;
    const double pp = 2 * l - q;
    p.r = uint16_t(65535 * HueOfHSL(pp, q, h + 1.0 / 3));
    p.g = uint16_t(65535 * HueOfHSL(pp, q, h));
    p.b = uint16_t(65535 * HueOfHSL(pp, q, h - 1.0 / 3));
  }
}

void CTarnholtImage8::ConvertFromAdobeRGB() {
  for (uint32_t i = 0; i < m_nTotalPixel; ++i) {
    CPixel8& p = m_pBuffer[i];
    const double r = g_AdobeRGB[p.r], g = g_AdobeRGB[p.g], b = g_AdobeRGB[p.b];
    const double x = 0.57667 * r + 0.18556 * g + 0.18823 * b;
    const double y = 0.29734 * r + 0.62736 * g + 0.07529 * b;
    const double z = 0.02703 * r + 0.07069 * g + 0.99134 * b;
    p.r = g_sRGBTab[ClampWord(3.2406 * x - 1.5372 * y - 0.4986 * z)];
    p.g = g_sRGBTab[ClampWord(-0.9689 * x + 1.8758 * y + 0.0415 * z)];
    p.b = g_sRGBTab[ClampWord(0.0557 * x - 0.204 * y + 1.057 * z)];
  }
}

bool CTarnholtImage16::From8Bit(const CTarnholtImage8* src, int type) {
  if (!src || !src->m_pBuffer || !Create(src->m_nWidth, src->m_nHeight)) return false;
  CColorSpace::ToARGB16(src, this, type);
  return true;
}

bool CTarnholtImage16::To8Bit(CTarnholtImage8* dst, int type) const {
  if (!m_pBuffer || !dst || !dst->Create(m_nWidth, m_nHeight)) return false;
  CColorSpace::PixelsTo8(dst->m_pBuffer, m_pBuffer, m_nTotalPixel, type);
  return true;
}

bool CTarnholtImage16::To8BitWithDither(CTarnholtImage8* dst, int type) { return DitherRows(dst, type, this); }

bool CTarnholtImage16::DitherTo8Bit(CTarnholtImage8* dst, int type) const { return DitherRows(dst, type, nullptr); }

namespace {
// Rows a band of DitherRows takes at least: fewer are not worth a thread.
constexpr uint32_t kDitherBandRows = 8;
}  // namespace

bool CTarnholtImage16::DitherRows(CTarnholtImage8* dst, int type, CTarnholtImage16* spreadInto) const {
  if (!m_pBuffer || !dst || !dst->Create(m_nWidth, m_nHeight)) return false;
  // A band per thread, each running a strip behind the one above it: one band took most of a
  // second on a camera's photo, the copy to the clipboard and the save waiting on it.
  const uint32_t threads = std::clamp(m_nHeight / kDitherBandRows, 1u, uint32_t(ProcessorCount()));
  const uint32_t bandRows = (m_nHeight + threads - 1) / threads;
  CDitheredBands bands(*this, type, bandRows);
  const int count = int(bands.Bands());
  ParallelFor(0, count, count, 1, [&](int first, int last) {
    for (int b = first; b < last; ++b) {
      const size_t row = size_t(b) * bandRows * m_nWidth;
      bands.Band(uint32_t(b), dst->m_pBuffer + row, spreadInto ? spreadInto->m_pBuffer + row : nullptr);
    }
  });
  return true;
}

namespace {
// Columns a band makes before the band below may make them too: short enough that the bands
// start soon after each other, long enough that waiting costs nothing beside the work.
constexpr uint32_t kDitherStrip = 256;
// Bands in flight at most before one waits for a band long done to free its slot.
constexpr uint32_t kDitherSlots = 16;
}  // namespace

CDitheredBands::CDitheredBands(const CTarnholtImage16& image, int type, uint32_t bandRows)
    : m_image(image),
      m_bToSRGB(!IsAdobeRGB(type)),
      m_nBandRows(std::clamp(bandRows, 1u, image.m_nHeight)),
      m_nBands((image.m_nHeight + m_nBandRows - 1) / m_nBandRows),
      m_nStrips((image.m_nWidth + kDitherStrip - 1) / kDitherStrip),
      m_slots(std::min(m_nBands, kDitherSlots)),
      m_strips(m_nBands) {
  for (Slot& slot : m_slots) {
    slot.last.resize(image.m_nWidth);
    for (std::vector<Error>& row : slot.rows) row.resize(std::min(kDitherStrip, image.m_nWidth));
    slot.edge.resize(m_nBandRows);
  }
}

void CDitheredBands::WaitFor(uint32_t band, uint32_t strips) const {
  for (uint32_t done = m_strips[band].load(std::memory_order_acquire); done < strips;
       done = m_strips[band].load(std::memory_order_acquire))
    m_strips[band].wait(done, std::memory_order_acquire);
}

void CDitheredBands::Band(uint32_t b, CPixel8* out, CPixel16* spread) {
  const uint32_t w = m_image.m_nWidth, first = b * m_nBandRows;
  const uint32_t count = std::min(m_nBandRows, m_image.m_nHeight - first);
  const uint32_t slots = uint32_t(m_slots.size());
  // The slot's band before this one is done once the band below that one is.
  if (b >= slots) WaitFor(b - slots + 1, m_nStrips);
  Slot& slot = m_slots[b % slots];
  const Slot* above = b > 0 ? &m_slots[(b - 1) % slots] : nullptr;
  for (uint32_t s = 0; s < m_nStrips; ++s) {
    const uint32_t x0 = s * kDitherStrip, x1 = std::min(w, x0 + kDitherStrip);
    if (above) WaitFor(b - 1, s + 1);
    Error upLeft = above && x0 > 0 ? above->last[x0 - 1] : Error{};
    for (uint32_t i = 0; i < count; ++i) {
      const Error* up = i > 0 ? slot.rows[(i - 1) & 1].data() : above ? above->last.data() + x0 : nullptr;
      Error* errors = i + 1 < count ? slot.rows[i & 1].data() : slot.last.data() + x0;
      const Error left = slot.edge[i];
      const size_t row = size_t(i) * w;
      Span(first + i, x0, x1, up, upLeft, left, errors, out + row, spread ? spread + row : nullptr);
      upLeft = left;
      slot.edge[i] = errors[x1 - 1 - x0];
    }
    m_strips[b].store(s + 1, std::memory_order_release);
    m_strips[b].notify_all();
  }
}

// Pixels x0 .. x1 - 1 of row y. Each takes, in this order, a fifth of the error of the pixel
// above and to the left, two fifths of the one above and two of the one to the left, each added
// and clamped on its own; the last column gives none downwards and the last row none at all.
// up: the errors of the row above from x0 on (none for the first row); upLeft and left: the
// errors at x0 - 1 in the row above and in this one; errors receives this row's from x0 on.
void CDitheredBands::Span(uint32_t y, uint32_t x0, uint32_t x1, const Error* up, Error upLeft, Error left,
                          Error* errors, CPixel8* out, CPixel16* spread) const {
  const uint32_t w = m_image.m_nWidth;
  const bool spreads = y + 1 < m_image.m_nHeight;
  const CPixel16* src = m_image.GetBuffer(0, y);
  const auto add = [](CPixel16& p, const Error& e, int fifths) {
    p.SafeSet(p.r + fifths * e.r / 5, p.g + fifths * e.g / 5, p.b + fifths * e.b / 5);
  };
  for (uint32_t x = x0; x < x1; ++x) {
    CPixel16 v = src[x];
    if (up) {
      const Error& above = up[x - x0];
      if (x > 0) add(v, upLeft, 1);
      if (x + 1 < w) add(v, above, 2);
      upLeft = above;
    }
    if (x > 0 && spreads) add(v, left, 2);
    const CPixel16 q = m_bToSRGB ? WorkingToSRGBPrimaries(v) : v;
    const CPixel8 p(g_sRGBTab[q.r], g_sRGBTab[q.g], g_sRGBTab[q.b], uint8_t(v.a >> 8));
    out[x] = p;
    left = {q.r - g_sRGB[p.r], q.g - g_sRGB[p.g], q.b - g_sRGB[p.b]};
    errors[x - x0] = left;
    if (spread) spread[x] = v;
  }
}

bool CTarnholtImage16::BuildGrayChannel(CChannel8* dst) const {
  if (!m_pBuffer || !dst || !dst->Create(m_nWidth, m_nHeight)) return false;
  for (uint32_t i = 0; i < m_nTotalPixel; ++i) dst->m_pBuffer[i] = g_sRGBTab[m_pBuffer[i].GetGray2()];
  return true;
}

void CTarnholtImage16::Dump(const wchar_t* path) const {
  CTarnholtImage8 image;
  if (To8Bit(&image, 1)) image.SaveToFile(path, false);
}

void CChannel8::Dump(const wchar_t* path) const {
  DumpPlane(*this, path, [](uint8_t v) { return v; });
}

void CChannel16::Dump(const wchar_t* path) const {
  DumpPlane(*this, path, [](uint16_t v) { return g_sRGBTab[v]; });
}
