#include "Rotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RowBands.h"

namespace {

// The largest rectangle of pixels that are not wholly transparent, by area, through one pass of
// column heights and a stack per row; the centre pixel when there is none, so a cut keeps at
// least one pixel.
Rect LargestOpaqueBox(const CTarnholtImage16& image) {
  const int w = int(image.m_nWidth), h = int(image.m_nHeight);
  Rect best(w / 2, h / 2, 1, 1);
  int64_t bestArea = 0;
  std::vector<int> height(size_t(w) + 1, 0);  // the last stays 0 and empties the stack
  std::vector<int> stack;
  for (int y = 0; y < h; ++y) {
    const CPixel16* row = image.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) height[size_t(x)] = row[x].a ? height[size_t(x)] + 1 : 0;
    stack.clear();
    for (int x = 0; x <= w; ++x) {
      while (!stack.empty() && height[size_t(stack.back())] >= height[size_t(x)]) {
        const int top = height[size_t(stack.back())];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        if (int64_t(top) * (x - left) > bestArea) {
          bestArea = int64_t(top) * (x - left);
          best = Rect(left, y - top + 1, x - left, top);
        }
      }
      stack.push_back(x);
    }
  }
  return best;
}

}  // namespace

CRotate::_PARAM_ CRotate::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  stored.nPadding1 = 0;
  stored.nPadding2 = 0;
  return stored;
}

bool CRotate::ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param) {
  return ValueRecordFromStored(pBytes, nBytes, param, &_PARAM_::m_dAngle, MAX_ANGLE);
}

CPixel16 CRotate::BlendPixel(CPixel16 p1, CPixel16 p2, double f) {
  const uint32_t a = uint32_t(f * 256), b = 256 - a;
  return CPixel16(uint16_t((a * p1.r + b * p2.r) >> 8), uint16_t((a * p1.g + b * p2.g) >> 8),
                  uint16_t((a * p1.b + b * p2.b) >> 8), uint16_t((a * p1.a + b * p2.a) >> 8));
}

CPixel16 CRotate::GetPixel(int x, int y) const {
  if (!m_pSrcImage->IsInside(x, y)) return CPixel16(0, 0, 0, 0);
  CPixel16 p = m_pSrcImage->GetPixel(uint32_t(x), uint32_t(y));
  p.a = 65535;
  return p;
}

bool CRotate::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pDstImage || m_pSrcImage == m_pDstImage || !m_pSrcImage->m_pBuffer) return false;
  if (!std::isfinite(m_Param.m_dAngle)) return false;
  if (m_Param.m_dAngle == 0) {
    SetProgress(100);
    return m_pDstImage->DuplicateFrom(m_pSrcImage);
  }
  m_dSin = std::sin(m_Param.m_dAngle);
  m_dCos = std::cos(m_Param.m_dAngle);
  const double w = m_pSrcImage->m_nWidth, h = m_pSrcImage->m_nHeight;
  const double dw = std::fabs(w * m_dCos) + std::fabs(h * m_dSin);
  const double dh = std::fabs(h * m_dCos) + std::fabs(w * m_dSin);
  if (dw >= INT_MAX || dh >= INT_MAX || !m_pDstImage->Create(uint32_t(dw), uint32_t(dh))) return false;
  m_ptSrcCenter = Point(int(m_pSrcImage->m_nWidth >> 1), int(m_pSrcImage->m_nHeight >> 1));
  m_ptDstCenter = Point(int(m_pDstImage->m_nWidth / 2), int(m_pDstImage->m_nHeight / 2));
  SetProgress(5);
  if (!RotateNow()) return false;
  SetProgress(90);
  if (m_Param.m_bCrop && !CropImage()) return false;
  SetProgress(100);
  return true;
}

bool CRotate::RotateNow() {
  const CTarnholtImage16& src = *m_pSrcImage;
  const int sw = int(src.m_nWidth), sh = int(src.m_nHeight);
  const double shiftX = m_ptSrcCenter.x - m_ptDstCenter.x, shiftY = m_ptSrcCenter.y - m_ptDstCenter.y;
  const double cx = m_ptDstCenter.x, cy = m_ptDstCenter.y;
  const double sine = -m_dSin, cosine = m_dCos;
  const uint32_t w = m_pDstImage->m_nWidth;
  // The turned position's terms of each column (and below, of each row), summed per pixel in
  // the order ::Rotate sums them, so that every position comes out as it does there.
  std::vector<double> columnCos(w), columnSin(w);
  for (uint32_t j = 0; j < w; ++j) {
    columnCos[j] = (double(j) - cx) * cosine;
    columnSin[j] = (double(j) - cx) * sine;
  }
  const auto read = [this](int x, int y) { return GetPixel(x, y); };
  return RunRowBands(m_pDstImage, [&](int first, int last) {
    // Strips of destination columns: a whole destination row crosses thousands of source rows
    // at a steep angle, a strip's row only a few, which the next row reads again from the cache.
    constexpr uint32_t STRIP = 64;
    for (uint32_t left = 0; left < w; left += STRIP) {
      const uint32_t right = std::min(left + STRIP, w);
      for (int i = first; i < last; ++i) {
        const double dy = double(i) - cy;
        const double rowSin = dy * sine, rowCos = dy * cosine;
        CPixel16* out = m_pDstImage->GetBuffer(0, uint32_t(i));
        for (uint32_t j = left; j < right; ++j) {
          const double sx = columnCos[j] - rowSin + cx + shiftX;
          const double sy = columnSin[j] + rowCos + cy + shiftY;
          const int ix = int(sx), iy = int(sy);
          // The second neighbour lies further from zero, so with the first outside, all four
          // are: the corners of the bounding box, half its area at 45 degrees.
          if (ix < 0 || iy < 0 || ix >= sw || iy >= sh) {
            out[j] = CPixel16(0, 0, 0, 0);
          } else if (sx > 0 && sy > 0 && ix + 1 < sw && iy + 1 < sh) {
            // Positive, with the second neighbour inside too: all four pixels lie in the source.
            out[j] = BlendInside(src.GetBuffer(0, uint32_t(iy)), src.GetBuffer(0, uint32_t(iy + 1)), ix,
                                 uint32_t((sx - ix) * 256), uint32_t((sy - iy) * 256));
          } else {
            out[j] = Sample(sx, sy, read);
          }
        }
      }
    }
    return true;
  });
}

