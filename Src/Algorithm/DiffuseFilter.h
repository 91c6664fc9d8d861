#pragma once
// A soft, diffuse glow: each band passes through a levels curve that keeps only the chosen
// tonal range, is blurred with a large Gaussian and combined with the unblurred image, mixed in
// (normal) or added as light (highlight). Bands overlap by the blur's reach and start on its
// reduction factor, so one band and many give the same image.
//
// History steps and scheme files store the record byte for byte as step kind 28.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "BlurBands.h"

class CDiffuseFilter : public CAlgorithm {
 public:
  static constexpr double MAX_RADIUS = 20000;  // the dialog's largest radius on the largest image

  struct _PARAM_ {
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    bool m_bHighlight = false;  // false mixes the glow in, true adds it
    uint8_t nPadding0[5] = {};
    double m_dRadius = 0;       // of the blur, in pixels
    int32_t m_nAmount = 0;      // percent
    int32_t m_nHighlight = 0;   // lowers the curve's white point
    int32_t m_nShadow = 0;      // raises the curve's black point, normal mode only
    uint32_t nPadding1 = 0;
  };

  // Reads a stored record of nBytes bytes: amount, highlight and shadow held to 0..100, the
  // radius to 0..MAX_RADIUS (a radius that is not a number blurs nothing).
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);
  static void HoldToRanges(_PARAM_& param);

  // False when a band's copy or blur fails, or on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) override;

  // pDst becomes pSrc through the levels curve (colour channels; alpha stays).
  bool Preprocess(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst);
  void BlendResult(const CTarnholtImage16* pSrc, const CTarnholtImage16* pBlurred, CTarnholtImage16* pDst) const;

  // The levels curve of a record: 0 below the black point, a straight ramp to the white point,
  // 65535 from there on; a white point not above the black point makes it a hard step there.
  static void MakeLevelsCurve(const _PARAM_& param, unsigned short* pCurve);

  _PARAM_ m_Param;

 private:
  std::vector<unsigned short> m_curve;
  CBlurBands m_bands;
};

static_assert(std::is_standard_layout_v<CDiffuseFilter::_PARAM_> &&
              std::is_trivially_copyable_v<CDiffuseFilter::_PARAM_>);
static_assert(sizeof(CDiffuseFilter::_PARAM_) == 32 && offsetof(CDiffuseFilter::_PARAM_, m_bHighlight) == 2 &&
              offsetof(CDiffuseFilter::_PARAM_, m_dRadius) == 8 && offsetof(CDiffuseFilter::_PARAM_, m_nAmount) == 16 &&
              offsetof(CDiffuseFilter::_PARAM_, m_nHighlight) == 20 &&
              offsetof(CDiffuseFilter::_PARAM_, m_nShadow) == 24);
