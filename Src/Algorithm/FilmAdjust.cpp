/*
 * Applies a film look by passing each band through lookup tables, then an optional dynamic-range
 * stage, sharpening and grain. DoAlgorithm copies the parameters, builds the tables and draws the
 * grain seed before the split; DoProcess only reads that shared state, so bands may run in any
 * order. PrepareCurve must come before the bands and Free after them, because a band that finds no
 * tables returns success without touching its destination.
 */
#include "FilmAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Channel.h"
#include "EnhanceDynamic.h"
#include "PatternProcess.h"
#include "StoredRecord.h"
#include "TarnholtRandom.h"

namespace {

// The blur the sharpening subtracts (divisor 20, anchor in the middle).
int s_rgSharpKernel[25] = {
    0, 0, 1, 0, 0,  //
    0, 1, 2, 1, 0,  //
    1, 2, 4, 2, 1,  //
    0, 1, 2, 1, 0,  //
    0, 0, 1, 0, 0,
};

// Picks the plain-copy path of DoAlgorithm; a value left out here would have no effect when it is
// the only one set.
bool AllZero(const CAFilmAdjust::_PARAM_& p) {
  return !p.m_nExposure && !p.m_nDynamic && !p.m_nTemperature && !p.m_nColorBoost && !p.m_nGrain && !p.m_nSharpness;
}

}  // namespace

CAFilmAdjust::_PARAM_ CAFilmAdjust::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  return stored;
}

CAFilmAdjust::_PARAM_ CAFilmAdjust::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding0 = 0;
  // These ranges hold for records read here only; DoAlgorithm adds no clamp, so later steps cannot
  // rely on them.
  param.m_nExposure = std::clamp(param.m_nExposure, -10, 10);
  param.m_nDynamic = std::clamp(param.m_nDynamic, -70, 30);
  param.m_nTemperature = std::clamp(param.m_nTemperature, -1500, 1500);
  param.m_nColorBoost = std::clamp(param.m_nColorBoost, -50, 50);
  param.m_nGrain = std::clamp(param.m_nGrain, 0, 100);
  param.m_nSharpness = std::clamp(param.m_nSharpness, -50, 50);
  return param;
}

bool CAFilmAdjust::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pDstImage) return false;
  // Returns before the seed is drawn, so a run that changes nothing does not advance the
  // process-wide generator.
  if (AllZero(m_Param)) {
    SetProgress(100);
    return m_pDstImage->DuplicateFrom(m_pSrcImage);
  }
  if (!PrepareCurve()) return false;
  if (m_Param.m_nGrain) m_nGrainSeed = uint32_t(TarnholtRand());
  // The bands put their rows back into a destination of the source's size only.
  if (m_pDstImage != m_pSrcImage &&
      (m_pDstImage->m_nWidth != m_pSrcImage->m_nWidth || m_pDstImage->m_nHeight != m_pSrcImage->m_nHeight)) {
    m_pDstImage->Free();
  }
  // The sharpening reads the rows around a band, which an earlier band may already have put
  // back over a run's own picture: it then reads a copy.
  CTarnholtImage16 original;
  CTarnholtImage16* pSrc = m_pSrcImage;
  // Without sharpening no stage needs a neighbouring band's rows, so a run in place can skip the
  // copy.
  if (pSrc == m_pDstImage && m_Param.m_nSharpness) {
    if (!original.DuplicateFrom(pSrc)) {
      Free();
      return false;
    }
    m_pSrcImage = &original;
  }
  // The enhancement looks at the whole picture: one band.
  const int rows = m_Param.m_nDynamic > 0 ? int(m_pSrcImage->m_nHeight) : 0;
  // The overlap of 2 is the reach of the 5-row sharpening kernel above and below its centre.
  const bool ok = SplitToTasks(2, rows) && ProcessAllTasks();
  // Restored on success and failure alike: original dies with this call and the member would
  // dangle.
  m_pSrcImage = pSrc;
  Free();
  return ok;
}

