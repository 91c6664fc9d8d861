// Arbitrary bytes read as a stored adjustment step: the first byte is the step kind (a kind not
// in the table picks one of the table's), the rest the record as undo-history steps and scheme
// files keep it. Whatever decodes is checked against its dialog's ranges and run on a small
// picture; the run must end without a fault and leave a picture of the source's size. Records
// with tables must never point at the stored bytes and must store again to bytes that decode
// to the same tables. The seeds in corpus/adjust_step/ come from make_adjust_step_corpus.py.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "AddSomething.h"
#include "BarrelDistort.h"
#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "ColorSpace.h"
#include "Curve.h"
#include "Defog.h"
#include "DiffuseFilter.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GradientFilter.h"
#include "NoiseReductionNLM.h"
#include "PurpleFringe.h"
#include "Rotate.h"
#include "Sharpen.h"
#include "SketchSim.h"
#include "TarnholtImage.h"
#include "Threshold.h"
#include "ToneMaker.h"

namespace {

// Aborts directly instead of using assert, so a broken rule stops the fuzzer in builds with NDEBUG
// too.
void Check(bool condition) {
  if (!condition) std::abort();
}

// The range is half open: a pointer to data + size counts as outside.
bool Inside(const void* p, const uint8_t* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= data && b < data + size;
}

// n counts table entries, not bytes, and both tables must hold at least that many.
bool SameTables(const unsigned short* a, const unsigned short* b, size_t n) {
  return std::memcmp(a, b, n * sizeof(unsigned short)) == 0;
}

// Built on the first call and then shared by all later inputs in the process, with the buffer
// pointer serving as the "already built" mark. Nothing rebuilds it, so an algorithm that wrote to
// its source would change what later inputs see.
const CTarnholtImage16& Picture() {
  static CTarnholtImage16 picture;
  if (!picture.m_pBuffer) {
    InitImageCore();
    if (!picture.Create(13, 9)) std::abort();
    // The factors keep each channel within 16 bits at the far corner, x = 12 and y = 8: 60000,
    // 56000, 57600 and 20.
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 13; ++x)
        picture.PutPixel(x, y,
                         CPixel16(uint16_t(x * 5000), uint16_t(y * 7000), uint16_t(x * y * 600), uint16_t(x + y)));
  }
  return picture;
}

// Runs the algorithm on the picture; false when it refused.
bool Run(CAlgorithm& algorithm, void* pParam) {
  CTarnholtImage16 result;
  if (!algorithm.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, pParam)) return false;
  // Only for algorithms that keep the picture's size. Rotation and lens correction may change it,
  // so they call RunSynchronously themselves and check their own bounds.
  Check(result.m_nWidth == Picture().m_nWidth && result.m_nHeight == Picture().m_nHeight);
  return true;
}

// This decoder has no way to refuse: any bytes, even none, must come out as settings in range. The
// run must then accept them, so a refusal by the algorithm counts as a failure here.
void RunBrightnessContrast(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CBrightnessContrast::_PARAM_ p = CBrightnessContrast::ParamFromStored(bytes, n);
  Check(p.nSize == 12 && std::abs(p.m_nBrightness) <= 100 && std::abs(p.m_nContrast) <= 100);
  CBrightnessContrast algorithm;
  Check(Run(algorithm, &p));
}

void RunColorMixer(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CColorMixer::_PARAM_ p = CColorMixer::ParamFromStored(bytes, n);
  // The range check samples two of the fields; a bad value in another one shows only if the run
  // faults or refuses.
  Check(p.nSize == 72 && std::abs(p.m_nRedConst) <= 200 && std::abs(p.m_nLumFromB) <= 200);
  CColorMixer algorithm;
  Check(Run(algorithm, &p));
}

void RunColorAdjust(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CColorAdjust::_PARAM_ p = CColorAdjust::ParamFromStored(bytes, n);
  // The offset may take any value a 16-bit sample can have, while the hue keeps to 100 either way.
  Check(p.nSize == 56 && std::abs(p.m_nHue) <= 100 && p.m_nRangeOffset >= 0 && p.m_nRangeOffset <= 65535);
  auto algorithm = std::make_unique<CColorAdjust>();  // its hue map is 64 KiB
  Check(Run(*algorithm, &p));
}

