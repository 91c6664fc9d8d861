/*
 * Spreads the input over a zero-filled tensor and lets the base convolution run on it, so the
 * base's filters, sensitivity map and weight steps serve here unchanged. Build fixes the geometry
 * that Run, ReverseRun and the record share. Run leaves the spread tensor in m_expanded, which
 * must stay untouched until the backward pass and the weight step are done, since both work from
 * it. Loading and duplicating go through Rebuild, which derives the padding again from stride and
 * border.
 */
#include "DeconvLayer.h"

#include <cstdint>
#include <cstring>

// nExtent below 0 builds the strided form.
bool CDeconvLayer::Build(int nFilters, int nSize, int nDepth, int nStride, int nExtent, ACTIVATE_FUNC acf) {
  if (!CConvLayer::CreateLayer(nFilters, nSize, nDepth, 1, acf)) return false;
  m_nStride = nStride;
  if (nExtent < 0) {
    // The remainder goes in front so that the output width is a multiple of the stride. With size
    // 9 and stride 3, it is 8 % 3 = 2 and the shrink (8 - 2) / 3 = 2; an input 10 wide expands to
    // 32 and gives 32 - 9 + 1 = 24 = 3 x (10 - 2).
    m_nPadBefore = (nSize - 1) % nStride;
    m_nPadAfter = 0;
    m_nShrink = (nSize - 1 - m_nPadBefore) / nStride;
  } else {
    m_nPadBefore = m_nPadAfter = nExtent;
    // Size 3 with border 1 gives 0, an output as large as the input. A wider border makes this
    // negative and the output larger than the input.
    m_nShrink = nSize - 1 - 2 * nExtent;
  }
  return true;
}

bool CDeconvLayer::CreateLayer(int nFilters, int nSize, int nDepth, int nStride, ACTIVATE_FUNC acf) {
  // The stride must be at least 1 before Build divides by it, and at most 255 to fit the record's
  // byte.
  if (nSize % 2 == 0 || nStride < 1 || nStride > kMaxStride) return false;
  return Build(nFilters, nSize, nDepth, nStride, -1, acf);
}

bool CDeconvLayer::CreateExtentLayer(int nFilters, int nSize, int nDepth, int nExtent, ACTIVATE_FUNC acf) {
  if (nExtent < 0 || nExtent > kMaxStride) return false;
  return Build(nFilters, nSize, nDepth, 1, nExtent, acf);
}

// Not virtual: a call through a CConvLayer pointer reaches the base's Run and skips the spreading.
bool CDeconvLayer::Run(CNNImage* pInput) {
  if (!pInput || !pInput->m_pData || pInput->m_nDepth != m_nInputDepth || m_nStride < 1) return false;
  const int st = m_nStride, pad = m_nPadBefore, d = pInput->m_nDepth;
  // Computed in 64 bits, because stride times width can exceed an int before the limit is checked.
  const int64_t w = int64_t(st) * pInput->m_nWidth + pad + m_nPadAfter;
  const int64_t h = int64_t(st) * pInput->m_nHeight + pad + m_nPadAfter;
  if (w > INT32_MAX || h > INT32_MAX || !m_expanded.Create(int(w), int(h), d)) return false;
  // The loop below writes just the input pixels; every other position has to be 0 for the
  // convolution.
  m_expanded.Clear();
  for (int y = 0; y < pInput->m_nHeight; ++y) {
    for (int x = 0; x < pInput->m_nWidth; ++x) {
      // With stride 3 and 2 zeros in front, input pixels 0, 1 and 2 land in columns 2, 5 and 8.
      std::memcpy(m_expanded.GetBuffer(pad + st * x, pad + st * y), pInput->GetBuffer(x, y), size_t(d) * sizeof(float));
    }
  }
  // The base works on a member instead of a local tensor because its pointer to the last input is
  // used again in AdjustWeights and ReverseRun.
  return CConvLayer::Run(&m_expanded);
}

bool CDeconvLayer::CalculateSensMapByCompare(const CNNImage* pTarget) {
  return CompareWithTarget(pTarget, m_fSensmapScale);
}

