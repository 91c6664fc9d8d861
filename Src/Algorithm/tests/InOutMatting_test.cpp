/*
 * Checks a matting that turns a keep mask and an outer-line mask into keep, drop and unknown
 * pixels, estimates foreground and background colours for the unknown ones, and writes colour and
 * alpha to a destination picture. Most tests run one stage alone: they fill the matting's public
 * planes by hand, in the state the stage expects, call it and read the planes back. Two stages,
 * the distance growth and the hub spread, are compared with slow, literal versions of their rule
 * written out here. The last tests run the whole chain, first synchronously on a composite whose
 * true alpha is known, then on a worker thread whose progress messages are recorded.
 */
#include "InOutMatting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorDistance.h"
#include "ColorSpace.h"
#include "support/FakeHost.h"
#include "support/TestPlanes.h"

namespace {

// googletest calls the suite set-up once for each suite, and the job fixture below inherits it, so
// the image core is initialised a second time when both suites run in one process.
class InOutMattingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

// Gives the 8-bit colour that the estimate planes are expected to hold. Alpha is forced to 255
// because a non-zero alpha is what marks an estimate as present; a default CPixel8 stands for
// none.
CPixel8 Srgb(CPixel16 p) {
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&p, &out, 1);
  out.a = 255;
  return out;
}

// The pairs sit on the thresholds. Keep counts as set from 129 and not at 128, while the outer
// mask counts as set from 128 and not at 127. A pixel set in keep but not in outer, such as 129
// with 127, contradicts itself and becomes unknown instead of keep.
TEST_F(InOutMattingTest, TrimapFromTheTwoMasks) {
  struct Case {
    int keep, outer;
    uint8_t status;
    bool fore, back;
  } cases[] = {
      {129, 128, MATTE_KEEP, true, false},    {255, 255, MATTE_KEEP, true, false},
      {128, 128, MATTE_UNKNOWN, false, false}, {0, 255, MATTE_UNKNOWN, false, false},
      {129, 127, MATTE_UNKNOWN, false, false}, {255, 0, MATTE_UNKNOWN, false, false},
      {128, 127, MATTE_DROP, false, true},     {0, 0, MATTE_DROP, false, true},
  };
  // Each case is one column of a one-row picture, so a single InitStatus call covers the table.
  // Red rises by 3000 per column, which makes a colour taken from the wrong column show up.
  const uint32_t n = std::size(cases);
  CTarnholtImage16 source;
  Fill(source, n, 1, [](int x, int) { return CPixel16(uint16_t(3000 * x), 40000, 9000); });
  CInOutMatting::_PARAM_ record;
  record.m_pInMask = MakeMask(n, 1, [&](int x, int) { return cases[x].keep; });
  record.m_pOutMask = MakeMask(n, 1, [&](int x, int) { return cases[x].outer; });
  CInOutMatting matting;
  matting.m_pSrcImage = &source;
  matting.m_Param.CopyFrom(record);
  ASSERT_TRUE(matting.InitStatus());
  for (uint32_t x = 0; x < n; ++x) {
    const Case& c = cases[x];
    SCOPED_TRACE(::testing::Message() << "keep " << c.keep << ", outer " << c.outer);
    EXPECT_EQ(matting.m_Status.Get(x, 0), c.status);
    const CPixel8 own = Srgb(source.GetPixel(x, 0));
    EXPECT_EQ(matting.m_ForeColor.GetPixel(x, 0), c.fore ? own : CPixel8());
    EXPECT_EQ(matting.m_BackColor.GetPixel(x, 0), c.back ? own : CPixel8());
  }
}

// The first two cases have usable masks but nothing to work on. With keep and outer both set for x
// < 6, each pixel is keep or drop. With keep set for x < 7, only column 6 is unknown, and only
// because the masks contradict each other there; that must not count as work either.
TEST_F(InOutMattingTest, RunsWithNothingToMatteOrBadMasksFailAndLeaveTheDestination) {
  const uint32_t w = 8, h = 6;
  CTarnholtImage16 source;
  Fill(source, w, h, [](int x, int y) { return CPixel16(uint16_t(5000 * x), uint16_t(7000 * y), 20000); });
  auto inside = [](int x, int) { return x < 6 ? 255 : 0; };
  struct Case {
    const char* name;
    wxSharedPtr<CChannel8> keep, outer;
  } cases[] = {
      {"keep covers the inside", MakeMask(w, h, inside), MakeMask(w, h, inside)},
      {"only contradictions unknown", MakeMask(w, h, [](int x, int) { return x < 7 ? 255 : 0; }),
       MakeMask(w, h, inside)},
      {"no keep mask", wxSharedPtr<CChannel8>(), MakeMask(w, h, inside)},
      {"no outer-line mask", MakeMask(w, h, inside), wxSharedPtr<CChannel8>()},
      {"keep mask without pixels", wxSharedPtr<CChannel8>(new CChannel8), MakeMask(w, h, inside)},
      {"outer-line mask of another size", MakeMask(w, h, inside), MakeMask(w + 1, h, inside)},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 destination;
    // A recognisable value, alpha included, so that a partial write before the failure is noticed
    // by the pixel loop below.
    Fill(destination, w, h, [](int, int) { return CPixel16(1, 2, 3, 4); });
    CInOutMatting::_PARAM_ record;
    record.m_pInMask = c.keep;
    record.m_pOutMask = c.outer;
    CInOutMatting matting;
    EXPECT_FALSE(matting.RunSynchronously(&source, &destination, &record)) << c.name;
    for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i)
      ASSERT_EQ(destination.m_pBuffer[i], CPixel16(1, 2, 3, 4)) << c.name;
  }
}

