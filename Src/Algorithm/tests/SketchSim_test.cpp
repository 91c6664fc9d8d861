/*
 * Checks the sketch filter both as whole runs and stage by stage. The whole runs pass a generated
 * picture through RunSynchronously and compare the output images. The stage tests fill the
 * filter's own buffers by hand and call single steps on them, so the expected values can be worked
 * out on paper. Other cases cover the limits on stored settings and a run that is aborted on a
 * worker thread. The fixture sets up the image core once, before the first test.
 */
#include "SketchSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "AlgorithmThread.h"
#include "ColorSpace.h"
#include "TarnholtRandom.h"
#include "support/FakeHost.h"
#include "support/TestPlanes.h"

namespace {

// Soft colour gradients with a few hard edges and some noise, so that every stage has work.
void Photo(CTarnholtImage16& image, uint32_t w = 48, uint32_t h = 36) {
  Fill(image, w, h, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    // Cells of 12 by 9 pixels step by 0, 9000 or 18000. At the default width red cannot pass 12000
    // + 47 * 700 + 18000 + 1499 = 64399, so it fits 16 bits; a picture a few columns wider could
    // wrap.
    const int edge = (x / 12 + y / 9) % 3 * 9000;
    return CPixel16(uint16_t(12000 + x * 700 + edge + n % 1500), uint16_t(20000 + y * 600 + n % 1300),
                    uint16_t(30000 - edge + n % 1700), uint16_t(1000 + (x * 31 + y * 17) % 60000));
  });
}

CSketchSim::_PARAM_ SketchSimRecord(int step, bool colour, int smooth) {
  CSketchSim::_PARAM_ p;
  p.m_nStep = step;
  p.m_bColor = colour;
  p.m_nSmooth = smooth;
  return p;
}

class SketchSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(SketchSimTest, RunsRepeatWhateverOtherThreadsDraw) {
  CTarnholtImage16 src;
  Photo(src);
  for (bool colour : {false, true}) {
    CSketchSim::_PARAM_ p = SketchSimRecord(8, colour, 2);
    CTarnholtImage16 first, second;
    ASSERT_TRUE(CSketchSim().RunSynchronously(&src, &first, &p));
    std::atomic<bool> stop{false};
    // Keeps the shared generator busy during the second run. If the sketch took its noise from
    // there, the two results would differ.
    std::thread other([&] {
      while (!stop) TarnholtRand();
    });
    // The result is held until the thread has been joined: a failed ASSERT returns at once, and
    // destroying a joinable std::thread terminates the program.
    const bool bDone = CSketchSim().RunSynchronously(&src, &second, &p);
    stop = true;
    other.join();
    ASSERT_TRUE(bDone);
    EXPECT_TRUE(SameImage(first, second)) << "colour " << colour;
    // Rules out a run that repeats only because it copies its source.
    EXPECT_FALSE(SameImage(first, src));
  }
}

// One pixel of darkness d and direction weights through every band, with a flat texture: a
// white pixel (darkness 1) takes only the first band, and only where a weight reaches 128.
TEST_F(SketchSimTest, DarknessBandsStrokeByTheirDirectionWeights) {
  // Darkness is 256 - gray, so gray 255 gives 1 and gray 0 gives 256. Each band's loss is cut to a
  // whole number before it is added, which is why the step matters: four bands of 64 take 4 * 451
  // = 1804 from white, while 64 bands of 4 take 64 * 28 = 1792.
  const struct {
    const char* name;
    uint8_t gray;
    CPixel8 weights;  // r, g, b, a = directions 2, 1, 0, 3
    int step;
    uint8_t texel;
    int expected;
  } cases[] = {
      {"white, a weight of 200", 255, CPixel8(20, 20, 200, 15), 4, 100, 65535 - 100 * 1800 / 255},
      {"white, the first band only", 255, CPixel8(20, 20, 200, 15), 64, 100, 65535 - 100 * 1800 / 255},
      {"white, every weight below 128", 255, CPixel8(64, 64, 64, 63), 4, 100, 65535},
      {"black in four bands of 64", 0, CPixel8(0, 0, 255, 0), 64, 1, 65535 - 4 * (64 * 1800 / 255)},
      {"black in 64 bands of 4", 0, CPixel8(0, 0, 255, 0), 4, 1, 65535 - 64 * (4 * 1800 / 255)},
      {"darkness 2 in the last weight", 254, CPixel8(0, 0, 0, 255), 4, 10, 65535 - 10 * 2 * 1800 / 255},
      {"black with a dark texture stops at 0", 0, CPixel8(60, 65, 65, 65), 4, 255, 0},
  };
  for (const auto& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 5, 4, [](int, int) { return CPixel16(0, 0, 0); });
    CSketchSim sketch;
    sketch.m_pSrcImage = &src;
    sketch.m_pDstImage = &dst;
    sketch.m_Param = SketchSimRecord(c.step, false, 5);
    // The flat texel has to be written after this call, so that it replaces whatever the texture
    // holds by then and each stroke darkens by a known amount.
    ASSERT_TRUE(sketch.PrepareStrechBase());
    std::memset(sketch.m_StrokeTexture.m_pBuffer, c.texel, sketch.m_StrokeTexture.m_nBufferSize);
    ASSERT_TRUE(sketch.m_Gray.Create(5, 4));
    std::memset(sketch.m_Gray.m_pBuffer, c.gray, sketch.m_Gray.m_nBufferSize);
    ASSERT_TRUE(sketch.m_DirMap.Create(5, 4));
    std::fill_n(sketch.m_DirMap.m_pBuffer, sketch.m_DirMap.m_nTotalPixel, c.weights);
    // The source is black, yet the expected values start from white: in grey mode the tone comes
    // from m_Gray, which was filled by hand.
    ASSERT_TRUE(sketch.DrawSketch());
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
      const CPixel16 p = dst.m_pBuffer[i];
      ASSERT_EQ(p, CPixel16(uint16_t(c.expected), uint16_t(c.expected), uint16_t(c.expected), 65535)) << c.name;
    }
  }
}

