#pragma once
// The channel mixer: each output channel a weighted sum of the source's red, green and blue
// plus a constant, or (luminance mode) only the luminance rebuilt from such a sum with the
// chroma kept. Weights are percent, constants percent of full scale. History steps and scheme
// files store the record byte for byte as step kind 19.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"

class CColorMixer : public CAlgorithm {
 public:
  // 72 bytes, machine byte order.
  struct _PARAM_ {
    // The identity mix with luminance weights 30 / 60 / 10.
    void Reset();
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_bYUV = 0;
    int32_t m_nRedFromR = 0, m_nRedFromG = 0, m_nRedFromB = 0, m_nRedConst = 0;
    int32_t m_nGreenFromR = 0, m_nGreenFromG = 0, m_nGreenFromB = 0, m_nGreenConst = 0;
    int32_t m_nBlueFromR = 0, m_nBlueFromG = 0, m_nBlueFromB = 0, m_nBlueConst = 0;
    int32_t m_nLumFromR = 0, m_nLumFromG = 0, m_nLumFromB = 0, m_nLumConst = 0;
  };
  // A stored record of any length: Reset's values for what it lacks, weights and constants held
  // to -200..200.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  bool DoAlgorithm() override;
  // From the source into the destination (already a copy of the source).
  void RGBMix();
  void YUVMix();

  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CColorMixer::_PARAM_> && std::is_trivially_copyable_v<CColorMixer::_PARAM_>);
static_assert(sizeof(CColorMixer::_PARAM_) == 72 && offsetof(CColorMixer::_PARAM_, m_bYUV) == 4 &&
              offsetof(CColorMixer::_PARAM_, m_nRedFromR) == 8 && offsetof(CColorMixer::_PARAM_, m_nRedConst) == 20 &&
              offsetof(CColorMixer::_PARAM_, m_nGreenFromR) == 24 &&
              offsetof(CColorMixer::_PARAM_, m_nGreenConst) == 36 &&
              offsetof(CColorMixer::_PARAM_, m_nBlueFromR) == 40 &&
              offsetof(CColorMixer::_PARAM_, m_nBlueConst) == 52 &&
              offsetof(CColorMixer::_PARAM_, m_nLumFromR) == 56 && offsetof(CColorMixer::_PARAM_, m_nLumConst) == 68);
