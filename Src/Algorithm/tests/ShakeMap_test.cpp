#include "ShakeMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "support/TestScene.h"

namespace {

SHAKE_MAP Shift(double dx, double dy) {
  SHAKE_MAP map;
  map.m_dX0 = dx;
  map.m_dY0 = dy;
  return map;
}

// Runs one alignment of photo to reference on the given object.
bool Align(CShakeMap& aligner, CTarnholtImage8& reference, CTarnholtImage8& photo, bool bExposure = false,
           bool bKeep = false) {
  CShakeMap::SHAKE_MAP_PARAM param;
  param.m_pReference = &reference;
  param.m_pImage = &photo;
  param.m_bExposureDiffers = bExposure;
  param.m_bKeepOnFailure = bKeep;
  return aligner.RunSynchronously(nullptr, nullptr, &param);
}

// The farthest that any corner of a w x h reference lands from where the true map puts it.
double CornerError(const SHAKE_MAP& found, const SHAKE_MAP& truth, int w, int h) {
  double worst = 0;
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    worst = std::max(worst, std::hypot(found.MapConvertX(x, y) - truth.MapConvertX(x, y),
                                       found.MapConvertY(x, y) - truth.MapConvertY(x, y)));
  return worst;
}

void ExpectMap(const SHAKE_MAP& map, double xx, double xy, double x0, double yx, double yy, double y0) {
  EXPECT_TRUE(map.m_bValid);
  EXPECT_EQ(map.m_dXX, xx);
  EXPECT_EQ(map.m_dXY, xy);
  EXPECT_EQ(map.m_dX0, x0);
  EXPECT_EQ(map.m_dYX, yx);
  EXPECT_EQ(map.m_dYY, yy);
  EXPECT_EQ(map.m_dY0, y0);
}

// A grey image of w x h filled from a function of the position (R = G = B, so Y is the value).
void Grey(CTarnholtImage8& image, int w, int h, const std::function<int(int, int)>& value) {
  image.Create(uint32_t(w), uint32_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = uint8_t(value(x, y));
      image.PutPixel(uint32_t(x), uint32_t(y), CPixel8(v, v, v, 255));
    }
}

constexpr int kSide = 1024;

class ShakeMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_scene.Render(s_reference, kSide, kSide);
  }
  static CTestScene s_scene;
  static CTarnholtImage8 s_reference;
};
CTestScene ShakeMapTest::s_scene;
CTarnholtImage8 ShakeMapTest::s_reference;

TEST_F(ShakeMapTest, IdenticalPhotosGiveTheIdentity) {
  CTarnholtImage8 photo;
  ASSERT_TRUE(photo.DuplicateFrom(&s_reference));
  CShakeMap aligner;
  ASSERT_TRUE(Align(aligner, s_reference, photo));
  ExpectMap(aligner.m_MapData.m_Map, 1, 0, 0, 0, 1, 0);
}

// One object for the whole set, as the album uses it: each shift comes out exactly, whatever
// the object aligned before.
TEST_F(ShakeMapTest, WholePixelShiftsAreRecoveredExactlyByOneObject) {
  CShakeMap aligner;
  for (auto [dx, dy] : {std::pair{-3, 5}, {7, -4}, {12, 9}, {0, 0}}) {
    CTarnholtImage8 photo;
    s_scene.Render(photo, kSide, kSide, Shift(dx, dy));
    ASSERT_TRUE(Align(aligner, s_reference, photo)) << dx << "," << dy;
    ExpectMap(aligner.m_MapData.m_Map, 1, 0, dx, 0, 1, dy);
  }
}

TEST_F(ShakeMapTest, SmallRotationAndScaleAreRecoveredAtTheCorners) {
  struct WARP {
    double degrees, scale, dx, dy;
  };
  for (const WARP& w : {WARP{0.5, 1.0, 4, -6}, WARP{-0.8, 1.01, -9, 3}, WARP{0.3, 0.985, 2.5, 1.5}}) {
    const double a = w.degrees * M_PI / 180;
    SHAKE_MAP truth;
    truth.m_dXX = w.scale * std::cos(a);
    truth.m_dXY = -w.scale * std::sin(a);
    truth.m_dYX = w.scale * std::sin(a);
    truth.m_dYY = w.scale * std::cos(a);
    truth.m_dX0 = w.dx;
    truth.m_dY0 = w.dy;
    CTarnholtImage8 photo;
    s_scene.Render(photo, kSide, kSide, truth);
    CShakeMap aligner;
    ASSERT_TRUE(Align(aligner, s_reference, photo)) << w.degrees;
    // Whole-pixel block offsets, fitted over some thousand blocks: the first runs came within
    // 0.05 pixels.
    EXPECT_LT(CornerError(aligner.m_MapData.m_Map, truth, kSide, kSide), 0.15) << w.degrees << " " << w.scale;
  }
}

