#include "Visual.h"

#include <algorithm>
#include <cstdlib>

#include "CurveFactory.h"

namespace {

double Power(double base, int64_t n) {
  double product = 1;
  for (int64_t i = 0; i < n; ++i) product *= base;
  return product;
}

}  // namespace

CVisual::FACTORS CVisual::Factors(const _PARAM_& param) {
  // In 64 bits: steps and amounts far beyond the chooser's must not overflow.
  const int64_t s = param.m_nStep;
  FACTORS f{};
  if (param.m_nBrightness <= 0) {
    f.dBrightness = Power(1 - s / 200.0, std::abs(int64_t(param.m_nBrightness)));
    f.nBrightnessKnee = 5000;
  } else {
    f.dBrightness = 1 + double(param.m_nBrightness * s) / 100;
    f.nBrightnessKnee = int(std::min(f.dBrightness, 1e5)) * 20000;
  }
  f.dContrast = param.m_nContrast <= 0 ? Power(1 - s / 300.0, std::abs(int64_t(param.m_nContrast)))
                                       : 1 + double(param.m_nContrast * s) / 300;
  // Each channel's reference level moves 70 a step of amount around the middle, and is
  // measured against the weighted grey of the three, so that overall brightness holds. Steps
  // that take the grey to 0 or below leave the colours alone rather than divide by it.
  const int64_t level[3] = {param.m_nRed * s * 70 + 32768, param.m_nGreen * s * 70 + 32768,
                            param.m_nBlue * s * 70 + 32768};
  const double grey = (3.0 * double(level[0]) + 6.0 * double(level[1]) + double(level[2])) / 10;
  for (int c = 0; c < 3; ++c) {
    f.dColor[c] = grey > 0 ? double(level[c]) / grey : 1;
    f.nColorKnee[c] = f.dColor[c] > 1 ? int(std::min(20000 * f.dColor[c], 1e9)) : 0;
  }
  return f;
}

bool CVisual::PrepareCurve() {
  if (!m_pwCurve.Allocate(3 * uint64_t(CURVE_ENTRIES))) return false;
  const FACTORS f = Factors(m_Param);
  for (int c = 0; c < 3; ++c) {
    unsigned short* table = m_pwCurve.get() + size_t(c) * CURVE_ENTRIES;
    CCurveFactory::MakeCurve(table, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, f.dBrightness,
                             f.nBrightnessKnee);
    CCurveFactory::MakeCurve(table, CCurveFactory::CURVE_CONTRAST, f.dContrast, 20000);
    CCurveFactory::MakeCurve(table, CCurveFactory::CURVE_LINE, f.dColor[c], f.nColorKnee[c]);
  }
  return true;
}

bool CVisual::GetChangedImage(const CTarnholtImage16* src, CTarnholtImage16* dst, int nStep) {
  const _PARAM_& p = m_Param;
  if (!p.m_nContrast && !p.m_nBrightness && !p.m_nRed && !p.m_nGreen && !p.m_nBlue) return dst->DuplicateFrom(src);
  if (!m_pwCurve.get() || nStep != m_Param.m_nStep) {
    m_Param.m_nStep = nStep;
    if (!PrepareCurve()) return false;
  }
  if (!dst->DuplicateFrom(src)) return false;
  // Channels 2, 1 and 0 of a pixel are red, green and blue.
  for (int c = 0; c < 3; ++c) CCurveFactory::ApplyCurve(m_pwCurve.get() + size_t(c) * CURVE_ENTRIES, dst, 2 - c);
  return true;
}
