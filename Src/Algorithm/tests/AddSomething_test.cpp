/*
 * Runs the ageing effect on synthetic pictures and checks its vignette, fading, grain and
 * scratches one at a time, then all together, and finally the stored form of its record. Age
 * builds a fresh object for each run, and the random generator is reseeded before each test, so
 * results do not depend on test order. Pixels beyond half the vignette radius pass through 8-bit
 * sRGB even with no effect on, so tests that need exact values centre the vignette on the pixel
 * they read or compare against a plain run.
 */
#include "AddSomething.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ColorSpace.h"
#include "TarnholtRandom.h"
#include "support/TestPlanes.h"

namespace {

// The products are reduced before the offset is added, so red stays below 63000 and green below
// 59000 at any size, and nothing wraps in 16 bits.
void Photo(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(3000 + x * 997 % 60000), uint16_t(9000 + y * 1231 % 50000),
                    uint16_t((x * y * 313) % 65536), uint16_t(40000 + x));
  });
}

bool Age(CTarnholtImage16& src, CTarnholtImage16& dst, const CAddSomething::_PARAM_& p) {
  CAddSomething::_PARAM_ copy = p;
  return CAddSomething().RunSynchronously(&src, &dst, &copy);
}

// The vignette's distance of a pixel, in its radius.
double Distance(int x, int y, int w, int h, const CAddSomething::POINT32& centre) {
  // The centre is in percent of the width and height, and the radius is the shorter side / 2.5. A
  // 30 x 20 picture has radius 8, so the calm zone up to 0.5 reaches 4 pixels from the centre.
  return std::hypot(double(x - w * centre.x / 100), double(y - h * centre.y / 100)) / (std::min(w, h) / 2.5);
}

class AddSomethingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  // The effect draws random numbers, so a fixed seed makes checks such as a non-zero grain at one
  // given pixel repeatable.
  void SetUp() override { TarnholtSeed(7); }
};

// Nothing asked for still passes the outer zone through 8-bit sRGB; the centre (0, 0) is the
// top-left corner.
TEST_F(AddSomethingTest, ZeroParametersOnlyRoundTripTheOuterZone) {
  CTarnholtImage16 src, dst;
  Photo(src, 30, 20);
  const CAddSomething::_PARAM_ p;
  ASSERT_TRUE(Age(src, dst, p));
  int inner = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const CPixel16 s = src.GetPixel(uint32_t(x), uint32_t(y)), d = dst.GetPixel(uint32_t(x), uint32_t(y));
      if (Distance(x, y, 30, 20, p.m_ptCenter) <= 0.5) {
        ++inner;
        EXPECT_EQ(d, s) << x << ", " << y;
      } else {
        // The first table turns a 16-bit value into an 8-bit sRGB code and the second turns the
        // code back, so values between two codes are lost. Alpha does not take this path.
        const auto trip = [](uint16_t v) { return g_sRGB[g_sRGBTab[v]]; };
        EXPECT_EQ(d, CPixel16(trip(s.r), trip(s.g), trip(s.b), s.a)) << x << ", " << y;
      }
    }
  }
  // Guards against a loop that never reached the calm zone. Together with the next check it proves
  // that both branches were really exercised.
  EXPECT_GT(inner, 0);
  EXPECT_FALSE(SameImage(src, dst));
}

TEST_F(AddSomethingTest, VignetteNeverDarkensBeyond230Of256) {
  CTarnholtImage16 src, dst;
  Fill(src, 100, 10, [](int, int) { return CPixel16(65535, 65535, 65535); });
  CAddSomething::_PARAM_ p;
  p.m_nDarkCorner = 100;
  ASSERT_TRUE(Age(src, dst, p));
  // Multiplication binds tighter than the shift: 255 * 26 = 6630, and 6630 >> 8 = 25.
  const uint16_t darkest = g_sRGB[255 * (256 - 230) >> 8];  // sRGB 25
  EXPECT_EQ(darkest, g_sRGB[25]);
  for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_GE(dst.m_pBuffer[i].r, darkest);
  // The centre is the top-left corner and the radius is 10 / 2.5 = 4, so this far corner lies
  // almost 25 radii out, where the darkening has reached its limit.
  EXPECT_EQ(dst.GetPixel(99, 9), CPixel16(darkest, darkest, darkest));
}

