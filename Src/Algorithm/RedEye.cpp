/*
 * Scores how much each pixel in the eye mask's bounding box looks like a red pupil, then dulls the
 * red of those that do. DoAlgorithm depends on its order: CheckBoundary sets m_rcEye, BuildMask
 * sizes and fills m_chRedness from it, Feather softens that plane, and Process applies it.
 * m_chRedness is addressed from the box's corner, the mask and both images from their own.
 */
#include "RedEye.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ChannelOP.h"
#include "ColorSpace.h"

namespace {
// Weights of a 16-bit hue, saturation and lightness for a red pupil, 0..255.
struct REDNESS_TABLES {
  // The copies rely on hue being declared, and so initialised, first.
  std::vector<uint8_t> hue = std::vector<uint8_t>(65536), saturation = hue, lightness = hue;

  REDNESS_TABLES() {
    for (int i = 0; i < 65536; ++i) {
      const int d = std::min(i, 65536 - i);  // distance from red on the hue circle
      // Full weight below 8000, then a linear fall to 0 at 12000: a distance of 10000 gives 255 -
      // 127 = 128.
      hue[size_t(i)] = uint8_t(d < 8000 ? 255 : d < 12000 ? 255 - (d - 8000) * 255 / 4000 : 0);
      saturation[size_t(i)] = uint8_t(i < 12000 ? 0 : std::clamp((i - 12000) / 10000.0, 0.0, 1.0) * 255);
      int l;
      if (i < 1000) l = 0;
      else if (i < 3000) l = (i - 1000) * 255 / 3000;
      else if (i < 20000) l = 255;
      else l = int(std::max((35000 - i) / 15000.0, 0.0) * 255);
      lightness[size_t(i)] = uint8_t(l);
    }
  }
};

const REDNESS_TABLES& Tables() {
  // Built once, on the first call, and shared by later runs.
  static const REDNESS_TABLES tables;
  return tables;
}
}  // namespace

bool CRedEye::DoAlgorithm() {
  m_pEyeMask = m_pParam ? *static_cast<CChannel8**>(m_pParam) : nullptr;
  if (!CheckBoundary() || !BuildMask()) return false;
  SetProgress(20);
  CChannel8 soft;
  if (!CChannelOP::Feather(&m_chRedness, &soft, 1.0)) return false;
  m_chRedness.Swap(soft);
  SetProgress(60);
  return Process();
}

bool CRedEye::CheckBoundary() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!m_pEyeMask || !m_pEyeMask->m_pBuffer || !pSrc || !pSrc->m_pBuffer) return false;
  // A mask of another size would be read outside the image.
  if (m_pEyeMask->m_nWidth != pSrc->m_nWidth || m_pEyeMask->m_nHeight != pSrc->m_nHeight) return false;
  const Rect box = CChannelOP::GetMaskBoundary(m_pEyeMask);
  if (box.width > int(m_pEyeMask->m_nWidth / 2) || box.height > int(m_pEyeMask->m_nHeight / 2)) return false;
  if (box.width < MIN_SIDE || box.height < MIN_SIDE) return false;
  m_rcEye = box;
  return true;
}

bool CRedEye::BuildMask() {
  if (!m_chRedness.Create(uint32_t(m_rcEye.width), uint32_t(m_rcEye.height))) return false;
  const REDNESS_TABLES& t = Tables();
  std::vector<CPixel16> hsl(size_t(m_rcEye.width));
  for (int y = 0; y < m_rcEye.height; ++y) {
    const uint32_t sy = uint32_t(m_rcEye.y + y);
    const CPixel16* pIn = m_pSrcImage->GetBuffer(uint32_t(m_rcEye.x), sy);
    // The conversion overwrites its buffer, so it works on a copy and the source keeps its RGB.
    std::copy(pIn, pIn + hsl.size(), hsl.begin());
    CColorSpace::RGBToHSL(hsl.data(), uint32_t(hsl.size()));
    const uint8_t* pMask = m_pEyeMask->GetBuffer(uint32_t(m_rcEye.x), sy);
    uint8_t* pOut = m_chRedness.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < m_rcEye.width; ++x) {
      const CPixel16& p = hsl[size_t(x)];
      // Dividing by 255 cubed brings the four factors back to 0..255, and any zero factor clears
      // the score. The product is taken in double because 255 to the fourth power overflows an
      // int.
      pOut[x] = pMask[x] ? uint8_t(double(pMask[x]) * t.hue[p.r] * t.saturation[p.g] * t.lightness[p.b] / 16581375.0)
                         : 0;
    }
  }
  return true;
}

bool CRedEye::Process() {
  // The full copy comes first, since the loop below changes only red, and only inside the box.
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  for (int y = 0; y < m_rcEye.height; ++y) {
    CPixel16* pOut = m_pDstImage->GetBuffer(uint32_t(m_rcEye.x), uint32_t(m_rcEye.y + y));
    const uint8_t* pScore = m_chRedness.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < m_rcEye.width; ++x) {
      if (!pScore[x]) continue;
      // Doubling makes scores from 128 up replace red completely. A score of 64 gives k = 128, so
      // red 40000 with v = 10000 becomes 24941.
      const int k = std::min(pScore[x] * 2, 255);
      const int v = std::max(pOut[x].g, pOut[x].b);
      pOut[x].r = uint16_t((pOut[x].r * (255 - k) + v * k) / 255);
    }
  }
  SetProgress(100);
  return true;
}
