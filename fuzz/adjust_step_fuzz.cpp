// Arbitrary bytes read as a stored adjustment step: the first byte is the step kind, the rest
// the record as undo-history steps and scheme files keep it. A kind known here is decoded as a
// replay decodes it, checked against its dialog's ranges and run on a small picture; the run
// must end without a fault and leave a picture of the source's size. The seeds in
// corpus/adjust_step/ come from make_adjust_step_corpus.py.
#include <cstdint>
#include <cstdlib>

#include "ColorSpace.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GradientFilter.h"
#include "TarnholtImage.h"
#include "Threshold.h"
#include "ToneMaker.h"

namespace {

const CTarnholtImage16& Picture() {
  static CTarnholtImage16 picture;
  if (!picture.m_pBuffer) {
    InitImageCore();
    if (!picture.Create(13, 9)) std::abort();
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 13; ++x)
        picture.PutPixel(x, y,
                         CPixel16(uint16_t(x * 5000), uint16_t(y * 7000), uint16_t(x * y * 600), uint16_t(x + y)));
  }
  return picture;
}

void CheckResult(const CTarnholtImage16& result) {
  const CTarnholtImage16& src = Picture();
  if (result.m_nWidth != src.m_nWidth || result.m_nHeight != src.m_nHeight) std::abort();
}

void RunThreshold(const uint8_t* data, size_t size) {
  CThreshold::_PARAM_ param = CThreshold::ParamFromStored(data, size);
  const auto inRange = [](int32_t v) { return v >= 0 && v <= 100; };
  if (param.nParamSize != 20 || !inRange(param.nThreshold) || !inRange(param.nLevel) || !inRange(param.nSize)) {
    std::abort();
  }
  CThreshold threshold;
  CTarnholtImage16 result;
  if (!threshold.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, &param)) std::abort();
  CheckResult(result);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

template <class ALGORITHM, class PARAM>
void RunDecoded(PARAM& param) {
  ALGORITHM algorithm;
  CTarnholtImage16 result;
  if (!algorithm.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, &param)) std::abort();
  CheckResult(result);
}

void RunFilmLook(const uint8_t* data, size_t size) {
  CAFilmAdjust::_PARAM_ p = CAFilmAdjust::ParamFromStored(data, size);
  if (p.nSize != 28 || !InRange(p.m_nExposure, -10, 10) || !InRange(p.m_nDynamic, -70, 30) ||
      !InRange(p.m_nTemperature, -1500, 1500) || !InRange(p.m_nColorBoost, -50, 50) || !InRange(p.m_nGrain, 0, 100) ||
      !InRange(p.m_nSharpness, -50, 50)) {
    std::abort();
  }
  RunDecoded<CAFilmAdjust>(p);
}

void RunToning(const uint8_t* data, size_t size) {
  CToneMaker::_PARAM_ p = CToneMaker::ParamFromStored(data, size);
  if (p.nSize != 48 || !InRange(p.m_nR, 0, 100) || !InRange(p.m_nG, 0, 100) || !InRange(p.m_nB, 0, 100) ||
      p.m_nR + p.m_nG + p.m_nB != 100 || !InRange(p.m_nMono, 0, 100) || !InRange(p.m_nTone, 0, 100)) {
    std::abort();
  }
  RunDecoded<CToneMaker>(p);
}

void RunGraduatedFilter(const uint8_t* data, size_t size) {
  CGradientFilter::_PARAM_ p;
  if (!CGradientFilter::ParamFromStored(data, size, p)) return;  // a refused record runs nothing
  if (p.nSize != 48 || !(p.m_dExposure >= -1 && p.m_dExposure <= 1) || !InRange(p.m_nStrength, 1, 100) ||
      !InRange(p.m_nAngle, 0, 360) || !InRange(p.m_nStart, 0, 100) || !InRange(p.m_nEnd, 0, 100)) {
    std::abort();
  }
  RunDecoded<CGradientFilter>(p);
}

void RunDynamicRange(const uint8_t* data, size_t size) {
  CEnhanceDynamic::_PARAM_ p;
  if (!CEnhanceDynamic::ParamFromStored(data, size, p)) return;
  if (p.nSize != 40 || !(p.m_dRatio >= 0 && p.m_dRatio <= 4) || !InRange(p.m_nShadow, 0, 100) ||
      !InRange(p.m_nHighlight, 0, 100) || !InRange(p.m_nRadius, 0, 100) || !InRange(p.m_nEnhance, 0, 100)) {
    std::abort();
  }
  RunDecoded<CEnhanceDynamic>(p);
}

struct STEP_KIND {
  uint8_t nKind;
  void (*pRun)(const uint8_t* data, size_t size);
};

const STEP_KIND kKinds[] = {
    {24, RunThreshold},
    {1, RunFilmLook},
    {21, RunToning},
    {31, RunGraduatedFilter},
    {35, RunDynamicRange},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (const STEP_KIND& kind : kKinds)
    if (kind.nKind == data[0]) kind.pRun(data + 1, size - 1);
  return 0;
}