// Decodes, runs, stores and decodes again. A refused record must leave the curve pointer null, so
// that a caller who ignores the result finds no half-read table.
void RunCurve(const uint8_t* bytes, size_t n, const uint8_t* data, size_t size) {
  CCurve::STORED_STEP step;
  if (!CCurve::ParamFromStored(bytes, n, step)) {
    Check(step.param.m_pwCurve == nullptr);
    return;
  }
  // The record begins at data + 1, so a pointer into it could be misaligned for unsigned short and
  // would dangle once the input is gone.
  Check(!Inside(step.param.m_pwCurve, data, size));
  CCurve algorithm;
  Check(Run(algorithm, &step.param));
  const std::vector<uint8_t> again = CCurve::StoredBytes(step.param);
  CCurve::STORED_STEP back;
  Check(CCurve::ParamFromStored(again.data(), again.size(), back));
  // The sizes must be known to match before the tables are compared, because the comparison below
  // reads both by the first one's entry count.
  Check(back.param.m_nChannel == step.param.m_nChannel && back.param.m_nCurveSize == step.param.m_nCurveSize);
  // A decoded step may have no curve at all; then there is nothing to compare.
  Check(!step.param.m_pwCurve ||
        SameTables(back.param.m_pwCurve, step.param.m_pwCurve, size_t(step.param.m_nCurveSize)));
}

// The three tables lie one after another in a single buffer, which is itself the algorithm's
// parameter; the comparison at the end therefore covers 3 * CURVE_ENTRIES values at once.
void RunHSBCurve(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CScratch<unsigned short> tables;
  if (!CHSBCurve::ParamFromStored(bytes, n, tables)) return;
  CHSBCurve algorithm;
  Check(Run(algorithm, tables.get()));
  const std::vector<uint8_t> again = CHSBCurve::StoredBytes(tables.get());
  CScratch<unsigned short> back;
  Check(CHSBCurve::ParamFromStored(again.data(), again.size(), back));
  Check(SameTables(back.get(), tables.get(), 3 * size_t(CURVE_ENTRIES)));
}

void RunThreshold(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CThreshold::_PARAM_ p = CThreshold::ParamFromStored(bytes, n);
  const auto inRange = [](int32_t v) { return v >= 0 && v <= 100; };
  // The record's size is in nParamSize here; nSize is one of the settings and is held to 0 to 100
  // like the other two.
  Check(p.nParamSize == 20 && inRange(p.nThreshold) && inRange(p.nLevel) && inRange(p.nSize));
  CThreshold algorithm;
  Check(Run(algorithm, &p));
}

void RunSharpen(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CSharpen::STORED_STEP step;
  if (!CSharpen::ParamFromStored(bytes, n, step)) {
    Check(step.param.m_pwResponse == nullptr);
    return;
  }
  const CSharpen::_PARAM_& p = step.param;
  // Written as "inside the limits", so a NaN radius fails as well: each comparison with NaN is
  // false.
  Check(p.m_dRadius >= 0.1 && p.m_dRadius <= 4000 && p.m_nAmount >= 0 && p.m_nAmount <= 100);
  // The parameter only points at the table that the step holds, so step has to stay alive until
  // the run and the storing below are done.
  Check(p.m_pwResponse == step.response.get());
  CSharpen algorithm;
  Check(Run(algorithm, &step.param));
  const std::vector<uint8_t> again = CSharpen::StoredBytes(p);
  CSharpen::STORED_STEP back;
  Check(CSharpen::ParamFromStored(again.data(), again.size(), back));
  // The radius is compared exactly: storing must keep the double's value without rounding.
  Check(back.param.m_dRadius == p.m_dRadius && back.param.m_nAmount == p.m_nAmount);
  Check(SameTables(back.response.get(), step.response.get(), CURVE_ENTRIES));
}

// Free rotation gives the turned box, at most the picture's diagonal on either side, or with
// the crop a part of it; a record that stores again decodes to itself.
void RunRotate(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CRotate::_PARAM_ p;
  if (!CRotate::ParamFromStored(bytes, n, p)) return;
  Check(p.nSize == 24 && std::abs(p.m_dAngle) <= CRotate::MAX_ANGLE && (p.m_bCrop == 0 || p.m_bCrop == 1));
  CRotate algorithm;
  CTarnholtImage16 result;
  Check(algorithm.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, &p));
  // The picture's diagonal is the square root of 13 * 13 + 9 * 9 = 250, about 15.8, hence at most
  // 16 pixels on either side. Another picture size in Picture() needs another limit here.
  Check(result.m_pBuffer && result.m_nWidth <= 16 && result.m_nHeight <= 16);
  const CRotate::_PARAM_ stored = p.StoredCopy();
  CRotate::_PARAM_ back;
  // The comparison covers all bytes of the structure, any padding included, so decoding must
  // reproduce the stored form exactly. It runs only after a successful decode has filled back.
  Check(CRotate::ParamFromStored(&stored, sizeof stored, back) && std::memcmp(&back, &stored, sizeof back) == 0);
}

