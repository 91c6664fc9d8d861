#include "ColorHelpers.h"

#include <gtest/gtest.h>

TEST(GetHue, SectorsAndWrap) {
  struct Case { CPixel16 p; unsigned short hue, lightness; };
  const Case cases[] = {
      {{65535, 0, 0}, 0, 32767},
      {{0, 65535, 0}, 21760, 32767},
      {{0, 0, 65535}, 43520, 32767},
      {{65535, 0, 10000}, 63870, 32767},  // the red sector wraps below 0
      {{30000, 30000, 30000}, 0, 30000},
  };
  for (const Case& c : cases) {
    unsigned short l = 0;
    EXPECT_EQ(GetHue(c.p, l), c.hue) << c.p.r << "," << c.p.g << "," << c.p.b;
    EXPECT_EQ(l, c.lightness);
  }
}

TEST(GetSample, MeanOfTheDisc) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(20, 20));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(6900, 690, 69, 65535);
  image.PutPixel(10, 10, CPixel16(1, 2, 3, 4));

  EXPECT_EQ(GetSample(&image, Point(10, 10), 1), CPixel16(1, 2, 3, 4));
  EXPECT_EQ(GetSample(&image, Point(10, 10), 0), CPixel16(1, 2, 3, 4));
  EXPECT_EQ(GetSample(&image, Point(-1, 3), 1), CPixel16(0, 0, 0, 0));
  // Radius 5 takes the 69 pixels of the disc: 68 plain ones and the odd one.
  const CPixel16 mean = GetSample(&image, Point(10, 10), 5);
  EXPECT_EQ(mean, CPixel16(uint16_t((68 * 6900 + 1) / 69), uint16_t((68 * 690 + 2) / 69),
                           uint16_t((68 * 69 + 3) / 69), uint16_t((68 * 65535 + 4) / 69)));
  // At a corner most of the disc lies outside and counts as transparent black.
  const CPixel16 corner = GetSample(&image, Point(0, 0), 5);
  EXPECT_LT(corner.a, 65535 / 2);
  EXPECT_LT(corner.r, 6900 / 2);
}

TEST(Hermite, PassesThroughItsEnds) {
  EXPECT_DOUBLE_EQ(hermite(0, 10, 3, 7, 1, -2, 0), 3);
  EXPECT_DOUBLE_EQ(hermite(0, 10, 3, 7, 1, -2, 10), 7);
  // With matching slopes it is the straight line.
  EXPECT_NEAR(hermite(0, 10, 0, 10, 1, 1, 4), 4, 1e-12);
}
