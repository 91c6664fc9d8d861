/*
 * Checks how the toning class cleans up stored records, turns three tint colours into three lookup
 * tables and applies them to 16-bit pictures. Records come from one builder; they are then run on
 * a whole picture, or only their tables are built and taken out, so that single levels can be
 * compared. The core is set up before any test uses the tables. The allocation hook is global
 * state shared by the tests, so the fixture resets it after each of its tests. The last test
 * builds tables on three threads and compares them with a set made beforehand on one.
 */
#include "ToneMaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ColorSpace.h"
#include "TarnholtNew.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CToneMaker::_PARAM_;

// The default tints have equal channels, so a record that names only one tint shows the effect of
// that tint alone.
const CPixel16 kShadowGrey(15000, 15000, 15000), kMidGrey(0x8000, 0x8000, 0x8000), kHighGrey(50000, 50000, 50000);

// The default weights 30, 60 and 10 add up to 100, and such a set passes through the reading of
// stored records unchanged.
PARAM Record(int mono, int tone, CPixel16 shadow = kShadowGrey, CPixel16 mid = kMidGrey, CPixel16 high = kHighGrey,
             int r = 30, int g = 60, int b = 10) {
  PARAM p;
  p.m_nR = r;
  p.m_nG = g;
  p.m_nB = b;
  p.m_nMono = mono;
  p.m_nTone = tone;
  p.m_clrShadow = shadow;
  p.m_clrMid = mid;
  p.m_clrHigh = high;
  return p;
}

// The record is taken by value, so the toning gets the address of a local copy and the caller's
// record cannot change. The cast is there because the call takes a non-const source pointer.
bool Tone(const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  CToneMaker toning;
  return toning.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// At the default 50 x 40 no channel wraps in its 16 bits: the largest values are 49 * 1300 =
// 63700, 39 * 1600 = 62400 and 88 * 700 = 61600. The alpha differs from row to row, so a lost or
// shifted alpha shows up.
void Photo(CTarnholtImage16& image, uint32_t w = 50, uint32_t h = 40) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(x * 1300), uint16_t(y * 1600), uint16_t((x + y) * 700), uint16_t(y * 10));
  });
}

// The three tables of a record's tints.
CScratch<unsigned short> Tables(const PARAM& param) {
  // The record is set directly and no picture is run: the tables depend on the tints, not on
  // pixels.
  CToneMaker toning;
  toning.m_Param = param;
  EXPECT_TRUE(toning.PrepareCurve());
  CScratch<unsigned short> tables = toning.GetCurve();
  EXPECT_EQ(toning.m_pwCurve.get(), nullptr);  // handed over
  return tables;
}

class ToneMakerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  // Runs after a failed assertion too, so an armed allocation failure cannot leak into the next
  // test.
  void TearDown() override { TarnholtFailAllocationForTest(0); }
};

// Each weight is first limited to 0..100, then the three are scaled to a sum of 100, with blue
// taking what the rounding leaves. For 50, 50, 50 that is 5000 / 150 = 33 twice and 34 for blue;
// 1000, -1000, 2000 becomes 100, 0, 100 and then 50, 0, 50. Three zeros have no sum to scale by
// and give the fixed set 31, 60, 9.
TEST_F(ToneMakerTest, StoredRecordsMakeTheWeightsUniform) {
  const struct Case {
    int r, g, b;
    int expected[3];
  } cases[] = {
      {50, 50, 50, {33, 33, 34}},
      {0, 0, 0, {31, 60, 9}},
      {-5, 200, 0, {0, 100, 0}},
      {30, 60, 10, {30, 60, 10}},
      {100, 100, 0, {50, 50, 0}},
      {1000, -1000, 2000, {50, 0, 50}},
  };
  for (const Case& c : cases) {
    // Mono 120 and tone -4 lie outside 0..100 and have to come back as the nearest limit.
    const PARAM stored = Record(120, -4, kShadowGrey, kMidGrey, kHighGrey, c.r, c.g, c.b);
    const PARAM read = CToneMaker::ParamFromStored(&stored, sizeof stored);
    EXPECT_EQ(read.m_nR, c.expected[0]) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(read.m_nG, c.expected[1]);
    EXPECT_EQ(read.m_nB, c.expected[2]);
    EXPECT_EQ(read.m_nMono, 100);
    EXPECT_EQ(read.m_nTone, 0);
  }

  PARAM valid = Record(70, 30, CPixel16(1, 2, 3, 4), CPixel16(5, 6, 7, 8), CPixel16(9, 10, 11, 12));
  PARAM read = CToneMaker::ParamFromStored(&valid, sizeof valid);
  // A valid record comes back byte for byte, padding included.
  EXPECT_EQ(std::memcmp(&read, &valid, sizeof valid), 0);
  // Stray padding is cleared in the copy meant for storage, so equal settings give equal bytes.
  valid.nPadding0 = 0xBEEF;
  EXPECT_EQ(valid.StoredCopy().nPadding0, 0);

  // Cut before the midtone colour: it and the highlight colour keep their black defaults.
  read = CToneMaker::ParamFromStored(&valid, 32);
  // The first 24 bytes run up to and including the tone, and one colour takes 8, so 32 bytes end
  // exactly after the shadow colour.
  EXPECT_EQ(read.m_clrShadow, CPixel16(1, 2, 3, 4));
  EXPECT_EQ(read.m_clrMid, CPixel16(0, 0, 0, 0));
  EXPECT_EQ(read.m_clrHigh, CPixel16(0, 0, 0, 0));
  // A size field of 24 copies only up to the tone.
  valid.nSize = 24;
  read = CToneMaker::ParamFromStored(&valid, sizeof valid);
  // The size field is not taken over from the short record: the result describes the full 48 bytes
  // again.
  EXPECT_EQ(read.nSize, 48);
  EXPECT_EQ(read.m_nTone, 30);
  EXPECT_EQ(read.m_clrShadow, CPixel16(0, 0, 0, 0));
}

