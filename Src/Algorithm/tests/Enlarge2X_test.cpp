/*
 * Runs the fractal enlarger on synthetic scenes and checks size, band layout, alpha and refusals.
 * CRecordingEnlarge notes the row range of each band before passing the work on, so tests can
 * examine how the rows were divided. Other tests vary m_nBandRows to show that the division hardly
 * alters the picture and leaves the texture the same.
 */
#include "Enlarge2X.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "ColorSpace.h"
#include "support/PoolScope.h"

namespace {

class Enlarge2XTest : public ::testing::Test {
 protected:
  // The fractal enlarger's line thinning judges the sRGB gray.
  static void SetUpTestSuite() { InitImageCore(); }
};

// Shading, a disc and a bar with hard edges, and alpha of its own.
void FillScene(CTarnholtImage16& image, uint32_t w, uint32_t h, int alpha = -1) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const double dx = double(x) - w / 2.0, dy = double(y) - h / 2.0;
      int r = 8000 + int(40000.0 * x / w), g = 12000 + int(30000.0 * y / h), b = 20000;
      // The disc has a radius of a third of the width. The bars, 3 of each 17 columns, are drawn
      // after it and cut through it.
      if (dx * dx + dy * dy < double(w) * w / 9) r = g = b = 52000;
      if (x % 17 < 3) r = g = b = 3000;
      image.PutPixel(x, y, CPixel16(uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(alpha >= 0 ? alpha : 65535)));
    }
  }
}

// Peak signal-to-noise ratio in decibels over the colour channels; alpha is left out. Identical
// images return 99 in place of a division by zero. The 45 dB asked for below corresponds to a root
// mean square error of about 369 of 65535 levels.
double Psnr(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  double se = 0;
  for (uint32_t i = 0; i < a.m_nTotalPixel; ++i) {
    const CPixel16 p = a.m_pBuffer[i], q = b.m_pBuffer[i];
    for (const double d : {double(p.r) - q.r, double(p.g) - q.g, double(p.b) - q.b}) se += d * d;
  }
  return se == 0 ? 99 : 10 * std::log10(65535.0 * 65535.0 * 3.0 * a.m_nTotalPixel / se);
}

// Remembers the rows each band was given.
class CRecordingEnlarge : public C2XEnlarge {
 public:
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    {
      // Bands may run on several pool threads at once. The lock ends before the enlargement
      // starts, so recording does not serialise the work.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bands.emplace_back(pTask->nDstFrom, pTask->nDstTo);
    }
    return C2XEnlarge::DoProcess(pTask);
  }
  std::mutex m_mutex;
  std::vector<std::pair<int, int>> m_bands;
};

TEST_F(Enlarge2XTest, OneSmallImageIsOneBandAtTwiceTheSize) {
  CTarnholtImage16 src, dst;
  FillScene(src, 100, 100);
  CRecordingEnlarge enlarger;
  ASSERT_TRUE(enlarger.RunSynchronously(&src, &dst, nullptr));
  EXPECT_EQ(dst.m_nWidth, 200u);
  EXPECT_EQ(dst.m_nHeight, 200u);
  // Band limits count source rows: 0 to 100, although the result has 200 rows.
  EXPECT_EQ(enlarger.m_bands, (std::vector<std::pair<int, int>>{{0, 100}}));
}

TEST_F(Enlarge2XTest, EveryRowOfATallImageIsWrittenOnce) {
  CTarnholtImage16 src, dst;
  FillScene(src, 6, 1000);
  // A sentinel alpha that no enlargement of an opaque source writes.
  ASSERT_TRUE(dst.Create(12, 2000));
  for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) dst.m_pBuffer[i] = CPixel16(1, 2, 3, 4);
  PoolScope pool(3);
  CRecordingEnlarge enlarger;
  ASSERT_TRUE(enlarger.RunSynchronously(&src, &dst, nullptr));
  for (uint32_t y = 0; y < 2000; ++y) {
    // An alpha of 4 left over from the sentinel would reveal a pixel that no band wrote.
    for (uint32_t x = 0; x < 12; ++x) ASSERT_EQ(dst.GetPixel(x, y).a, 65535) << x << "," << y;
  }
  // Bands of 122 new rows that tile the source rows without overlap.
  std::sort(enlarger.m_bands.begin(), enlarger.m_bands.end());
  // Sorting undoes the order in which threads reached the record. 1000 rows make eight bands of
  // 122 and a last one of 24.
  int next = 0;
  for (const auto& [from, to] : enlarger.m_bands) {
    EXPECT_EQ(from, next);
    EXPECT_EQ(to - from, std::min(122, 1000 - from));
    next = to;
  }
  EXPECT_EQ(next, 1000);
}

