#include "Threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "ColorSpace.h"
#include "TarnholtNew.h"
#include "TarnholtRandom.h"
#include "support/JobThread.h"
#include "support/TestPlanes.h"

namespace {

using ThresholdParam = CThreshold::_PARAM_;

ThresholdParam ThresholdRecord(int method, int threshold = 0, int level = 0, int size = 0) {
  ThresholdParam p;
  p.nMethod = method;
  p.nThreshold = threshold;
  p.nLevel = level;
  p.nSize = size;
  return p;
}

// A pixel of the given grey (GetGray2) and alpha.
CPixel16 ThresholdGrey(int g, uint16_t alpha = 65535) { return CPixel16(uint16_t(g), uint16_t(g), uint16_t(g), alpha); }

// Every pixel of a single row gets one of the greys.
void Row(CTarnholtImage16& image, const std::vector<int>& greys) {
  Fill(image, uint32_t(greys.size()), 1, [&](int x, int) { return ThresholdGrey(greys[size_t(x)]); });
}

bool Threshold(const CTarnholtImage16& src, CTarnholtImage16& dst, ThresholdParam param) {
  CThreshold threshold;
  return threshold.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

class ThresholdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  void TearDown() override { TarnholtFailAllocationForTest(0); }
};

TEST_F(ThresholdTest, FixedThresholdTable) {
  const struct Case {
    int threshold, level;
    std::vector<int> greys, expected;
  } cases[] = {
      // 50 % is 32767: the level itself turns white.
      {50, 0, {0, 32766, 32767, 65535}, {0, 0, 65535, 65535}},
      {0, 0, {0, 1, 40000, 65535}, {65535, 65535, 65535, 65535}},
      {100, 0, {0, 40000, 65534, 65535}, {0, 0, 0, 65535}},
      // A transition of 10 ramps over 32567..32967.
      {50, 10, {32566, 32567, 32667, 32767, 32966, 32967}, {0, 0, 16383, 32767, 65371, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold << " / " << c.level);
    CTarnholtImage16 src, dst;
    Row(src, c.greys);
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_FIXED, c.threshold, c.level)));
    for (size_t i = 0; i < c.greys.size(); ++i) EXPECT_EQ(dst.m_pBuffer[i], ThresholdGrey(c.expected[i])) << c.greys[i];
  }
}

// Every method writes only the colours; an unknown method copies exactly.
TEST_F(ThresholdTest, AlphaStaysAndUnknownMethodsCopy) {
  CTarnholtImage16 src, dst;
  Fill(src, 23, 17, [](int x, int y) {
    return CPixel16(uint16_t(x * 2800), uint16_t(y * 3800), uint16_t((x * y) * 170), uint16_t(x * 1000 + y * 7 + 3));
  });
  for (int method : {0, 1, 2, 3, 4, -1}) {
    SCOPED_TRACE(method);
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(method, 40, 20, 30)));
    if (method < 0 || method > 3) {
      EXPECT_TRUE(SameImage(src, dst));
      continue;
    }
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
      const CPixel16 p = dst.m_pBuffer[i];
      ASSERT_EQ(p.a, src.m_pBuffer[i].a) << i;
      ASSERT_TRUE(p.r == p.g && p.g == p.b) << i;
    }
  }
}

TEST_F(ThresholdTest, StoredRecordsOfAnyLength) {
  ThresholdParam whole = ThresholdRecord(2, 45, 7, 60);
  unsigned char bytes[sizeof(ThresholdParam)];
  std::memcpy(bytes, &whole, sizeof bytes);
  const struct Case {
    const char* name;
    uint16_t sizeField;
    size_t available;
    int method, threshold, level, size;
  } cases[] = {
      {"whole record", 20, 20, 2, 45, 7, 60},
      {"older, shorter record takes zeros for its tail", 12, 20, 2, 45, 0, 0},
      {"size field beyond the bytes there are", 20, 8, 2, 0, 0, 0},
      {"longer record is cut", 400, 20, 2, 45, 7, 60},
      {"no record at all", 20, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> stored(bytes, bytes + c.available);
    if (!stored.empty()) std::memcpy(stored.data(), &c.sizeField, std::min<size_t>(2, stored.size()));
    const ThresholdParam read = CThreshold::ParamFromStored(stored.data(), stored.size());
    EXPECT_EQ(read.nParamSize, 20);
    EXPECT_EQ(read.nMethod, c.method);
    EXPECT_EQ(read.nThreshold, c.threshold);
    EXPECT_EQ(read.nLevel, c.level);
    EXPECT_EQ(read.nSize, c.size);
  }

  // A transition above about 800 would overflow the ramp; replays are held to the dialog's
  // ranges, the method is kept as it was.
  ThresholdParam wild = ThresholdRecord(-7, 250, 900000, -3);
  wild.nPadding0 = 0xBEEF;
  const ThresholdParam held = CThreshold::ParamFromStored(&wild, sizeof wild);
  EXPECT_EQ(held.nMethod, -7);
  EXPECT_EQ(held.nThreshold, 100);
  EXPECT_EQ(held.nLevel, 100);
  EXPECT_EQ(held.nSize, 0);
  EXPECT_EQ(held.nPadding0, 0);
  EXPECT_EQ(wild.StoredCopy().nPadding0, 0);
}

// A flat neighbourhood is given a range of 30000 on the far side of its grey, the minimum
// lowered by 15000 more: dark 20000 gets 5000..50000, bright 50000 gets 5000..50000 too.
TEST_F(ThresholdTest, AdaptiveOnUniformImages) {
  const struct Case {
    int grey, threshold, level, expected;
  } cases[] = {
      // Threshold 33 of 5000..50000 is 19850, the ramp 18350..21350.
      {20000, 33, 100, (20000 - 18350) * 65535 / 3000},
      {50000, 33, 100, 65535},
      {50000, 99, 100, (50000 - 48050) * 65535 / 3000},  // 49550 +- 1500
      {20000, 50, 0, 0},
      {50000, 50, 0, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grey << " at " << c.threshold);
    CTarnholtImage16 src, dst;
    Fill(src, 40, 30, [&](int, int) { return ThresholdGrey(c.grey); });
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_ADAPTIVE, c.threshold, c.level, 10)));
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_EQ(dst.m_pBuffer[i], ThresholdGrey(c.expected)) << i;
  }
}

