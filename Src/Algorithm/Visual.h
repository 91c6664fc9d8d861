#pragma once
// One variant of a picture for the visual chooser: whole steps lighter or darker, more or less
// contrast, and towards or away from red, green and blue, each step of a chosen amount, made by
// three tone tables. Any thread may render with an object of its own (the chooser renders its
// cells on the render thread and the chosen one on the user-interface thread); the tables are
// the object's only state.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "TarnholtNew.h"

class CVisual : public CAlgorithm {
 public:
  // The variant; the chooser fills it directly, nothing stores it. 28 bytes.
  struct _PARAM_ {
    // Size 28, no steps, amount 50.
    _PARAM_() = default;

    uint16_t nParamSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nContrast = 0;    // contrast steps, negative for less
    int32_t m_nBrightness = 0;  // brightness steps, negative for darker
    int32_t m_nRed = 0;         // red steps, negative towards cyan
    int32_t m_nGreen = 0;
    int32_t m_nBlue = 0;
    int32_t m_nStep = 50;  // amount per step
  };

  // What the tables are made of: a line curve (gain and knee) on all three, then a contrast
  // curve (factor, knee 20000) on all three, then a line curve per colour (red, green, blue;
  // a knee of 0 is none).
  struct FACTORS {
    double dBrightness;
    int nBrightnessKnee;
    double dContrast;
    double dColor[3];
    int nColorKnee[3];
  };
  static FACTORS Factors(const _PARAM_& param);

  CVisual() = default;

  // dst becomes src's variant of m_Param with the amount nStep; all-zero steps copy src
  // whatever the amount. The tables are (re)built when there are none or the amount changed,
  // not when only the steps did. False when memory runs out.
  bool GetChangedImage(const CTarnholtImage16* src, CTarnholtImage16* dst, int nStep);
  // Builds the red, green and blue tables from m_Param; false when the block cannot be had.
  bool PrepareCurve();

  CScratch<unsigned short> m_pwCurve;  // red, green and blue tables one after the other; empty until prepared
  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CVisual::_PARAM_> && std::is_trivially_copyable_v<CVisual::_PARAM_>);
static_assert(sizeof(CVisual::_PARAM_) == 28);
static_assert(offsetof(CVisual::_PARAM_, m_nContrast) == 4 && offsetof(CVisual::_PARAM_, m_nBrightness) == 8 &&
              offsetof(CVisual::_PARAM_, m_nRed) == 12 && offsetof(CVisual::_PARAM_, m_nGreen) == 16 &&
              offsetof(CVisual::_PARAM_, m_nBlue) == 20 && offsetof(CVisual::_PARAM_, m_nStep) == 24);
