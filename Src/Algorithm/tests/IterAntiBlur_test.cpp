/*
 * Runs the iterative deblurring filter on small 16-bit pictures whose results can be checked by
 * rule, and some of its steps on numbers worked by hand. The whole-filter tests fill a source with
 * Gray pixels, take a parameter record from EnlargerParam and go through Deblur, which makes a
 * fresh filter per run so that nothing carries over between cases. The later tests set up or call
 * the mask, range and ring-map steps directly. The kernel table is shared by the tests and only
 * read.
 */
#include "IterAntiBlur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "PatternProcess.h"
#include "support/TestPlanes.h"

namespace {

// The three-times enlarger's blur.
int g_kernel[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};

// The weights of g_kernel add up to 4 + 16 + 25 + 16 + 4 = 65, so the divisor 65 keeps a flat
// picture at its level, and the anchor (2, 2) is the middle of the 5 × 5 kernel. The record only
// points at the kernel, which has to outlive the run.
CIterAntiBlur::_PARAM_ EnlargerParam(int nStrength, int nRingMode, int bSplit = 0) {
  CIterAntiBlur::_PARAM_ p;
  p.pPattern = g_kernel;
  p.nPatternWidth = 5;
  p.nPatternHeight = 5;
  p.nOffsetX = 2;
  p.nOffsetY = 2;
  p.nDivisor = 65;
  p.nStrength = nStrength;
  p.bSplit = bSplit;
  p.nRingMode = nRingMode;
  return p;
}

// Both arguments are cut to 16 bits, so they have to lie in 0 to 65535; a larger value would wrap
// without notice.
CPixel16 Gray(int v, int a = 65535) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(a)); }

bool Deblur(CTarnholtImage16& src, CTarnholtImage16& dst, CIterAntiBlur::_PARAM_ param) {
  CIterAntiBlur deblur;
  return deblur.RunSynchronously(&src, &dst, &param);
}

// Each case spoils a record that is otherwise good. Both 33-tap cases point at wide, whose 33 × 5
// = 165 weights are enough for either shape; it is static so that lambdas without a capture can
// name it.
TEST(IterAntiBlurTest, RefusesUnusableKernels) {
  static int wide[33 * 5] = {1};
  struct Case {
    const char* name;
    std::function<void(CIterAntiBlur::_PARAM_&)> spoil;
  } cases[] = {
      {"33 taps wide", [](CIterAntiBlur::_PARAM_& p) { p.pPattern = wide, p.nPatternWidth = 33, p.nDivisor = 1; }},
      {"33 taps high", [](CIterAntiBlur::_PARAM_& p) { p.pPattern = wide, p.nPatternHeight = 33, p.nPatternWidth = 5; }},
      {"no kernel", [](CIterAntiBlur::_PARAM_& p) { p.pPattern = nullptr; }},
      {"divisor 0", [](CIterAntiBlur::_PARAM_& p) { p.nDivisor = 0; }},
      {"anchor left of the kernel", [](CIterAntiBlur::_PARAM_& p) { p.nOffsetX = -1; }},
      {"anchor below the kernel", [](CIterAntiBlur::_PARAM_& p) { p.nOffsetY = 5; }},
      {"empty kernel", [](CIterAntiBlur::_PARAM_& p) { p.nPatternWidth = 0; }},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 8, 8, [](int x, int) { return Gray(x * 1000); });
    Fill(dst, 8, 8, [](int, int) { return Gray(77, 77); });
    CIterAntiBlur::_PARAM_ param = EnlargerParam(3, 2);
    c.spoil(param);
    EXPECT_FALSE(Deblur(src, dst, param)) << c.name;
    // A refused run must not touch the destination: the marker 77 is still in colour and alpha
    // alike.
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_EQ(dst.m_pBuffer[i], Gray(77, 77)) << c.name;
  }
}

TEST(IterAntiBlurTest, ConstantImageStaysConstant) {
  struct Case {
    int strength, mode;
  } cases[] = {{3, 2}, {3, 1}, {3, 0}, {3, 3}, {1, 2}, {0, 2}, {9, 2}};
  for (const Case& c : cases) {
    // 255 and 256 lie on either side of a step of 256, the grain in which the range map keeps its
    // bounds. The alpha of 1234 differs from all five levels, so a mix-up of colour and alpha
    // would show.
    for (int level : {1000, 255, 256, 40000, 65535}) {
      CTarnholtImage16 src, dst;
      Fill(src, 12, 10, [&](int, int) { return Gray(level, 1234); });
      ASSERT_TRUE(Deblur(src, dst, EnlargerParam(c.strength, c.mode)));
      for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
        ASSERT_EQ(dst.m_pBuffer[i], Gray(level, 1234)) << level << " strength " << c.strength << " mode " << c.mode;
      }
    }
  }
}

