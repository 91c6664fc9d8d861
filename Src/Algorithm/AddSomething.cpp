/*
 * Ages a photo in four steps that each change the destination in place: fading, grain, scratches
 * and vignette. DoAlgorithm first copies the source and holds its own copy of the settings to
 * their ranges, which the steps rely on for their divisors and table lookups. Scratches are
 * collected in a separate coverage plane and blended in one go. The order shows in the result:
 * grain lies under the scratches, and the vignette darkens both.
 */
#include "AddSomething.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Channel.h"
#include "ColorSpace.h"
#include "StoredRecord.h"
#include "TarnholtRandom.h"

namespace {

// The colours that black (low) and white (high) fade toward; tones between them are interpolated
// by the pixel's grey value.
struct BASE_TONE {
  int low[3];  // red, green, blue
  int high[3];
};
constexpr BASE_TONE PAPER_BASE = {{8000, 6000, 4000}, {60000, 59000, 58000}};
constexpr BASE_TONE FILM_BASE = {{6000, 5000, 500}, {60000, 50000, 47000}};

uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

// Film: vertical dark lines of broken dashes, each spread over two columns by its fraction.
void FilmScratches(CChannel8& plane, int64_t S) {
  const int W = int(plane.m_nWidth), H = int(plane.m_nHeight);
  // The number of lines grows with area and strength: 6000 x 4000 at 50 gives 120 + 5 = 125. The
  // product is formed in 64 bits because at strength 100 it would pass the int range.
  const int64_t N = int64_t(W) * H * S / 10000000 + S / 10;
  std::vector<uint8_t> mask(static_cast<size_t>(H));
  std::vector<int> sums(static_cast<size_t>(H) + 1);
  for (int64_t line = 0; line < N; ++line) {
    const double x = (TarnholtRand() % (3 * W)) / 3.0;
    const int m = TarnholtRand() % 100;
    // The column right of x0 is written too, so x must stay below W - 1. An m of 0 would divide by
    // zero in the next step.
    if (!(x > 1 && x < W - 1) || m == 0) continue;
    // Makes m roughly the percentage of rows that are marked: m = 50 gives p = 200, and 100 of 200
    // draws hit.
    const int p = 10000 / m;
    for (int j = 0; j < H; ++j) mask[size_t(j)] = TarnholtRand() % p < 100 ? 255 : 0;
    // Running totals, so that the mean over the ten rows around k costs one subtraction. sums[0]
    // stays 0 throughout, and near the ends the window has fewer rows and a smaller divisor.
    for (int j = 0; j < H; ++j) sums[size_t(j) + 1] = sums[size_t(j)] + mask[size_t(j)];
    const int x0 = int(x);
    // The left column's share: at x = 10.33 column 10 gets about two thirds and column 11 one
    // third. Halving afterwards keeps a line at half coverage or less. Set replaces what an
    // earlier line left there.
    const double f = x0 + 1 - x;
    for (int k = 0; k < H; ++k) {
      const int from = std::max(k - 5, 0), to = std::min(k + 5, H);
      const int a = (sums[size_t(to)] - sums[size_t(from)]) / (to - from);
      plane.Set(uint32_t(x0), uint32_t(k), uint8_t(int(a * f) / 2));
      plane.Set(uint32_t(x0 + 1), uint32_t(k), uint8_t(int(a * (1 - f)) / 2));
    }
  }
}

// Photo paper: short straight bright strokes of random length, direction and width. Nothing
// when the image is too small to give them a length.
void PaperScratches(CChannel8& plane, int64_t S) {
  const int W = int(plane.m_nWidth), H = int(plane.m_nHeight);
  const int L = (W + H) / 30;
  if (L < 1) return;
  const int64_t N = int64_t(W) * H * S / 1000000 + S / 5;
  std::vector<int> len(size_t(L) + 1);
  // The cube makes short strokes far more frequent than long ones: with L = 100, entry 50 is 14
  // and entry 99 is 99. The 2 keeps every length above zero.
  for (int l = 0; l <= L; ++l) len[size_t(l)] = int(std::pow(double(l) / L, 3) * L + 2);
  for (int64_t stroke = 0; stroke < N; ++stroke) {
    const int x1 = TarnholtRand() % W;
    // The horizontal and vertical extents are drawn separately and may end outside the image;
    // PaperStroke clips them.
    const int x2 = TarnholtRand() % 2 == 1 ? x1 + len[size_t(TarnholtRand() % L)] : x1 - len[size_t(TarnholtRand() % L)];
    const int y1 = TarnholtRand() % H;
    const int y2 = TarnholtRand() % 2 == 1 ? y1 + len[size_t(TarnholtRand() % L)] : y1 - len[size_t(TarnholtRand() % L)];
    const double b = (TarnholtRand() % 100) / 120.0;
    if (x1 == x2 && y1 == y2) continue;
    const double hw = (TarnholtRand() % 10 + 1) / 16.0;
    CAddSomething::PaperStroke(plane, x1, y1, x2, y2, b, hw);
  }
}

}  // namespace

