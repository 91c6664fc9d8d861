#include "AutomationScheme.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "AddSomething.h"
#include "AutoLevel.h"
#include "BarrelDistort.h"
#include "ColorMixer.h"
#include "Curve.h"
#include "DiffuseFilter.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GaussBlur.h"
#include "GradientFilter.h"
#include "ImageSize.h"
#include "NoiseReductionNLM.h"
#include "support/JobThread.h"
#include "ResEnhance.h"
#include "Rotate.h"
#include "Sharpen.h"
#include "SimpleTransform.h"
#include "SketchSim.h"
#include "TestPaths.h"
#include "Threshold.h"
#include "ToneMaker.h"
#include "WhiteBalance.h"
#include "support/TestPlanes.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;
using STEP_KIND = CAutomationScheme::STEP_KIND;
using STEP_RUN = CAutomationScheme::STEP_RUN;

// What the stand-ins saw since the test began.
int g_nStandInRuns = 0;
int g_nDecodes = 0;
uint16_t g_nLastSizeField = 0;

// A step algorithm of a kind whose own is not built: red inverted, alpha 1000, and a report
// halfway, so that a test sees its result, its slice and the record it was given.
class CStandIn : public CAlgorithm {
 public:
  // Reads two bytes from m_pParam whatever the kind. For a raw record these are its size field;
  // when the parameter is the object StandInDecode returns, they are the first bytes of the vector
  // object itself and mean nothing, so tests look at g_nLastSizeField for record kinds only.
  bool DoAlgorithm() override {
    ++g_nStandInRuns;
    std::memcpy(&g_nLastSizeField, m_pParam, sizeof g_nLastSizeField);
    if (!m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) return false;
    // The 50 is relative to this step. In a scheme of several steps the runner maps it into the
    // step's slice, so a slice from 0 to 8 posts 4.
    SetProgress(50);
    for (uint32_t y = 0; y < m_pSrcImage->m_nHeight; ++y) {
      for (uint32_t x = 0; x < m_pSrcImage->m_nWidth; ++x) {
        CPixel16 p = m_pSrcImage->GetPixel(x, y);
        p.r = uint16_t(65535 - p.r);
        p.a = 1000;
        m_pDstImage->PutPixel(x, y, p);
      }
    }
    return true;
  }
};

// A plain function rather than a lambda at each use, so that its address can be stored in pMake.
std::unique_ptr<CAlgorithm> MakeStandIn() { return std::make_unique<CStandIn>(); }
// Counts the call and keeps a copy of the bytes. Zero bytes give an empty vector but still a
// non-null pointer, so an empty step counts as decoded, not as refused.
std::shared_ptr<void> StandInDecode(const uint8_t* p, uint32_t n) {
  ++g_nDecodes;
  return std::make_shared<Bytes>(p, p + n);
}

// Puts a stand-in into a kind's row, keeping its weight and run, for the guard's life.
class StandIn {
 public:
  // Starts from a copy of the current row, so only the maker and the decoder change and the
  // progress weights that tests rely on stay as they are.
  explicit StandIn(int kind) : m_nKind(kind) {
    STEP_KIND row = CAutomationScheme::KindRow(kind);
    row.pMake = MakeStandIn;
    // A record kind's stand-in reads the raw record, the others what the stand-in decoder keeps.
    row.pDecode = row.nRun == STEP_RUN::GENERAL ? nullptr : StandInDecode;
    // ReplaceKindForTest hands back the row it displaced, which the destructor needs to undo the
    // swap.
    m_old = CAutomationScheme::ReplaceKindForTest(kind, row);
  }
  ~StandIn() { CAutomationScheme::ReplaceKindForTest(m_nKind, m_old); }
  // A copied guard would put the old row back twice, the first time while the original guard is
  // still meant to be in force.
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  int m_nKind;
  STEP_KIND m_old;
};

// An empty vector may give a null data pointer; the size of 0 passed with it is what marks a step
// without bytes.
void Add(CAutoSchemeSteps& steps, uint16_t kind, const Bytes& bytes = {}) {
  steps.m_rgSteps.push_back(AUTO_STEP::Make(kind, bytes.data(), uint32_t(bytes.size())));
}