// CopyFrom shares the mask planes by reference count instead of duplicating them: the count is 2
// while the matting lives and returns to 1 once it is destroyed, so the record must not keep a
// hidden reference.
TEST_F(InOutMattingTest, TheRecordSharesTheCallersMasks) {
  CInOutMatting::_PARAM_ record;
  record.m_pInMask = MakeMask(2, 2, [](int, int) { return 0; });
  record.m_nRefinePasses = 9;
  {
    CInOutMatting matting;
    matting.m_Param.CopyFrom(record);
    EXPECT_EQ(matting.m_Param.m_pInMask.get(), record.m_pInMask.get());
    EXPECT_EQ(record.m_pInMask.use_count(), 2);
    EXPECT_EQ(matting.m_Param.m_nRefinePasses, 9);
  }
  EXPECT_EQ(record.m_pInMask.use_count(), 1);
  // A shorter caller's record keeps the defaults for the fields it lacks.
  record.m_nSize = 28;
  CInOutMatting::_PARAM_ own;
  own.CopyFrom(record);
  EXPECT_EQ(own.m_nRefinePasses, 2);
  EXPECT_EQ(own.m_nSize, 40);
}

// A status plane drawn by characters: K keep, D drop, . unknown; one colour everywhere.
struct StatusScene {
  CTarnholtImage16 image;
  CChannel8 status;
  // The first row sets the width, so the other rows must be at least as long. Creation is checked
  // with EXPECT because googletest's ASSERT macros return from the function and cannot be used in
  // a constructor.
  explicit StatusScene(const std::vector<const char*>& rows) {
    const uint32_t w = uint32_t(std::strlen(rows[0])), h = uint32_t(rows.size());
    Fill(image, w, h, [](int, int) { return CPixel16(30000, 30000, 30000); });
    EXPECT_TRUE(status.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        status.Set(x, y, rows[y][x] == 'K' ? MATTE_KEEP : rows[y][x] == 'D' ? MATTE_DROP : MATTE_UNKNOWN);
  }
};

// Since the whole picture has one colour, steps cost nothing and only reachability decides the
// probability. Columns 9 and 10 of rows 1 and 2 are unknown pixels enclosed by drop pixels, which
// the growth from the keep side cannot cross.
TEST_F(InOutMattingTest, ProbabilityFollowsWhichSideReachesAPixel) {
  StatusScene scene({
      "KKK....DDDDDD",
      "KKK....DD..DD",
      "KKK....DD..DD",
      "KKK....DDDDDD",
      "KKK....DDDDDD",
  });
  CChannel8 prob;
  ASSERT_TRUE(CalculateDistancePosibilities(&scene.image, &scene.status, &prob));
  CChannel16 fromKeep;
  ASSERT_TRUE(CalculateDistance(&scene.image, &scene.status, MATTE_KEEP, &fromKeep));
  EXPECT_EQ(prob.Get(0, 0), 255);
  EXPECT_EQ(prob.Get(12, 4), 0);
  // The island inside the drop pixels is reached from the drop side alone.
  EXPECT_EQ(fromKeep.Get(9, 1), 65535);
  EXPECT_EQ(fromKeep.Get(9, 2), 65535);
  EXPECT_EQ(fromKeep.Get(4, 2), 0);  // equal colours cost nothing along the way
  EXPECT_LT(prob.Get(9, 1), 5);
  // Between the two sides, equally cheap from both: no preference.
  EXPECT_EQ(prob.Get(5, 2), 128);
}

TEST_F(InOutMattingTest, ProbabilityWithoutOneSideOrWithoutAnInterior) {
  // Colour rises along the row, so distance from the keep side grows. The growth starts from
  // inside the one-pixel border, which is never scanned for seeds.
  StatusScene oneSided({"KK.......", "KK.......", "KK......."});
  // Replaces the scene's uniform colour with a red ramp from 8000 to 40000; the status drawn above
  // stays as it is.
  Fill(oneSided.image, 9, 3, [](int x, int) { return CPixel16(uint16_t(8000 + 4000 * x), 30000, 30000); });
  CChannel8 prob;
  ASSERT_TRUE(CalculateDistancePosibilities(&oneSided.image, &oneSided.status, &prob));
  EXPECT_EQ(prob.Get(0, 1), 255);
  // With no drop pixels the probability may fall with distance from the keep side but must stay
  // above the neutral 128. Column 8 is left out.
  for (uint32_t x = 2; x < 8; ++x) {
    EXPECT_LE(prob.Get(x, 1), prob.Get(x - 1, 1)) << x;
    EXPECT_GT(prob.Get(x, 1), 128) << x;
  }

  // Reuses prob, which still holds the 9 by 3 result, so the call has to replace it with a plane
  // for the 4 by 2 picture.
  StatusScene thin({"K..D", "K..D"});  // two rows: no interior, nothing is reached
  ASSERT_TRUE(CalculateDistancePosibilities(&thin.image, &thin.status, &prob));
  EXPECT_EQ(prob.Get(1, 0), 128);
  EXPECT_EQ(prob.Get(2, 1), 128);
}

// The growth as its rule reads: every pass scans the interior for seeds when the last one reached
// anything, else starts again from the last one's queue, and measures each step's colour anew.
std::vector<uint16_t> PlainDistance(const CTarnholtImage16& image, const CChannel8& status, uint8_t target) {
  const int w = int(status.m_nWidth), h = int(status.m_nHeight);
  std::vector<uint16_t> d(size_t(w) * size_t(h));
  // 65535 means not reached. Pixels of the other side start there too and stay there, because the
  // growth enters unknown pixels only.
  for (size_t i = 0; i < d.size(); ++i) d[i] = status.m_pBuffer[i] == target ? 0 : 65535;
  std::vector<uint32_t> queue;
  // Starts above zero to force the seed scan in the first pass.
  int reached = 1;
  // t is the pass number and also the price limit: a step is taken only if its colour distance is
  // below t, so cheap steps are used up before dearer ones. The last pass has t = 249, so a step
  // costing 249 or more is never taken.
  for (int t = 1; t < 250; ++t) {
    // If the last pass reached nothing, no distance changed and nothing was appended, so the queue
    // still holds exactly the seeds a new scan would find.
    if (reached > 0) {
      queue.clear();
      for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          // A seed is a reached pixel with at least one unreached neighbour. The neighbour may be
          // a known pixel that can never be entered; such a seed simply adds nothing. The loops
          // leave out the border, which also keeps these four reads inside the array.
          if (d[i] < 65534 && (d[i - 1] == 65535 || d[i + 1] == 65535 || d[i - size_t(w)] == 65535 || d[i + size_t(w)] == 65535))
            queue.push_back(uint32_t(i));
        }
    }
    reached = 0;
    // Walks by index because the queue grows during the loop. A pixel reached in this pass
    // therefore spreads in the same pass, even when it lies on the border and could not be a seed.
    for (size_t head = 0; head < queue.size(); ++head) {
      const int x = int(queue[head] % uint32_t(w)), y = int(queue[head] / uint32_t(w));
      const int dp = d[queue[head]];
      // Keeps sums below the unreached mark. Here dp is at most 65534 - t and the truncated step
      // cost at most t - 1, so the largest value stored is 65533.
      if (dp >= 65535 - t) continue;
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
        const uint32_t n = uint32_t(ny[k] * w + nx[k]);
        // A pixel keeps the first value it gets, even if a cheaper path arrives later. The result
        // thus depends on the queue order and on the neighbour order left, right, up, down, and
        // the tested function has to reproduce both.
        if (d[n] != 65535 || status.m_pBuffer[n] != MATTE_UNKNOWN) continue;
        const double c = PixelDistance_DP(image.m_pBuffer[queue[head]], image.m_pBuffer[n]);
        if (c < t) {
          d[n] = uint16_t(dp + int(c));
          queue.push_back(n);
          ++reached;
        }
      }
    }
  }
  return d;
}