TEST_F(Enlarge2XTest, ShortBandsStayCloseToTheOneBandResult) {
  CTarnholtImage16 src, one, many;
  FillScene(src, 40, 120);
  C2XEnlarge single;
  // Texture is switched off so that the comparison measures the effect of the bands alone.
  single.m_X3Param.nTexture = 0;
  ASSERT_TRUE(single.RunSynchronously(&src, &one, nullptr));
  PoolScope pool(3);
  for (int rows : {30, 16}) {
    C2XEnlarge banded;
    banded.m_X3Param.nTexture = 0;
    banded.m_nBandRows = rows;
    ASSERT_TRUE(banded.RunSynchronously(&src, &many, nullptr)) << rows;
    EXPECT_GT(Psnr(one, many), 45) << rows;
  }
}

// On a flat picture every band enlarges alike, so only the texture could tell band layouts and
// pool orders apart: the bytes are the same for one band and for many, and from run to run.
TEST_F(Enlarge2XTest, TextureGivesTheSameBytesForEveryBandLayout) {
  CTarnholtImage16 src, one;
  ASSERT_TRUE(src.Create(24, 40));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) src.m_pBuffer[i] = CPixel16(30000, 26000, 22000, 65535);
  C2XEnlarge single;
  ASSERT_TRUE(single.RunSynchronously(&src, &one, nullptr));
  const auto flat = std::all_of(one.m_pBuffer, one.m_pBuffer + one.m_nTotalPixel,
                                [&](const CPixel16& p) { return p == one.m_pBuffer[0]; });
  EXPECT_FALSE(flat);  // the texture is there
  PoolScope pool(3);
  // 128 exceeds the 40 rows and gives one band again; 14 and 9 force a split.
  for (int rows : {14, 9, 128}) {
    CTarnholtImage16 many;
    C2XEnlarge banded;
    banded.m_nBandRows = rows;
    ASSERT_TRUE(banded.RunSynchronously(&src, &many, nullptr)) << rows;
    EXPECT_EQ(std::memcmp(many.m_pBuffer, one.m_pBuffer, one.m_nBufferSize), 0) << rows;
  }
}

TEST_F(Enlarge2XTest, AlphaIsAveragedButNotSharpened) {
  CTarnholtImage16 src, dst;
  FillScene(src, 30, 20, 20000);
  // Alpha steps from 20000 to 50000 at source column 15, near column 30 of the result.
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 15; x < 30; ++x) src.GetBuffer(x, y)->a = 50000;
  C2XEnlarge enlarger;
  ASSERT_TRUE(enlarger.RunSynchronously(&src, &dst, nullptr));
  for (uint32_t y = 0; y < dst.m_nHeight; ++y) {
    int previous = 0;
    for (uint32_t x = 0; x < dst.m_nWidth; ++x) {
      const int a = dst.GetPixel(x, y).a;
      EXPECT_GE(a, previous) << x << "," << y;  // no overshoot on either side of the step
      EXPECT_LE(a, 50000);
      EXPECT_GE(a, 20000);
      previous = a;
    }
  }
}

TEST_F(Enlarge2XTest, TinyImagesDoubleToo) {
  // A 1 x 1 source has no neighbours at all, so the enlarger has to manage without them.
  for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}, {1, 5}, {3, 2}}) {
    CTarnholtImage16 src, dst;
    FillScene(src, w, h);
    C2XEnlarge enlarger;
    ASSERT_TRUE(enlarger.RunSynchronously(&src, &dst, nullptr)) << w << "x" << h;
    EXPECT_EQ(dst.m_nWidth, 2 * w);
    EXPECT_EQ(dst.m_nHeight, 2 * h);
  }
}

TEST_F(Enlarge2XTest, RefusesAMissingSourceOrOneImageForBoth) {
  CTarnholtImage16 src, empty;
  FillScene(src, 8, 8);
  C2XEnlarge enlarger;
  EXPECT_FALSE(enlarger.RunSynchronously(&empty, &src, nullptr));
  EXPECT_FALSE(enlarger.RunSynchronously(&src, &src, nullptr));
}

}  // namespace