// Takes the object's bytes as they lie in memory, padding included, so T has to be trivially
// copyable.
template <class T>
Bytes AsBytes(const T& value) {
  Bytes b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

// Which of w and h counts depends on sizeType: type 1 uses the width and derives the height, so a
// test can pass any height with it.
Bytes ResizeStep(int w, int h, int sizeType) {
  CImageSize::_PARAM_ p = CImageSize::DefaultParam();
  p.nWidth = w;
  p.nHeight = h;
  p.nMethod = CImageSize::METHOD_BILINEAR;
  p.nSizeType = sizeType;
  return AsBytes(p.StoredCopy());
}

// A record of n bytes whose size field says size.
Bytes SizedRecord(uint16_t size, size_t n) {
  // n must be at least 2, because the size field overwrites the first two bytes. The size is not
  // compared with n, which lets a test build a record claiming 200 bytes while holding 12. The
  // other bytes are a non-zero filler.
  Bytes b(n, 0x55);
  std::memcpy(b.data(), &size, sizeof size);
  return b;
}

// On the fixture's 6 by 4 picture no channel wraps: red peaks at 9000 + 5 * 1700 + 3 * 300 =
// 18400, and no two pixels are equal, so a rotation shows. On a larger picture red and green wrap
// at 65536 through the cast, which does no harm because both sides of a comparison start from the
// same picture.
CPixel16 SchemePhoto(int x, int y) {
  return CPixel16(uint16_t(9000 + x * 1700 + y * 300), uint16_t(20000 + y * 2100), uint16_t(40000 - x * 900),
                  uint16_t(65535 - x * 10));
}

class AutomationSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nStandInRuns = g_nDecodes = 0;
    g_nLastSizeField = 0xFFFF;
    Fill(m_src, 6, 4, SchemePhoto);
  }
  // Sets opacity and the resize switch on each call, so nothing carries over from an earlier run
  // of the same runner. m_nDepth is left alone, which the nesting test uses. The const_cast is
  // needed because RunSynchronously takes a non-const parameter pointer; steps may be null.
  bool Run(const CAutoSchemeSteps* steps, int opacity = 100, bool skipResize = false) {
    m_runner.m_nOpacity = opacity;
    m_runner.m_bSkipResize = skipResize;
    return m_runner.RunSynchronously(&m_src, &m_dst, const_cast<CAutoSchemeSteps*>(steps));
  }
  CTarnholtImage16 m_src, m_dst;
  CAutomationScheme m_runner;
};

// Opacity 0 is used with three kinds of nothing: no list, an empty list, and a folder. The folder
// does hold a step, so the run count of 0 at the end shows that its step was passed over.
TEST_F(AutomationSchemeTest, NothingToRunCopiesTheSource) {
  StandIn standIn(18);
  CAutoSchemeSteps empty, folder;
  Add(folder, 18);
  folder.m_bFolder = true;
  for (const CAutoSchemeSteps* steps : std::vector<const CAutoSchemeSteps*>{nullptr, &empty, &folder}) {
    // Drops the previous result, so that the match has to come from this run.
    m_dst.Free();
    EXPECT_TRUE(Run(steps, 0));
    EXPECT_TRUE(SameImage(m_dst, m_src));
  }
  EXPECT_EQ(g_nStandInRuns, 0);
}

// Covers both ends of the opacity range and one value that does not divide evenly, so that the
// rounding is pinned as well.
TEST_F(AutomationSchemeTest, OpacityMixesTheSourceColoursUnderTheResultsAlpha) {
  StandIn standIn(18);
  CAutoSchemeSteps steps;
  Add(steps, 18);
  for (int opacity : {0, 37, 100}) {
    ASSERT_TRUE(Run(&steps, opacity));
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 6; ++x) {
        const CPixel16 s = m_src.GetPixel(x, y), d = m_dst.GetPixel(x, y);
        // The division truncates. At opacity 37 a source red of 9000 is inverted to 56535, and
        // (56535 * 37 + 9000 * 63) / 100 = 26587. At opacity 0 red is the source's again.
        EXPECT_EQ(d.r, ((65535 - s.r) * opacity + s.r * (100 - opacity)) / 100) << opacity;
        EXPECT_EQ(d.g, s.g);
        // Alpha is taken from the result unmixed, so it stays 1000 even at opacity 0, where the
        // colours are all source.
        EXPECT_EQ(d.a, 1000);
      }
    }
  }
}

// Once the size changed there is nothing to blend with: the result stands whatever the opacity.
TEST_F(AutomationSchemeTest, ARotationOrResizeMeansNoBlend) {
  // Opacity 0 would bring back the source if a blend took place. The right turn makes the 6 by 4
  // picture 4 by 6, so source and result no longer match pixel for pixel.
  CTarnholtImage16 rotated;
  ASSERT_TRUE(rotated.DuplicateFrom(&m_src));
  ASSERT_TRUE(CSimpleTransform().RotateRight(&rotated));
  CAutoSchemeSteps rotate;
  Add(rotate, 2);
  ASSERT_TRUE(Run(&rotate, 0));
  EXPECT_TRUE(SameImage(m_dst, rotated));

  CAutoSchemeSteps resize;
  // Width 3 from 6 halves the picture, so the height follows as 4 / 2 = 2; the stored 0 is not
  // used.
  Add(resize, 12, ResizeStep(3, 0, 1));
  ASSERT_TRUE(Run(&resize, 0));
  EXPECT_EQ(m_dst.m_nWidth, 3u);
  EXPECT_EQ(m_dst.m_nHeight, 2u);
}