TEST(IterAntiBlurTest, FlatAreasKeepTheirLevelBesideAnEdge) {
  // The range map knows its bounds in steps of 256: a flat area must not drop to the bottom
  // of its step (1000 to 768, 30200 to 29952). Ringing from the edge may still move it a
  // little. Split into bands or not.
  for (const int bSplit : {0, 1}) {
    CTarnholtImage16 src, dst;
    Fill(src, 30, 300, [](int x, int) { return Gray(x < 15 ? 1000 : 30200); });
    ASSERT_TRUE(Deblur(src, dst, EnlargerParam(3, 2, bSplit)));
    for (uint32_t y = 0; y < 300; ++y) {
      for (uint32_t x = 0; x < 30; ++x) {
        if (x >= 6 && x < 24) continue;  // near the edge the deblurring works
        // The tolerance of 32 leaves room for ringing but not for a fall to the bottom of a step,
        // which would cost 1000 - 768 = 232 or 30200 - 29952 = 248.
        ASSERT_NEAR(dst.GetPixel(x, y).g, src.GetPixel(x, y).g, 32) << x << ", " << y << " split " << bSplit;
      }
    }
  }
}

TEST(IterAntiBlurTest, SharpensABlurredStepWithinItsRange) {
  // Bars blurred by the kernel; deblurring brings them nearer the sharp bars. Limited to the
  // local range (mode 2) it never leaves the input's range; without the range-limited update
  // (mode 3) it overshoots.
  CTarnholtImage16 sharp, blurred;
  Fill(sharp, 40, 24, [](int x, int) { return Gray((x / 6) % 2 ? 40000 : 8000, 500 + x); });
  CPatternProcess pattern;
  pattern.SetPattern(g_kernel, 65, 5, 5, 2, 2);
  pattern.Apply(&sharp, &blurred, 0, -1);
  // Sums the absolute differences from the sharp bars in green alone, leaving out four pixels at
  // each border so that edge handling does not count.
  auto error = [&](const CTarnholtImage16& image) {
    int64_t e = 0;
    for (uint32_t y = 4; y < 20; ++y) {
      for (uint32_t x = 4; x < 36; ++x) e += std::abs(int(image.GetPixel(x, y).g) - int(sharp.GetPixel(x, y).g));
    }
    return e;
  };
  int lo = 65535, hi = 0;
  for (uint32_t i = 0; i < blurred.m_nTotalPixel; ++i) {
    lo = std::min(lo, int(blurred.m_pBuffer[i].g));
    hi = std::max(hi, int(blurred.m_pBuffer[i].g));
  }

  CTarnholtImage16 limited, free;
  ASSERT_TRUE(Deblur(blurred, limited, EnlargerParam(3, 2)));
  ASSERT_TRUE(Deblur(blurred, free, EnlargerParam(3, 3)));
  // The limited result has to remove more than a quarter of the blur's error; the unlimited one
  // only has to improve on the blurred picture, since its overshoot adds error of its own.
  EXPECT_LT(error(limited), error(blurred) * 3 / 4);
  EXPECT_LT(error(free), error(blurred));
  bool overshoot = false;
  for (uint32_t i = 0; i < limited.m_nTotalPixel; ++i) {
    // The bounds are widened to whole steps of 256, because the range map is no finer than that: a
    // lo of 8000 allows 7936, and a hi of 40000 allows 40191.
    ASSERT_GE(limited.m_pBuffer[i].g, lo & 0xFF00) << i;
    ASSERT_LE(limited.m_pBuffer[i].g, hi | 0xFF) << i;
    ASSERT_EQ(limited.m_pBuffer[i].a, blurred.m_pBuffer[i].a);  // alpha is kept
    overshoot |= free.m_pBuffer[i].g > (hi | 0xFF) || free.m_pBuffer[i].g < (lo & 0xFF00);
  }
  EXPECT_TRUE(overshoot);
}