// Lens correction keeps the picture's size, or cuts it with the crop.
void RunBarrelDistort(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CBarrelDistort::_PARAM_ p;
  if (!CBarrelDistort::ParamFromStored(bytes, n, p)) return;
  Check(p.nSize == 24 && std::abs(p.m_dDistort) <= CBarrelDistort::MAX_DISTORT && (p.m_bCrop == 0 || p.m_bCrop == 1));
  CBarrelDistort algorithm;
  CTarnholtImage16 result;
  Check(algorithm.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, &p));
  Check(result.m_pBuffer && result.m_nWidth <= Picture().m_nWidth && result.m_nHeight <= Picture().m_nHeight);
  // Without the crop the result must be exactly 13 by 9; with it, the check above only forbids a
  // larger one.
  Check(p.m_bCrop || (result.m_nWidth == Picture().m_nWidth && result.m_nHeight == Picture().m_nHeight));
}

// Both ends belong to the range.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void RunFilmLook(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CAFilmAdjust::_PARAM_ p = CAFilmAdjust::ParamFromStored(bytes, n);
  Check(p.nSize == 28 && InRange(p.m_nExposure, -10, 10) && InRange(p.m_nDynamic, -70, 30) &&
        InRange(p.m_nTemperature, -1500, 1500) && InRange(p.m_nColorBoost, -50, 50) && InRange(p.m_nGrain, 0, 100) &&
        InRange(p.m_nSharpness, -50, 50));
  CAFilmAdjust algorithm;
  Check(Run(algorithm, &p));
}

void RunToning(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CToneMaker::_PARAM_ p = CToneMaker::ParamFromStored(bytes, n);
  // Separate limits are not enough for the three weights: 50, 50 and 50 are each in range but add
  // up to 150, and the decoder must not let that through.
  Check(p.nSize == 48 && InRange(p.m_nR, 0, 100) && InRange(p.m_nG, 0, 100) && InRange(p.m_nB, 0, 100) &&
        p.m_nR + p.m_nG + p.m_nB == 100 && InRange(p.m_nMono, 0, 100) && InRange(p.m_nTone, 0, 100));
  CToneMaker algorithm;
  Check(Run(algorithm, &p));
}

void RunGraduatedFilter(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CGradientFilter::_PARAM_ p;
  if (!CGradientFilter::ParamFromStored(bytes, n, p)) return;  // a refused record runs nothing
  // No order is asked of start and end: a start of 80 with an end of 20 passes and must still run.
  Check(p.nSize == 48 && p.m_dExposure >= -1 && p.m_dExposure <= 1 && InRange(p.m_nStrength, 1, 100) &&
        InRange(p.m_nAngle, 0, 360) && InRange(p.m_nStart, 0, 100) && InRange(p.m_nEnd, 0, 100));
  CGradientFilter algorithm;
  Check(Run(algorithm, &p));
}

void RunDynamicRange(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CEnhanceDynamic::_PARAM_ p;
  if (!CEnhanceDynamic::ParamFromStored(bytes, n, p)) return;
  // A ratio of exactly 0 is allowed and has to run; a NaN would fail both comparisons.
  Check(p.nSize == 40 && p.m_dRatio >= 0 && p.m_dRatio <= 4 && InRange(p.m_nShadow, 0, 100) &&
        InRange(p.m_nHighlight, 0, 100) && InRange(p.m_nRadius, 0, 100) && InRange(p.m_nEnhance, 0, 100));
  CEnhanceDynamic algorithm;
  Check(Run(algorithm, &p));
}

void RunDefog(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CDefog::_PARAM_ p = CDefog::ParamFromStored(bytes, n);
  // The window is not free: whatever the record holds, it must decode to the dialog's fixed value.
  Check(p.nSize == 12 && p.m_nWindow == CDefog::DIALOG_WINDOW && InRange(p.m_nStrength, 0, 100));
  CDefog algorithm;
  Check(Run(algorithm, &p));
}

