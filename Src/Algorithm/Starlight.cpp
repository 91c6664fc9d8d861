/*
 * Adds star-shaped light to the isolated bright points of a picture. A resized copy is compared
 * with its own blur, the local winners are kept in m_rgCandidates in source coordinates, and a
 * tinted stamp is gathered for each in a light layer that is finally added to the source. The same
 * working image serves first as the detection copy and then as that layer, so GetStars must finish
 * before GetBlendingLayer, and Blend comes last.
 */
#include "Starlight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GaussBlur.h"
#include "ImageCodec.h"
#include "ImageSize.h"
#include "LensBlur.h"
#include "Resample.h"
#include "TarnholtRandom.h"

namespace {

// Whether the value at (x, y) wins its window: nothing larger in it, and nothing equal after it
// in row-by-row order.
bool WinsWindow(const CChannel8& plane, int x, int y, int R) {
  const int w = int(plane.m_nWidth), h = int(plane.m_nHeight);
  const uint8_t v = plane.Get(uint32_t(x), uint32_t(y));
  const int x0 = std::max(x - R, 0), x1 = std::min(x + R, w - 1);
  for (int wy = std::max(y - R, 0); wy <= std::min(y + R, h - 1); ++wy) {
    const uint8_t* pRow = plane.GetBuffer(0, uint32_t(wy));
    for (int wx = x0; wx <= x1; ++wx) {
      // Ties go to the later pixel: of two equal neighbours in a row the left one loses and the
      // right one may stay, so a flat patch does not lose all its pixels.
      const bool after = wy > y || (wy == y && wx > x);
      if (pRow[wx] > v || (after && pRow[wx] == v)) return false;
    }
  }
  return true;
}

}  // namespace

bool CStarlight::DoAlgorithm() {
  if (!m_pParam) return false;
  // This copies the pointer to the shape, not its pixels, so the plane must stay alive until the
  // run ends.
  std::memcpy(static_cast<void*>(&m_Param), m_pParam, sizeof m_Param);
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const CChannel8* pShape = m_Param.m_pShape;
  if (!pSrc || !pSrc->m_pBuffer || !m_pDstImage || !pShape || !pShape->m_pBuffer || !pShape->m_nTotalPixel)
    return false;
  if ((m_pDstImage->m_nWidth != pSrc->m_nWidth || m_pDstImage->m_nHeight != pSrc->m_nHeight ||
       !m_pDstImage->m_pBuffer) &&
      !m_pDstImage->DuplicateFrom(pSrc))
    return false;

  // Always this size, so small images are enlarged.
  const uint32_t sw = pSrc->m_nWidth, sh = pSrc->m_nHeight;
  // A 4000 x 3000 source gives 1024 x 768. The floor of 1 keeps a very narrow picture from losing
  // a whole dimension.
  const uint32_t w = sw > sh ? DETECTION_SIDE : std::max(sw * DETECTION_SIDE / sh, 1u);
  const uint32_t h = sw > sh ? std::max(sh * DETECTION_SIDE / sw, 1u) : DETECTION_SIDE;
  CTarnholtImage16 work;
  {
    CImageSize resize;
    resize.SetProgressInfo(this, 0, 5);
    if (!resize.FastBilinearResize(pSrc, &work, int(w), int(h))) return false;
  }
  SetProgress(5);
  if (!GetStars(&work)) return false;
  SetProgress(25);
  if (AssertAbort()) return false;
  if (!GetBlendingLayer(&work)) return false;
  Blend(&work);
  SetProgress(100);
  return true;
}

// A pixel scores by its excess over the blurred surroundings multiplied by its own brightness, so
// a broad bright area scores little. Suppression then leaves one winner per neighbourhood.
bool CStarlight::GetStars(const CTarnholtImage16* pSmall) {
  CTarnholtImage16 blurred;
  {
    CGaussBlur blur;
    blur.SetProgressInfo(this, 0, 0);
    if (!blur.GaussBlur(pSmall, &blurred, SURROUNDING_RADIUS)) return false;
  }
  const uint32_t w = pSmall->m_nWidth, h = pSmall->m_nHeight;
  CChannel8 plane;
  if (!plane.Create(w, h)) return false;
  for (uint32_t i = 0; i < pSmall->m_nTotalPixel; ++i) {
    const int g = pSmall->m_pBuffer[i].GetGray2(), gb = blurred.m_pBuffer[i].GetGray2();
    // Grey 50000 over surroundings of 30000 gives local 100 and bright 125, hence a value of 49.
    // The lift below applies to nonzero values only, so it can reorder competitors but never
    // creates a star.
    const int local = std::clamp((g - gb - MIN_EXCESS) / 100, 0, 255);
    const int bright = g <= MIN_GREY ? 0 : std::min((g - MIN_GREY) / 80, 255);
    int value = local * bright / 255;
    if (value) value = std::min(255, value + TarnholtRand() % 16);
    plane.m_pBuffer[i] = uint8_t(value);
  }

  // Suppression in place: a pixel already cleared no longer competes.
  const int R = SuppressionRadius(m_Param.m_nHighlight);
  // A highlight setting of 50 makes R 17, a window of 35 x 35. Clearing in place matters: with
  // 120, 110 and 100 spaced R apart in a row, 110 falls to 120, and 100 then survives.
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* pRow = plane.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x)
      if (pRow[x] && !WinsWindow(plane, int(x), int(y), R)) pRow[x] = 0;
  }

  // The list is a member, so winners of an earlier run must go first.
  m_rgCandidates.clear();
  const uint32_t sw = m_pSrcImage->m_nWidth, sh = m_pSrcImage->m_nHeight;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* pRow = plane.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x)
      if (pRow[x]) m_rgCandidates.push_back({uint16_t(uint64_t(x) * sw / w), uint16_t(uint64_t(y) * sh / h), pRow[x]});
  }
  return true;
}