// Mode 1 fixes the width: 3000 * 800 / 4000 = 600. Mode 2 fixes the height. Mode 3 turns its pair
// to the picture's orientation, so 1024 by 768 becomes 768 by 1024 for an upright picture. Mode 4
// keeps the pair's area at the picture's proportions: 10 * 10 pixels from 1 by 1000 is a factor of
// sqrt(0.1), giving a height of 316 and a width held at 1.
TEST(AutomationSchemeResize, TargetSizes) {
  // The refused rows are unknown modes, a zero in a field the mode needs, and a height that no
  // longer fits: 1 by 2 widened to the largest 32-bit int would need twice that height.
  const struct {
    int mode, w0, h0, w, h;
    bool ok;
    int width, height;
  } cases[] = {
      {1, 800, 0, 4000, 3000, true, 800, 600},
      {2, 0, 600, 4000, 3000, true, 800, 600},
      {3, 1024, 768, 3000, 4000, true, 768, 1024},
      {3, 1024, 768, 4000, 3000, true, 1024, 768},
      {4, 2000, 1500, 4000, 3000, true, 2000, 1500},
      {4, 2000, 1500, 3000, 4000, true, 1500, 2000},
      {4, 10, 10, 1, 1000, true, 1, 316},
      {1, 800, 0, 4000, 1, true, 800, 1},  // a strip keeps its row
      {5, 640, 480, 4000, 3000, false, 0, 0},
      {0, 800, 600, 4000, 3000, false, 0, 0},
      {1, 0, 600, 4000, 3000, false, 0, 0},
      {4, 0, 1500, 4000, 3000, false, 0, 0},
      {1, std::numeric_limits<int32_t>::max(), 0, 1, 2, false, 0, 0},
  };
  for (const auto& c : cases) {
    int width = 0, height = 0;
    EXPECT_EQ(CAutomationScheme::ResizeTarget(c.mode, c.w0, c.h0, c.w, c.h, width, height), c.ok)
        << c.mode << " " << c.w << "x" << c.h;
    // For a refused target only the return value is checked; width and height carry no promise
    // then.
    if (c.ok) {
      EXPECT_EQ(width, c.width) << c.mode << " " << c.w << "x" << c.h;
      EXPECT_EQ(height, c.height) << c.mode << " " << c.w << "x" << c.h;
    }
  }
}

TEST_F(AutomationSchemeTest, AResizeStepResizesLikeTheResizer) {
  Fill(m_src, 40, 30, SchemePhoto);
  CAutoSchemeSteps steps;
  // 40 by 30 at width 8 gives 30 * 8 / 40 = 6 rows. The stored height of 999 shows that this mode
  // does not read it.
  const Bytes step = ResizeStep(8, 999, 1);
  Add(steps, 12, step);
  ASSERT_TRUE(Run(&steps));
  CImageSize direct;
  // The direct call decodes the same bytes, so method and other settings agree and only the target
  // size is given by hand.
  direct.m_param = CImageSize::ParamFromStored(step.data(), step.size());
  CTarnholtImage16 expected;
  ASSERT_TRUE(direct.ResizeImage(&m_src, &expected, 8, 6));
  EXPECT_TRUE(SameImage(m_dst, expected));

  // With the switch on, the resize step is passed over without an error, leaving a plain copy of
  // the source.
  ASSERT_TRUE(Run(&steps, 100, true));
  EXPECT_TRUE(SameImage(m_dst, m_src));

  CAutoSchemeSteps notChosen;
  // Width and height are usable here; size type 0 alone makes the step fail.
  Add(notChosen, 12, ResizeStep(8, 6, 0));
  EXPECT_FALSE(Run(&notChosen));
}

// A step that cannot run fails the scheme with what the steps before it made.
TEST_F(AutomationSchemeTest, AnUnknownKindFailsAfterTheStepsBefore) {
  CTarnholtImage16 rotated;
  ASSERT_TRUE(rotated.DuplicateFrom(&m_src));
  ASSERT_TRUE(CSimpleTransform().RotateLeft(&rotated));
  // The last value is the largest a 16-bit kind can hold, far past the known kinds, so it also
  // checks that the kind is bounded before it is looked up.
  for (uint16_t kind : {0, 6, 7, 9, 11, 16, 17, 33, 41, 65535}) {
    CAutoSchemeSteps steps;
    Add(steps, 3);
    Add(steps, kind);
    // A third step after the failing one: the result must equal the left turn alone, so nothing
    // after the failure may run.
    Add(steps, 4);
    EXPECT_FALSE(Run(&steps, 50)) << kind;
    EXPECT_TRUE(SameImage(m_dst, rotated)) << kind;
    // A kind that cannot run has no weight, so it takes no share of the progress.
    EXPECT_EQ(CAutomationScheme::GetStepRefProg(kind), 0) << kind;
  }
}

