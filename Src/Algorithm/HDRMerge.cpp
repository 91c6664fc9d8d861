/*
 * Blends the exposures pixel by pixel in linear light, then stretches the contrast. DoAlgorithm
 * runs MergeExposures, which copies the caller's record into m_Param, turns it into two lookup
 * tables and has PrepareGrayMap fill m_GrayMap; the copy must come first because PrepareGrayMap
 * reads m_Param. Each output pixel then takes its weights from the tables by its grey value and
 * averages the photos that cover it.
 */
#include "HDRMerge.h"

#include <algorithm>
#include <vector>

#include "AutoLevel.h"
#include "ColorSpace.h"
#include "GaussBlur.h"

void CHDRMerge::BuildWeightTables(const _PARAM_& param, uint8_t* pLow, uint8_t* pHigh) {
  const double k = param.m_nEnhance / 20000.0;
  for (int v = 0; v < 65536; ++v) {
    // The shift is 0 at grey 32768 and moves both tables alike. With m_nEnhance 100 and m_nHigh
    // and m_nShadow 64, mid grey gives low 64 and high 192, so weights 64, 128, 64; grey 65535
    // gives t = 163, low 227 and high clamped to 255, so weights 227, 28, 1.
    const int t = int((v - 32768) * k);
    pLow[v] = uint8_t(std::clamp(param.m_nHigh + t, 0, 255));
    pHigh[v] = uint8_t(std::clamp(256 - param.m_nShadow + t, 0, 255));
  }
}

bool CHDRMerge::PrepareGrayMap() {
  const CTarnholtImage8* image = m_Param.m_pGrayImage;
  CChannel8 gray;
  if (!image || !image->m_pBuffer || !gray.Create(image->m_nWidth, image->m_nHeight)) return false;
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) gray.m_pBuffer[i] = uint8_t(image->m_pBuffer[i].GetGray2());
  // Weights from a blurred map change smoothly, so edges between exposures do not show.
  if (m_Param.m_nRadius > 0) {
    CChannel8 blurred;
    CGaussBlur blur;
    blur.SetProgressInfo(nullptr, 0, 0);
    if (!blur.GaussBlurMask(&gray, &blurred, m_Param.m_nRadius)) return false;
    gray.Swap(blurred);
  }
  if (!m_GrayMap.Create(gray.m_nWidth, gray.m_nHeight)) return false;
  // The blur runs on 8-bit grey; widening afterwards gives values that index the 65536-entry
  // weight tables directly.
  for (uint32_t i = 0; i < gray.m_nTotalPixel; ++i) m_GrayMap.m_pBuffer[i] = g_sRGB[gray.m_pBuffer[i]];
  return true;
}

bool CHDRMerge::DoAlgorithm() {
  if (!MergeExposures()) return false;
  CTarnholtImage16 stretched;
  if (CAutoLevel::AutoContrast(m_pDstImage, &stretched, 1)) m_pDstImage->Swap(stretched);
  return true;
}

bool CHDRMerge::MergeExposures() {
  if (!m_pParam || !m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage) return false;
  m_Param = *static_cast<const _PARAM_*>(m_pParam);
  if (m_Param.m_nCount != 2 && m_Param.m_nCount != 3) return false;
  // Two photos use the entries 0 and 2; the loops stop at nSlots, so the repeated last entry is
  // not read.
  const int slots[3] = {0, m_Param.m_nCount == 3 ? 1 : 2, 2};
  const int nSlots = m_Param.m_nCount;
  for (int s = 0; s < nSlots; ++s) {
    const CTarnholtImage8* photo = m_Param.m_rgpImages[slots[s]];
    if (!photo || !photo->m_pBuffer) return false;
  }
  const CTarnholtImage8* grayImage = m_Param.m_pGrayImage;
  if (!grayImage || grayImage->m_nWidth != m_pSrcImage->m_nWidth || grayImage->m_nHeight != m_pSrcImage->m_nHeight)
    return false;

  std::vector<uint8_t> low(65536), high(65536);
  BuildWeightTables(m_Param, low.data(), high.data());
  // The copy comes before the blend, which writes only r, g and b and skips pixels without a
  // positive weight sum.
  if (!m_pDstImage->DuplicateFrom(m_pSrcImage) || !PrepareGrayMap()) return false;

  CTarnholtImage16& dst = *m_pDstImage;
  const uint32_t W = dst.m_nWidth, H = dst.m_nHeight;
  // One row of each photo is sampled and linearised at a time, so the colour conversion runs
  // over whole rows.
  std::vector<CPixel8> samples(W);
  std::vector<CPixel16> linear(size_t(W) * 3);
  std::vector<uint8_t> covered(size_t(W) * 3);
  for (uint32_t y = 0; y < H; ++y) {
    for (int s = 0; s < nSlots; ++s) {
      const int slot = slots[s];
      for (uint32_t x = 0; x < W; ++x)
        covered[size_t(s) * W + x] = CShakeMap::GetPixelByMap(m_Param.m_rgpImages[slot], int(x), int(y),
                                                              m_Param.m_rgMaps[slot], samples[x]);
      CColorSpace::PixelFromSRGB8(&linear[size_t(s) * W], samples.data(), W);
    }
    const uint16_t* grayRow = m_GrayMap.GetBuffer(0, y);
    CPixel16* out = dst.GetBuffer(0, y);
    for (uint32_t x = 0; x < W; ++x) {
      const int g = grayRow[x];
      const int weights[3] = {low[size_t(g)], high[size_t(g)] - low[size_t(g)], 256 - high[size_t(g)]};
      // Signed sums: a record whose shares pass 256 gives a negative middle weight, and the
      // result is then held to the sample range instead of wrapping.
      int64_t sumR = 0, sumG = 0, sumB = 0, sumW = 0;
      for (int s = 0; s < nSlots; ++s) {
        if (!covered[size_t(s) * W + x]) continue;
        const CPixel16& p = linear[size_t(s) * W + x];
        // The row buffers are indexed by s but the weights by slot: with two photos, s = 1 takes
        // weights[2].
        const int w = weights[slots[s]];
        sumR += int64_t(w) * p.r;
        sumG += int64_t(w) * p.g;
        sumB += int64_t(w) * p.b;
        sumW += w;
      }
      // Dividing by the actual sum makes up for a missing photo: weights 64 and 64 on 10000 and
      // 30000 give 2560000 / 128 = 20000.
      if (sumW > 0) {
        out[x].r = uint16_t(std::clamp<int64_t>(sumR / sumW, 0, 65535));
        out[x].g = uint16_t(std::clamp<int64_t>(sumG / sumW, 0, 65535));
        out[x].b = uint16_t(std::clamp<int64_t>(sumB / sumW, 0, 65535));
      }
    }
    if (y % 200 == 0) SetProgress(int(uint64_t(y) * 100 / H));
  }
  return true;
}