TEST_F(InOutMattingTest, DistanceIsThePassByPassGrowth) {
  // Noisy colours over blobs of keep and drop, so that many passes reach something and the
  // first step to a pixel decides its value; and a corridor of alternating black and white
  // whose costs add up to the top of the range, where a pixel stops spreading.
  struct Case {
    uint32_t w, h;
    int noise;  // 0: the corridor
  } cases[] = {{61, 47, 2500}, {90, 33, 12000}, {40, 40, 40000}, {700, 3, 0}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    CChannel8 status;
    ASSERT_TRUE(status.Create(c.w, c.h));
    uint32_t random = 12345;
    // A fixed seed makes the noise repeatable. The shift drops the low bits, which in a generator
    // modulo a power of two repeat after short periods.
    auto next = [&] { return (random = random * 1103515245u + 12345u) >> 8; };
    Fill(image, c.w, c.h, [&](int x, int y) {
      if (c.noise == 0) return y == 1 && x % 2 == 1 ? CPixel16(65535, 65535, 65535) : CPixel16(0, 0, 0);
      // Noise is centred on the base: for 2500 it adds between -1250 and 1249, then clamps to the
      // 16-bit range.
      auto channel = [&](int base) { return uint16_t(std::clamp(base + int(next() % uint32_t(c.noise)) - c.noise / 2, 0, 65535)); };
      // C++ leaves the evaluation order of these arguments open, so compilers may hand the random
      // numbers to different channels. The comparison still holds, since both growths read the
      // same picture.
      return CPixel16(channel(20000 + 300 * x), channel(30000), channel(40000 - 200 * y));
    });
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        uint8_t value = MATTE_UNKNOWN;
        // The corridor is the middle row of three. Its keep pixel sits at x = 1 because x = 0 is
        // border and is never a seed. The drop rows above and below are border as well, so growth
        // from the drop side reaches nothing here.
        if (c.noise == 0) value = y != 1 ? MATTE_DROP : x == 1 ? MATTE_KEEP : MATTE_UNKNOWN;
        else if ((x / 9 + y / 7) % 5 == 0) value = MATTE_KEEP;
        else if ((x / 11 + 2 * y / 13) % 7 == 3) value = MATTE_DROP;
        status.Set(x, y, value);
      }
    for (const uint8_t target : {MATTE_KEEP, MATTE_DROP}) {
      CChannel16 map;
      ASSERT_TRUE(CalculateDistance(&image, &status, target, &map));
      const std::vector<uint16_t> plain = PlainDistance(image, status, target);
      ASSERT_EQ(std::vector<uint16_t>(map.m_pBuffer, map.m_pBuffer + map.m_nTotalPixel), plain) << c.w << "x" << c.h << " " << int(target);
    }
    if (c.noise == 0) {
      // Each step costs 127: the pixel at 65405 still spreads, the one at 65532 no longer does.
      CChannel16 map;
      ASSERT_TRUE(CalculateDistance(&image, &status, MATTE_KEEP, &map));
      // From x = 1 to x = 516 there are 515 steps, and 515 * 127 = 65405. Steps of 127 become
      // possible in pass 128, where spreading stops at 65535 - 128 = 65407: 65405 is just below
      // it, while 65532 is above and leaves x = 518 unreached.
      EXPECT_EQ(map.Get(516, 1), 65405);
      EXPECT_EQ(map.Get(517, 1), 65532);
      EXPECT_EQ(map.Get(518, 1), 65535);
    }
  }
}