TEST_F(AddSomethingTest, FadingMovesTowardTheBaseTone) {
  // At fade 100 the result is the tone itself, at 50 the mean of pixel and tone. In the last case
  // the red tone is 6000 + 54000 * 19660 / 65535 = 22199, and (65535 + 22199) / 2 = 43867.
  const struct {
    bool film;
    int fade;
    CPixel16 in, expected;
  } cases[] = {
      {false, 100, CPixel16(65535, 65535, 65535), CPixel16(60000, 59000, 58000)},
      {true, 100, CPixel16(0, 0, 0), CPixel16(6000, 5000, 500)},
      {true, 50, CPixel16(65535, 0, 0), CPixel16((65535 + 6000 + 54000 * 19660 / 65535) / 2,
                                                  (5000 + 45000 * 19660 / 65535) / 2,
                                                  (500 + 46500 * 19660 / 65535) / 2)},
  };
  for (const auto& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 9, 9, [&](int, int) { return c.in; });
    CAddSomething::_PARAM_ p;
    p.m_bFilm = c.film;
    p.m_nFade = c.fade;
    // Puts the centre on pixel (4, 4), the one read below. With the default corner centre that
    // pixel would lie about 1.6 radii out and the sRGB round trip would spoil the exact
    // comparison.
    p.m_ptCenter = {50, 50};
    ASSERT_TRUE(Age(src, dst, p));
    EXPECT_EQ(dst.GetPixel(4, 4), c.expected) << c.film << " " << c.fade;  // inside the vignette's calm zone
  }
}

TEST_F(AddSomethingTest, GrainIsMonochrome) {
  CTarnholtImage16 src, dst;
  Fill(src, 16, 16, [](int x, int y) { return CPixel16(uint16_t(20000 + x * 100), 30000, uint16_t(40000 - y * 100)); });
  CAddSomething::_PARAM_ p;
  p.m_nGrain = 60;
  p.m_ptCenter = {50, 50};
  ASSERT_TRUE(Age(src, dst, p));
  // This is the vignette centre, so grain is the only change. The three channels start at 20800,
  // 30000 and 39200, far from both ends of the range, and equal differences mean one offset was
  // added to all.
  const CPixel16 s = src.GetPixel(8, 8), d = dst.GetPixel(8, 8);
  EXPECT_NE(d, s);
  EXPECT_EQ(d.r - s.r, d.g - s.g);
  EXPECT_EQ(d.g - s.g, d.b - s.b);
}

TEST_F(AddSomethingTest, PaperStrokesWithEndsInOneRowOrColumnDrawNothing) {
  // The row and column cases lie wholly inside the 16 x 16 plane, so only their missing extent can
  // keep them from drawing. The last case has extent in both directions but no point on the plane.
  const struct {
    const char* name;
    int x1, y1, x2, y2;
    bool draws;
  } cases[] = {
      {"one row", 2, 5, 15, 5, false},   {"one column", 7, 1, 7, 14, false},
      {"diagonal", 2, 3, 14, 12, true}, {"off the image", -9, -9, -2, -3, false},
  };
  for (const auto& c : cases) {
    CChannel8 plane;
    ASSERT_TRUE(plane.Create(16, 16));
    // The plane must start at zero, because any non-zero sample afterwards counts as part of the
    // stroke.
    std::memset(plane.m_pBuffer, 0, plane.m_nBufferSize);
    CAddSomething::PaperStroke(plane, c.x1, c.y1, c.x2, c.y2, 0.8, 0.5);
    bool any = false;
    for (uint32_t i = 0; i < plane.m_nTotalPixel; ++i) any |= plane.m_pBuffer[i] != 0;
    EXPECT_EQ(any, c.draws) << c.name;
  }
}