TEST_F(ToneMakerTest, MonoAndToneZeroCopy) {
  CTarnholtImage16 src, dst;
  Photo(src);
  // The shadow tint is pure red, so any use of the tints at tone 0 would be visible.
  ASSERT_TRUE(Tone(src, dst, Record(0, 0, CPixel16(65535, 0, 0))));
  EXPECT_TRUE(SameImage(src, dst));
}

TEST_F(ToneMakerTest, FullMonoIsTheMix) {
  CTarnholtImage16 src, dst;
  Photo(src);
  ASSERT_TRUE(Tone(src, dst, Record(100, 0, kShadowGrey, kMidGrey, kHighGrey, 20, 50, 30)));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    const CPixel16 s = src.m_pBuffer[i];
    // The division truncates. The pixel at (1, 1) is 1300, 1600, 1400, which gives (26000 + 80000
    // + 42000) / 100 = 1480 in all three colour channels, while its alpha stays.
    const int mix = (s.r * 20 + s.g * 50 + s.b * 30) / 100;
    ASSERT_EQ(dst.m_pBuffer[i], CPixel16(uint16_t(mix), uint16_t(mix), uint16_t(mix), s.a)) << i;
  }
}

// Grey tints lend no colour, nor does black (whose ratios would divide by 0).
TEST_F(ToneMakerTest, GreyAndBlackTintsGiveIdentityTables) {
  const CPixel16 black(0, 0, 0, 0), nearBlack(1, 1, 0);  // grey 9 / 10 = 0
  for (const PARAM& p : {Record(0, 100), Record(0, 100, black, black, black), Record(0, 100, nearBlack, black, kHighGrey)}) {
    const CScratch<unsigned short> tables = Tables(p);
    // The tables for red, green and blue lie one after the other, so the remainder of the index is
    // the level itself and an identity table holds just that.
    for (int i = 0; i < 3 * CURVE_ENTRIES; ++i) ASSERT_EQ(tables[size_t(i)], i % CURVE_ENTRIES) << i;
  }
  CTarnholtImage16 src, dst;
  Photo(src);
  ASSERT_TRUE(Tone(src, dst, Record(0, 100)));
  EXPECT_TRUE(SameImage(src, dst));
}

TEST_F(ToneMakerTest, WhiteStaysWhiteUnderARatioAboveOne) {
  // Red is the largest channel and so lies above the tint's grey, blue is the smallest and lies
  // below it. The same tint in all three zones keeps the zone limits out of this test.
  const CPixel16 warm(60000, 30000, 20000);  // red ratio 60000 / 29000 > 1
  const CScratch<unsigned short> tables = Tables(Record(0, 100, warm, warm, warm));
  const unsigned short* red = tables.get();
  EXPECT_EQ(red[65535], 65535);
  EXPECT_GT(red[30000], 30000);
  EXPECT_LT(tables[size_t(2 * CURVE_ENTRIES + 30000)], 30000);  // blue below its grey
  // Below the shoulder 65536 / (2 x ratio) the level is scaled; above it eased back.
  EXPECT_EQ(CToneMaker::GetValueChange(1000, 2.0), 2000);
  // For ratio 2 the shoulder is 65536 / 4 = 16384, so 16383 is the last level that is simply
  // doubled.
  EXPECT_EQ(CToneMaker::GetValueChange(16383, 2.0), 32766);
  EXPECT_EQ(CToneMaker::GetValueChange(65535, 2.0), 65535);
  // For ratio 0.5 the shoulder would be 65536, above every 16-bit level, so the whole range is
  // plainly scaled.
  EXPECT_EQ(CToneMaker::GetValueChange(40000, 0.5), 20000);
}

