/*
 * Judges opacity from colour distances, for single pixels and for a whole selection. DesideType
 * has to run before the two members that use the stored pair, EstimateAlpha with err and
 * CountReversePixel. MatteSelect builds two temporary 8-bit images the size of the mask's bounding
 * box, whose alpha holds a state instead of an opacity. GetCloseColor seeds them, ExtendColor or
 * FillWithColor completes them, and only then is the destination written, so a failure leaves it
 * as it was.
 */
#include "PixelMatte.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ChannelOP.h"
#include "ColorDistance.h"
#include "ColorSpace.h"

namespace {

// The distances at which two colours read as the same and as clearly different.
constexpr double SAME_COLOR = 3;
constexpr double OTHER_COLOR = 12;

// 0 up to the same-colour distance, 1 from the clearly-different one, straight between.
double Ramp(double d) {
  if (d < SAME_COLOR) return 0;
  if (d < OTHER_COLOR) return (d - SAME_COLOR) / (OTHER_COLOR - SAME_COLOR);
  return 1;
}

// The clamp comes first because casting an out-of-range double to uint16_t is undefined. The cast
// drops the fraction, so an opacity of 0.5 becomes 32767.
uint16_t Clamp16(double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); }

// The table is indexed by the full 16-bit value. Alpha 255 equals KNOWN, so a pixel set from this
// colour can serve ExtendColor as a source.
CPixel8 ToSrgbLevels(CPixel16 p) { return CPixel8(g_sRGBTab[p.r], g_sRGBTab[p.g], g_sRGBTab[p.b], 255); }

}  // namespace

void CPixelMatte::DesideType(CPixel16 fore, CPixel16 back) {
  m_clrFore = fore;
  m_clrBack = back;
  m_dDistance = PixelDistance(fore, back);
}

double CPixelMatte::EstimateAlpha(CPixel16 p, double& err) const {
  const double d = m_dDistance;
  // Guards the divisions by d, and covers an object on which DesideType has not run, whose
  // distance is still 0.
  if (d < 0.01) return 0;
  const double a = PixelDistance(p, m_clrBack), c = PixelDistance(p, m_clrFore);
  err = d / (a + c);
  if (a == 0) return 0;  // the background colour itself; the angle below has no side
  const double cosine = (d * d + a * a - c * c) / (2 * d * a);
  // The projection onto the background-to-foreground line, blended with the distance ratio.
  const double t = cosine * (a * cosine) / d + (1 - cosine) * a / d;
  // The stretch saturates both ends: t up to about 0.143 becomes 0, t from about 0.857 becomes 1,
  // and t = 0.7 gives 0.78.
  return std::clamp(0.5 + (t - 0.5) * 1.4, 0.0, 1.0);
}

double CPixelMatte::EstimateAlpha(CPixel16 p, CPixel16 c, bool bBack) {
  const double ramp = Ramp(PixelDistance(p, c));
  return bBack ? ramp : 1 - ramp;
}

double CPixelMatte::EstimateAlpha_2Clr(CPixel16 p, CPixel16 c1, CPixel16 c2) {
  const double a = PixelDistance(c1, c2), b = PixelDistance(p, c1), c = PixelDistance(p, c2);
  if (b < 1 || c < 1) return 0;
  double h = b;  // two equal colours make a point, not a line
  if (a > 0) {
    // Height of the triangle by the law of cosines: distances of 13, 13 and 10 give a cosine of
    // 100 / 260 and a height of 12. Rounding can push the cosine just past 1, which would make the
    // square root's argument negative, hence the clamp.
    const double cosine = std::clamp((b * b + a * a - c * c) / (2 * b * a), -1.0, 1.0);
    h = b * std::sqrt(1 - cosine * cosine);
  }
  return Ramp(h);
}

double CPixelMatte::GetLinearError(CPixel16 p, CPixel16 c1, CPixel16 c2) {
  const double sum = PixelDistance(p, c1) + PixelDistance(p, c2);
  return sum > 0 ? PixelDistance(c1, c2) / sum : 1;
}

int CPixelMatte::GetCloseColor(CPixel16 p, const CPixel16* pList, int n) {
  double best = 10000;
  int index = -1;
  for (int i = 0; i < n; ++i) {
    const double d = PixelDistance(p, pList[i]);
    if (d < best && d < OTHER_COLOR) {
      best = d;
      index = i;
    }
  }
  return index;
}