TEST_F(ShakeMapTest, SmallOrMismatchedPhotosFailAtOnce) {
  CTarnholtImage8 tall, other, empty;
  Grey(tall, 1023, 4000, [](int x, int y) { return (x * 7 + y * 13) & 255; });
  Grey(other, kSide, kSide + 8, [](int, int) { return 0; });
  CShakeMap aligner;
  aligner.m_MapData.m_Map = Shift(3, 3);
  EXPECT_FALSE(Align(aligner, tall, tall));
  EXPECT_FALSE(Align(aligner, s_reference, other));
  EXPECT_FALSE(Align(aligner, s_reference, empty));
  EXPECT_FALSE(Align(aligner, s_reference, other, false, true));  // the size checks come first
  // Nothing was looked at: not even the reference was taken.
  EXPECT_EQ(aligner.m_pReference, nullptr);
  EXPECT_EQ(aligner.m_MapData.m_Map.m_dX0, 3);
}

// Two flat frames that differ have nothing to align by, neither blocks nor a whole-frame shift.
TEST_F(ShakeMapTest, AGreyPairFailsUnlessTheEarlierMapIsKept) {
  CTarnholtImage8 grey, lighter;
  Grey(grey, kSide, kSide, [](int, int) { return 128; });
  Grey(lighter, kSide, kSide, [](int, int) { return 140; });
  {
    CShakeMap aligner;
    EXPECT_FALSE(Align(aligner, grey, lighter));
    EXPECT_TRUE(aligner.m_rgNodes.empty());
  }
  {
    CShakeMap aligner;
    aligner.m_MapData.m_Map = Shift(2, 1);
    ASSERT_TRUE(Align(aligner, grey, lighter, false, true));
    ExpectMap(aligner.m_MapData.m_Map, 1, 0, 2, 0, 1, 1);
  }
  {
    CShakeMap aligner;
    CTarnholtImage8 photo;
    s_scene.Render(photo, kSide, kSide, Shift(5, -2));
    ASSERT_TRUE(Align(aligner, s_reference, photo));
    ASSERT_TRUE(Align(aligner, s_reference, grey, false, true));
    ExpectMap(aligner.m_MapData.m_Map, 1, 0, 5, 0, 1, -2);
  }
}

// A smooth scene of 1800 x 1200, a studio backdrop: a gentle slope and soft blobs of light and
// shade, whose neighbour differences, with the grain of a shot added, stay under the blocks'
// texture gate. The photo's pixel (x, y) shows the scene at (x - dx, y - dy), brightened by
// lift; the grain is fixed by the seed.
void SmoothShot(CTarnholtImage8& image, int dx, int dy, int grain, unsigned seed, int lift = 0) {
  struct Blob {
    double x, y, radius, light;
  };
  static constexpr Blob blobs[] = {{300, 250, 60, 45},   {900, 400, 110, -40}, {1500, 200, 80, 35},
                                   {600, 900, 90, -30},  {1250, 850, 50, 40},  {200, 1000, 120, 30},
                                   {1650, 1050, 70, -35}, {1000, 150, 40, -25}};
  Grey(image, 1800, 1200, [=](int x, int y) {
    const double u = x - dx, v = y - dy;
    double scene = 100 + 0.02 * u + 0.015 * v;
    for (const Blob& b : blobs)
      scene += b.light * std::exp(-((u - b.x) * (u - b.x) + (v - b.y) * (v - b.y)) / (2 * b.radius * b.radius));
    unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (seed * 83492791u);
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    const int noise = grain ? int((h ^ (h >> 15)) % unsigned(2 * grain + 1)) - grain : 0;
    return std::clamp(int(std::lround(scene)) + lift + noise, 0, 255);
  });
}