// Clears the padding, whose contents would otherwise get into the stored bytes and make equal
// settings differ.
CAddSomething::_PARAM_ CAddSomething::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  std::memset(stored.nPadding1, 0, sizeof stored.nPadding1);
  return stored;
}

// The record is held to its ranges after loading, so values outside them in a stored file do not
// reach the caller.
CAddSomething::_PARAM_ CAddSomething::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  HoldToRanges(param);
  return param.StoredCopy();
}

void CAddSomething::HoldToRanges(_PARAM_& param) {
  NormaliseStoredFlag(param.m_bFilm);
  // A negative grain would draw modulo a negative number; the rest keeps the dialog's sliders.
  for (int32_t* v : {&param.m_nGrain, &param.m_nFade, &param.m_nScratch, &param.m_nDarkCorner, &param.m_ptCenter.x,
                     &param.m_ptCenter.y})
    *v = std::clamp(*v, 0, 100);
}

bool CAddSomething::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  HoldToRanges(m_Param);
  if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  ColorFading();
  SetProgress(20);
  AddNoise();
  SetProgress(30);
  if (!AddScrach()) return false;
  SetProgress(50);
  AddDarkCorner();
  SetProgress(100);
  return true;
}

bool CAddSomething::ColorFading() {
  const int fade = m_Param.m_nFade;
  if (fade == 0) return true;
  const BASE_TONE& base = m_Param.m_bFilm ? FILM_BASE : PAPER_BASE;
  const auto mix = [fade](uint16_t value, int target) { return uint16_t((value * (100 - fade) + target * fade) / 100); };
  for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) {
    CPixel16& p = m_pDstImage->m_pBuffer[i];
    // The grey value is taken before any channel changes; all three targets must come from the
    // same original brightness. On film at 50 percent, black ends with red (0 * 50 + 6000 * 50) /
    // 100 = 3000.
    const int64_t y = p.GetGray2();
    const auto target = [&](int c) { return int(base.low[c] + (base.high[c] - base.low[c]) * y / 65535); };
    p.r = mix(p.r, target(0));
    p.g = mix(p.g, target(1));
    p.b = mix(p.b, target(2));
  }
  return true;
}

void CAddSomething::AddNoise() {
  const int A = m_Param.m_nGrain;
  // Zero grain must leave here, since it would make the modulus below zero.
  if (A == 0) return;
  const int M = 80 * A;
  for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) {
    const int v = TarnholtRand() % (160 * A) - M;
    // Squaring while keeping the sign favours weak grain without lowering the peak. At grain 50, M
    // is 4000: a draw of 2000 becomes 1000, and -4000 stays -4000. One n for all three channels
    // keeps the grain free of colour.
    const int n = int(double(v) * v / M + 0.5) * (v <= 0 ? -1 : 1);
    CPixel16& p = m_pDstImage->m_pBuffer[i];
    p.r = Clamp16(p.r + n);
    p.g = Clamp16(p.g + n);
    p.b = Clamp16(p.b + n);
  }
}

