/*
 * Reduces colour fringes along edges in one of two ways, chosen by the mode. Mode 0 builds a mask
 * from edge strength and closeness to the fringe hue, turns the destination into HSL, and lets the
 * tasks lower saturation by the mask and convert back to RGB. Otherwise red and blue are rescaled
 * about the image centre and the result is greyed along edges. BuildMask must finish before the
 * tasks start, as DoProcess reads both the mask and the HSL destination.
 */
#include "PurpleFringe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ChannelOP.h"
#include "ColorSpace.h"
#include "StoredRecord.h"

// Hue is a circle of 65536 steps and the shorter way round counts: 1000 and 65000 are 1536 apart,
// not 64000.
unsigned short HueDif(unsigned short a, unsigned short b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  return uint16_t(std::min(hi - lo, lo + 65536 - hi));
}

CPurpleFringe::_PARAM_ CPurpleFringe::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding = 0;
  param.m_nMode = param.m_nMode != 0;
  param.m_nRedShift = std::clamp(param.m_nRedShift, -MAX_SHIFT, MAX_SHIFT);
  param.m_nBlueShift = std::clamp(param.m_nBlueShift, -MAX_SHIFT, MAX_SHIFT);
  return param;
}

bool CPurpleFringe::EdgePlane(const CChannel8* pGrey, CChannel8* pEdge, double dDivisor) {
  const int w = int(pGrey->m_nWidth), h = int(pGrey->m_nHeight);
  if (!pEdge->Create(uint32_t(w), uint32_t(h))) return false;
  // The loops skip the outermost pixels, which lack a full 3 x 3 neighbourhood, so this zero is
  // their final value. An image under 3 pixels wide or high stays zero throughout.
  std::memset(pEdge->m_pBuffer, 0, pEdge->m_nBufferSize);
  for (int y = 1; y + 1 < h; ++y) {
    const uint8_t* up = pGrey->GetBuffer(0, uint32_t(y - 1));
    const uint8_t* mid = pGrey->GetBuffer(0, uint32_t(y));
    const uint8_t* down = pGrey->GetBuffer(0, uint32_t(y + 1));
    uint8_t* pOut = pEdge->GetBuffer(0, uint32_t(y));
    for (int x = 1; x + 1 < w; ++x) {
      const int gy = std::abs((up[x - 1] + up[x] + up[x + 1]) - (down[x - 1] + down[x] + down[x + 1]));
      const int gx = std::abs((up[x - 1] + mid[x - 1] + down[x - 1]) - (up[x + 1] + mid[x + 1] + down[x + 1]));
      // A difference of 250 gives 250 with divisor 1 and 100 with 2.5. The divisor must not be 0.
      pOut[x] = uint8_t(std::min(int(std::max(gx, gy) / dDivisor), 255));
    }
  }
  return true;
}

void CPurpleFringe::HueWeights(CPixel16 fringe, uint8_t* pWeights) {
  CColorSpace::RGBToHSL(&fringe, 1);
  // After the conversion r holds the hue. The opposite hue is weighted just like the chosen one:
  // 60000 pairs with 27232.
  const uint16_t hue = fringe.r, opposite = uint16_t((hue + 32768) % 65536);
  for (int v = 0; v < 65536; ++v) {
    const int d = std::min(HueDif(uint16_t(v), hue), HueDif(uint16_t(v), opposite));
    // Full weight below 4000, then a straight fall to 0 at 8000: d = 6000 gives 127. pWeights
    // needs room for 65536 entries.
    pWeights[v] = uint8_t(d < 4000 ? 255 : d < 8000 ? (8000 - d) * 255 / 4000 : 0);
  }
}

bool CPurpleFringe::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage) return false;
  if (m_Param.m_nMode == 0) {
    if (!BuildMask()) return false;
    SetProgress(30);
    TempModifyProgressRange(30, 100);
    // The outcome is held back so that the progress range is restored on failure too.
    const bool ok = SplitToTasks(0, 0) && ProcessAllTasks();
    RecoverPreviousProg();
    return ok;
  }
  // The copy supplies green, alpha and a colour whose shift is 0, because ScaleChannel writes a
  // single channel.
  if (!m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  return RemapChannel() && DeSatEdge();
}

