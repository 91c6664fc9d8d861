#pragma once
// Colour shifts: in HSL (hue rotation, saturation and lightness scaled) or as a red, green and
// blue balance, optionally only within a range of hues with soft edges (CColorAdjust, stored
// byte for byte as history and scheme step kind 20); and local colour contrast, which pushes
// each pixel's saturation away from that of its blurred surroundings (CColorContrast, never
// stored).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"

// Fills map[0..65535] with the weight (0..255) of each hue for the range points[0] <= points[1]
// <= points[2] <= points[3], the hue circle turned by offset first: ramps up from p0 to p1, full
// to p2, down to p3. Equal points make a hard edge.
void RangeToMap(const int* points, int offset, unsigned char* map);

class CColorAdjust : public CAlgorithm {
 public:
  // 56 bytes, machine byte order.
  struct _PARAM_ {
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_bBalance = 0;
    int32_t m_nRed = 0, m_nGreen = 0, m_nBlue = 0;          // balance shifts, -100..100
    int32_t m_nHue = 0, m_nSaturation = 0, m_nLightness = 0;  // -100..100; hue 100 is half a turn
    int32_t m_bHueRange = 0;
    int32_t m_rgnRange[4] = {};  // hue positions 0..65535, counted from m_nRangeOffset
    int32_t m_nRangeOffset = 0;
  };
  // A stored record of any length: zeros for what it lacks, values held to the dialog's ranges.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  // Puts back the source where the hue weight is 0 and blends the rest by weight and saturation.
  void BlendingWithHueRange(ALGORITHM_TASK* pTask);

  CPixel16 m_Pixel{0, 0, 0, 0};  // the balance mode's colour to neutralise
  CScratch<unsigned short> m_pwCurve;  // the HSL mode's hue, saturation and lightness tables
  _PARAM_ m_Param;
  unsigned char m_byMap[65536] = {};
};

static_assert(std::is_standard_layout_v<CColorAdjust::_PARAM_> && std::is_trivially_copyable_v<CColorAdjust::_PARAM_>);
static_assert(sizeof(CColorAdjust::_PARAM_) == 56 && offsetof(CColorAdjust::_PARAM_, m_bBalance) == 4 &&
              offsetof(CColorAdjust::_PARAM_, m_nRed) == 8 && offsetof(CColorAdjust::_PARAM_, m_nBlue) == 16 &&
              offsetof(CColorAdjust::_PARAM_, m_nHue) == 20 && offsetof(CColorAdjust::_PARAM_, m_nLightness) == 28 &&
              offsetof(CColorAdjust::_PARAM_, m_bHueRange) == 32 && offsetof(CColorAdjust::_PARAM_, m_rgnRange) == 36 &&
              offsetof(CColorAdjust::_PARAM_, m_nRangeOffset) == 52);

class CColorContrast : public CAlgorithm {
 public:
  // 8 bytes, in memory only.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nAmount = 0;  // percent; 0 copies
  };

  // The blur radius is the source's shorter side / 50.
  bool DoAlgorithm() override;

  double m_dRadius = 0;
  _PARAM_ m_Param;
};

static_assert(sizeof(CColorContrast::_PARAM_) == 8 && offsetof(CColorContrast::_PARAM_, m_nAmount) == 4);