void RunPurpleFringe(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CPurpleFringe::_PARAM_ p = CPurpleFringe::ParamFromStored(bytes, n);
  Check(p.nSize == 24 && InRange(p.m_nMode, 0, 1) && InRange(p.m_nRedShift, -100, 100) &&
        InRange(p.m_nBlueShift, -100, 100));
  CPurpleFringe algorithm;
  Check(Run(algorithm, &p));
}

void RunNoiseReduction(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CNoiseReductionNLM::_PARAM_ p = CNoiseReductionNLM::ParamFromStored(bytes, n);
  // The amount starts at 1, so a stored 0 may not come through as it is.
  Check(p.nSize == 12 && p.m_nAmount >= 1 && p.m_nAmount <= 100 && p.m_bCleanColor <= 1 && p.m_bColorOnly <= 1);
  CNoiseReductionNLM algorithm;
  Check(Run(algorithm, &p));
}

void RunDiffuseGlow(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CDiffuseFilter::_PARAM_ p = CDiffuseFilter::ParamFromStored(bytes, n);
  const auto inRange = [](int32_t v) { return v >= 0 && v <= 100; };
  // A radius of 0 is valid, so the algorithm has to cope with it.
  Check(p.nSize == 32 && p.m_dRadius >= 0 && p.m_dRadius <= CDiffuseFilter::MAX_RADIUS && inRange(p.m_nAmount) &&
        inRange(p.m_nHighlight) && inRange(p.m_nShadow));
  CDiffuseFilter algorithm;
  Check(Run(algorithm, &p));
}

void RunOldPhoto(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CAddSomething::_PARAM_ p = CAddSomething::ParamFromStored(bytes, n);
  const auto inRange = [](int32_t v) { return v >= 0 && v <= 100; };
  // The centre's coordinates keep to 0 to 100 like the other settings, whatever the picture's
  // size.
  Check(p.nSize == 32 && inRange(p.m_nGrain) && inRange(p.m_nFade) && inRange(p.m_nScratch) &&
        inRange(p.m_nDarkCorner) && inRange(p.m_ptCenter.x) && inRange(p.m_ptCenter.y));
  CAddSomething algorithm;
  Check(Run(algorithm, &p));
}

void RunSketch(const uint8_t* bytes, size_t n, const uint8_t*, size_t) {
  CSketchSim::_PARAM_ p = CSketchSim::ParamFromStored(bytes, n);
  // The limits come from the algorithm's own constants, so this check follows when they change.
  Check(p.nSize == 16 && p.m_nStep >= CSketchSim::MIN_STEP && p.m_nStep <= CSketchSim::MAX_STEP &&
        p.m_nSmooth >= CSketchSim::MIN_SMOOTH && p.m_nSmooth <= CSketchSim::MAX_SMOOTH);
  CSketchSim algorithm;
  Check(Run(algorithm, &p));
}

// Ties a stored kind number to the function that decodes, checks and runs that kind.
struct STEP_KIND {
  uint8_t nKind;
  // The record's bytes, then the whole input (stored tables must not point into it).
  void (*pRun)(const uint8_t* bytes, size_t n, const uint8_t* data, size_t size);
};

// Order and length matter for bytes that are not a listed kind, since they pick a row by
// remainder. With 19 rows, byte 200 gives 200 % 19 = 10, which is RunSharpen. Adding or moving a
// row can make such corpus inputs run another step.
const STEP_KIND kKinds[] = {
    {1, RunFilmLook},      {8, RunRotate},      {10, RunBarrelDistort},   {18, RunBrightnessContrast},
    {19, RunColorMixer},   {20, RunColorAdjust}, {21, RunToning},         {22, RunCurve},
    {23, RunHSBCurve},     {24, RunThreshold},   {25, RunSharpen},        {31, RunGraduatedFilter},
    {35, RunDynamicRange},
    {28, RunDiffuseGlow}, {29, RunNoiseReduction}, {30, RunDefog},  {34, RunPurpleFringe},
    {39, RunOldPhoto},    {40, RunSketch},
};

}  // namespace

// An empty input has no kind byte and is skipped. A single byte is enough: its step then gets a
// record of length 0, which the decoders must handle too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const STEP_KIND* kind = &kKinds[data[0] % std::size(kKinds)];
  // A listed kind overrides the row picked by remainder: byte 22 first gives row 3, brightness and
  // contrast, and then finds RunCurve here.
  for (const STEP_KIND& known : kKinds)
    if (known.nKind == data[0]) kind = &known;
  kind->pRun(data + 1, size - 1, data, size);
  return 0;
}