// Smooth photos align: identical and near-identical frames as the identity, shifted or
// differently exposed shots by the whole-frame shift, since no block passes the texture gate.
TEST(ShakeMapSmoothTest, SmoothScenesAlignWithoutBlocks) {
  struct Case {
    const char* name;
    int dx, dy, grain, lift;
    bool exposure;
  } cases[] = {
      {"identical", 0, 0, 0, 0, false},        {"grain of one level", 0, 0, 1, 0, false},
      {"shifted grainy shot", 5, -3, 4, 0, false}, {"shifted lighter exposure", -7, 4, 3, 70, true},
  };
  CTarnholtImage8 reference;
  SmoothShot(reference, 0, 0, 0, 1);
  for (const Case& c : cases) {
    CTarnholtImage8 photo;
    SmoothShot(photo, c.dx, c.dy, c.grain, 2, c.lift);
    CShakeMap aligner;
    ASSERT_TRUE(Align(aligner, reference, photo, c.exposure)) << c.name;
    EXPECT_TRUE(aligner.m_rgNodes.empty()) << c.name;
    ExpectMap(aligner.m_MapData.m_Map, 1, 0, c.dx, 0, 1, c.dy);
  }
}

// Exposures far apart differ by more than the usual brightness tolerance but keep their
// texture; a photo below 640 pixels is matched at one level, as the coarse level is.
TEST_F(ShakeMapTest, FarApartExposuresMatchOnlyAsExposures) {
  CTarnholtImage8 dark, bright;
  s_scene.Render(dark, 480, 360, SHAKE_MAP(), -50);
  s_scene.Render(bright, 480, 360, Shift(3, 2), 60);
  {
    CShakeMap aligner;
    EXPECT_FALSE(aligner.BuildMarchMap(&dark, &bright, false));
  }
  CShakeMap aligner;
  aligner.m_Param.m_bExposureDiffers = true;
  ASSERT_TRUE(aligner.BuildMarchMap(&dark, &bright, false));
  EXPECT_NEAR(aligner.m_MapData.m_Map.m_dX0, 3, 1e-9);
  EXPECT_NEAR(aligner.m_MapData.m_Map.m_dY0, 2, 1e-9);
}

// One 8 x 8 block of a 64 x 64 grey pattern matched against itself: the texture gate wants a
// neighbour difference of 20 across and down.
TEST(ShakeMapBlockTest, TheTextureGateWantsTwentyBothWays) {
  struct CASE {
    int across, down;
    uint8_t status;
  };
  for (const CASE& c : {CASE{20, 20, CShakeMapData::MATCHED}, CASE{19, 20, CShakeMapData::TEXTURELESS},
                        CASE{20, 19, CShakeMapData::TEXTURELESS}, CASE{0, 60, CShakeMapData::TEXTURELESS}}) {
    CTarnholtImage8 image;
    // Steps of exactly the case's sizes, in bit patterns that no shift within the search repeats.
    Grey(image, 64, 64, [&](int x, int y) {
      return 60 + c.across * int((0x2C9B5E3u >> (x % 27)) & 1) + c.down * int((0x1D47A36u >> (y % 25)) & 1);
    });
    CShakeMap aligner;
    aligner.m_nBlockSize = 8;
    ASSERT_TRUE(aligner.PrepareChannel(&image, &image, 8));
    CShakeMapData::MAP_RECT cell;
    cell.m_rc = Rect(24, 24, 8, 8);
    aligner.MarchBlock(&cell, nullptr, 3, CShakeMap::MIN_SCORE, 1);
    EXPECT_EQ(cell.m_nStatus, c.status) << c.across << " " << c.down;
    if (c.status == CShakeMapData::MATCHED) {
      EXPECT_EQ(cell.m_dX, 0);
      EXPECT_EQ(cell.m_dY, 0);
      EXPECT_DOUBLE_EQ(cell.m_dScore, 1.0);
    }
  }
}

// The same luminance with its chroma moved: the sum of the U and V differences may reach 16.
TEST(ShakeMapBlockTest, TheChromaGateAllowsSixteen) {
  struct CASE {
    int du, dv;
    bool matched;
  };
  CTarnholtImage8 image;
  CTestScene scene;
  scene.Render(image, 96, 96);
  for (const CASE& c : {CASE{16, 0, true}, CASE{-8, 8, true}, CASE{0, 0, true}, CASE{17, 0, false},
                        CASE{9, -8, false}, CASE{0, -30, false}}) {
    CShakeMap aligner;
    aligner.m_nBlockSize = 8;
    ASSERT_TRUE(aligner.PrepareChannel(&image, &image, 8));
    for (uint32_t i = 0; i < aligner.m_ImageYUV.m_nTotalPixel; ++i) {
      CPixel8& p = aligner.m_ImageYUV.m_pBuffer[i];
      p.g = uint8_t(aligner.m_RefYUV.m_pBuffer[i].g + c.du);
      p.b = uint8_t(aligner.m_RefYUV.m_pBuffer[i].b + c.dv);
    }
    CShakeMapData::MAP_RECT cell;
    cell.m_rc = Rect(48, 32, 8, 8);
    aligner.MarchBlock(&cell, nullptr, 4, CShakeMap::MIN_SCORE, 1);
    EXPECT_EQ(cell.m_nStatus == CShakeMapData::MATCHED, c.matched) << c.du << " " << c.dv;
  }
}

