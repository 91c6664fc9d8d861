#pragma once
// Colour fringes along high-contrast edges. Mode 0 lowers the saturation where a strong edge
// meets a hue near the chosen fringe colour or its opposite; mode 1 scales the red and the blue
// channel radially about the centre (lateral colour shift) and then pulls strong edges toward
// grey.
//
// History steps and scheme files store a purple-fringe step (kind 34) as the 24-byte record.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CPurpleFringe : public CAlgorithm {
 public:
  static constexpr int MAX_SHIFT = 100;  // the dialog's range either way

  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nMode = 0;        // 0 remove fringes of m_FringeColor, otherwise channel alignment
    int32_t m_nRedShift = 0;    // radial scale of red, in 1/10000
    int32_t m_nBlueShift = 0;   // the same for blue
    CPixel16 m_FringeColor;  // all zero
  };
  // Mode held to 0 or 1 and the shifts to -100..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // An abort returns false.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The edge strength of an 8-bit grey plane: the larger absolute 3 x 3 row or column
  // difference divided by dDivisor, at most 255, and 0 on the first and last row and column.
  static bool EdgePlane(const CChannel8* pGrey, CChannel8* pEdge, double dDivisor);
  // The 65,536 weights of the hues around a fringe colour and its opposite.
  static void HueWeights(CPixel16 fringe, uint8_t* pWeights);

  _PARAM_ m_Param;
  CChannel8 m_Mask;  // fringe strength of each pixel in mode 0, 0..255

 private:
  bool BuildMask();
  bool RemapChannel();
  bool DeSatEdge();
  // One destination channel resampled from the source at a radial scale of 1 + k s; false on
  // an abort.
  bool ScaleChannel(uint16_t CPixel16::*channel, double k, int nProgFrom);
};

// The distance of two hues on the 65,536-step circle, at most 32768.
unsigned short HueDif(unsigned short a, unsigned short b);

static_assert(std::is_standard_layout_v<CPurpleFringe::_PARAM_> &&
              std::is_trivially_copyable_v<CPurpleFringe::_PARAM_>);
static_assert(sizeof(CPurpleFringe::_PARAM_) == 24 && offsetof(CPurpleFringe::_PARAM_, m_nMode) == 4 &&
              offsetof(CPurpleFringe::_PARAM_, m_nRedShift) == 8 &&
              offsetof(CPurpleFringe::_PARAM_, m_nBlueShift) == 12 &&
              offsetof(CPurpleFringe::_PARAM_, m_FringeColor) == 16);