TEST_F(AutomationSchemeTest, AutoLevelAndContrastStepsPickTheirVariant) {
  // Every channel covers just part of the 16-bit range, which leaves levels and contrast something
  // to stretch.
  Fill(m_src, 32, 16, [](int x, int y) {
    return CPixel16(uint16_t(20000 + x * 300), uint16_t(18000 + y * 500), uint16_t(30000 + x * y * 20), 65535);
  });
  using FUNCTION = bool (*)(CTarnholtImage16*, CTarnholtImage16*);
  const struct {
    uint16_t kind;
    uint8_t linear;
    FUNCTION direct;
  } cases[] = {
      {13, 0, [](CTarnholtImage16* s, CTarnholtImage16* d) { return CAutoLevel::AutoLevel(s, d, 2.0); }},
      {13, 1, [](CTarnholtImage16* s, CTarnholtImage16* d) { return CAutoLevel::AutoLevel16(s, d, 2.0); }},
      {14, 0, [](CTarnholtImage16* s, CTarnholtImage16* d) { return CAutoLevel::AutoContrast(s, d, 2); }},
      {14, 1, [](CTarnholtImage16* s, CTarnholtImage16* d) { return CAutoLevel::AutoContrast16(s, d, 2); }},
  };
  // Holds the result of the row before. Each linear row directly follows the other variant of its
  // kind, so the order of the table matters: reordering it would compare unrelated results.
  CTarnholtImage16 other;
  for (const auto& c : cases) {
    CAutoSchemeSteps steps;
    // The step is this single byte, which selects the variant: 0 for the plain function, 1 for the
    // one ending in 16.
    Add(steps, c.kind, {c.linear});
    ASSERT_TRUE(Run(&steps));
    CTarnholtImage16 expected;
    ASSERT_TRUE(c.direct(&m_src, &expected));
    EXPECT_TRUE(SameImage(m_dst, expected)) << c.kind << " " << int(c.linear);
    // The two variants differ on this picture, so the match names the variant.
    if (c.linear) {
      EXPECT_FALSE(SameImage(m_dst, other)) << c.kind;
    }
    ASSERT_TRUE(other.DuplicateFrom(&m_dst));
  }
}

TEST_F(AutomationSchemeTest, RadiusStepsRunTheirFilters) {
  // Hard-edged cells, 4 by 5 pixels, with red at 0 or 60000: a blur or an edge enhancement has to
  // change them.
  Fill(m_src, 24, 20, [](int x, int y) { return CPixel16(uint16_t((x / 4 + y / 5) % 2 * 60000), 30000, 9000, 65535); });
  CAutoSchemeSteps blur, shrink;
  // These steps hold nothing but one double in its memory form.
  Add(blur, 27, AsBytes(2.0));
  Add(shrink, 26, AsBytes(1.6));
  CTarnholtImage16 expected;

  ASSERT_TRUE(Run(&blur));
  double radius = 2.0;
  CGaussBlur gauss;
  ASSERT_TRUE(gauss.RunSynchronously(&m_src, &expected, &radius));
  EXPECT_TRUE(SameImage(m_dst, expected));

  ASSERT_TRUE(Run(&shrink));
  double strength = 1.6;
  CResEnhance enhance;
  // Clears the blur's result, so the second comparison cannot pass on a leftover picture.
  expected.Free();
  ASSERT_TRUE(enhance.RunSynchronously(&m_src, &expected, &strength));
  EXPECT_TRUE(SameImage(m_dst, expected));
  // Guards against a step that does nothing, which would match a direct run that does nothing
  // either.
  EXPECT_FALSE(SameImage(m_dst, m_src));
}