// Text on a shaded page: the threshold follows the shading, so strokes on the bright side and
// on the darker side both come out black and the paper white; a fixed threshold loses the
// strokes on the bright side.
TEST_F(ThresholdTest, AdaptiveFollowsShading) {
  CTarnholtImage16 src, dst;
  const auto stroke = [](int x, int y) { return x % 20 < 3 && y % 7 != 0; };
  Fill(src, 200, 60, [&](int x, int y) {
    const int paper = 42000 + x * 115;
    return ThresholdGrey(stroke(x, y) ? paper - 28000 : paper);
  });
  ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_ADAPTIVE, 50, 0, 5)));
  int wrong = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) wrong += dst.GetPixel(x, y).r != (stroke(x, y) ? 0 : 65535);
  EXPECT_LT(wrong, 200 * 60 / 50);
  ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_FIXED, 50, 0)));
  EXPECT_EQ(dst.GetPixel(180, 1).r, 65535);
}

TEST_F(ThresholdTest, AdaptiveOnStrips) {
  for (const auto& [w, h] : {std::pair{1000u, 5u}, std::pair{5u, 1000u}, std::pair{1u, 1u}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    CTarnholtImage16 src, dst;
    Fill(src, w, h, [](int x, int y) { return ThresholdGrey((x + y) % 2 ? 60000 : 3000); });
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_ADAPTIVE, 50, 0, 0)));
    EXPECT_EQ(dst.m_nWidth, w);
    EXPECT_EQ(dst.GetPixel(0, 0).r, 0);
  }
}

// Any memory the adaptive method or the halftone needs that cannot be had fails the run and
// leaves the copy of the source.
TEST_F(ThresholdTest, AllocationFailuresFailTheRun) {
  CTarnholtImage16 src, dst;
  Fill(src, 60, 40, [](int x, int y) { return ThresholdGrey(x * 1000 + y * 100); });
  for (int method : {CThreshold::METHOD_ADAPTIVE, CThreshold::METHOD_DIFFUSE, CThreshold::METHOD_HALFTONE}) {
    bool succeeded = false;
    int failures = 0;
    for (int nth = 1; nth < 40 && !succeeded; ++nth) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", allocation " << nth);
      ASSERT_TRUE(dst.DuplicateFrom(&src));  // the run's own copy then needs no memory
      TarnholtFailAllocationForTest(nth);
      succeeded = Threshold(src, dst, ThresholdRecord(method, 50, 5, 20));
      TarnholtFailAllocationForTest(0);
      if (!succeeded) {
        ++failures;
        EXPECT_TRUE(SameImage(src, dst));
      }
    }
    EXPECT_TRUE(succeeded) << method;
    EXPECT_GT(failures, 0) << method;
  }
}

TEST_F(ThresholdTest, AdaptiveAbortFailsTheRun) {
  CAbortingPoster poster;
  CJobThread thread(&poster);
  ASSERT_TRUE(thread.Running());
  CTarnholtImage16 src;
  Fill(src, 80, 60, [](int x, int y) { return ThresholdGrey(x * 800 + y * 10); });
  ThresholdParam param = ThresholdRecord(CThreshold::METHOD_ADAPTIVE, 50, 0, 10);
  size_t jobs = 0;
  for (unsigned long long at : {10ull, 20ull, 50ull, 80ull, 1000ull}) {
    poster.m_nAbortAt = at;
    CThreshold threshold;
    CTarnholtImage16 dst;
    thread->DoAlgorithm(&threshold, &src, &dst, &param, 3);
    ASSERT_TRUE(poster.WaitForEnds(++jobs));
    EXPECT_EQ(poster.Ends().back(), std::make_pair(3, at == 1000 ? 1 : 0)) << at;
  }
}