// The expected sides fit the longer side divided by 30 and rounded down, but at least 16: 509
// gives 16, 510 gives 17, 960 gives 32 and 40 is raised to 16. Upright and wide pictures are both
// tried.
TEST_F(InOutMattingTest, HubCellsFollowTheLongSide) {
  struct Case {
    uint32_t w, h;
    int side;
  } cases[] = {{509, 3, 16}, {3, 510, 17}, {960, 2, 32}, {40, 40, 16}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    Fill(image, c.w, c.h, [](int, int) { return CPixel16(100, 200, 300); });
    CInOutMatting matting;
    matting.m_pSrcImage = &image;
    ASSERT_TRUE(matting.m_Status.Create(c.w, c.h));
    std::memset(matting.m_Status.m_pBuffer, MATTE_KEEP, matting.m_Status.m_nTotalPixel);
    ASSERT_TRUE(matting.BuildHubs());
    EXPECT_EQ(matting.m_nHubSize, c.side) << c.w << "x" << c.h;
    // Rounds up so that a partial cell at the edge counts. A width of 509 with side 16 needs 32
    // columns, the last starting at 496 and cut to 13 pixels.
    const int cols = int((c.w + uint32_t(c.side) - 1) / uint32_t(c.side));
    const int rows = int((c.h + uint32_t(c.side) - 1) / uint32_t(c.side));
    const CColorHub& last = matting.m_Hubs[rows - 1][cols - 1];
    EXPECT_NE(last.m_pFlags, nullptr);
    EXPECT_EQ(last.m_rect.x + last.m_rect.width, int(c.w));
    EXPECT_EQ(last.m_rect.y + last.m_rect.height, int(c.h));
    // The cell after the last row or column exists but has no flags. Code that looks up a
    // neighbouring cell relies on this null to see where the grid ends, as the reference spread
    // further down does.
    EXPECT_EQ(matting.m_Hubs[rows][0].m_pFlags, nullptr);
    EXPECT_EQ(matting.m_Hubs[0][cols].m_pFlags, nullptr);
    EXPECT_EQ(last.m_pFlags[CWordColor::PixelToWord(CPixel16(100, 200, 300))], CColorHub::KEEP);
  }
}

// One unknown pixel of a chosen colour between chosen estimates, at probability 128.
struct CoarseCase {
  const char* name;
  CPixel8 fore, back, own;
  int alpha;      // expected
  int tolerance;  // in alpha units
  // Expected confidence; -1 asks only for a value of at least 250, because the rounded mixes need
  // not lie exactly on the line between the estimates.
  int confidence;
};