// The landed adjustments run from their stored forms exactly as from their decoded records.
TEST_F(AutomationSchemeTest, StoredAdjustmentsRunLikeTheirAlgorithms) {
  Fill(m_src, 20, 14, [](int x, int y) {
    return CPixel16(uint16_t(5000 + x * 2500), uint16_t(60000 - y * 3000), uint16_t((x * y * 997) % 65536), 65535);
  });
  CBrightnessContrast::_PARAM_ tone;
  tone.m_nBrightness = 30;
  tone.m_nContrast = -20;
  // One entry for each 16-bit value. Curve and sharpen records only point at this table, so it has
  // to stay alive until their stored bytes are made.
  std::vector<unsigned short> table(65536);
  // A gamma other than 1, so that a lost curve would show as an unchanged picture.
  CCurveFactory::MakeGammaCurve(table.data(), 0.7);
  CCurve::_PARAM_ curve;
  curve.m_nCurveSize = 65536;
  curve.m_pwCurve = table.data();
  CSharpen::_PARAM_ sharpen;
  sharpen.m_dRadius = 1.5;
  sharpen.m_nAmount = 60;
  sharpen.m_pwResponse = table.data();
  CThreshold::_PARAM_ threshold;
  threshold.nThreshold = 40;
  CRotate::_PARAM_ rotation;
  rotation.m_dAngle = 0.2;
  CBarrelDistort::_PARAM_ lens;
  lens.m_dDistort = 0.3;
  CAFilmAdjust::_PARAM_ film;
  film.m_nExposure = 5;
  film.m_nSharpness = 20;
  CToneMaker::_PARAM_ toning;
  toning.m_nR = 30;
  toning.m_nG = 60;
  toning.m_nB = 10;
  toning.m_nMono = 100;
  CGradientFilter::_PARAM_ graduated;
  graduated.m_bExposure = 1;
  graduated.m_dExposure = -1;
  graduated.m_nStrength = 50;
  graduated.m_nEnd = 100;
  CEnhanceDynamic::_PARAM_ dynamic;
  dynamic.m_nMethod = CEnhanceDynamic::METHOD_HDR;
  dynamic.m_nShadow = dynamic.m_nHighlight = 50;
  dynamic.m_nRadius = 10;
  dynamic.m_nEnhance = 50;
  CNoiseReductionNLM::_PARAM_ noise;
  noise.m_nAmount = 70;
  noise.m_bCleanColor = 1;
  CDiffuseFilter::_PARAM_ glow;
  glow.m_dRadius = 4;
  glow.m_nAmount = 35;
  CAddSomething::_PARAM_ vignette;  // fading and vignette only: no random draws
  vignette.m_nFade = 50;
  vignette.m_nDarkCorner = 60;
  vignette.m_ptCenter = {50, 50};
  CSketchSim::_PARAM_ sketch;
  const struct {
    const char* name;
    uint16_t kind;
    Bytes bytes;
  } cases[] = {
      {"brightness and contrast", 18, AsBytes(tone.StoredCopy())},
      {"brightness and contrast defaults", 18, {}},
      {"curve", 22, CCurve::StoredBytes(curve)},
      {"sharpen", 25, CSharpen::StoredBytes(sharpen)},
      {"threshold", 24, AsBytes(threshold.StoredCopy())},
      {"free rotation", 8, AsBytes(rotation.StoredCopy())},
      {"lens distortion", 10, AsBytes(lens.StoredCopy())},
      {"film look", 1, AsBytes(film.StoredCopy())},
      {"toning", 21, AsBytes(toning.StoredCopy())},
      {"graduated filter", 31, AsBytes(graduated.StoredCopy())},
      {"dynamic range", 35, AsBytes(dynamic.StoredCopy())},
      {"noise reduction", 29, AsBytes(noise.StoredCopy())},
      {"diffuse glow", 28, AsBytes(glow.StoredCopy())},
      {"old photo", 39, AsBytes(vignette.StoredCopy())},
      {"sketch", 40, AsBytes(sketch.StoredCopy())},
  };
  for (const auto& c : cases) {
    // Only brightness and contrast has a row without bytes. For the others an empty array would
    // mean that storing the record failed, and the row would then test nothing.
    ASSERT_FALSE(c.kind != 18 && c.bytes.empty()) << c.name;
    CAutoSchemeSteps steps;
    Add(steps, c.kind, c.bytes);
    ASSERT_TRUE(Run(&steps)) << c.name;
    // The same algorithm on the record its own reader makes of the bytes.
    const STEP_KIND& row = CAutomationScheme::KindRow(c.kind);
    // Maker and decoder come from the kind's own row, so this compares how the runner hands over
    // the bytes and the result.
    std::unique_ptr<CAlgorithm> direct = row.pMake();
    const std::shared_ptr<void> param = row.pDecode(c.bytes.data(), uint32_t(c.bytes.size()));
    ASSERT_TRUE(param) << c.name;
    CTarnholtImage16 expected;
    ASSERT_TRUE(direct->RunSynchronously(&m_src, &expected, param.get())) << c.name;
    EXPECT_TRUE(SameImage(m_dst, expected)) << c.name;
    // Works in both directions: an empty step runs on the defaults and must leave the picture as
    // it was, and each step with bytes must change it.
    EXPECT_EQ(SameImage(m_dst, m_src), c.bytes.empty()) << c.name;
  }

  // A stored double that is not a number refuses its step.
  dynamic.m_dRatio = std::numeric_limits<double>::quiet_NaN();
  // The table above already holds its own bytes, so changing the dynamic record here does not
  // reach back into it.
  CAutoSchemeSteps refused;
  Add(refused, 35, AsBytes(dynamic.StoredCopy()));
  EXPECT_FALSE(Run(&refused));

  // A curve step whose mode carries no curve, and automatic white balance.
  CAutoSchemeSteps unknownMode;
  // An unknown curve mode is not an error: the step succeeds and passes the picture through.
  Add(unknownMode, 22, {7});
  ASSERT_TRUE(Run(&unknownMode));
  EXPECT_TRUE(SameImage(m_dst, m_src));
  CAutoSchemeSteps balance;
  // The step has no bytes at all, and the direct run below gets a zeroed pixel as its parameter;
  // both must give the same balance.
  Add(balance, 15);
  ASSERT_TRUE(Run(&balance));
  CPixel16 automatic{};
  CWhiteBalance direct;
  CTarnholtImage16 expected;
  ASSERT_TRUE(direct.RunSynchronously(&m_src, &expected, &automatic));
  EXPECT_TRUE(SameImage(m_dst, expected));
}