// The alpha of the other photo's copy holds the mean Y of the window below and to the right,
// cut at the edges.
TEST(ShakeMapBlockTest, WindowMeansAreCutAtTheEdges) {
  CTarnholtImage8 image;
  Grey(image, 7, 5, [](int x, int y) { return x * 10 + y; });
  CShakeMap aligner;
  ASSERT_TRUE(aligner.PrepareChannel(&image, &image, 3));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      int sum = 0, n = 0;
      for (int yy = y; yy < std::min(y + 3, 5); ++yy)
        for (int xx = x; xx < std::min(x + 3, 7); ++xx, ++n) sum += xx * 10 + yy;
      EXPECT_EQ(aligner.m_ImageYUV.GetPixel(uint32_t(x), uint32_t(y)).a, sum / n) << x << "," << y;
    }
}

TEST(ShakeMapSampleTest, BilinearInsideTheLastRowAndColumn) {
  CTarnholtImage8 image;
  image.Create(8, 6);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) image.PutPixel(x, y, CPixel8(uint8_t(x * 30), uint8_t(y * 40), 7, 9));
  struct CASE {
    int x, y;
    SHAKE_MAP map;
    bool inside;
    CPixel8 pixel;
  };
  const CPixel8 none(1, 2, 3, 4);
  for (const CASE& c : {CASE{3, 2, SHAKE_MAP(), true, CPixel8(90, 80, 7, 255)},
                        CASE{6, 4, SHAKE_MAP(), true, CPixel8(180, 160, 7, 255)},
                        CASE{7, 2, SHAKE_MAP(), false, none},         // x' = width - 1
                        CASE{3, 5, SHAKE_MAP(), false, none},         // y' = height - 1
                        CASE{6, 2, Shift(1, 0), false, none},         // shifted onto width - 1
                        CASE{0, 2, Shift(-0.001, 0), false, none},    // just left of the image
                        CASE{2, 0, Shift(0, -1e-9), false, none},     // just above it
                        CASE{2, 1, Shift(0.5, 0.25), true, CPixel8(75, 50, 7, 255)},
                        CASE{0, 0, Shift(6.99, 4.99), true, CPixel8(209, 199, 7, 255)}}) {
    CPixel8 out = none;
    EXPECT_EQ(CShakeMap::GetPixelByMap(&image, c.x, c.y, c.map, out), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(out, c.pixel) << c.x << "," << c.y;
  }
}

// The run's plan for a 4000 x 3000 photo, from the size alone.
TEST(ShakeMapPlanTest, AFourThousandPixelPhoto) {
  const CShakeMap::MARCH_LEVEL full = CShakeMap::PlanLevel(4000, 3000, false);
  EXPECT_EQ(full.nScale, 7);
  EXPECT_EQ(full.nBlockSize, 56);
  EXPECT_EQ(full.nCols, 71);
  EXPECT_EQ(full.nRows, 53);
  EXPECT_EQ(full.nGuessRadius, 4);
  EXPECT_EQ(full.nStep, 2);
  const int w = 4000 / full.nScale, h = 3000 / full.nScale;
  EXPECT_EQ(w, 571);
  EXPECT_EQ(h, 428);
  const CShakeMap::MARCH_LEVEL coarse = CShakeMap::PlanLevel(w, h, false);
  EXPECT_EQ(coarse.nScale, 1);
  EXPECT_EQ(coarse.nBlockSize, 8);
  EXPECT_EQ(coarse.nRadius, 45);
  EXPECT_EQ(coarse.nStep, 1);
  EXPECT_EQ(coarse.nCols, full.nCols);
  EXPECT_EQ(coarse.nRows, full.nRows);
  // A tripod photo searches the coarse level within one pixel.
  EXPECT_EQ(CShakeMap::PlanLevel(w, h, true).nRadius, 1);
  // The smallest reference still gets a coarse level.
  EXPECT_EQ(CShakeMap::PlanLevel(1024, 1024, false).nScale, 2);
}

}  // namespace