// The zones overlap between t1 - 700 and t2 + 700 and between t3 - 4000 and t4 + 4000; a weight
// of 1..255 marks a level inside an overlap.
TEST_F(ToneMakerTest, ZoneLimits) {
  // The zone limits are taken from the table and not written as numbers, so the cases below follow
  // it.
  const int t1 = g_sRGB[64], t2 = g_sRGB[120], t3 = g_sRGB[160], t4 = g_sRGB[192];
  // A real weight is never negative, so -1 can mark the entries that are only checked to lie
  // strictly between 0 and 256.
  constexpr int PART = -1;
  const struct Case {
    int level;
    int weight[3];  // shadows, midtones, highlights
  } cases[] = {
      {0, {256, 0, 0}},          {t1 - 701, {256, 0, 0}},      {t1 - 700, {256, 0, 0}},
      {t1 - 699, {256, 0, 0}},   {t1, {256, PART, 0}},         {t2 + 699, {1, 256, 0}},
      {t2 + 700, {0, 256, 0}},   {t3 - 4000, {0, 256, 0}},     {t3, {0, 256, PART}},
      {t4, {0, PART, 256}},      {t4 + 3999, {0, 1, 256}},     {t4 + 4000, {0, 0, 256}},
      {65535, {0, 0, 256}},
  };
  for (const Case& c : cases) {
    // Weights need not add up to 256: at t1 the shadows still count in full while the midtones are
    // already coming in. One level past the start of an overlap, at t1 - 699, the new weight still
    // rounds down to 0.
    int weight[3];
    CToneMaker::GetZoneWeights(c.level, weight);
    for (int z = 0; z < 3; ++z) {
      if (c.weight[z] == PART) {
        EXPECT_GT(weight[z], 0) << "zone " << z << " level " << c.level;
        EXPECT_LT(weight[z], 256) << "zone " << z << " level " << c.level;
      } else {
        EXPECT_EQ(weight[z], c.weight[z]) << "zone " << z << " level " << c.level;
      }
    }
  }
  // A cyan shadow tint lowers the red of the shadows only.
  const CScratch<unsigned short> tables = Tables(Record(0, 100, CPixel16(0, 40000, 40000)));
  // The first table is red. At t1 the shadows have full weight and the tint has no red, so the
  // level drops; at t2 + 700 their weight is 0 and the grey tints of the other zones leave the
  // level as it is.
  EXPECT_LT(tables[size_t(t1)], t1);
  EXPECT_EQ(tables[size_t(t2 + 700)], t2 + 700);
}

TEST_F(ToneMakerTest, TablesThatCannotBeHadAreNotHandedOver) {
  CToneMaker toning;
  // Armed only after the object exists, so that the failure falls into the building of the tables.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(toning.PrepareCurve());
  EXPECT_EQ(toning.GetCurve().get(), nullptr);
}

// The toning dialog builds its preview tables on the render thread while a preview runs: each
// with an object of its own.
TEST(ToneMakerThreads, TablesOnSeveralThreads) {
  // This test does not use the fixture, so it has to set up the core itself, and it does so before
  // any thread starts.
  InitImageCore();
  // Made on one thread before the others start, and only read afterwards.
  const std::vector<unsigned short> expected = [] {
    const CScratch<unsigned short> t = Tables(Record(0, 100, CPixel16(20000, 9000, 4000)));
    return std::vector<unsigned short>(t.get(), t.get() + 3 * CURVE_ENTRIES);
  }();
  std::vector<std::thread> threads;
  std::vector<int> same(3, 0);
  for (int n = 0; n < 3; ++n)
    threads.emplace_back([&, n] {
      for (int k = 0; k < 5; ++k) {
        CToneMaker toning;
        toning.m_Param = Record(0, 100, CPixel16(20000, 9000, 4000));
        // Leaving early keeps this thread's count below 5, which the comparison after the join
        // reports.
        if (!toning.PrepareCurve()) return;
        const CScratch<unsigned short> t = toning.GetCurve();
        // Each thread adds to its own element, so the counts need no lock; they are read only
        // after all threads have been joined.
        same[size_t(n)] += std::memcmp(t.get(), expected.data(), expected.size() * sizeof(unsigned short)) == 0;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(3, 5));
}

}  // namespace