// Each kind's bytes are checked before they are read; a record's size field never claims more
// than the step holds.
TEST_F(AutomationSchemeTest, ShortOrInconsistentStepsFail) {
  StandIn general(18), curve(22), hsl(23), sharpen(25);
  // One stored curve takes 264 bytes. Mode 0 is a mode byte and one curve, 1 + 264 = 265; mode 1
  // is a mode byte and three, 1 + 3 * 264 = 793. An HSL step has no mode byte, so 792.
  Bytes curve0(265, 0), curve1(793, 0), curve7{7};
  curve1[0] = 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Sharpen steps are a record of the size its field claims, then one curve: 40 + 264 = 304 bytes,
  // or 2 + 264 = 266 for the shortest. The claimed size must lie between 2, the field itself, and
  // 40. A general record claiming 200 bytes in a step of 12 is not refused; its size is cut to 12.
  const struct {
    const char* name;
    uint16_t kind;
    Bytes bytes;
    bool ok;
    int sizeSeen;  // the stand-in's size field, -1 when it is not a record
  } cases[] = {
      {"auto level without its byte", 13, {}, false, -1},
      {"auto contrast without its byte", 14, {}, false, -1},
      {"an empty record keeps the defaults", 18, {}, true, 0},
      {"a record of one byte", 18, {5}, false, -1},
      {"a size field beyond the bytes", 18, SizedRecord(200, 12), true, 12},
      {"a whole record", 18, SizedRecord(12, 12), true, 12},
      {"a resize step of one byte", 12, {1}, false, -1},
      {"an empty resize step has no mode", 12, {}, false, -1},
      {"a radius of 7 bytes", 27, Bytes(7, 0), false, -1},
      {"a strength of 7 bytes", 26, Bytes(7, 0), false, -1},
      {"a radius that is no number", 27, AsBytes(nan), false, -1},
      {"an empty curve step", 22, {}, false, -1},
      {"one curve cut short", 22, Bytes(curve0.begin(), curve0.end() - 1), false, -1},
      {"one curve", 22, curve0, true, -1},
      {"three curves cut short", 22, Bytes(curve1.begin(), curve1.end() - 1), false, -1},
      {"three curves", 22, curve1, true, -1},
      {"curve mode 7 carries no curve", 22, curve7, true, -1},
      {"HSL curves cut short", 23, Bytes(791, 0), false, -1},
      {"HSL curves", 23, Bytes(792, 0), true, -1},
      {"an empty sharpen step", 25, {}, false, -1},
      {"a sharpen record with its curve", 25, SizedRecord(40, 304), true, -1},
      {"a sharpen curve cut short", 25, SizedRecord(40, 303), false, -1},
      {"a short sharpen record with its curve", 25, SizedRecord(2, 266), true, -1},
      {"a sharpen size below its field", 25, SizedRecord(1, 304), false, -1},
      {"a sharpen size above 40", 25, SizedRecord(41, 400), false, -1},
      {"a sharpen size of 65535", 25, SizedRecord(65535, 304), false, -1},
  };
  for (const auto& c : cases) {
    CAutoSchemeSteps steps;
    Add(steps, c.kind, c.bytes);
    // SetUp runs once for the whole table, so each row clears the counters itself.
    g_nStandInRuns = g_nDecodes = 0;
    g_nLastSizeField = 0xFFFF;
    EXPECT_EQ(Run(&steps), c.ok) << c.name;
    // A refused step must be turned away before its decoder is called, and an accepted one is
    // decoded exactly once.
    if (c.kind == 22 || c.kind == 23 || c.kind == 25) {
      EXPECT_EQ(g_nDecodes, c.ok ? 1 : 0) << c.name;
    }
    if (c.sizeSeen >= 0) {
      EXPECT_EQ(g_nLastSizeField, c.sizeSeen) << c.name;
    }
  }
}

// A record kind whose algorithm reads its own stored form gets the step's bytes through it.
TEST_F(AutomationSchemeTest, ARecordDecoderSeesTheStepsBytes) {
  // The row is swapped by hand because the StandIn guard gives a record kind no decoder, and a
  // decoder is what this test is about.
  STEP_KIND decoded = CAutomationScheme::KindRow(18);
  decoded.pMake = MakeStandIn;
  decoded.pDecode = StandInDecode;
  const STEP_KIND old = CAutomationScheme::ReplaceKindForTest(18, decoded);
  // An empty step and one claiming 900 bytes while holding 7 both reach the decoder; judging the
  // size field is then the decoder's business.
  for (const Bytes& bytes : {Bytes{}, SizedRecord(12, 12), SizedRecord(900, 7)}) {
    CAutoSchemeSteps steps;
    Add(steps, 18, bytes);
    g_nDecodes = 0;
    EXPECT_TRUE(Run(&steps)) << bytes.size();
    EXPECT_EQ(g_nDecodes, 1) << bytes.size();
  }
  CAutoSchemeSteps oneByte;
  // One byte cannot hold the two-byte size field, so the step fails even with a decoder present.
  Add(oneByte, 18, {12});
  EXPECT_FALSE(Run(&oneByte));
  // Reached on every path because the checks above are EXPECTs; an ASSERT would return early and
  // leave the changed row to later tests.
  CAutomationScheme::ReplaceKindForTest(18, old);
}

