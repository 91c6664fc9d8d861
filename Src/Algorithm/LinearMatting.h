#pragma once
#include "MattingAccelerator.h"
#include "TarnholtImage.h"

// Local linear models of one target (a sample's alpha) from the two colour channels with the
// widest ranges. Coefficients: the weights of r, g and b, then the constant.
class CLinearMatting {
 public:
  using LINEAR_PX = CMattingAccelerator::LINEAR_PX;

  // mode < 0 is chosen from the samples (0 leaves red out, 1 green, 2 blue); another mode fits
  // green and blue but keeps coef. False, with coef and mode unchanged, under 4 samples or when
  // the fit is singular; a target spread of 255 or less gives the constant middle of the
  // targets. The fit is the matting accelerator's.
  static bool CalcLinearParam(const CPixel16* pSamples, int nCount, double* pCoef, int& nMode);
  static double Evaluate(const double* pCoef, CPixel16 p) {
    return p.r * pCoef[0] + p.g * pCoef[1] + p.b * pCoef[2] + pCoef[3];
  }
};
