#include "BlendPixel.h"

#include <gtest/gtest.h>

namespace {
struct ChannelCase {
  int mode;
  uint16_t base, blend, expected;
};

// Every mode maps (0, 0) to 0, so a case placed in one channel with zeros in the other two
// must leave those two at 0: a channel read from the wrong slot shows up.
const ChannelCase kChannelCases[] = {
    {BLEND_DARKEN, 1000, 60000, 1000},
    {BLEND_DARKEN, 60000, 1000, 1000},
    {BLEND_LIGHTEN, 1000, 60000, 60000},
    {BLEND_LIGHTEN, 60000, 1000, 60000},
    {BLEND_MULTIPLY, 65535, 65535, 65534},
    {BLEND_MULTIPLY, 65535, 0, 0},
    {BLEND_MULTIPLY, 32768, 32768, 16384},
    {BLEND_SCREEN, 0, 0, 0},
    {BLEND_SCREEN, 65535, 0, 65535},
    {BLEND_SCREEN, 65535, 12345, 65535},
    {BLEND_SCREEN, 0, 65535, 65535},
    {BLEND_SCREEN, 32768, 32768, 49152},
    {BLEND_OVERLAY, 32767, 65535, 65533},
    {BLEND_OVERLAY, 32768, 0, 2},
    {BLEND_OVERLAY, 65535, 65535, 65535},
    {BLEND_OVERLAY, 0, 65535, 0},
    {BLEND_HARDLIGHT, 65535, 32767, 65533},
    {BLEND_HARDLIGHT, 0, 32768, 2},
    {BLEND_HARDLIGHT, 65535, 0, 0},
    {BLEND_SOFTLIGHT, 0, 65535, 65535},
    {BLEND_SOFTLIGHT, 65535, 0, 0},
    {BLEND_SOFTLIGHT, 65535, 4095, 32765},
    {BLEND_SOFTLIGHT, 65535, 4096, 16383},
    {BLEND_SOFTLIGHT, 16384, 16384, 24575},
    {BLEND_SOFTLIGHT, 65535, 65535, 65535},
    {BLEND_DIFFERENCE, 1000, 60000, 59000},
    {BLEND_DIFFERENCE, 60000, 1000, 59000},
    {BLEND_DIFFERENCE, 65535, 0, 65535},
};

TEST(BlendPixel, EachModeGivesItsValueInEveryChannel) {
  for (const ChannelCase& c : kChannelCases) {
    for (int channel = 0; channel < 3; ++channel) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " base " << c.base << " blend " << c.blend
                                      << " channel " << channel);
      CPixel16 base(0, 0, 0, 65535), blend(0, 0, 0, 65535), out(0, 0, 0, 4321);
      uint16_t CPixel16::*slot = channel == 0 ? &CPixel16::r : channel == 1 ? &CPixel16::g : &CPixel16::b;
      base.*slot = c.base;
      blend.*slot = c.blend;
      BlendPixel(&base, &blend, &out, c.mode);
      CPixel16 expected(0, 0, 0, 4321);
      expected.*slot = c.expected;
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(BlendPixel, NormalAndUnknownModesCopyTheUpperPixelWithItsAlpha) {
  for (int mode : {0, 3, 4, 11, -1, 255}) {
    CPixel16 base(1, 2, 3, 4), blend(60000, 30000, 10, 777), out(0, 0, 0, 0);
    BlendPixel(&base, &blend, &out, mode);
    EXPECT_EQ(out, blend) << "mode " << mode;
  }
}

TEST(BlendPixel, OtherModesLeaveTheCallersAlpha) {
  for (int mode : {1, 2, 5, 6, 7, 8, 9, 10}) {
    CPixel16 base(40000, 20000, 100, 100), blend(1000, 50000, 65535, 200), out(0, 0, 0, 12345);
    BlendPixel(&base, &blend, &out, mode);
    EXPECT_EQ(out.a, 12345) << "mode " << mode;
  }
}

// The two contrast modes share their formulas and differ only in which input picks the
// branch, so one is the other with the inputs swapped; a branch chosen by the wrong value
// breaks this near the middle.
TEST(BlendPixel, HardLightIsOverlayWithBaseAndBlendSwapped) {
  for (uint32_t a = 0; a <= 65535; a += 257) {
    for (uint32_t b : {0u, 1u, 16383u, 32767u, 32768u, 32769u, 49151u, 65534u, 65535u}) {
      ASSERT_EQ(BlendChannel<BLEND_HARDLIGHT>(a, b), BlendChannel<BLEND_OVERLAY>(b, a)) << a << " " << b;
    }
  }
}

// The soft-light curve has no overflow to hide behind: it must rise with the blend value on
// both branches, except at the deliberate drop where F turns into the identity.
TEST(BlendPixel, SoftLightRisesWithTheBlendValueApartFromTheStepAtAQuarter) {
  for (uint32_t a : {0u, 16384u, 32767u, 32768u, 49152u, 65535u}) {
    uint32_t previous = SoftLightChannel(a, 0);
    for (uint32_t b = 1; b <= 65535; ++b) {
      const uint32_t v = SoftLightChannel(a, b);
      ASSERT_LE(v, 65535u);
      if (b != 4096 || a <= 32767) {
        ASSERT_GE(v, previous) << "base " << a << " blend " << b;
      }
      previous = v;
    }
  }
}
}  // namespace
