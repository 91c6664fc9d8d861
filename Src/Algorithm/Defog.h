#pragma once
// Haze removal by a local tone stretch: on a grey copy 200 pixels on its longer side the
// brightest and darkest blurred grey around every point (the max/min map) are found, enlarged
// to full size, and every colour channel is stretched in sRGB gamma so that the local dark
// level moves toward black and the local bright level toward white.
//
// History steps and scheme files store a defog step (kind 30) as the 12-byte record.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "TarnholtImage.h"

class CDefog : public CAlgorithm {
 public:
  static constexpr int LONG_SIDE = 200;  // of the working copy
  static constexpr int DIALOG_WINDOW = 40;

  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nWindow = 0;    // side of the max/min window on the working copy; runs take 40
    int32_t m_nStrength = 0;  // 0..100
  };
  // Strength held to 0..100 and the window to the dialog's 40.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The stretch limits of a pixel whose local maximum is mx and minimum mn: lo at most mn and
  // hi at least mx for strengths 0..100.
  static void StretchLimits(int mx, int mn, int strength, int& lo, int& hi);
  // The working size of a w x h image: LONG_SIDE on the longer side.
  static void WorkingSize(int w, int h, int& nWorkW, int& nWorkH);
  // In each pixel of pMap (the size of pSmall) r the largest and g the smallest blurred grey
  // of the window around it, b and alpha 0.
  bool CreateMaxMinMap(CTarnholtImage16* pSmall, CTarnholtImage16* pMap);

  _PARAM_ m_Param;
  CTarnholtImage16 m_bmpMaxMin;  // the map at the source size, rebuilt by each run
};

// One channel value stretched so that lo becomes 0 and hi 65535, in sRGB gamma.
unsigned short GetValueFromMinMax(int value, int lo, int hi);

static_assert(std::is_standard_layout_v<CDefog::_PARAM_> && std::is_trivially_copyable_v<CDefog::_PARAM_>);
static_assert(sizeof(CDefog::_PARAM_) == 12 && offsetof(CDefog::_PARAM_, m_nWindow) == 4 &&
              offsetof(CDefog::_PARAM_, m_nStrength) == 8);