bool CPurpleFringe::BuildMask() {
  CChannel8 grey, edge;
  if (!m_pSrcImage->BuildGrayChannel(&grey) || !EdgePlane(&grey, &edge, 1.0)) return false;
  if (!m_Mask.Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) return false;
  SetProgress(5);
  if (AssertAbort()) return false;
  // The grey plane has done its work and serves as scratch: the widened edges go into it and the
  // feathered ones return to edge.
  if (!CChannelOP::Expand(&edge, &grey, 2)) return false;
  SetProgress(10);
  if (!CChannelOP::Feather(&grey, &edge, 2.0)) return false;
  SetProgress(15);
  if (AssertAbort()) return false;
  std::vector<uint8_t> weight(65536);
  HueWeights(m_Param.m_FringeColor, weight.data());
  if (!m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  CColorSpace::RGBToHSL(m_pDstImage->m_pBuffer, m_pDstImage->m_nTotalPixel);
  SetProgress(20);
  const CPixel16* pHsl = m_pDstImage->m_pBuffer;
  for (uint32_t k = 0; k < m_Mask.m_nTotalPixel; ++k)
    m_Mask.m_pBuffer[k] = uint8_t(edge.m_pBuffer[k] * weight[pHsl[k].r] / 255);
  return true;
}

bool CPurpleFringe::DoProcess(ALGORITHM_TASK* pTask) {
  if (m_Param.m_nMode != 0) return true;
  const uint32_t w = m_pDstImage->m_nWidth;
  CTarnholtImage16* pBlock = pTask->pDstImage;
  const int first = pTask->nDstFrom - pTask->nSrcFrom;
  for (int y = pTask->nDstFrom; y < pTask->nDstTo; ++y) {
    const CPixel16* pIn = m_pDstImage->GetBuffer(0, uint32_t(y));
    const uint8_t* pMask = m_Mask.GetBuffer(0, uint32_t(y));
    CPixel16* pOut = pBlock->GetBuffer(0, uint32_t(first + y - pTask->nDstFrom));
    for (uint32_t x = 0; x < w; ++x) {
      pOut[x] = pIn[x];
      // In HSL g is the saturation: a mask value of 99 takes 40000 down to 24470, and 255 takes it
      // to 0.
      pOut[x].g = uint16_t(pIn[x].g * (255 - pMask[x]) / 255);
    }
  }
  // One call converts the task's rows together, so they must follow each other without gaps and be
  // w pixels wide.
  CColorSpace::HSLToRGB(pBlock->GetBuffer(0, uint32_t(first)), uint32_t(pTask->nDstTo - pTask->nDstFrom) * w);
  return true;
}

bool CPurpleFringe::RemapChannel() {
  if (m_Param.m_nRedShift != 0 && !ScaleChannel(&CPixel16::r, m_Param.m_nRedShift / 10000.0, 0)) return false;
  if (m_Param.m_nBlueShift != 0 && !ScaleChannel(&CPixel16::b, m_Param.m_nBlueShift / 10000.0, 40)) return false;
  return true;
}

bool CPurpleFringe::ScaleChannel(uint16_t CPixel16::*channel, double k, int nProgFrom) {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const double cx = w / 2.0, cy = h / 2.0, diagonal = std::sqrt(double(w) * w + double(h) * h);
  // Truncation toward zero, the second sample on the far side, the fraction's distance.
  const auto split = [](double v, int& v0, int& v1, int& weight) {
    // 10.25 splits into 10, 11 and weight 64; -1.5 splits into -1, -2 and 128.
    v0 = int(v);
    v1 = v >= 0 ? v0 + 1 : v0 - 1;
    weight = int(std::abs(v - v0) * 256);
  };
  for (int y = 0; y < h; ++y) {
    if (y % 200 == 0) {
      if (AssertAbort()) return false;
      SetProgress(nProgFrom + y * 40 / h);
    }
    CPixel16* pOut = m_pDstImage->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      const double u = (x - cx) / diagonal, v = (y - cy) / diagonal;
      // The radius is 0 at the centre and 0.5 at the corners. A shift of 100 makes k 0.01 and the
      // corner scale about 1.0066, so in a 4000 x 3000 image the corner samples about 16 pixels
      // further out.
      const double scale = 1 + k * std::pow(std::sqrt(u * u + v * v), 0.6);
      int x0, x1, wx, y0, y1, wy;
      split(cx + (x - cx) * scale, x0, x1, wx);
      split(cy + (y - cy) * scale, y0, y1, wy);
      // A scale above 1 reaches past the image, hence GetPixelSafe. Reading the untouched source
      // keeps the red and blue passes independent.
      const int top = (pSrc->GetPixelSafe(x1, y0).*channel * wx + pSrc->GetPixelSafe(x0, y0).*channel * (256 - wx)) >> 8;
      const int bottom =
          (pSrc->GetPixelSafe(x1, y1).*channel * wx + pSrc->GetPixelSafe(x0, y1).*channel * (256 - wx)) >> 8;
      pOut[x].*channel = uint16_t((bottom * wy + top * (256 - wy)) >> 8);
    }
  }
  return true;
}

bool CPurpleFringe::DeSatEdge() {
  CChannel8 grey, edge;
  if (!m_pSrcImage->BuildGrayChannel(&grey) || !EdgePlane(&grey, &edge, 2.5)) return false;
  SetProgress(90);
  CPixel16* pDst = m_pDstImage->m_pBuffer;
  for (uint32_t i = 0; i < edge.m_nTotalPixel; ++i) {
    const int e = edge.m_pBuffer[i];
    if (!e) continue;
    CPixel16& p = pDst[i];
    // The grey comes from the remapped pixel, though the edges are the source's. Red 50000 with
    // grey 30000 and e = 100 becomes 42156.
    const int gray = p.GetGray2();
    p.r = uint16_t((p.r * (255 - e) + gray * e) / 255);
    p.g = uint16_t((p.g * (255 - e) + gray * e) / 255);
    p.b = uint16_t((p.b * (255 - e) + gray * e) / 255);
  }
  SetProgress(100);
  return true;
}