double MeanGrey(const CTarnholtImage16& image) {
  double sum = 0;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) sum += image.m_pBuffer[i].GetGray2();
  return sum / image.m_nTotalPixel;
}

TEST_F(ThresholdTest, DiffusionKeepsTheMeanGrey) {
  TarnholtSeed(75);
  const struct Case {
    const char* name;
    std::function<CPixel16(int, int)> pixel;
  } cases[] = {
      {"mid grey", [](int, int) { return ThresholdGrey(30000); }},
      {"ramp", [](int x, int) { return ThresholdGrey(x * 65535 / 127); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTarnholtImage16 src, dst;
    Fill(src, 128, 96, c.pixel);
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_DIFFUSE)));
    EXPECT_NEAR(MeanGrey(dst), MeanGrey(src), 0.03 * 65535);
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_TRUE(dst.m_pBuffer[i].r % 65535 == 0);
  }
}

// The error of pixel (0, 0), just short of white, would turn its neighbour (1, 0) or (0, 1), at
// the 32768 that stays black alone, white: it reaches across only from 3 columns on, down only
// from 3 rows on.
TEST_F(ThresholdTest, DiffusionOnNarrowImages) {
  TarnholtSeed(7);
  for (uint32_t w : {1u, 2u, 3u, 9u})
    for (uint32_t h : {1u, 2u, 3u, 9u}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h);
      CTarnholtImage16 src, dst;
      Fill(src, w, h, [](int x, int y) { return ThresholdGrey(x == 0 && y == 0 ? 32000 : 32768); });
      ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_DIFFUSE)));
      EXPECT_EQ(dst.GetPixel(0, 0).r, 0);
      if (w > 1) {
        EXPECT_EQ(dst.GetPixel(1, 0).r, w >= 3 ? 65535 : 0);
      }
      if (h > 1) {
        EXPECT_EQ(dst.GetPixel(0, 1).r, h >= 3 ? 65535 : 0);
      }
    }
}

// A linear grey whose sRGB level is a multiple of 15 quantises to that level over 15 in every
// cell with no error to carry.
int LinearForSRGB(int level) {
  for (int v = 0; v < 65536; ++v)
    if (g_sRGBTab[v] == level) return v;
  return -1;
}

TEST_F(ThresholdTest, HalftoneBlocksUseTheirOwnMatrixEntries) {
  for (int level : {0, 120, 240, 255}) {
    SCOPED_TRACE(level);
    const int q = level / 15;
    CTarnholtImage16 src, dst;
    const int grey = LinearForSRGB(level);
    ASSERT_GE(grey, 0);
    Fill(src, 6, 6, [&](int, int) { return ThresholdGrey(grey); });
    ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_HALFTONE)));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst.GetPixel(x, y).r, CThreshold::HALFTONE_MATRIX[y % 4][x % 4] > q ? 0 : 65535) << x << ", " << y;
  }
}

// On a ramp every block's white pixels are those with its smallest matrix entries: any white
// pixel's entry lies below any black pixel's, so the dots grow from the centre.
TEST_F(ThresholdTest, HalftoneDotsGrowFromTheCentre) {
  CTarnholtImage16 src, dst;
  Fill(src, 64, 22, [](int x, int y) { return ThresholdGrey(x * 1000 + y * 30); });
  ASSERT_TRUE(Threshold(src, dst, ThresholdRecord(CThreshold::METHOD_HALFTONE)));
  std::vector<bool> seen(17);
  for (int by = 0; by < 22; by += 4)
    for (int bx = 0; bx < 64; bx += 4) {
      int whiteMax = 0, blackMin = 17, whites = 0;
      for (int y = by; y < std::min(by + 4, 22); ++y)
        for (int x = bx; x < bx + 4; ++x) {
          const int entry = CThreshold::HALFTONE_MATRIX[y - by][x - bx];
          const bool white = dst.GetPixel(x, y).r == 65535;
          if (white) {
            whiteMax = std::max(whiteMax, entry);
            ++whites;
          } else {
            blackMin = std::min(blackMin, entry);
          }
        }
      EXPECT_LT(whiteMax, blackMin) << bx << ", " << by;
      if (by + 4 <= 22) seen[size_t(whites)] = true;
    }
  EXPECT_GT(std::count(seen.begin(), seen.end(), true), 10);  // the ramp passes through most dot sizes
}

}  // namespace