bool CAFilmAdjust::PrepareCurve() {
  // Cleared first, so a failed allocation cannot leave the flag of an earlier run set.
  m_bCurveReady = false;
  if (!m_pwCurve.Allocate(uint64_t(TABLES) * CURVE_ENTRIES)) return false;
  unsigned short* table[TABLES];
  for (int t = 0; t < TABLES; ++t) {
    table[t] = m_pwCurve.get() + size_t(t) * CURVE_ENTRIES;
    CCurveFactory::MakeCurve(table[t], CCurveFactory::CURVE_RESET, 0, 0);
  }
  m_bCurveReady = true;
  const auto line = [](unsigned short* t, double f, int knee) {
    CCurveFactory::MakeCurve(t, CCurveFactory::CURVE_LINE, f, knee);
  };

  // A quarter of the shift on a base of 1000: 1500 gives m 1375, so red is scaled by about 0.727
  // and blue by 1.375. A shift of 0 gives 1 for both.
  const int m = int(std::abs(int64_t(m_Param.m_nTemperature)) / 4) + 1000;
  if (m_Param.m_nTemperature > 0) {
    line(table[TABLE_RED], 1000.0 / m, 40000);
    line(table[TABLE_BLUE], m / 1000.0, 40000);
  } else {
    line(table[TABLE_BLUE], 1000.0 / m, 40000);
    line(table[TABLE_RED], m / 1000.0, 40000);
  }

  // 2.69, not e.
  const double k = std::pow(2.69, m_Param.m_nExposure / 10.0);
  // Exposure 10 gives a factor of 2.69, 0 gives 1 and -10 about 0.37.
  for (int t : {TABLE_BLUE, TABLE_GREEN, TABLE_RED}) line(table[t], k, 50000);

  // Only a negative setting makes d positive: -70 gives d of about 0.467 and f of about 1.26.
  // Positive settings are left to the enhancement in DoProcess.
  const double d = -m_Param.m_nDynamic / 150.0;
  if (d > 0) {
    const double f = std::pow(2.69, d / 2);
    for (int t : {TABLE_BLUE, TABLE_GREEN, TABLE_RED})
      CCurveFactory::MakeCurve(table[t], CCurveFactory::CURVE_CONTRAST, f, 5000);
  }

  // A boost of -25 gives a contrast factor of 0.5 and -50 gives 0; 50 gives a sine factor of
  // -0.125.
  for (int t : {TABLE_U, TABLE_V}) {
    if (m_Param.m_nColorBoost < 0)
      CCurveFactory::MakeCurve(table[t], CCurveFactory::CURVE_CONTRAST, (m_Param.m_nColorBoost + 50) / 50.0, 1000);
    else
      CCurveFactory::MakeCurve(table[t], CCurveFactory::CURVE_SIN, m_Param.m_nColorBoost / -400.0, 0);
  }
  return true;
}

