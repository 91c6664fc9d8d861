// Every banded colour tool (and the Gaussian blur) gives the same bytes in one band as in many small ones (the first
// and last rows included), and fails cleanly when memory runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "CurveFactory.h"
#include "Curve.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GaussBlur.h"
#include "GradientFilter.h"
#include "Sharpen.h"
#include "TarnholtNew.h"
#include "ToneMaker.h"
#include "WhiteBalance.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

// Blocks of colour with noise, so that blurs, hues and saturations all vary.
void Picture(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  // The ranges are chosen so that no cast wraps: red reaches at most 4 * 12000 + 4999 = 52999 and
  // blue falls no lower than 65535 - 36000 - 6999 = 22536. Blocks are 9 pixels wide and 7 rows
  // high, so forced bands of 5 or 13 rows cut through them.
  Fill(image, w, h, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    const int block = (x / 9 + y / 7) % 5;
    return CPixel16(uint16_t(block * 12000 + n % 5000), uint16_t((x * 997 + y * 131) % 60000),
                    uint16_t(65535 - block * 9000 - n % 7000), uint16_t(n % 65536));
  });
}

// One run to be tested. make builds a new algorithm object for each run, so no state is carried
// from one run to the next. param is an untyped pointer that the tool does not own: it must point
// to the record type which that algorithm expects, and must stay valid as long as the tool is
// used.
struct Tool {
  std::string name;
  std::function<std::unique_ptr<CAlgorithm>()> make;
  void* param;
  uint32_t width, height;
};