TEST(IterAntiBlurTest, ReverseMaskIsTheKernelTurned) {
  int kernel[6] = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
  CIterAntiBlur deblur;
  deblur.m_param.pPattern = kernel;
  deblur.m_param.nPatternWidth = 3;
  deblur.m_param.nPatternHeight = 2;
  deblur.m_param.nOffsetX = 0;
  deblur.m_param.nOffsetY = 1;
  // Turning the kernel by 180 degrees reverses its six weights and moves the anchor to width - 1 -
  // x, height - 1 - y: (0, 1) becomes (3 - 1 - 0, 2 - 1 - 1) = (2, 0).
  deblur.PrepareReverseMask();
  const int expected[6] = {6, 5, 4, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(deblur.m_rgReverseMask[i], expected[i]) << i;
  EXPECT_EQ(deblur.m_nRevAnchorX, 2);
  EXPECT_EQ(deblur.m_nRevAnchorY, 0);
}

TEST(IterAntiBlurTest, RangeWidensAsTheLevelFalls) {
  struct Case {
    int lo, hi, level, expectedLo, expectedHi;
  } cases[] = {
      {25600, 51200, 60, 15360, 56934},
      {25600, 51200, 100, 25600, 51200},
      {25600, 51200, 0, 0, 65535},
      {768, 1023, 90, 691, 7474},
  };
  for (const Case& c : cases) {
    int lo = c.lo, hi = c.hi;
    // The level is a percentage applied to the distance from each end of the scale. At 60, lo is
    // 25600 × 0.6 = 15360 and hi is 65535 - (65535 - 51200) × 0.6 = 56934; 100 changes nothing and
    // 0 opens the full range.
    CIterAntiBlur::ExpandMinMax(lo, hi, c.level);
    EXPECT_EQ(lo, c.expectedLo) << c.level;
    EXPECT_EQ(hi, c.expectedHi) << c.level;
  }
}

TEST(IterAntiBlurTest, RingMaps) {
  // Edge strength: the larger of the vertical and horizontal three-pixel differences, over 3;
  // the border is 32896.
  CChannel16 plane, edge;
  ASSERT_TRUE(plane.Create(3, 3));
  const uint16_t values[9] = {0, 0, 3000, 0, 0, 3000, 900, 900, 3900};
  std::memcpy(plane.m_pBuffer, values, sizeof values);
  // Only the centre has all its neighbours. Its columns differ by 9900 - 900 = 9000 and its rows
  // by 5700 - 3000 = 2700, so the horizontal difference wins and gives 3000.
  ASSERT_TRUE(CIterAntiBlur::BuildEdge(&plane, &edge));
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(edge.m_pBuffer[i], i == 4 ? (9900 - 900) / 3 : 32896) << i;

  // Auto level: less 1.5 times the edge (3000 - 3000 = 0 is the lowest), stretched to the full
  // range, and the lower quarter quadrupled.
  CChannel16 ring, edges;
  ASSERT_TRUE(ring.Create(4, 1));
  ASSERT_TRUE(edges.Create(4, 1));
  const uint16_t r[4] = {100, 1000, 5000, 3000}, e[4] = {0, 0, 0, 2000};
  std::memcpy(ring.m_pBuffer, r, sizeof r);
  std::memcpy(edges.m_pBuffer, e, sizeof e);
  CIterAntiBlur::AutoLevelRingMap(&ring, &edges);
  // 1000 stretches to 13107, still in the lower quarter, and becomes 52428. The division comes
  // before the factor 4, so 100 gives 4 × 1310 = 5240.
  const uint16_t expected[4] = {4 * (100 * 65535 / 5000), 4 * (1000 * 65535 / 5000), 65535, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.m_pBuffer[i], expected[i]) << i;

  // The ring blur: weight 0 keeps a sample, weight 255 takes the 14-weight average.
  CChannel16 io, weights;
  ASSERT_TRUE(io.Create(3, 3));
  ASSERT_TRUE(weights.Create(3, 3));
  const uint16_t v[9] = {1400, 0, 1400, 0, 0, 0, 1400, 0, 1400};
  std::memcpy(io.m_pBuffer, v, sizeof v);
  // The weight sits in the high byte. The average is 400, as the four corners together count 4 of
  // 14: 4 × 1400 / 14. Weight 51 is a fifth of 255 and so moves the centre from 0 to 80.
  for (const auto& [w, centre] : {std::pair{0, 0}, std::pair{255 << 8, 400}, std::pair{51 << 8, 80}}) {
    // BlurChannel works in place, so each weight needs the samples restored first.
    std::memcpy(io.m_pBuffer, v, sizeof v);
    std::fill(weights.m_pBuffer, weights.m_pBuffer + 9, uint16_t(w));
    ASSERT_TRUE(CIterAntiBlur::BlurChannel(&io, &weights));
    EXPECT_EQ(io.m_pBuffer[4], centre) << w;
    EXPECT_EQ(io.m_pBuffer[0], 1400);  // the border keeps its values
  }
}

TEST(IterAntiBlurTest, ShortRecordKeepsTheDefaults) {
  CTarnholtImage16 src, dst;
  Fill(src, 4, 4, [](int, int) { return Gray(500); });
  const uint16_t sizeOnly = 2;
  CIterAntiBlur deblur;
  // The record holds nothing but its own size of 2 bytes, so the fields after it must come from
  // the defaults and not from memory past the variable.
  EXPECT_FALSE(deblur.RunSynchronously(&src, &dst, const_cast<uint16_t*>(&sizeOnly)));  // no kernel
  EXPECT_EQ(deblur.m_param.nSize, 56);
  EXPECT_EQ(deblur.m_param.bSplit, 1);
  EXPECT_EQ(deblur.m_param.nRingMode, 1);
  EXPECT_EQ(deblur.m_param.nReserved, 0);
}

}  // namespace