// Alpha is the position of the pixel's colour between the drop estimate and the keep estimate.
// When the estimates are missing or one level apart the line says nothing, and alpha falls back to
// the probability widened to 16 bits, 128 * 257 = 32896, with confidence 0.
TEST_F(InOutMattingTest, CoarseAlphaFromTheColourLine) {
  const CPixel8 f(220, 60, 30, 255), b(20, 90, 200, 255);
  // Mixes in 8-bit sRGB, the space of the estimates. For 0.25 this gives (70, 83, 158), and the
  // expected alpha is 16383. The tolerance of 260 is just over one 8-bit step, 65535 / 255 = 257.
  auto on = [&](double beta) {
    auto mix = [beta](int fv, int bv) { return uint8_t(std::lround(beta * fv + (1 - beta) * bv)); };
    return CPixel8(mix(f.r, b.r), mix(f.g, b.g), mix(f.b, b.b), 255);
  };
  const CoarseCase cases[] = {
      {"a quarter of the way", f, b, on(0.25), int(0.25 * 65535), 260, -1},
      {"half way", f, b, on(0.5), int(0.5 * 65535), 260, -1},
      {"most of the way", f, b, on(0.8), int(0.8 * 65535), 260, -1},
      {"the keep estimate itself", f, b, f, 65535, 0, 255},
      {"the drop estimate itself", f, b, b, 0, 0, 255},
      {"estimates too close to tell", f, CPixel8(221, 60, 30, 255), b, 32896, 0, 0},
      {"no estimates at all", CPixel8(), CPixel8(), b, 32896, 0, 0},
  };
  for (const CoarseCase& c : cases) {
    CTarnholtImage16 source, destination;
    CPixel16 own;
    CColorSpace::PixelFromSRGB8(&own, &c.own, 1);
    Fill(source, 1, 1, [&](int, int) { return own; });
    ASSERT_TRUE(destination.DuplicateFrom(&source));
    CInOutMatting matting;
    matting.m_pSrcImage = &source;
    matting.m_pDstImage = &destination;
    // Only the coarse stage runs, so the planes that it reads from earlier stages are created and
    // filled here.
    ASSERT_TRUE(matting.m_Status.Create(1, 1) && matting.m_ForeProb.Create(1, 1) && matting.m_ForeColor.Create(1, 1) &&
                matting.m_BackColor.Create(1, 1));
    matting.m_Status.Set(0, 0, MATTE_UNKNOWN);
    matting.m_ForeProb.Set(0, 0, 128);
    matting.m_ForeColor.PutPixel(0, 0, c.fore);
    matting.m_BackColor.PutPixel(0, 0, c.back);
    ASSERT_TRUE(matting.CoarseMatte()) << c.name;
    EXPECT_NEAR(destination.GetPixel(0, 0).a, c.alpha, c.tolerance) << c.name;
    if (c.confidence >= 0) EXPECT_EQ(matting.m_Confidence.Get(0, 0), c.confidence) << c.name;
    else EXPECT_GE(matting.m_Confidence.Get(0, 0), 250) << c.name;
  }
}

TEST_F(InOutMattingTest, ReverseColourLimits) {
  const CPixel16 back(5000, 20000, 40000), seen(30000, 25000, 12000, 777);
  struct Case {
    const char* name;
    CPixel16 back, seen;
    double alpha;
    CPixel16 expected;
  } cases[] = {
      {"faint: the observed colour", back, seen, 0.04, CPixel16(30000, 25000, 12000, 2621)},
      {"nearly opaque: the observed pixel whole", back, seen, 0.96, seen},
      {"nothing to tell apart: the observed colour", seen, seen, 0.5, CPixel16(30000, 25000, 12000, 32767)},
      {"greys: the observed colour", CPixel16(9000, 9000, 9000), CPixel16(20000, 20000, 20000), 0.5,
       CPixel16(20000, 20000, 20000, 32767)},
  };
  for (const Case& c : cases) EXPECT_EQ(ReverseCountColor(c.back, c.seen, c.alpha), c.expected) << c.name;

  // In between, the colour moves from the observed one towards the unmixed one.
  const CPixel16 mixed = ReverseCountColor(back, seen, 0.5);
  // Solves seen = alpha * colour + (1 - alpha) * back at alpha 0.5, that is 2 * seen - back: red
  // 60000 - 5000 = 55000, green 50000 - 20000 = 30000, blue 24000 - 40000, which is negative and
  // clamps to 0.
  const CPixel16 unmixed(55000, 30000, 0);
  EXPECT_GE(mixed.r, seen.r);
  EXPECT_LE(mixed.r, unmixed.r);
  EXPECT_LE(mixed.b, seen.b);
  EXPECT_EQ(mixed.a, 32767);
}

// A textured foreground over a textured background through a soft disc, with a band of
// unknown pixels around the edge.
struct Composite {
  static constexpr int W = 72, H = 72;
  // In pixels from the centre: true alpha is 1 up to radius 16, 0.5 at 20 and 0 from 24 on. The
  // masks leave radius 8 to 32 unknown, so the band also holds fully opaque and fully clear pixels
  // that the matting has to recognise.
  static constexpr double CX = 35.5, CY = 36.2, EDGE = 20, RAMP = 8, BAND = 12;
  CTarnholtImage16 fore, back, image;
  std::vector<double> truth;
  wxSharedPtr<CChannel8> keep, outer;

  Composite() {
    Fill(fore, W, H, [](int x, int y) {
      return CPixel16(uint16_t(42000 + 6000 * std::sin(x * 0.7)), uint16_t(14000 + 4000 * std::cos(y * 0.9)),
                      uint16_t(6000 + 2000 * std::sin((x + y) * 0.5)));
    });
    Fill(back, W, H, [](int x, int y) {
      return CPixel16(uint16_t(5000 + 2000 * std::cos(x * 0.4)), uint16_t(24000 + 5000 * std::sin(y * 0.6)),
                      uint16_t(38000 + 6000 * std::cos((x - y) * 0.3)));
    });
    // Must be sized before the picture is filled, because the fill below stores each pixel's alpha
    // here. The two textures must also be complete by then, since the mix reads them.
    truth.resize(size_t(W * H));
    Fill(image, W, H, [&](int x, int y) {
      const double a = Alpha(x, y);
      truth[size_t(y * W + x)] = a;
      const CPixel16 f = fore.GetPixel(uint32_t(x), uint32_t(y)), b = back.GetPixel(uint32_t(x), uint32_t(y));
      auto mix = [a](int fv, int bv) { return uint16_t(std::lround(a * fv + (1 - a) * bv)); };
      return CPixel16(mix(f.r, b.r), mix(f.g, b.g), mix(f.b, b.b));
    });
    keep = MakeMask(W, H, [](int x, int y) { return Radius(x, y) < EDGE - BAND ? 255 : 0; });
    outer = MakeMask(W, H, [](int x, int y) { return Radius(x, y) < EDGE + BAND ? 255 : 0; });
  }
  static double Radius(int x, int y) { return std::hypot(x - CX, y - CY); }
  static double Alpha(int x, int y) { return std::clamp((EDGE + RAMP / 2 - Radius(x, y)) / RAMP, 0.0, 1.0); }
  static bool InBand(int x, int y) { return std::abs(Radius(x, y) - EDGE) <= BAND; }
};