TEST_F(AutomationSchemeTest, KindsWhoseAlgorithmIsMissingFail) {
  STEP_KIND missing = CAutomationScheme::KindRow(18);
  missing.pMake = nullptr;
  const STEP_KIND old = CAutomationScheme::ReplaceKindForTest(18, missing);
  CAutoSchemeSteps steps;
  // The record is complete, so the absent maker is the one reason left for the step to fail.
  Add(steps, 18, SizedRecord(12, 12));
  EXPECT_FALSE(Run(&steps));
  CAutomationScheme::ReplaceKindForTest(18, old);
}

class NestedSchemeTest : public AutomationSchemeTest {
 protected:
  void SetUp() override {
    AutomationSchemeTest::SetUp();
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/velmora-nested-XXXXXX";
    m_root = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(m_root); }
  // The stored form is the path's wide characters followed by a zero one. Without terminated that
  // last character is left off, which the runner has to refuse.
  static Bytes PathStep(const std::wstring& path, bool terminated = true) {
    Bytes b((path.size() + (terminated ? 1 : 0)) * sizeof(wchar_t), 0);
    std::memcpy(b.data(), path.c_str(), path.size() * sizeof(wchar_t));
    return b;
  }
  std::string m_root;
};

TEST_F(NestedSchemeTest, ANestedSchemeRunsItsFile) {
  CAutoSchemeSteps inner;
  Add(inner, 2);
  const std::wstring path = Utf8ToWide(m_root + "/inner.bvscm");
  ASSERT_TRUE(WriteSchemeFile(path.c_str(), inner));
  CTarnholtImage16 expected;
  ASSERT_TRUE(expected.DuplicateFrom(&m_src));
  ASSERT_TRUE(CSimpleTransform().RotateRight(&expected));

  const std::wstring missing = Utf8ToWide(m_root + "/missing.bvscm");
  // Seven bytes are no whole number of wide characters. The depth rows pin the limit: a runner at
  // MAX_NESTING - 1 may still open a scheme, one at MAX_NESTING may not.
  const struct {
    const char* name;
    Bytes bytes;
    int depth;
    bool ok;
  } cases[] = {
      {"a scheme file", PathStep(path), 0, true},
      {"the deepest nesting", PathStep(path), CAutomationScheme::MAX_NESTING - 1, true},
      {"one level too deep", PathStep(path), CAutomationScheme::MAX_NESTING, false},
      {"a missing file", PathStep(missing), 0, false},
      {"a path without its terminator", PathStep(path, false), 0, false},
      {"a path of part characters", Bytes(7, 'a'), 0, false},
      {"no path at all", {}, 0, false},
  };
  for (const auto& c : cases) {
    CAutoSchemeSteps outer;
    Add(outer, CAutoSchemeSteps::KIND_NESTED, c.bytes);
    // Pretends the runner is already this deep, which saves writing a chain of files that call
    // each other.
    m_runner.m_nDepth = c.depth;
    EXPECT_EQ(Run(&outer, 0), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(SameImage(m_dst, expected)) << c.name;
    }
  }
}

// The runner as the algorithm thread's job: weighted progress, and an abort between steps.
class AutomationSchemeJobTest : public AutomationSchemeTest {
 protected:
  // Declared before the thread, which holds its address: members are destroyed in reverse order,
  // so the thread goes first.
  CAbortingPoster m_poster;
  CJobThread m_thread{&m_poster};
};

TEST_F(AutomationSchemeJobTest, ProgressMovesByTheWeights) {
  ASSERT_TRUE(m_thread.Running());
  // The expected progress depends on these two weights, so a changed weight fails here first and
  // not as a puzzling list of numbers.
  ASSERT_EQ(CAutomationScheme::GetStepRefProg(1), 8);
  ASSERT_EQ(CAutomationScheme::GetStepRefProg(29), 80);
  StandIn film(1), noise(29);
  CAutoSchemeSteps steps;
  Add(steps, 1);
  Add(steps, 29);
  m_runner.m_nOpacity = 100;
  m_thread->DoAlgorithm(&m_runner, &m_src, &m_dst, &steps, 5);
  // The job runs on another thread; results and progress may be read only after its end was
  // posted.
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(5, 1));
  // Each stand-in reports its own halfway point inside its slice: 8 x 50% and 8 + 90 x 50%.
  EXPECT_EQ(m_poster.Progress(), (std::vector<unsigned long long>{4, 8, 53, 98}));
}

