#pragma once
// Contrast restored relative to the fog level: on a copy at most 500 pixels on its longer side
// the upper envelope (brightest channel) is closed and the lower one (darkest channel) opened,
// both follow local linear models of the colour, the fog level is estimated from them, and
// every source block is mapped so that its local floor moves away from the fog level and its
// range is stretched. Single-threaded; not stored in histories or schemes.
#include <cstdint>

#include "Algorithm.h"
#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CAdaptiveMaskingContrast : public CAlgorithm {
 public:
  static constexpr int MAX_WORK_SIDE = 500;

  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nStrength = 0;  // percent, 0..100
  };

  // An abort returns false, with the destination as far as it got.
  bool DoAlgorithm() override;

  // The fog level F of the envelopes, stored in m_nFogLevel.
  uint16_t GetFogDens();
  // A source pixel mapped with the local ceiling hi and floor lo.
  CPixel16 GetMappedValue(int hi, int lo, CPixel16 pixel) const;

  _PARAM_ m_Param;
  CTarnholtImage16 m_bmpSmall;
  CChannel16 m_chMin, m_chMax;  // lower and upper envelopes
  CChannel8 m_chMode;           // channel pair of the coarse models, 255 for none
  int m_nStep = 1;              // reduction factor
  int m_nIterations = 0;        // morphological passes each way
  uint16_t m_nFogLevel = 32767;

 private:
  bool PrepareSmallImage();
  bool PrepareMaxMinMap();
  bool CoarseMatting();
  bool FinalAdjust();
  void AdjustBlock(const double* pCoefMax, const double* pCoefMin, Rect block);
};