TEST_F(InOutMattingTest, FullRunOnASyntheticComposite) {
  Composite scene;
  CTarnholtImage16 destination;
  ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
  CInOutMatting::_PARAM_ record;
  record.m_pInMask = scene.keep;
  record.m_pOutMask = scene.outer;
  CInOutMatting matting;
  ASSERT_TRUE(matting.RunSynchronously(&scene.image, &destination, &record));

  double error = 0, squared = 0;
  int band = 0;
  const CPixel16 fresh(60000, 60000, 20000);  // a new background
  for (int y = 0; y < Composite::H; ++y) {
    for (int x = 0; x < Composite::W; ++x) {
      const CPixel16 got = destination.GetPixel(uint32_t(x), uint32_t(y));
      const CPixel16 src = scene.image.GetPixel(uint32_t(x), uint32_t(y));
      const double r = Composite::Radius(x, y);
      // Uses the same strict comparison as the keep mask, so the split into three regions matches
      // the masks pixel for pixel. Keep pixels must come through unchanged; beyond the outer line
      // the colour stays and alpha becomes 0.
      if (r < Composite::EDGE - Composite::BAND) {
        ASSERT_EQ(got, src) << x << "," << y;
        continue;
      }
      if (r >= Composite::EDGE + Composite::BAND) {
        ASSERT_EQ(got, CPixel16(src.r, src.g, src.b, 0)) << x << "," << y;
        continue;
      }
      const double a = got.a / 65535.0, t = scene.truth[size_t(y * Composite::W + x)];
      error += std::abs(a - t);
      const CPixel16 f = scene.fore.GetPixel(uint32_t(x), uint32_t(y));
      // Colour is judged after laying the result and the truth over the same new background. A
      // wrong foreground colour then weighs only as much as its alpha lets it show, so nearly
      // clear pixels do not dominate the error.
      auto over = [](double alpha, int fv, int nv) { return alpha * fv + (1 - alpha) * nv; };
      const double dr = over(a, got.r, fresh.r) - over(t, f.r, fresh.r);
      const double dg = over(a, got.g, fresh.g) - over(t, f.g, fresh.g);
      const double db = over(a, got.b, fresh.b) - over(t, f.b, fresh.b);
      squared += (dr * dr + dg * dg + db * db) / 3;
      ++band;
    }
  }
  // Both averages cover the unknown band alone; the known pixels, which match exactly, would
  // otherwise hide errors.
  const double meanError = error / band;
  const double psnr = 10 * std::log10(65535.0 * 65535.0 / (squared / band));
  // Bounds a little beyond the first measured run (0.030 and 28.1 dB).
  EXPECT_LT(meanError, 0.04);
  EXPECT_GT(psnr, 26.0);
}

TEST_F(InOutMattingTest, ExpansionFillsWhatEstimatesBorderAndNothingElse) {
  // Left block carries an estimate; the unknown pixels right of it are joined to it, the
  // pocket behind known pixels without estimates is not.
  StatusScene scene({
      "KK.....DDD..",
      "KK.....DDD..",
      "KK.....DDD..",
  });
  CInOutMatting matting;
  matting.m_pSrcImage = &scene.image;
  ASSERT_TRUE(matting.m_Status.DuplicateFrom(&scene.status));
  CTarnholtImage8 estimate;
  ASSERT_TRUE(estimate.Create(12, 3));
  // Only the two keep columns get an estimate. The drop columns 7 to 9 have none, so the unknown
  // columns 10 and 11 have no neighbour to take one from and must stay empty.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 12; ++x) estimate.PutPixel(x, y, x < 2 ? CPixel8(200, 100, 50, 255) : CPixel8());
  ASSERT_TRUE(matting.ExpandRest(&estimate));
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 2; x < 7; ++x) EXPECT_EQ(estimate.GetPixel(x, y), CPixel8(200, 100, 50, 255)) << x << "," << y;
    for (uint32_t x = 7; x < 12; ++x) EXPECT_EQ(estimate.GetPixel(x, y), CPixel8()) << x << "," << y;
  }
}

