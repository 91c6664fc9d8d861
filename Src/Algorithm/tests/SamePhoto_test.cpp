// The same-scene test on small made-up thumbnails: which balances of light pass, where the
// halves lie, thumbnails too thin for halves, the size-only test, and the mean grey.
#include "SamePhoto.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// A w x h grey thumbnail whose pixel (x, y) has the grey value of shade(x, y).
using Image = std::shared_ptr<CTarnholtImage8>;
Image Thumb(int w, int h, const std::function<int(int, int)>& shade) {
  auto image = std::make_shared<CTarnholtImage8>();
  EXPECT_TRUE(image->Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto v = uint8_t(shade(x, y));
      image->PutPixel(uint32_t(x), uint32_t(y), CPixel8(v, v, v, 255));
    }
  }
  return image;
}
// Left half one grey, right half another (an odd last column takes the right one).
Image Sides(int left, int right, int w = 100, int h = 80) {
  return Thumb(w, h, [=](int x, int) { return x < w / 2 ? left : right; });
}

TEST(SamePhoto, BalancesOfLightDecide) {
  const CSamePhoto same;
  struct Case {
    const char* what;
    Image first, other;
    bool sizeOnly, answer;
  };
  const Case cases[] = {
      {"identical", Sides(150, 100), Sides(150, 100), false, true},
      {"40 levels darker everywhere", Sides(150, 100), Sides(110, 60), false, true},
      {"other sizes", Sides(150, 100), Sides(150, 100, 80, 100), false, false},
      {"other sizes, size only", Sides(150, 100), Sides(150, 100, 80, 100), true, false},
      {"size only, other content", Sides(250, 0), Sides(0, 250), true, true},
      {"40 against -1: lit from the other side", Sides(140, 100), Sides(100, 101), false, false},
      {"30 against -1: balances 31 apart", Sides(130, 100), Sides(100, 101), false, false},
      {"balances 16 apart", Sides(130, 100), Sides(114, 100), false, true},
      {"balances 17 apart", Sides(130, 100), Sides(113, 100), false, false},
      {"-40 against 1", Sides(100, 140), Sides(101, 100), false, false},
      {"top against bottom",
       Thumb(100, 80, [](int, int y) { return y < 40 ? 140 : 100; }),
       Thumb(100, 80, [](int, int y) { return y < 40 ? 100 : 101; }), false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(same.IsSamePhoto(c.first.get(), c.other.get(), c.sizeOnly), c.answer) << c.what;
}

TEST(SamePhoto, TheHalvesOfOddSidesAndThumbnailsTooThinForHalves) {
  const CSamePhoto same;
  // Width 101: columns 0-49 and 50-99; column 100 would tip the balance to 18 if it counted.
  const Image first = Thumb(101, 20, [](int x, int) { return x < 50 ? 116 : x < 100 ? 100 : 0; });
  const Image flat = Thumb(101, 20, [](int, int) { return 100; });
  EXPECT_TRUE(same.IsSamePhoto(first.get(), flat.get(), false));
  // One pixel high: the left and right halves alone decide.
  const Image lowLeft = Sides(140, 100, 100, 1), lowOther = Sides(100, 101, 100, 1),
              lowDarker = Sides(120, 80, 100, 1);
  EXPECT_FALSE(same.IsSamePhoto(lowLeft.get(), lowOther.get(), false));
  EXPECT_TRUE(same.IsSamePhoto(lowLeft.get(), lowDarker.get(), false));
  // One pixel wide: the top and bottom halves alone; a single pixel: nothing to divide.
  const Image down = Thumb(1, 100, [](int, int y) { return y; });
  const Image up = Thumb(1, 100, [](int, int y) { return 255 - y; });
  const Image dot = Thumb(1, 1, [](int, int) { return 9; }), other = Thumb(1, 1, [](int, int) { return 200; });
  EXPECT_FALSE(same.IsSamePhoto(down.get(), up.get(), false));
  EXPECT_TRUE(same.IsSamePhoto(dot.get(), other.get(), false));
  EXPECT_FALSE(same.IsSamePhoto(dot.get(), nullptr, true));
}

TEST(SamePhoto, MeanGreys) {
  const CSamePhoto same;
  CChannel8 plane;
  ASSERT_TRUE(plane.Create(4, 3));
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) plane.Set(x, y, uint8_t(10 * x + 100 * y));
  }
  EXPECT_EQ(same.GetGray(&plane, Rect(0, 0, 4, 3)), 115);  // (60 + 460 + 860) / 12
  EXPECT_EQ(same.GetGray(&plane, Rect(1, 1, 2, 2)), 165);  // 110, 120, 210, 220
  EXPECT_EQ(same.GetGray(&plane, Rect(3, 2, 1, 1)), 230);
  EXPECT_EQ(same.GetGray(&plane, Rect(0, 0, 0, 3)), 0);

  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(2, 2));
  // Greys (3 r + 6 g + b) / 10: 76, 153, 25, 255.
  const CPixel8 pixels[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (uint32_t i = 0; i < 4; ++i) image.m_pBuffer[i] = pixels[i];
  EXPECT_EQ(same.GetAverageGray(&image), 127);  // 509 / 4
  const CTarnholtImage8 empty;
  EXPECT_EQ(same.GetAverageGray(&empty), 0);
}
}  // namespace