// Film lines start strictly between the first and the last column: a picture two columns wide
// has no room for one, and four columns never touch the first.
TEST_F(AddSomethingTest, FilmLinesKeepAPixelFromTheBorder) {
  for (uint32_t w : {2u, 4u}) {
    CTarnholtImage16 src, plain, scratched;
    Fill(src, w, 300, [](int, int) { return CPixel16(50000, 50000, 50000); });
    CAddSomething::_PARAM_ p;
    p.m_bFilm = true;
    p.m_ptCenter = {50, 50};
    // The reference run differs only in its scratch setting, so the fading and the sRGB round trip
    // cancel out and each remaining difference comes from a film line.
    ASSERT_TRUE(Age(src, plain, p));
    p.m_nScratch = 100;
    ASSERT_TRUE(Age(src, scratched, p));
    bool changed = false;
    for (uint32_t y = 0; y < 300; ++y) {
      ASSERT_EQ(scratched.GetPixel(0, y), plain.GetPixel(0, y)) << w << " " << y;
      for (uint32_t x = 1; x < w; ++x) changed |= !(scratched.GetPixel(x, y) == plain.GetPixel(x, y));
    }
    // With two columns there is nothing strictly between first and last, so no pixel may change.
    // With four, columns 1 and 2 can hold a line and at least one must appear.
    EXPECT_EQ(changed, w == 4) << w;
  }
}

// Small pictures leave the paper strokes no length and the film lines little room.
TEST_F(AddSomethingTest, EverythingAtOnceOnTinyPictures) {
  for (uint32_t side : {1u, 2u, 10u}) {
    for (bool film : {false, true}) {
      CTarnholtImage16 src, dst;
      Photo(src, side, side);
      CAddSomething::_PARAM_ p;
      p.m_bFilm = film;
      p.m_nGrain = p.m_nFade = p.m_nScratch = p.m_nDarkCorner = 100;
      p.m_ptCenter = {30, 70};
      ASSERT_TRUE(Age(src, dst, p)) << side << " " << film;
      EXPECT_EQ(dst.m_nWidth, side);
    }
  }
}

TEST_F(AddSomethingTest, StoredRecordIsHeldToTheDialogsRanges) {
  CAddSomething::_PARAM_ p;
  p.m_nGrain = 1;
  p.m_nFade = 2;
  p.m_bFilm = true;
  // A stray padding byte must not reach the stored record: bytes 13 to 15 are expected to be zero.
  // The other fields hold different values, so two swapped fields would show up.
  p.nPadding1[0] = 9;
  p.m_nScratch = 3;
  p.m_nDarkCorner = 4;
  p.m_ptCenter = {5, 6};
  const CAddSomething::_PARAM_ stored = p.StoredCopy();
  const uint8_t expected[32] = {32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                3,  0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&stored, expected, sizeof expected), 0);

  CAddSomething::_PARAM_ wild;
  wild.m_nGrain = -5;
  wild.m_nFade = 400;
  wild.m_nScratch = -1;
  wild.m_nDarkCorner = 1 << 30;
  wild.m_ptCenter = {-50, 250};
  // Values outside the range go to the nearest limit instead of falling back to the default: fade
  // 400 becomes 100 and centre (-50, 250) becomes (0, 100).
  const CAddSomething::_PARAM_ back = CAddSomething::ParamFromStored(&wild, sizeof wild);
  EXPECT_EQ(back.m_nGrain, 0);
  EXPECT_EQ(back.m_nFade, 100);
  EXPECT_EQ(back.m_nScratch, 0);
  EXPECT_EQ(back.m_nDarkCorner, 100);
  EXPECT_EQ(back.m_ptCenter.x, 0);
  EXPECT_EQ(back.m_ptCenter.y, 100);
  // A record cut after the fading keeps the defaults for the rest, the corner centre included.
  const CAddSomething::_PARAM_ cut = CAddSomething::ParamFromStored(&stored, 12);
  EXPECT_EQ(cut.nSize, 32);
  EXPECT_EQ(cut.m_nFade, 2);
  EXPECT_FALSE(cut.m_bFilm);
  EXPECT_EQ(cut.m_ptCenter.x, 0);
}

}  // namespace