bool CAFilmAdjust::DoProcess(ALGORITHM_TASK* pTask) {
  if (!m_bCurveReady) return true;
  CTarnholtImage16* pDst = pTask->pDstImage;
  if (!pDst->DuplicateFrom(pTask->pSrcImage)) return false;
  // Channel numbers run blue, green, red while the table constants start at red, so the two are
  // not interchangeable.
  CCurveFactory::ApplyCurve(Table(TABLE_BLUE), pDst, 0);
  CCurveFactory::ApplyCurve(Table(TABLE_GREEN), pDst, 1);
  CCurveFactory::ApplyCurve(Table(TABLE_RED), pDst, 2);

  if (m_Param.m_nColorBoost) {
    pDst->ToYUV();  // V in the blue slot, U in the green
    CCurveFactory::ApplyCurve(Table(TABLE_V), pDst, 0);
    CCurveFactory::ApplyCurve(Table(TABLE_U), pDst, 1);
    pDst->ToRGB();
  }

  if (m_Param.m_nDynamic > 0) {
    CTarnholtImage16 copy;
    // The enhancement reads this copy while it writes the destination.
    if (!copy.DuplicateFrom(pDst)) return false;
    CEnhanceDynamic::_PARAM_ hdr;
    hdr.m_dRatio = 2.0;
    hdr.m_nMethod = CEnhanceDynamic::METHOD_HDR;
    hdr.m_nShadow = 60;
    hdr.m_nHighlight = 60;
    hdr.m_nRadius = 20;
    hdr.m_nEnhance = int32_t(std::min<int64_t>(3 * int64_t(m_Param.m_nDynamic), INT32_MAX));
    CEnhanceDynamic enhance;
    enhance.SetProgressInfo(this, 20, 80);
    if (!enhance.RunSynchronously(&copy, pDst, &hdr)) return false;
  }

  if (m_Param.m_nSharpness) {
    CTarnholtImage16 sharp;
    if (!sharp.DuplicateFrom(pDst)) return false;
    CPatternProcess blur;
    blur.SetPattern(s_rgSharpKernel, 20, 5, 5, 2, 2);
    blur.Apply(&sharp, pDst);
    const int64_t amount = m_Param.m_nSharpness;
    // Here sharp holds the unblurred pixels and the destination the blurred ones, which this loop
    // overwrites one by one.
    for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
      const CPixel16 t = sharp.m_pBuffer[i];
      CPixel16& b = pDst->m_pBuffer[i];
      // With v 1000 and blurred 900, an amount of 30 gives 1100 and -30 gives 900, the blurred
      // value itself.
      const auto step = [amount](int64_t v, int64_t blurred) {
        return int(std::clamp<int64_t>(v + (v - blurred) * amount / 30, 0, 65535));
      };
      b.SafeSet(step(t.r, b.r), step(t.g, b.g), step(t.b, b.b));
    }
  }

  // Grain comes last, so the sharpening does not act on it and its weight follows the finished
  // brightness.
  AddNoise(pTask);
  return true;
}

void CAFilmAdjust::AddNoise(ALGORITHM_TASK* pTask) {
  // |grain|, capped: a negative one takes no square root of a negative number, and the noise
  // stays within its byte.
  const int64_t grain = std::min<int64_t>(std::llabs(int64_t(m_Param.m_nGrain)), MAX_GRAIN);
  if (grain == 0) return;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  CChannel8 noise;
  // Without memory for the noise the band stays without grain and still counts as done.
  if (!noise.Create(w, h)) return;
  // A generator of the band's own, seeded from the run and the band's first row: bands apart
  // draw apart whenever they run.
  CTarnholtRandom random(CTarnholtRandom::PartSeed(m_nGrainSeed, pTask->nSrcFrom));
  const int64_t range = 2 * grain;
  for (uint32_t i = 0; i < noise.m_nTotalPixel; ++i) {
    // At the cap the range is 16384, whose largest root truncates to 127, so n + 128 stays within
    // 1..255. Grain 100 gives at most 14.
    int n = int(std::sqrt(double(random.Rand() % range)));
    if (random.Rand() & 1) n = -n;
    noise.m_pBuffer[i] = uint8_t(n + 128);
  }
  // Each sample needs all eight neighbours, so the block's outermost rows and columns get no
  // grain. Writing y + 1 < h avoids the wrap of h - 1 at height 0.
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* above = noise.GetBuffer(0, y - 1);
    const uint8_t* row = noise.GetBuffer(0, y);
    const uint8_t* below = noise.GetBuffer(0, y + 1);
    CPixel16* pOut = pDst->GetBuffer(0, y);
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int ring = above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x + 1] + below[x - 1] + below[x] +
                       below[x + 1];
      // The weights add up to 20, so even noise of 128 stays 128. A lone 142 among 128s gives 136.
      const int s = (ring + 12 * row[x]) / 20;
      CPixel16& p = pOut[x];
      // The weight falls as the grey value rises, so dark pixels take stronger grain; at grey 0 an
      // s of 136 adds 2056 to each colour.
      const int weight = 65535 - p.GetGray2() / 2;
      const int delta = (s - 128) * weight / 255;
      p.SafeSet(p.r + delta, p.g + delta, p.b + delta);
    }
  }
}

void CAFilmAdjust::Free() {
  m_pwCurve = CScratch<unsigned short>();
  m_bCurveReady = false;
}