TEST_F(SketchSimTest, NoisyTexelsBelowZeroTurnMidGrey) {
  // The result is v + draw - 8. 100 with a draw of 3 gives 95, and 257 is held to 255. A negative
  // sum such as 1 - 8 becomes 128 instead of 0, while exactly 0 stays 0.
  const struct {
    int v, draw, expected;
  } cases[] = {{1, 0, 128}, {7, 0, 128}, {8, 0, 0}, {1, 15, 8}, {100, 3, 95}, {250, 15, 255}};
  for (const auto& c : cases) EXPECT_EQ(CSketchSim::TexelNoise(c.v, c.draw), c.expected) << c.v << " " << c.draw;
}

TEST_F(SketchSimTest, BorderTakesTheFixedDirectionMix) {
  CSketchSim sketch;
  ASSERT_TRUE(sketch.m_Gray.Create(6, 5));
  std::memset(sketch.m_Gray.m_pBuffer, 100, sketch.m_Gray.m_nBufferSize);
  ASSERT_TRUE(sketch.InitDirMap());
  // Scales the four weights of a pixel towards a sum of 255. Four equal weights of 5 become 5 *
  // 255 / 20 = 63 each, rounded down, so the interior adds up to 252.
  sketch.NormaliseDirMap();
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      const bool border = x == 0 || y == 0 || x == 5 || y == 4;
      // A flat interior has the same weight, 5, each way.
      const CPixel8 expected = border ? CPixel8(80, 17, 48, 110) : CPixel8(63, 63, 63, 63);
      EXPECT_EQ(sketch.m_DirMap.GetPixel(x, y), expected) << x << ", " << y;
      // The interior's edge weight of 5 darkens it by 1/255; the border has none.
      EXPECT_EQ(sketch.m_Gray.Get(x, y), border ? 100 : 99) << x << ", " << y;
    }
  }
}

TEST_F(SketchSimTest, SmoothingFiveLeavesTheGreyAsItIs) {
  CTarnholtImage16 src;
  Photo(src);
  CChannel8 gray;
  ASSERT_TRUE(src.BuildGrayChannel(&gray));
  for (int smooth : {5, 4, 1}) {
    CSketchSim sketch;
    sketch.m_pSrcImage = &src;
    sketch.m_Param = SketchSimRecord(8, false, smooth);
    ASSERT_TRUE(sketch.PrepareGray());
    const bool same = std::memcmp(sketch.m_Gray.m_pBuffer, gray.m_pBuffer, gray.m_nBufferSize) == 0;
    // Levels 4 and 1 must change the grey, so the match at 5 cannot come from smoothing that never
    // runs.
    EXPECT_EQ(same, smooth == 5) << smooth;
  }
}

TEST_F(SketchSimTest, ColourKeepsChromaAndAlphaGreyIsOpaqueGrey) {
  CTarnholtImage16 src, grey, colour;
  Photo(src);
  CSketchSim::_PARAM_ p = SketchSimRecord(16, false, 3);
  ASSERT_TRUE(CSketchSim().RunSynchronously(&src, &grey, &p));
  // Only the colour flag changes between the runs, so the grey result can serve below as the
  // expected brightness of the colour one.
  p.m_bColor = true;
  ASSERT_TRUE(CSketchSim().RunSynchronously(&src, &colour, &p));
  CTarnholtImage16 srcYuv, colourYuv;
  ASSERT_TRUE(srcYuv.DuplicateFrom(&src));
  // ToYUV converts in place, and the RGB originals are still needed for the alpha and clipping
  // checks.
  ASSERT_TRUE(colourYuv.DuplicateFrom(&colour));
  srcYuv.ToYUV();
  colourYuv.ToYUV();
  int compared = 0;
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    const CPixel16 g = grey.m_pBuffer[i], c = colour.m_pBuffer[i];
    ASSERT_TRUE(g.r == g.g && g.g == g.b && g.a == 65535) << i;
    ASSERT_EQ(c.a, src.m_pBuffer[i].a) << i;
    // A channel that ends at 0 or 65535 may have been cut off there, which shifts the chroma, so
    // such pixels are left out. Alpha is checked before the skip and covers every pixel.
    const auto clipped = [](uint16_t v) { return v == 0 || v == 65535; };
    if (clipped(c.r) || clipped(c.g) || clipped(c.b)) continue;
    ++compared;
    EXPECT_NEAR(colourYuv.m_pBuffer[i].g, srcYuv.m_pBuffer[i].g, 16) << i;
    EXPECT_NEAR(colourYuv.m_pBuffer[i].b, srcYuv.m_pBuffer[i].b, 16) << i;
    EXPECT_NEAR(colourYuv.m_pBuffer[i].r, g.r, 16) << i;
  }
  // Without this the test could pass with nearly all pixels skipped; more than 864 of the 1728
  // must be compared.
  EXPECT_GT(compared, int(src.m_nTotalPixel) / 2);
}