bool CDeconvLayer::ReverseRun(CNNImage* pSensmap, int nExpand) {
  const int s = m_nFilterSize, st = m_nStride, pad = m_nPadBefore;
  if (st < 1 || !m_expanded.m_pData || m_pLastInput != &m_expanded || !m_sensmap.m_pData || !pSensmap ||
      !pSensmap->m_pData || nExpand < 0) {
    return false;
  }
  if (m_sensmap.m_nWidth - s + 1 != m_expanded.m_nWidth || m_sensmap.m_nHeight - s + 1 != m_expanded.m_nHeight) {
    return false;
  }
  // The interior is the input of the last run, as Run spread it.
  const int w = pSensmap->m_nWidth - 2 * nExpand, h = pSensmap->m_nHeight - 2 * nExpand;
  // The same formula as in Run, applied to the interior, proves that the map belongs to the input
  // that was spread.
  if (int64_t(st) * w + pad + m_nPadAfter != m_expanded.m_nWidth ||
      int64_t(st) * h + pad + m_nPadAfter != m_expanded.m_nHeight || pSensmap->m_nDepth != m_expanded.m_nDepth ||
      m_sensmap.m_nDepth != int(m_rgpNode.size()) ||
      m_reverseWeight.m_nCount != s * s * m_expanded.m_nDepth * int(m_rgpNode.size())) {
    return false;
  }
  CNNImage interior;
  if (!interior.Create(w, h, pSensmap->m_nDepth)) return false;
  // Starting at the front padding and stepping by the stride picks the windows that belong to real
  // input pixels. The inserted zeros have no source to pass a sensitivity to.
  if (!_CoreConv(&m_sensmap, &interior, m_reverseWeight.GetData(0), pad, pad, st, 0)) return false;
  CopyIntoInterior(interior, pSensmap, nExpand);
  return true;
}

bool CDeconvLayer::Serialize(CNNArchive* ar) {
  if (!ar->IsLoading()) {
    // Stride and border each have to fit in one byte of the record. A padded layer is saved with
    // its stride of 1, which Rebuild recognises.
    if (m_rgpNode.empty() || m_nStride < 1 || m_nStride > kMaxStride || m_nPadAfter < 0 || m_nPadAfter > kMaxStride) {
      return false;
    }
    NN_DECONV_RECORD head{};
    head.nStride = uint8_t(m_nStride);
    head.nFilterSize = uint8_t(m_nFilterSize);
    head.nInputDepth = uint16_t(m_nInputDepth);
    head.nBorder = uint8_t(m_nPadAfter);
    head.nFilterCount = uint16_t(m_rgpNode.size());
    head.nActivation = uint32_t(m_rgpNode[0]->m_acf);
    head.nWeightBytes = uint32_t(4 * m_nFilterSize * m_nFilterSize * m_nInputDepth * int(m_rgpNode.size()));
    return ar->Write(head) && WriteFilters(ar);
  }

  // The old layer goes before the head is read, so a failed load does not bring it back.
  Free();
  NN_DECONV_RECORD head;
  if (!ar->Read(&head)) return false;
  const int depth = RecordDepth(head.nInputDepth);
  if (!RecordFits(head.nFilterSize, depth, head.nFilterCount, ar)) return false;
  if (!Rebuild(head.nFilterCount, head.nFilterSize, depth, head.nStride, head.nBorder,
               ACTIVATE_FUNC(int(head.nActivation)))) {
    return false;
  }
  return ReadFilters(ar);
}

bool CDeconvLayer::Rebuild(int nFilters, int nSize, int nDepth, int nStride, int nBorder, ACTIVATE_FUNC acf) {
  // A stride below 2 marks the padded form; a strided layer of stride 1 has the same geometry
  // as a padded one without border.
  return nStride < 2 ? CreateExtentLayer(nFilters, nSize, nDepth, nBorder, acf)
                     : CreateLayer(nFilters, nSize, nDepth, nStride, acf);
}

// Takes over the geometry and the filters' values. The last run's tensors, the sensitivity map and
// the sensitivity scale are not copied from the source.
bool CDeconvLayer::DuplicateFrom(const CLayer* pSource) {
  if (!pSource || pSource->m_type != NN_LAYER_DECONV) return false;
  const auto* src = static_cast<const CDeconvLayer*>(pSource);
  if (src->m_rgpNode.empty()) return false;
  Free();
  if (!Rebuild(int(src->m_rgpNode.size()), src->m_nFilterSize, src->m_nInputDepth, src->m_nStride, src->m_nPadAfter,
               src->m_rgpNode[0]->m_acf)) {
    return false;
  }
  return CopyFilters(src);
}