CPixel16 CRotate::BlendInside(const CPixel16* pRow0, const CPixel16* pRow1, int x, uint32_t ax, uint32_t ay) {
#if defined(__SSE2__)
  // Four channels a lane each. The 16-bit samples are biased by -32768 so that they multiply
  // as signed pairs: (a p1' + (256 - a) p2') >> 8 is the blend, biased the same way, exactly.
  const __m128i opaque = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
  const auto load = [&](const CPixel16* p) {
    return _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), opaque);
  };
  const __m128i wx = _mm_set1_epi32(int32_t(ax | (256 - ax) << 16));
  const __m128i wy = _mm_set1_epi32(int32_t(ay | (256 - ay) << 16));
  // (p1, p2) pairs of each channel, biased, blended with weights (a, 256 - a).
  const auto blend = [&](__m128i p1, __m128i p2, __m128i w) {
    return _mm_srai_epi32(_mm_madd_epi16(_mm_xor_si128(_mm_unpacklo_epi16(p1, p2), bias), w), 8);
  };
  const __m128i top = blend(load(pRow0 + x + 1), load(pRow0 + x), wx);
  const __m128i bottom = blend(load(pRow1 + x + 1), load(pRow1 + x), wx);
  const __m128i both = _mm_packs_epi32(bottom, top);
  const __m128i v = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(both, _mm_srli_si128(both, 8)), wy), 8);
  CPixel16 p;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&p), _mm_xor_si128(_mm_packs_epi32(v, v), bias));
  return p;
#else
  const auto opaque = [](CPixel16 p) {
    p.a = 65535;
    return p;
  };
  const double fx = ax / 256.0, fy = ay / 256.0;
  const CPixel16 top = BlendPixel(opaque(pRow0[x + 1]), opaque(pRow0[x]), fx);
  const CPixel16 bottom = BlendPixel(opaque(pRow1[x + 1]), opaque(pRow1[x]), fx);
  return BlendPixel(bottom, top, fy);
#endif
}

bool CRotate::CropImage() { return CropCentred(*m_pDstImage, false); }

bool CRotate::CropCentred(CTarnholtImage16& image, bool bEdgeMidpoints) {
  const int w = int(image.m_nWidth), h = int(image.m_nHeight);
  const int cx = w / 2, cy = h / 2;
  const double d = std::sqrt(double(w) * w + double(h) * h);
  const auto opaque = [&](int x, int y) {
    return image.GetPixel(uint32_t(std::min(x, w - 1)), uint32_t(std::min(y, h - 1))).a != 0;
  };
  double lo = 0, hi = d, m = d / 2;
  int x0 = 0, x1 = w, y0 = 0, y1 = h;
  bool anyClean = false;
  do {
    const double dx = m * w / d, dy = m * h / d;
    x0 = std::max(int(cx - dx + 0.5), 0);
    x1 = std::min(int(cx + dx + 0.5), w);
    y0 = std::max(int(cy - dy + 0.5), 0);
    y1 = std::min(int(cy + dy + 0.5), h);
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    bool clean = opaque(x0, y0) && opaque(x1, y0) && opaque(x0, y1) && opaque(x1, y1);
    if (clean && bEdgeMidpoints) clean = opaque(x0, my) && opaque(x1, my) && opaque(mx, y0) && opaque(mx, y1);
    anyClean = anyClean || clean;
    (clean ? lo : hi) = m;
    m = (lo + hi) / 2;
  } while (hi - lo > 1);
  // A picture too thin for a clean cut of the box's proportions: its largest opaque box instead.
  if (!anyClean || x1 <= x0 || y1 <= y0) {
    const Rect opaqueBox = LargestOpaqueBox(image);
    x0 = opaqueBox.GetLeft();
    y0 = opaqueBox.GetTop();
    x1 = opaqueBox.GetRight();
    y1 = opaqueBox.GetBottom();
  }
  CTarnholtImage16 cut;
  if (!cut.Create(uint32_t(x1 - x0), uint32_t(y1 - y0))) return false;
  for (int y = y0; y < y1; ++y)
    std::memcpy(cut.GetBuffer(0, uint32_t(y - y0)), image.GetBuffer(uint32_t(x0), uint32_t(y)),
                size_t(x1 - x0) * sizeof(CPixel16));
  image.Swap(cut);
  return true;
}