TEST_F(SketchSimTest, StoredRecordIsHeldToTheDialogsRanges) {
  CSketchSim::_PARAM_ p = SketchSimRecord(8, true, 3);
  p.nPadding0 = 0x5A5A;
  p.nPadding1[1] = 7;
  const CSketchSim::_PARAM_ stored = p.StoredCopy();
  // Size 16, step 8, colour 1 and smoothing 3 in little-endian order. The junk put in the padding
  // must come out as zero.
  const uint8_t expected[16] = {16, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&stored, expected, sizeof expected), 0);

  const struct {
    const char* name;
    int step, smooth, expectedStep, expectedSmooth;
  } cases[] = {
      {"in range", 8, 3, 8, 3},  {"step 0", 0, 2, 4, 2},      {"negative step", -7, 2, 4, 2},
      {"huge step", 1000, 9, 64, 5}, {"smoothing 0", 16, 0, 16, 1},
  };
  for (const auto& c : cases) {
    const CSketchSim::_PARAM_ record = SketchSimRecord(c.step, false, c.smooth);
    // Steps are held to 4..64 and smoothing to 1..5, so -7 becomes 4 and 1000 becomes 64.
    const CSketchSim::_PARAM_ back = CSketchSim::ParamFromStored(&record, sizeof record);
    EXPECT_EQ(back.m_nStep, c.expectedStep) << c.name;
    EXPECT_EQ(back.m_nSmooth, c.expectedSmooth) << c.name;
  }
  // A record cut after its step keeps the default colour flag and smoothing.
  const CSketchSim::_PARAM_ cut = CSketchSim::ParamFromStored(&stored, 8);
  EXPECT_EQ(cut.nSize, 16);
  EXPECT_EQ(cut.m_nStep, 8);
  // The stored flag was true, so false here can only be the default.
  EXPECT_FALSE(cut.m_bColor);
  EXPECT_EQ(cut.m_nSmooth, CSketchSim::_PARAM_().m_nSmooth);
}

// A step of 0 handed straight to the run would never advance its band loop.
TEST_F(SketchSimTest, StepZeroRunsAsTheSmallestStep) {
  CTarnholtImage16 src, zero, smallest;
  Photo(src, 20, 12);
  CSketchSim::_PARAM_ p = SketchSimRecord(0, false, 2);
  // This record skips ParamFromStored, so the run has to raise the step itself.
  ASSERT_TRUE(CSketchSim().RunSynchronously(&src, &zero, &p));
  p.m_nStep = CSketchSim::MIN_STEP;
  ASSERT_TRUE(CSketchSim().RunSynchronously(&src, &smallest, &p));
  EXPECT_TRUE(SameImage(zero, smallest));
}

TEST_F(SketchSimTest, AnAbortFailsTheRun) {
  CTarnholtImage16 src, dst;
  Photo(src, 20, 12);
  struct CJob : CAlgorithm {
    CTarnholtImage16 *pSrc = nullptr, *pDst = nullptr;
    bool DoAlgorithm() override {
      // Aborting from inside the job, before the sketch starts, makes the outcome independent of
      // timing.
      g_AThread->Abort();
      CSketchSim::_PARAM_ p = SketchSimRecord(8, false, 2);
      return CSketchSim().RunSynchronously(pSrc, pDst, &p);
    }
  } job;
  job.pSrc = &src;
  job.pDst = &dst;
  CFakePoster poster;
  CFakeRegistry registry;
  CAlgorithmThread* pThread = new CAlgorithmThread(&poster, &registry, 1);
  ASSERT_EQ(pThread->Create(), wxTHREAD_NO_ERROR);
  ASSERT_EQ(pThread->Run(), wxTHREAD_NO_ERROR);
  // The job reads this global on the worker thread, so it must be set before the job is handed
  // over.
  g_AThread = pThread;
  pThread->SetCallSprite(FakeSprite(1), 1);
  pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 5);
  // Waits for the end report before stopping the thread, and keeps the answer so that cleanup
  // happens even when the wait fails.
  const bool ended = poster.WaitForEnds(1);
  pThread->Delete();
  delete pThread;
  g_AThread = nullptr;
  ASSERT_TRUE(ended);
  // The second value of the end report carries the job's result, here the false returned by the
  // aborted run.
  EXPECT_EQ(poster.Ends()[0].second, 0);
}

}  // namespace
