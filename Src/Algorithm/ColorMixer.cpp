/*
 * Rebuilds pixels as percent-weighted sums of the source channels. DoAlgorithm takes its copy of
 * the parameter record, duplicates the source into the destination, then lets RGBMix or YUVMix
 * overwrite the channels there, both through Mix. ParamFromStored and StoredCopy carry the record
 * in from and out to storage.
 */
#include "ColorMixer.h"

#include <algorithm>

#include "StoredRecord.h"

namespace {
// The weighted sum of one output; the two divisions by 100 truncate on their own.
int Mix(const CPixel16& p, int32_t fromR, int32_t fromG, int32_t fromB, int32_t constant) {
  // Weight 50 on a full red plus constant 50 gives 32767 + 32767 = 65534, one short of full scale.
  // DoAlgorithm does not clamp the weights, so 64 bits keep large ones from overflowing.
  const int64_t v = (int64_t(fromR) * p.r + int64_t(fromG) * p.g + int64_t(fromB) * p.b) / 100 +
                    int64_t(constant) * 65535 / 100;
  return int(std::clamp<int64_t>(v, 0, 65535));
}
}  // namespace

void CColorMixer::_PARAM_::Reset() {
  *this = _PARAM_();
  m_nRedFromR = m_nGreenFromG = m_nBlueFromB = 100;
  m_nLumFromR = 30;
  m_nLumFromG = 60;
  m_nLumFromB = 10;
}

CColorMixer::_PARAM_ CColorMixer::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding = 0;
  return stored;
}

CColorMixer::_PARAM_ CColorMixer::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  param.Reset();
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding = 0;
  // Any non-zero flag becomes 1.
  param.m_bYUV = param.m_bYUV != 0;
  for (int32_t* v : {&param.m_nRedFromR, &param.m_nRedFromG, &param.m_nRedFromB, &param.m_nRedConst,
                     &param.m_nGreenFromR, &param.m_nGreenFromG, &param.m_nGreenFromB, &param.m_nGreenConst,
                     &param.m_nBlueFromR, &param.m_nBlueFromG, &param.m_nBlueFromB, &param.m_nBlueConst,
                     &param.m_nLumFromR, &param.m_nLumFromG, &param.m_nLumFromB, &param.m_nLumConst}) {
    *v = std::clamp(*v, -200, 200);
  }
  return param;
}

bool CColorMixer::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  if (m_Param.m_bYUV) {
    // The luminance mode reads the source after converting the destination.
    CTarnholtImage16 original;
    CTarnholtImage16* pSrc = m_pSrcImage;
    if (pSrc == m_pDstImage) {
      if (!original.DuplicateFrom(pSrc)) return false;
      m_pSrcImage = &original;
    }
    YUVMix();
    // The local copy dies with this block, so the member must point back at the caller's image.
    m_pSrcImage = pSrc;
  } else {
    RGBMix();
  }
  SetProgress(100);
  return true;
}

void CColorMixer::RGBMix() {
  const _PARAM_& m = m_Param;
  const CPixel16* pSrc = m_pSrcImage->m_pBuffer;
  CPixel16* pDst = m_pDstImage->m_pBuffer;
  for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) {
    // Held by value: when source and destination are one image, writing r must not change the
    // input of g and b.
    const CPixel16 p = pSrc[i];
    pDst[i].r = uint16_t(Mix(p, m.m_nRedFromR, m.m_nRedFromG, m.m_nRedFromB, m.m_nRedConst));
    pDst[i].g = uint16_t(Mix(p, m.m_nGreenFromR, m.m_nGreenFromG, m.m_nGreenFromB, m.m_nGreenConst));
    pDst[i].b = uint16_t(Mix(p, m.m_nBlueFromR, m.m_nBlueFromG, m.m_nBlueFromB, m.m_nBlueConst));
  }
}

void CColorMixer::YUVMix() {
  const _PARAM_& m = m_Param;
  m_pDstImage->ToYUV();
  const CPixel16* pSrc = m_pSrcImage->m_pBuffer;
  CPixel16* pDst = m_pDstImage->m_pBuffer;
  // Only r is replaced, so the chroma in g and b reaches ToRGB as ToYUV left it.
  for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i)
    pDst[i].r = uint16_t(Mix(pSrc[i], m.m_nLumFromR, m.m_nLumFromG, m.m_nLumFromB, m.m_nLumConst));  // Y slot
  m_pDstImage->ToRGB();
}