TEST_F(InOutMattingTest, EstimatesSideBySideCancelEachOther) {
  // All unknown at probability 128 (no veto) and hubs that know no colour: only the conflict
  // clean-up acts.
  const uint32_t n = 12;
  CTarnholtImage16 image;
  // Red and green vary with position, so the pixels do not share one colour.
  Fill(image, n, n, [](int x, int y) { return CPixel16(uint16_t(x * 5000), uint16_t(y * 5000), 100); });
  CInOutMatting matting;
  matting.m_pSrcImage = &image;
  ASSERT_TRUE(matting.m_Status.Create(n, n) && matting.m_ForeProb.Create(n, n) && matting.m_ForeColor.Create(n, n) &&
              matting.m_BackColor.Create(n, n));
  std::memset(matting.m_Status.m_pBuffer, MATTE_UNKNOWN, matting.m_Status.m_nTotalPixel);
  std::memset(matting.m_ForeProb.m_pBuffer, 128, matting.m_ForeProb.m_nTotalPixel);
  std::fill(matting.m_ForeColor.m_pBuffer, matting.m_ForeColor.m_pBuffer + n * n, CPixel8());
  std::fill(matting.m_BackColor.m_pBuffer, matting.m_BackColor.m_pBuffer + n * n, CPixel8());
  const CPixel8 red(250, 0, 0, 255), blue(0, 0, 250, 255);
  // The pair at (5,5) and (7,8) is 2 columns and 3 rows apart and cancels out on both sides. The
  // mark at (2,9) is 5 columns from the same drop estimate and survives. The last two are diagonal
  // neighbours, yet both stay because they lie at the picture's edge.
  struct Mark {
    uint32_t x, y;
    bool fore;
    bool kept;
  } marks[] = {
      {5, 5, true, false},   // a keep estimate with a drop estimate in its window
      {7, 8, false, false},  // that drop estimate
      {2, 9, true, true},    // a keep estimate with no drop estimate near
      {11, 0, true, true},   // by the edge: never a centre of the clean-up
      {10, 1, false, true},
  };
  for (const Mark& m : marks) (m.fore ? matting.m_ForeColor : matting.m_BackColor).PutPixel(m.x, m.y, m.fore ? red : blue);
  // Has to follow the status fill, since the hubs take their marks from known pixels; with none
  // present they stay unmarked.
  ASSERT_TRUE(matting.BuildHubs());
  ASSERT_TRUE(matting.ExpandByHubs());
  for (const Mark& m : marks) {
    const CPixel8 got = (m.fore ? matting.m_ForeColor : matting.m_BackColor).GetPixel(m.x, m.y);
    EXPECT_EQ(got, m.kept ? (m.fore ? red : blue) : CPixel8()) << m.x << "," << m.y;
  }
}

TEST_F(InOutMattingTest, HubSpreadIsTheRowOrderSpread) {
  // Few colour words over many hub cells, so that a colour carried by one pixel's marks reaches
  // later pixels of other cells in both passes: the spread by groups of words must give the
  // estimates two row-order passes over the whole picture give.
  const uint32_t w = 300, h = 190;
  CTarnholtImage16 image;
  uint32_t random = 777;
  auto next = [&] { return (random = random * 1103515245u + 12345u) >> 8; };
  Fill(image, w, h, [&](int, int) {
    const uint16_t levels[3] = {9000, 30000, 52000};
    // At most 3 * 3 * 2 = 18 different colours, so the same colour word turns up in many cells.
    return CPixel16(levels[next() % 3], levels[next() % 3], levels[next() % 2]);
  });
  // An ASSERT inside this lambda leaves only the lambda, which is why the calls below are wrapped
  // in ASSERT_NO_FATAL_FAILURE.
  auto prepare = [&](CInOutMatting& matting) {
    matting.m_pSrcImage = &image;
    ASSERT_TRUE(matting.m_Status.Create(w, h) && matting.m_ForeColor.Create(w, h) && matting.m_BackColor.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t status = x < 20 && y < 40 ? MATTE_KEEP : x > 270 && y > 150 ? MATTE_DROP : MATTE_UNKNOWN;
        matting.m_Status.Set(x, y, status);
        matting.m_ForeColor.PutPixel(x, y, status == MATTE_KEEP ? Srgb(image.GetPixel(x, y)) : CPixel8());
        matting.m_BackColor.PutPixel(x, y, status == MATTE_DROP ? Srgb(image.GetPixel(x, y)) : CPixel8());
      }
    ASSERT_TRUE(matting.BuildHubs());
  };
  // Two separately prepared objects, because both versions of the spread change the estimates and
  // the marks in the hubs as they go.
  CInOutMatting spread, plain;
  ASSERT_NO_FATAL_FAILURE(prepare(spread));
  ASSERT_NO_FATAL_FAILURE(prepare(plain));
  ASSERT_TRUE(spread.SpreadByHubs());

  const int s = plain.m_nHubSize;
  // Finds the two cells whose centres lie on either side of a coordinate. With side 16 the centres
  // are 8, 24, 40 and so on: 30 gives cells 1 and 2, and anything up to 8 gives cell 0 twice. Past
  // the last centre the next cell has no flags, so the last cell is returned twice.
  auto around = [&](int v, bool row) {
    const int r = v - s / 2;
    if (r <= 0) return std::pair{0, 0};
    const int first = r / s;
    const bool more = row ? plain.m_Hubs[first + 1][0].m_pFlags != nullptr : plain.m_Hubs[0][first + 1].m_pFlags != nullptr;
    return std::pair{first, more ? first + 1 : first};
  };
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        CPixel8& fore = plain.m_ForeColor.m_pBuffer[y * w + x];
        CPixel8& back = plain.m_BackColor.m_pBuffer[y * w + x];
        // Known pixels and pixels that already have both estimates are passed over, and so they
        // carry no marks onward either.
        if (plain.m_Status.Get(x, y) != MATTE_UNKNOWN || (fore.a != 0 && back.a != 0)) continue;
        const uint16_t word = CWordColor::PixelToWord(image.GetPixel(x, y));
        const auto [r0, r1] = around(int(y), true);
        const auto [c0, c1] = around(int(x), false);
        uint8_t* flags[4] = {&plain.m_Hubs[r0][c0].m_pFlags[word], &plain.m_Hubs[r0][c1].m_pFlags[word],
                             &plain.m_Hubs[r1][c0].m_pFlags[word], &plain.m_Hubs[r1][c1].m_pFlags[word]};
        // Joins what the four cells know about this colour word. Near an edge some pointers are
        // equal, which does not change the union.
        const uint8_t seen = *flags[0] | *flags[1] | *flags[2] | *flags[3];
        if (seen & CColorHub::KEEP) fore = Srgb(image.GetPixel(x, y));
        if (seen & CColorHub::DROP) back = Srgb(image.GetPixel(x, y));
        // Writing the union back to all four cells is what makes a colour travel: a cell that held
        // no mark now passes it to later pixels. Row order therefore affects the result, and the
        // second pass lets marks reach pixels that the first had already gone by.
        for (uint8_t* flag : flags) *flag |= seen;
      }
  size_t reached = 0;
  for (uint32_t i = 0; i < w * h; ++i) {
    ASSERT_EQ(spread.m_ForeColor.m_pBuffer[i], plain.m_ForeColor.m_pBuffer[i]) << i;
    ASSERT_EQ(spread.m_BackColor.m_pBuffer[i], plain.m_BackColor.m_pBuffer[i]) << i;
    reached += plain.m_Status.m_pBuffer[i] == MATTE_UNKNOWN && plain.m_ForeColor.m_pBuffer[i].a != 0;
  }
  // The keep colours travel well beyond the cells that hold keep pixels.
  EXPECT_GT(reached, size_t(w) * h / 4);
}