CPixel16 CPixelMatte::CountReversePixel(CPixel16 p, double alpha) const {
  const uint16_t a16 = Clamp16(alpha * 65535);
  CPixel16 observed = p;
  observed.a = a16;
  if (alpha < 0.05) return observed;
  if (alpha > 0.95) return p;
  const double pr = p.r, pg = p.g, pb = p.b;
  // Undoes p = back + (fore - back) * alpha: background 10000, p 20000 and alpha 0.5 give 30000.
  // The result can leave 0..65535, so the blend at the end goes through Clamp16.
  const double fr = m_clrBack.r + (pr - m_clrBack.r) / alpha, fg = m_clrBack.g + (pg - m_clrBack.g) / alpha,
               fb = m_clrBack.b + (pb - m_clrBack.b) / alpha;
  const double hr = fr - pr, hg = fg - pg, hb = fb - pb;
  const double den = (pg * hr + pr * hg + pg * hb + pb * hg + pr * hb + pb * hr) - 2 * (pr * hr + pg * hg + pb * hb);
  // Along the grey axis (p on the background, or a grey shift) the step has no direction.
  if (den == 0) return observed;
  const double t = 2 * (hr * hr + hg * hg + hb * hb - hr * hg - hr * hb - hg * hb) / den;
  if (t < 0) return observed;
  const double s = std::min(t, 1.0);
  return CPixel16(Clamp16(fr * s + pr * (1 - s)), Clamp16(fg * s + pg * (1 - s)), Clamp16(fb * s + pb * (1 - s)),
                  a16);
}

bool CPixelMatte::MatteSelect(CTarnholtImage16* pSrc, CChannel8* pMask, CPixel16* pFore, int nFore, CPixel16* pBack,
                              int nBack, CTarnholtImage16* pDst, CTarnholtImage16* pOld) {
  if (!pMask || !pMask->m_pBuffer || !pFore || !pBack || nFore < 1 || nBack < 1) return false;
  const auto fits = [pMask](const CTarnholtImage16* p) {
    return p && p->m_pBuffer && p->m_nWidth == pMask->m_nWidth && p->m_nHeight == pMask->m_nHeight;
  };
  if (!fits(pSrc) || !fits(pDst) || !fits(pOld)) return false;
  const Rect area = CChannelOP::GetMaskBoundary(pMask);
  if (area.IsEmpty()) return false;
  CTarnholtImage8 fore, back;
  if (!fore.Create(uint32_t(area.width), uint32_t(area.height)) ||
      !back.Create(uint32_t(area.width), uint32_t(area.height)))
    return false;
  bool anyFore = false, anyBack = false;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const uint32_t sx = uint32_t(area.x + x), sy = uint32_t(area.y + y);
      // Unselected pixels keep the default CPixel8, whose alpha must be neither UNKNOWN nor KNOWN,
      // or they would be filled or used as a source.
      CPixel8 f, b;
      if (pMask->Get(sx, sy)) {
        f.a = b.a = UNKNOWN;
        const CPixel16 p = pSrc->GetPixel(sx, sy);
        const int i = GetCloseColor(p, pFore, nFore), j = GetCloseColor(p, pBack, nBack);
        // A colour near both lists, or near neither, decides nothing and stays unknown in both
        // images. A match with one list makes the pixel known there and leaves it unknown in the
        // other.
        if (i >= 0 && j < 0) {
          f = ToSrgbLevels(pFore[i]);
          anyFore = true;
        } else if (j >= 0 && i < 0) {
          b = ToSrgbLevels(pBack[j]);
          anyBack = true;
        }
      }
      fore.PutPixel(uint32_t(x), uint32_t(y), f);
      back.PutPixel(uint32_t(x), uint32_t(y), b);
    }
  }
  // With no known pixel to start from, ExtendColor would report failure, so the list's mean fills
  // the unknown pixels instead.
  if (anyFore) {
    if (!ExtendColor(&fore)) return false;
  } else {
    FillWithColor(&fore, pFore, nFore);
  }
  if (anyBack) {
    if (!ExtendColor(&back)) return false;
  } else {
    FillWithColor(&back, pBack, nBack);
  }

  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const uint32_t sx = uint32_t(area.x + x), sy = uint32_t(area.y + y);
      const uint32_t n = pMask->Get(sx, sy);
      if (!n) continue;
      // Source and old alpha are read before this pixel is written, and the loop looks at no other
      // pixel of theirs, so pDst may be the same image as pSrc or pOld.
      const CPixel16 p = pSrc->GetPixel(sx, sy);
      const uint32_t old = pOld->GetPixel(sx, sy).a;
      CPixel8 p8;
      CColorSpace::PixelToSRGB8(&p, &p8, 1);
      const CPixel8 f8 = fore.GetPixel(uint32_t(x), uint32_t(y)), b8 = back.GetPixel(uint32_t(x), uint32_t(y));
      const double dFB = PixelDistance8(b8, f8);
      CPixel16 out = p;
      if (dFB == 0) {
        out.a = uint16_t(old);  // equal estimates tell nothing: the old matte stays
      } else {
        const double dPF = PixelDistance8(p8, f8), dPB = PixelDistance8(p8, b8);
        // Where p projects onto the line from background (0) to foreground (1). Doubling the
        // contrast about 0.5 turns values up to 0.25 into 0 and values from 0.75 into full
        // opacity.
        const double t = (dPB * dPB + dFB * dFB - dPF * dPF) / (2 * dFB * dFB);
        const uint32_t m = Clamp16((0.5 + (t - 0.5) * 2) * 65535);
        out.a = uint16_t((old * (255 - n) + m * n) / 255);
        const uint32_t q = m / 257;
        // At m = 65535 the colour stays as it is; at m = 0 it becomes the foreground estimate, so
        // background colour fades from the soft edge. The mask value n then weighs that change
        // against the source colour.
        auto mix = [&](uint32_t c, uint8_t f) {
          const uint32_t c1 = uint32_t((uint64_t(c) * m + uint64_t(65535 - m) * g_sRGB[f]) / 65535);
          const uint32_t c2 = (c * q + c1 * (255 - q)) / 255;
          return uint16_t(((255 - n) * c + c2 * n) / 255);
        };
        out.r = mix(p.r, f8.r);
        out.g = mix(p.g, f8.g);
        out.b = mix(p.b, f8.b);
      }
      pDst->PutPixel(sx, sy, out);
    }
  }
  return true;
}

