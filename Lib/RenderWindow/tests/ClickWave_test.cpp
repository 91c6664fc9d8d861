// The click ripple: where the window puts it, its ring at the given times, and its end.
#include "ClickWave.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "SButton.h"
#include "WidgetTestSupport.h"

namespace {
// Gives the last of the top sprites as a wave, or null both when there are none and when the last
// one is of another kind, so the tests assert on the result before using it.
CClickWave* LastWave(CFakeRenderWindow& wnd) {
  const std::vector<CSprite*> top = wnd.GetTopSprites();
  return top.empty() ? nullptr : dynamic_cast<CClickWave*>(top.back());
}

TEST(ClickWaveTest, TheWindowCentresA200PixelWaveOnThePointer) {
  CFakeRenderWindow wnd;
  wnd.m_ptPointer = Point(300, 200);
  wnd.AddClickWave();
  CClickWave* wave = LastWave(wnd);
  ASSERT_NE(wave, nullptr);
  // The corner is the pointer less half the wave's size: 300 - 100 = 200 across and 200 - 100 =
  // 100 down.
  EXPECT_EQ(wave->m_rectInParent, Rect(200, 100, 200, 200));
  EXPECT_EQ(wave->m_nZOrder, 205u);
  EXPECT_EQ(wave->m_nID, 0u);
  EXPECT_TRUE(wave->m_bAutoDelete);
  EXPECT_EQ(wave->m_nClassID, SPRITE_KIND_ANIMATION);
  EXPECT_EQ(wave->m_Animation.dwEnd - wave->m_Animation.dwStart, 500u);
}

TEST(ClickWaveTest, TheRingGrowsAndFadesOverHalfASecond) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  wnd.AddClickWave();
  CClickWave* wave = LastWave(wnd);
  ASSERT_NE(wave, nullptr);
  const uint32_t start = wave->m_Animation.dwStart;
  const CPixel8 clear;
  // Pixels along the row through the centre (100, 100), by their distance from it.
  const struct {
    uint32_t ms;
    int distance;
    CPixel8 pixel;
  } cases[] = {
      // A disc of radius 10 at alpha 63.
      {0, 0, CPixel8(255, 255, 255, 63)},
      {0, 9, CPixel8(255, 255, 255, 63)},
      {0, 10, clear},
      // p = 128, f = 127: radii 35 to 55 at alpha 31.
      {250, 36, CPixel8(255, 255, 255, 31)},
      {250, 54, CPixel8(255, 255, 255, 31)},
      {250, 35, clear},
      {250, 55, clear},
      {250, 0, clear},
      // Nearly done: radii about 80 to 100, nearly transparent.
      {499, 90, CPixel8(255, 255, 255, 0)},
      {499, 70, clear},
  };
  for (const auto& c : cases) {
    clock.Set(start + c.ms);
    EXPECT_TRUE(clock.Render(*wave));
    EXPECT_FALSE(wave->m_bDeleteMe) << c.ms;
    // The bitmap is 200 pixels wide with its centre at column 100, so distance 36 reads column
    // 136.
    EXPECT_EQ(wave->m_BmpBase.GetPixel(uint32_t(100 + c.distance), 100), c.pixel) << c.ms << " ms, " << c.distance;
  }
  clock.Set(start + 500);
  EXPECT_TRUE(clock.Render(*wave));
  EXPECT_TRUE(wave->m_bDeleteMe);
  // The final frame must leave nothing of the ring on the centre row; only alpha is compared,
  // since the colour of a transparent pixel does not show.
  for (uint32_t x = 0; x < 200; ++x) ASSERT_EQ(wave->m_BmpBase.GetPixel(x, 100).a, 0) << x;
  // The window drops it with the frame and deletes it on the user-interface thread.
  const unsigned int id = wave->m_nMemID;
  wnd.SetClientSizeCache(Size(400, 300));
  wnd.RenderOneTime(start + 550);
  EXPECT_TRUE(wnd.GetTopSprites().empty());
  wnd.DeliverAll();
  // The wave is gone by now and its pointer must not be followed, so the check uses the id read
  // while it was still alive.
  EXPECT_FALSE(g_MemID.IsMemValid(id));
}

TEST(ClickWaveTest, AWaveStartedJustBeforeTheClockWrapsRunsItsTime) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  wnd.AddClickWave();
  CClickWave* wave = LastWave(wnd);
  ASSERT_NE(wave, nullptr);
  wave->m_Animation.dwStart = 0xFFFFFF00u;
  // The sum wraps: the start is 256 ms short of 2^32, so the end is 500 - 256 = 244, a smaller
  // number than the start. At 250 ms the clock reads 0xFFFFFFFA, which is above that end although
  // half the time is left, so comparing the raw times would finish the wave too early.
  wave->m_Animation.dwEnd = 0xFFFFFF00u + 500;
  clock.Set(0xFFFFFF00u + 250);
  clock.Render(*wave);
  EXPECT_FALSE(wave->m_bDeleteMe);
  // Column 150 is at distance 50, inside the 35 to 55 ring of the 250 ms case above, so the alpha
  // is again 31.
  EXPECT_EQ(wave->m_BmpBase.GetPixel(150, 100), CPixel8(255, 255, 255, 31));
  clock.Set(0xFFFFFF00u + 500);
  clock.Render(*wave);
  EXPECT_TRUE(wave->m_bDeleteMe);
}

class ButtonWaveTest : public WidgetTest {};

TEST_F(ButtonWaveTest, AClickOnAButtonStartsAWaveAndAPressOutsideDoesNot) {
  CSButton button;
  ASSERT_TRUE(button.Create(&parent, nullptr, 7, Rect(10, 10, 80, 24), 2, L"OK", nullptr, false));
  Adopt(&button);
  wnd.m_ptPointer = Point(30, 20);
  const size_t before = wnd.GetTopSprites().size();
  button.OnLButtonDown(Point(5, 5), mouse);
  // The release at x = 200 lies beyond the button's width of 80, so press and release do not add
  // up to a click and no wave may appear.
  button.OnLButtonUp(Point(200, 5), mouse);
  EXPECT_EQ(wnd.GetTopSprites().size(), before);
  button.OnLButtonDown(Point(5, 5), mouse);
  button.OnLButtonUp(Point(5, 5), mouse);
  ASSERT_EQ(wnd.GetTopSprites().size(), before + 1);
  ASSERT_NE(LastWave(wnd), nullptr);
  // Centred on the window's pointer (30, 20), not on the point (5, 5) passed to the button: 30 -
  // 100 = -70 and 20 - 100 = -80. The rectangle may start outside the window and is not clamped.
  EXPECT_EQ(LastWave(wnd)->m_rectInParent, Rect(-70, -80, 200, 200));
}
}  // namespace