// Gives each test its own running worker thread, published through g_AThread. The thread holds
// pointers to the poster and the registry, so TearDown ends and deletes it before those members
// are destroyed.
class InOutMattingJobTest : public InOutMattingTest {
 protected:
  void SetUp() override {
    m_pThread = new CAlgorithmThread(&m_poster, &m_registry, 2);
    ASSERT_EQ(m_pThread->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(m_pThread->Run(), wxTHREAD_NO_ERROR);
    g_AThread = m_pThread;
    m_pThread->SetCallSprite(FakeSprite(1), 1);
  }
  void TearDown() override {
    // Ends the thread first; the object is then freed here, as wxWidgets requires of the creator
    // of a joinable thread.
    m_pThread->Delete();
    delete m_pThread;
    g_AThread = nullptr;
  }
  CFakePoster m_poster;
  CFakeRegistry m_registry;
  CAlgorithmThread* m_pThread = nullptr;
};

// The full run has to come first, since its result is kept for comparison with the run that skips
// the relaxation. Skipping ends the progress at 60; the values 62, 64 and 100 belong to the
// relaxation.
TEST_F(InOutMattingJobTest, ProgressThroughTheStagesWithAndWithoutTheRelaxation) {
  struct Case {
    bool skip;
    std::vector<unsigned long long> progress;
  } cases[] = {{false, {4, 10, 20, 40, 60, 62, 64, 100}}, {true, {4, 10, 20, 40, 60}}};
  Composite scene;
  CTarnholtImage16 relaxed;
  for (const Case& c : cases) {
    CTarnholtImage16 destination;
    ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
    CInOutMatting::_PARAM_ record;
    record.m_pInMask = scene.keep;
    record.m_pOutMask = scene.outer;
    record.m_bSkipRefine = c.skip;
    // The poster collects messages over both cases, so the earlier count marks where this run's
    // progress begins. For the same reason the wait below asks for one end in the first case and
    // two in the second.
    const size_t earlier = m_poster.Progress().size();
    CInOutMatting matting;
    m_pThread->DoAlgorithm(&matting, &scene.image, &destination, &record, 3);
    // The work happens on the other thread, so the destination and the matting may be read only
    // after this wait, and neither may go out of scope before it.
    ASSERT_TRUE(m_poster.WaitForEnds(c.skip ? 2 : 1));
    EXPECT_EQ(m_poster.Ends().back(), std::make_pair(3, 1));
    const std::vector<unsigned long long> all = m_poster.Progress();
    EXPECT_EQ(std::vector<unsigned long long>(all.begin() + std::ptrdiff_t(earlier), all.end()), c.progress) << c.skip;
    if (!c.skip) {
      ASSERT_TRUE(relaxed.DuplicateFrom(&destination));
      // The relaxation releases the colour estimates, whereas the skipped run below still holds
      // them.
      EXPECT_EQ(matting.m_ForeColor.m_pBuffer, nullptr);
    } else {
      // The coarse matte differs from the relaxed one, and the estimates stay until the end.
      bool differs = false;
      for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i) differs |= destination.m_pBuffer[i].a != relaxed.m_pBuffer[i].a;
      EXPECT_TRUE(differs);
      EXPECT_NE(matting.m_ForeColor.m_pBuffer, nullptr);
    }
  }
}

}  // namespace
