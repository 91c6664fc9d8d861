/*
 * Fits alpha as a linear function of two colour channels over a caller's samples. One pass over
 * the samples settles which channel to leave out, a second gathers the other two with the alpha,
 * and the matting accelerator's least-squares fit gives weights that are spread back over r, g and
 * b with 0 for the dropped one.
 */
#include "LinearMatting.h"

#include <algorithm>
#include <vector>

bool CLinearMatting::CalcLinearParam(const CPixel16* pSamples, int nCount, double* pCoef, int& nMode) {
  if (nCount < 4) return false;
  int mode = nMode;
  if (mode < 0) {
    int lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
    for (int i = 0; i < nCount; ++i) {
      const int c[3] = {pSamples[i].r, pSamples[i].g, pSamples[i].b};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    mode = 0;
    if (range[1] < range[0] && range[1] < range[2]) mode = 1;
    if (range[2] < range[0] && range[2] < range[1]) mode = 2;
  }
  std::vector<LINEAR_PX> samples(static_cast<size_t>(nCount));
  int yMax = 0, yMin = 65535;
  for (int i = 0; i < nCount; ++i) {
    const CPixel16& p = pSamples[i];
    if (mode == 1) samples[size_t(i)] = {double(p.r), double(p.b), double(p.a)};
    else if (mode == 2) samples[size_t(i)] = {double(p.r), double(p.g), double(p.a)};
    else samples[size_t(i)] = {double(p.g), double(p.b), double(p.a)};
    yMax = std::max<int>(yMax, p.a);
    yMin = std::min<int>(yMin, p.a);
  }
  // Nearly level targets skip the fit, so noise in the colours cannot tilt the result: alphas from
  // 1000 to 1255 span exactly 255 and give the constant 1127, by integer division.
  if (yMax - yMin > 255) {
    double abc[3];
    if (!CMattingAccelerator::LinearCalculate(samples.data(), nCount, abc)) return false;
    if (mode == 0) pCoef[0] = 0, pCoef[1] = abc[0], pCoef[2] = abc[1], pCoef[3] = abc[2];
    else if (mode == 1) pCoef[0] = abc[0], pCoef[1] = 0, pCoef[2] = abc[1], pCoef[3] = abc[2];
    else if (mode == 2) pCoef[0] = abc[0], pCoef[1] = abc[1], pCoef[2] = 0, pCoef[3] = abc[2];
  } else {
    pCoef[0] = pCoef[1] = pCoef[2] = 0;
    pCoef[3] = (yMax + yMin) / 2;
  }
  nMode = mode;
  return true;
}