TEST_F(AutomationSchemeJobTest, AnAbortBetweenStepsStopsWithoutBlend) {
  ASSERT_TRUE(m_thread.Running());
  StandIn film(1), noise(29);
  CAutoSchemeSteps steps;
  Add(steps, 1);
  Add(steps, 29);
  m_runner.m_nOpacity = 0;
  m_poster.m_nAbortAt = 4;  // while the first step runs
  m_thread->DoAlgorithm(&m_runner, &m_src, &m_dst, &steps, 5);
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(5, 0));
  EXPECT_EQ(g_nStandInRuns, 1);
  // The first step's result, unblended.
  EXPECT_EQ(m_dst.GetPixel(0, 0).r, 65535 - m_src.GetPixel(0, 0).r);
  // With opacity 0 a blend would have restored the source's red, so the inverted red and this
  // alpha together show an unblended result.
  EXPECT_EQ(m_dst.GetPixel(0, 0).a, 1000);
}

// The shipped sample schemes, as tools/schemes/make_schemes.sh writes them through the writer.
void SampleScheme(const std::string& name, CAutoSchemeSteps& steps) {
  // An unknown name adds no step; the writing test asserts that the list is not empty, which
  // catches a name missing here.
  if (name == "Auto Tone") {
    const AUTO_LEVEL_STEP level{1}, contrast{0};
    Add(steps, 13, AsBytes(level));
    Add(steps, 14, AsBytes(contrast));
  } else if (name == "Web Size") {
    CImageSize::_PARAM_ resize = CImageSize::DefaultParam();
    // With equal sides the orientation of the picture makes no difference to the box.
    resize.nWidth = resize.nHeight = 1600;
    resize.nMethod = CImageSize::METHOD_ADVANCED;
    resize.nSizeType = 3;
    Add(steps, 12, AsBytes(resize.StoredCopy()));
    Add(steps, CResEnhance::STEP_KIND, AsBytes(1.6));
  } else if (name == "Soft Focus") {
    Add(steps, 27, AsBytes(1.5));
  } else if (name == "Black and White/Classic") {
    CColorMixer::_PARAM_ mix;
    mix.Reset();
    // All three outputs get the same mix, 30 + 60 + 10 = 100, so the result is grey.
    mix.m_nRedFromR = mix.m_nGreenFromR = mix.m_nBlueFromR = 30;
    mix.m_nRedFromG = mix.m_nGreenFromG = mix.m_nBlueFromG = 60;
    mix.m_nRedFromB = mix.m_nGreenFromB = mix.m_nBlueFromB = 10;
    Add(steps, 19, AsBytes(mix.StoredCopy()));
    CBrightnessContrast::_PARAM_ contrast;
    contrast.m_nContrast = 20;
    Add(steps, 18, AsBytes(contrast.StoredCopy()));
  }
}

// A sample in a subfolder is named with its folder.
const char* const SAMPLE_SCHEMES[] = {"Auto Tone", "Web Size", "Soft Focus", "Black and White/Classic"};

// A file that cannot be opened reads as no bytes, which then differs from any written scheme.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// With VELMORA_WRITE_SCHEME_SAMPLES set to a folder, writes the samples there instead.
TEST(ShippedSchemes, AreWhatTheWriterMakesOfThem) {
  const char* out = getenv("VELMORA_WRITE_SCHEME_SAMPLES");
  char tmpl[] = "/tmp/velmora-samples-XXXXXX";
  // mkdtemp is called only when the variable is unset or empty; in that case the folder is
  // temporary and is removed at the end.
  const std::string folder = out && *out ? std::string(out) : std::string(mkdtemp(tmpl));
  for (const char* name : SAMPLE_SCHEMES) {
    CAutoSchemeSteps steps;
    SampleScheme(name, steps);
    ASSERT_FALSE(steps.m_rgSteps.empty()) << name;
    const std::string file = std::string(name) + ".bvscm";
    // The last sample lies in a subfolder, which must exist before the file can be written.
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    ASSERT_TRUE(WriteSchemeFile(Utf8ToWide(folder + "/" + file).c_str(), steps)) << name;
    if (out && *out) continue;
    EXPECT_EQ(ReadAll(folder + "/" + file), ReadAll(ProgramDir() + "/Schemes/" + file)) << name;
  }
  if (!(out && *out)) fs::remove_all(folder);
}

TEST(ShippedSchemes, LoadAndRun) {
  CTarnholtImage16 picture, result;
  ASSERT_TRUE(picture.Create(16, 12));
  // The last red is 191 * 300 = 57300, so the ramp does not wrap.
  for (uint32_t i = 0; i < 16 * 12; ++i) picture.m_pBuffer[i] = CPixel16(uint16_t(i * 300), 30000, 20000, 65535);
  for (const char* name : SAMPLE_SCHEMES) {
    CAutoSchemeSteps steps;
    ASSERT_TRUE(steps.Load(Utf8ToWide(ProgramDir() + "/Schemes/" + name + ".bvscm").c_str()));
    // The scheme's name comes from the file alone: the sample in the subfolder is called Classic,
    // without its folder.
    EXPECT_STREQ(steps.m_szName, Utf8ToWide(fs::path(name).filename().string()).c_str());
    CAutomationScheme runner;
    runner.m_bSkipResize = true;
    EXPECT_TRUE(runner.RunSynchronously(&picture, &result, &steps)) << name;
  }
}
}  // namespace
