#pragma once
// Toning: turns a photo partly or wholly into a monochrome mix of its red, green and blue, then
// tints it by three colours, one each for the shadows, the midtones and the highlights, blended
// over overlapping brightness zones. Runs in bands on the helper pool. The toning dialog also
// builds the tables directly (PrepareCurve, GetCurve) for its preview bar, on the render thread
// too: that needs no algorithm thread and touches only the object's own record and tables.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "CurveFactory.h"
#include "TarnholtNew.h"

class CToneMaker : public CAlgorithm {
 public:
  // The toning record. Undo-history steps and scheme files store it byte for byte as step kind
  // 21, so its layout is a file format: 48 bytes, machine byte order.
  struct _PARAM_ {
    // Size 48, everything else 0 (black tints, which tint nothing).
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nR = 0;  // weights of the monochrome mix, percent, summing to 100
    int32_t m_nG = 0;
    int32_t m_nB = 0;
    int32_t m_nMono = 0;  // how far the picture turns monochrome, 0..100
    int32_t m_nTone = 0;  // how strongly the tint tables apply, 0..100
    CPixel16 m_clrShadow;  // the tints; their alpha is not used
    CPixel16 m_clrMid;
    CPixel16 m_clrHigh;
  };

  // Weights summing to 100 again, as the toning dialog's mix strip keeps them: each scaled by
  // 100 / their sum, blue taking the rest. A sum of 0 gives the strip's 31 / 60 / 9.
  static void UniformRGB(int32_t& nRed, int32_t& nGreen, int32_t& nBlue);
  // Reads a stored record of nBytes bytes: a shorter one keeps the defaults for its tail, a
  // longer one is cut; weights are held to 0..100 and made uniform, mono and tone held to
  // 0..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // Its bands write every channel, alpha included.
  CToneMaker() { m_bBandsWriteAlpha = true; }

  // Takes the record at m_pParam. Mono and tone both 0 copy the source. False when the tables
  // or a band cannot be had, or on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Builds the red, green and blue tables from the three tints of m_Param (nothing else is
  // read); false when the block cannot be had.
  bool PrepareCurve();
  // Hands the tables over to the caller: red first, then green and blue, CURVE_ENTRIES each.
  // The object holds none afterwards.
  CScratch<unsigned short> GetCurve();

  // Zone weight of level v, 0..256: a trapezoid rising from a to b, flat to c, falling to d.
  static int GetBrightAlpha(int a, int b, int c, int d, int v);
  // The weights of the shadow, midtone and highlight zones at level v, each 0..256.
  static void GetZoneWeights(int v, int pWeight[3]);
  // Level v scaled by a tint's ratio, eased back towards v near white when the ratio is above 1.
  static int GetValueChange(int v, double dRatio);

  _PARAM_ m_Param;
  CScratch<unsigned short> m_pwCurve;  // the three tables; empty when not prepared or handed over
};

static_assert(std::is_standard_layout_v<CToneMaker::_PARAM_> && std::is_trivially_copyable_v<CToneMaker::_PARAM_>);
static_assert(sizeof(CToneMaker::_PARAM_) == 48);
static_assert(offsetof(CToneMaker::_PARAM_, m_nR) == 4 && offsetof(CToneMaker::_PARAM_, m_nG) == 8 &&
              offsetof(CToneMaker::_PARAM_, m_nB) == 12 && offsetof(CToneMaker::_PARAM_, m_nMono) == 16 &&
              offsetof(CToneMaker::_PARAM_, m_nTone) == 20 && offsetof(CToneMaker::_PARAM_, m_clrShadow) == 24 &&
              offsetof(CToneMaker::_PARAM_, m_clrMid) == 32 && offsetof(CToneMaker::_PARAM_, m_clrHigh) == 40);