bool CAddSomething::AddScrach() {
  if (m_Param.m_nScratch == 0) return true;
  CTarnholtImage16& dst = *m_pDstImage;
  CChannel8 plane;
  if (!plane.Create(dst.m_nWidth, dst.m_nHeight)) return false;
  // The scratch functions write only the pixels they touch, so the rest must start at zero
  // coverage.
  std::memset(plane.m_pBuffer, 0, plane.m_nBufferSize);
  if (m_Param.m_bFilm)
    FilmScratches(plane, m_Param.m_nScratch);
  else
    PaperScratches(plane, m_Param.m_nScratch);
  // Film scratches blend toward black, paper scratches toward white, in proportion to the
  // coverage: 51 of 255 moves a channel a fifth of the way.
  const int colour = m_Param.m_bFilm ? 0 : 65535;
  for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
    const int e = plane.m_pBuffer[i];
    if (e == 0) continue;
    CPixel16& p = dst.m_pBuffer[i];
    p.r = uint16_t((colour * e + p.r * (255 - e)) / 255);
    p.g = uint16_t((colour * e + p.g * (255 - e)) / 255);
    p.b = uint16_t((colour * e + p.b * (255 - e)) / 255);
  }
  return true;
}

void CAddSomething::PaperStroke(CChannel8& plane, int x1, int y1, int x2, int y2, double dBrightness,
                                double dHalfWidth) {
  const int W = int(plane.m_nWidth), H = int(plane.m_nHeight);
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), W);
  const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), H);
  // The line through both ends as dx * x + dy * y + c = 0.
  const int64_t dx = y2 - y1, dy = x1 - x2;
  // Chosen so that the expression is zero at the first end. Divided by the stroke's length D, its
  // absolute value is the distance from the line in pixels.
  const int64_t c = -(dx * x1 + dy * y1);
  const double D = std::sqrt(double(dx * dx + dy * dy));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const double t = std::abs(double(dx * x + dy * y + c)) / D;
      if (t <= dHalfWidth + 0.5) {
        // Brightness falls in a ramp one pixel wide around the half width. With a half width of
        // 0.5 and brightness 0.5, the centre gets 255 * 0.5 = 127 and a pixel at distance 1 gets
        // 0.
        const int e = int(dBrightness * (int((dHalfWidth - t) * 255) + 128));
        plane.Set(uint32_t(x), uint32_t(y), uint8_t(std::clamp(e, 0, 255)));
      }
    }
  }
}

// Darkening begins at half of R and grows with the distance from the centre. In a 1000 x 1000
// image centred at 50, 50, R is 400 and a corner lies at d = 1.77, so f = 129; at strength 60, k
// is also 129 and about half the level remains.
void CAddSomething::AddDarkCorner() {
  CTarnholtImage16& dst = *m_pDstImage;
  const int W = int(dst.m_nWidth), H = int(dst.m_nHeight);
  const int K = m_Param.m_nDarkCorner;
  const int cx = W * m_Param.m_ptCenter.x / 100, cy = H * m_Param.m_ptCenter.y / 100;
  const double R = std::min(W, H) / 2.5;
  // The darkening works in 8-bit sRGB steps, so every pixel beyond half the radius makes the
  // round trip even where it is not darkened.
  const auto darken = [](uint16_t v, int k) { return g_sRGB[(g_sRGBTab[v] * (256 - k)) >> 8]; };
  for (int y = 0; y < H; ++y) {
    CPixel16* row = dst.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < W; ++x) {
      const double d = std::hypot(double(x - cx), double(y - cy)) / R;
      if (d <= 0.5) continue;
      const double t = std::min((d - 0.5) / 2.5, 1.0);
      const int f = int(256 * t);
      // The cap leaves at least 26 / 256 of a level, so even the strongest vignette does not reach
      // full black by itself.
      const int k = std::min(f * K / 60, 230);
      row[x].r = darken(row[x].r, k);
      row[x].g = darken(row[x].g, k);
      row[x].b = darken(row[x].b, k);
    }
  }
}
