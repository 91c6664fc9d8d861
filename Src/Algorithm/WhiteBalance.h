#pragma once
// Neutralising a colour cast (CWhiteBalance) and correcting exposure from one sampled spot
// (CSpotMetering). The parameter of both is a bare CPixel16 whose alpha word chooses the mode;
// the automatic white balance (history and scheme step kind 15) stores no record and runs with
// the pixel (0, 0, 0, 0). Neither splits into bands: they are quick enough for the
// user-interface thread.
#include "Algorithm.h"

class CWhiteBalance : public CAlgorithm {
 public:
  enum : uint16_t {
    MODE_AUTO = 0,         // level, then neutralise the most neutral mid-bright pixels
    MODE_AUTO_SOFT = 1,    // the same, reference moved halfway to its grey, factors ^ 1.4
    MODE_NONE = 2,         // nothing is written
  };  // any other alpha: balance so that the pixel's colour becomes grey

  // m_pParam points at the pixel (null counts as automatic).
  bool DoAlgorithm() override;
  // Levels the source into the destination and sets m_Pixel's colour to the one to neutralise.
  bool AutoChooseColor();
  // Balances the destination in place so that m_Pixel's colour turns grey; false when its
  // tables cannot be had.
  bool WhiteBalance();

  CPixel16 m_Pixel{0, 0, 0, 0};
};

class CSpotMetering : public CAlgorithm {
 public:
  // m_pParam points at the pixel: alpha 0 levels automatically, any other corrects the
  // exposure so that the pixel's grey becomes 25000.
  bool DoAlgorithm() override;
  bool AutoChooseColor();
  bool SpotMetering();

  CPixel16 m_Pixel{0, 0, 0, 0};
};