std::vector<unsigned short> Identity() {
  std::vector<unsigned short> table(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(table.data(), CCurveFactory::CURVE_RESET, 0, 0);
  return table;
}

// A curve that bends every level, three times over.
std::vector<unsigned short> Bent() {
  // Three tables end to end, with gamma 0.6, 0.9 and 1.2, so that a mix-up between the tables
  // would change the result. The reset bit makes each one start from the identity and not from the
  // vector's zeros.
  std::vector<unsigned short> tables(3 * CURVE_ENTRIES);
  for (int t = 0; t < 3; ++t)
    CCurveFactory::MakeCurve(tables.data() + t * CURVE_ENTRIES, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_GAMMA,
                             0.6 + 0.3 * t, 0);
  return tables;
}

// Holds the parameter records and curve tables that the tools point to. The records are filled
// once in the constructor and Tools() hands out their addresses, so a list of tools is valid only
// while the fixture lives.
class ColourToolBands : public ::testing::Test {
 protected:
  ColourToolBands() {
    m_curve.m_nChannel = 1;
    // The size counts the entries of all three tables, not of one. The record only borrows the
    // table memory, so m_bent must not be resized after this.
    m_curve.m_nCurveSize = 3 * CURVE_ENTRIES;
    m_curve.m_pwCurve = m_bent.data();
    m_adjust.m_nHue = 30;
    m_adjust.m_nSaturation = 40;
    m_adjust.m_nLightness = -20;
    m_adjust.m_bHueRange = 1;
    // The four points of the hue range are given in ascending order.
    m_adjust.m_rgnRange[0] = 5000;
    m_adjust.m_rgnRange[1] = 15000;
    m_adjust.m_rgnRange[2] = 30000;
    m_adjust.m_rgnRange[3] = 50000;
    m_balance.m_bBalance = 1;
    m_balance.m_nRed = 30;
    m_balance.m_nBlue = -20;
    m_contrast.m_nAmount = 50;
    // One record per radius, since each tool keeps a pointer to its own. The identity table serves
    // as the response.
    for (int i = 0; i < 3; ++i) {
      m_sharpen[i].m_dRadius = std::vector<double>{2, 7, 10}[size_t(i)];
      m_sharpen[i].m_nAmount = 80;
      m_sharpen[i].m_pwResponse = m_identity.data();
    }
    // The two film records push exposure, temperature, colour boost and sharpness in opposite
    // directions, so both signs are covered. A positive m_nDynamic appears only in the allocation
    // test below.
    m_film[0].m_nExposure = 5;
    m_film[0].m_nTemperature = 800;
    m_film[0].m_nColorBoost = 20;
    m_film[0].m_nSharpness = 20;
    m_film[1].m_nExposure = -3;
    m_film[1].m_nDynamic = -40;
    m_film[1].m_nTemperature = -600;
    m_film[1].m_nColorBoost = -30;
    m_film[1].m_nSharpness = -25;
    // The three grey weights add up to 100, while mono and tone stay below 100 so that both are
    // applied in part.
    m_toning.m_nR = 30;
    m_toning.m_nG = 60;
    m_toning.m_nB = 10;
    m_toning.m_nMono = 60;
    m_toning.m_nTone = 70;
    m_toning.m_clrShadow = CPixel16(20000, 9000, 4000);
    m_toning.m_clrMid = CPixel16(30000, 33000, 20000);
    m_toning.m_clrHigh = CPixel16(40000, 52000, 60000);
    // Both records share the same geometry. The first then changes exposure and the second blends
    // between two colours.
    for (CGradientFilter::_PARAM_& p : m_graduated) {
      p.m_nStrength = 70;
      p.m_nAngle = 30;
      p.m_nStart = 20;
      p.m_nEnd = 80;
    }
    m_graduated[0].m_bExposure = 1;
    m_graduated[0].m_dExposure = -0.4;
    m_graduated[1].m_pixFrom = CPixel16(60000, 20000, 9000);
    m_graduated[1].m_pixTo = CPixel16(9000, 20000, 60000);
  }

  // Builds the list shared by the tests. Most heights are no multiple of 13, so the last band is
  // shorter than the others: 40 rows give three bands of 13 and one of a single row.
  std::vector<Tool> Tools() {
    std::vector<Tool> tools = {
        {"curve", [] { return std::make_unique<CCurve>(); }, &m_curve, 23, 40},
        {"hsl curve", [] { return std::make_unique<CHSBCurve>(); }, m_bent.data(), 23, 40},
        {"colour adjustment", [] { return std::make_unique<CColorAdjust>(); }, &m_adjust, 23, 40},
        {"colour balance", [] { return std::make_unique<CColorAdjust>(); }, &m_balance, 23, 40},
        {"colour contrast 100", [] { return std::make_unique<CColorContrast>(); }, &m_contrast, 100, 100},
        {"colour contrast 400", [] { return std::make_unique<CColorContrast>(); }, &m_contrast, 400, 400},
        // A reduced blur whose factor (3) divides neither side.
        {"colour contrast 401 x 263", [] { return std::make_unique<CColorContrast>(); }, &m_contrast, 401, 263},
    };
    // The loop variable has to be a reference: &p must be the address of the member array's
    // element, not of a copy that dies with the iteration.
    for (CSharpen::_PARAM_& p : m_sharpen)
      tools.push_back(
          {"sharpen " + std::to_string(p.m_dRadius), [] { return std::make_unique<CSharpen>(); }, &p, 31, 90});
    // Rows longer than the blur's line runs, and a reduced blur.
    tools.push_back({"blur 2", [] { return std::make_unique<CGaussBlur>(); }, &m_blurRadius[0], 150, 40});
    tools.push_back({"blur 7.5", [] { return std::make_unique<CGaussBlur>(); }, &m_blurRadius[1], 31, 90});
    // Without grain: that is random.
    for (CAFilmAdjust::_PARAM_& p : m_film)
      tools.push_back({"film look", [] { return std::make_unique<CAFilmAdjust>(); }, &p, 37, 41});
    tools.push_back({"toning", [] { return std::make_unique<CToneMaker>(); }, &m_toning, 23, 40});
    for (CGradientFilter::_PARAM_& p : m_graduated)
      tools.push_back({"graduated filter", [] { return std::make_unique<CGradientFilter>(); }, &p, 30, 47});
    return tools;
  }

  std::vector<unsigned short> m_identity = Identity();
  std::vector<unsigned short> m_bent = Bent();
  CCurve::_PARAM_ m_curve;
  CColorAdjust::_PARAM_ m_adjust, m_balance;
  CColorContrast::_PARAM_ m_contrast;
  CSharpen::_PARAM_ m_sharpen[3];
  // The blur takes a bare double as its parameter, not a record.
  double m_blurRadius[2] = {2, 7.5};
  CAFilmAdjust::_PARAM_ m_film[2];
  CToneMaker::_PARAM_ m_toning;
  CGradientFilter::_PARAM_ m_graduated[2];
};

TEST_F(ColourToolBands, SmallBandsGiveTheBytesOfOneBand) {
  for (const Tool& tool : Tools()) {
    CTarnholtImage16 source;
    Picture(source, tool.width, tool.height);
    CTarnholtImage16 one;
    // The reference result is made before the pool is set up and a band height is forced for this
    // tool.
    ASSERT_TRUE(tool.make()->RunSynchronously(&source, &one, tool.param)) << tool.name;
    PoolScope pool(3);
    // For a picture of 40 rows these heights mean 40, 8 and 4 bands. With one row per band, a tool
    // that looks at neighbouring rows has to reach across a band edge everywhere.
    for (int rows : {1, 5, 13}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      EXPECT_TRUE(tool.make()->RunSynchronously(&source, &many, tool.param)) << tool.name;
      // The sizes must agree before memcmp, which reads one.m_nBufferSize bytes from both buffers.
      ASSERT_EQ(many.m_nBufferSize, one.m_nBufferSize) << tool.name;
      EXPECT_EQ(std::memcmp(many.m_pBuffer, one.m_pBuffer, one.m_nBufferSize), 0) << tool.name << ", rows " << rows;
    }
  }
}

// The scheme runner may run a step over its own picture.
TEST_F(ColourToolBands, InPlaceGivesTheSameBytes) {
  for (const Tool& tool : Tools()) {
    CTarnholtImage16 source, apart;
    Picture(source, tool.width, tool.height);
    // The separate result has to be made first, because the run in place destroys the source.
    ASSERT_TRUE(tool.make()->RunSynchronously(&source, &apart, tool.param)) << tool.name;
    PoolScope pool(3);
    CAlgorithm::ForceBandHeightForTest(5);
    ASSERT_TRUE(tool.make()->RunSynchronously(&source, &source, tool.param)) << tool.name;
    EXPECT_EQ(std::memcmp(source.m_pBuffer, apart.m_pBuffer, apart.m_nBufferSize), 0) << tool.name;
  }
}

TEST_F(ColourToolBands, FailedAllocationsFailTheRunOrAreNotNeeded) {
  CBrightnessContrast::_PARAM_ brightness;
  brightness.m_nBrightness = 20;
  CColorMixer::_PARAM_ mixer;
  mixer.Reset();
  CPixel16 autoBalance(0, 0, 0, 0), spot(20000, 20000, 20000, 1);
  std::vector<Tool> tools = Tools();
  tools.push_back({"brightness", [] { return std::make_unique<CBrightnessContrast>(); }, &brightness, 23, 40});
  tools.push_back({"mixer", [] { return std::make_unique<CColorMixer>(); }, &mixer, 23, 40});
  tools.push_back({"white balance", [] { return std::make_unique<CWhiteBalance>(); }, &autoBalance, 23, 40});
  tools.push_back({"spot metering", [] { return std::make_unique<CSpotMetering>(); }, &spot, 23, 40});
  CAFilmAdjust::_PARAM_ enhancedFilm;
  enhancedFilm.m_nDynamic = 20;
  enhancedFilm.m_nSharpness = 10;
  // One record per method, as the tools keep pointers and all of them run only after the list is
  // complete.
  CEnhanceDynamic::_PARAM_ dynamic[3];
  for (int method = 0; method < 3; ++method) {
    dynamic[method].m_nMethod = method;
    dynamic[method].m_nShadow = dynamic[method].m_nHighlight = 50;
    dynamic[method].m_nRadius = 10;
    dynamic[method].m_nEnhance = 50;
  }
  tools.push_back({"film look with enhancement", [] { return std::make_unique<CAFilmAdjust>(); }, &enhancedFilm, 60, 40});
  for (CEnhanceDynamic::_PARAM_& p : dynamic)
    tools.push_back({"dynamic range", [] { return std::make_unique<CEnhanceDynamic>(); }, &p, 60, 40});
  // Each tool first runs without a forced failure, which proves that its parameters work and gives
  // the bytes to expect.
  for (const Tool& tool : tools) {
    CTarnholtImage16 source, expected;
    Picture(source, tool.width, tool.height);
    ASSERT_TRUE(tool.make()->RunSynchronously(&source, &expected, tool.param)) << tool.name;
    // Each allocation fails in turn: the run then fails, or it did not need that allocation and
    // gives the whole result.
    for (int nth = 1; nth <= 24; ++nth) {
      // A new destination each time, so that a buffer left by an earlier run cannot spare this one
      // an allocation.
      CTarnholtImage16 destination;
      // Armed only after the destination exists and directly before the run, so the count starts
      // with the run itself. If nth is larger than the number of allocations the run makes,
      // nothing fails and the run has to succeed.
      TarnholtFailAllocationForTest(nth);
      const bool bDone = tool.make()->RunSynchronously(&source, &destination, tool.param);
      // Disarmed before anything else happens, so a count that was not used up cannot hit the
      // comparison or the next run.
      TarnholtFailAllocationForTest(0);
      // A run that returns false is accepted as it is. What the test rules out is a run that
      // reports success with a wrong or incomplete picture.
      if (bDone) {
        ASSERT_EQ(destination.m_nBufferSize, expected.m_nBufferSize) << tool.name << ", allocation " << nth;
        EXPECT_EQ(std::memcmp(destination.m_pBuffer, expected.m_pBuffer, expected.m_nBufferSize), 0)
            << tool.name << ", allocation " << nth;
      }
    }
  }
}

}  // namespace