bool CStarlight::GetBlendingLayer(CTarnholtImage16* pLayer) {
  CChannel8 rotated;
  if (!RotateMask(m_Param.m_pShape, &rotated, m_Param.m_dAngle)) return false;
  CTarnholtImage8 shape, stamp;
  if (!shape.Create(rotated.m_nWidth, rotated.m_nHeight)) return false;
  for (uint32_t i = 0; i < rotated.m_nTotalPixel; ++i) {
    const uint8_t v = rotated.m_pBuffer[i];
    shape.m_pBuffer[i] = CPixel8(v, v, v, 255);
  }
  // PutOneStar derives the same r from the record to index the stamp, so the two must agree. A
  // negative radius counts as 0, a stamp of one pixel.
  const int r = std::max(m_Param.m_nRadius, 0), s = 2 * r + 1;
  if (!FastSubSampleResize(&shape, &stamp, s, s, 3, Rect())) return false;

  if (m_Param.m_bColorful) {
    for (int j = 0; j < s; ++j) {
      CPixel8* pRow = stamp.GetBuffer(0, uint32_t(j));
      for (int k = 0; k < s; ++k) {
        // Distance from the centre in units of the radius; the floor of 1 avoids dividing by zero
        // for a one-pixel stamp.
        const double d = std::hypot(k - s / 2, j - s / 2) / std::max(r, 1);
        CImageCodec::RGB2HSB8(pRow + k, 1);
        // Hue depends on distance alone and wraps: halfway out it is 200, at the radius 400 & 255
        // = 144. Brightness still comes from the shape, cut to two thirds, so black parts stay
        // black.
        pRow[k].r = uint8_t(int64_t(d * 400) & 0xFF);
        pRow[k].g = 255;
        pRow[k].b = uint8_t(pRow[k].b * 2 / 3);
        CImageCodec::HSB2RGB8(pRow + k, 1);
      }
    }
  }

  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pLayer->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  // Stamps add onto what is there, so the layer has to start at zero.
  std::fill_n(pLayer->m_pBuffer, pLayer->m_nTotalPixel, CPixel16(0, 0, 0, 0));
  const size_t n = m_rgCandidates.size();
  for (size_t i = 0; i < n; ++i) {
    const int x = m_rgCandidates[i].x, y = m_rgCandidates[i].y, v = m_rgCandidates[i].nStrength;
    PutOneStar(pLayer, x, y, v, &stamp);
    // Strength 200 gives the four direct neighbours 100 and the diagonal ones 50. Each takes its
    // tint from its own source pixel.
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 1}})
      PutOneStar(pLayer, x + dx, y + dy, v >> 1, &stamp);
    for (const auto& [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}})
      PutOneStar(pLayer, x + dx, y + dy, v >> 2, &stamp);
    if (i % 10 == 0) SetProgress(int(30 + i * 60 / n));
  }
  return true;
}

void CStarlight::PutOneStar(CTarnholtImage16* pLayer, int x, int y, int v, const CTarnholtImage8* pStamp) const {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  // Neighbours of a highlight at the border can lie outside the picture, and halving or quartering
  // a weak strength can reach 0.
  if (x < 0 || y < 0 || x > int(pSrc->m_nWidth) - 1 || y > int(pSrc->m_nHeight) - 1 || v == 0) return;
  const CPixel16 P = pSrc->GetPixel(uint32_t(x), uint32_t(y));
  const int r = std::max(m_Param.m_nRadius, 0);
  const int x0 = std::max(x - r, 0), x1 = std::min(x + r, int(pSrc->m_nWidth) - 1);
  const int y0 = std::max(y - r, 0), y1 = std::min(y + r, int(pSrc->m_nHeight) - 1);
  for (int Y = y0; Y <= y1; ++Y) {
    CPixel16* pOut = pLayer->GetBuffer(0, uint32_t(Y));
    // The stamp index is relative to the unclipped corner, so a star cut by the border keeps its
    // shape in place.
    const CPixel8* pIn = pStamp->GetBuffer(0, uint32_t(Y + r - y));
    for (int X = x0; X <= x1; ++X) {
      const CPixel8 q = pIn[X + r - x];
      const int sr = q.r * v / 100, sg = q.g * v / 100, sb = q.b * v / 100;
      if (sr + sg + sb == 0) continue;
      CPixel16& o = pOut[X];
      // Stamp value 255 at strength 200 gives 510, which adds 1020 to a source red of 60000.
      // Overlapping stamps add up and stop at 65535.
      o.r = uint16_t(std::min(65535, o.r + P.r * sr / 30000));
      o.g = uint16_t(std::min(65535, o.g + P.g * sg / 30000));
      o.b = uint16_t(std::min(65535, o.b + P.b * sb / 30000));
    }
  }
}

void CStarlight::Blend(const CTarnholtImage16* pLayer) {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const int64_t amount = m_Param.m_nAmount;
  // An amount of 50 multiplies the layer by 5, so 1020 adds 5100. The 64-bit product leaves room
  // for large amounts, and the lower bound matters only for negative ones.
  const auto add = [amount](int s, int l) { return uint16_t(std::clamp<int64_t>(s + l * amount / 10, 0, 65535)); };
  for (uint32_t i = 0; i < pSrc->m_nTotalPixel; ++i) {
    const CPixel16 s = pSrc->m_pBuffer[i], l = pLayer->m_pBuffer[i];
    CPixel16& d = m_pDstImage->m_pBuffer[i];
    d.r = add(s.r, l.r);
    d.g = add(s.g, l.g);
    d.b = add(s.b, l.b);
  }
}