bool CPixelMatte::ExtendColor(CTarnholtImage8* pImage) {
  const int w = int(pImage->m_nWidth), h = int(pImage->m_nHeight);
  std::vector<uint32_t> unknown;
  for (uint32_t i = 0; i < pImage->m_nTotalPixel; ++i)
    if (pImage->m_pBuffer[i].a == UNKNOWN) unknown.push_back(i);
  std::vector<uint32_t> found;
  while (!unknown.empty()) {
    found.clear();
    size_t kept = 0;
    for (const uint32_t i : unknown) {
      const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
      uint32_t r = 0, g = 0, b = 0, count = 0;
      for (int wy = std::max(y - 3, 0); wy <= std::min(y + 3, h - 1); ++wy) {
        for (int wx = std::max(x - 3, 0); wx <= std::min(x + 3, w - 1); ++wx) {
          const CPixel8 q = pImage->GetPixel(uint32_t(wx), uint32_t(wy));
          if (q.a != KNOWN) continue;
          r += q.r;
          g += q.g;
          b += q.b;
          ++count;
        }
      }
      if (count >= 4) {
        // FOUND hides this pixel from later windows of the same pass, so the result does not
        // depend on scan order. It becomes KNOWN when the pass ends.
        pImage->m_pBuffer[i] = CPixel8(uint8_t(r / count), uint8_t(g / count), uint8_t(b / count), FOUND);
        found.push_back(i);
      } else {
        unknown[kept++] = i;
      }
    }
    // Another pass would see the same neighbours and the loop would not end, for instance when
    // fewer than 4 pixels are known.
    if (found.empty()) return false;
    for (const uint32_t i : found) pImage->m_pBuffer[i].a = KNOWN;
    unknown.resize(kept);
  }
  return true;
}

void CPixelMatte::FillWithColor(CTarnholtImage8* pImage, const CPixel16* pList, int n) {
  if (n < 1) return;
  uint64_t r = 0, g = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    r += pList[i].r;
    g += pList[i].g;
    b += pList[i].b;
  }
  const CPixel8 mean = ToSrgbLevels(CPixel16(uint16_t(r / uint64_t(n)), uint16_t(g / uint64_t(n)), uint16_t(b / uint64_t(n))));
  for (uint32_t i = 0; i < pImage->m_nTotalPixel; ++i)
    if (pImage->m_pBuffer[i].a == UNKNOWN) pImage->m_pBuffer[i] = mean;
}
