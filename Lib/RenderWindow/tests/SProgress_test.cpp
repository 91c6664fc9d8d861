// The busy ring: its opacity pattern, turning with time, and the percentage digits.
#include <cmath>

#include "SProgress.h"
#include "WidgetTestSupport.h"

namespace {
class ProgressTest : public WidgetTest {
 protected:
  void Make(CSProgress& p, Rect rect) { ASSERT_TRUE(p.Create(&parent, nullptr, 9, rect, 2)); }
};

TEST(ProgressAlphaTest, BandsByRadius) {
  const double R = 100;
  // At angle 0 (A = 180) with these phases every band is away from its gaps.
  const struct {
    double r;
    int alpha;
  } cases[] = {{0, 0}, {10, 0}, {38, 192}, {45, 0}, {60, 144}, {77, 0}, {90, 96}, {100, 0}, {120, 0}};
  for (const auto& c : cases) EXPECT_EQ(CSProgress::GetProgressAlpha(c.r, 0, R, 50, 30), c.alpha) << c.r;
}

TEST(ProgressAlphaTest, DefinedOnTheVerticalAxisAndTurning) {
  const double R = 100;
  // Straight above and below the centre, where the slope is infinite.
  for (double y : {-90.0, 90.0, -60.0, 60.0}) {
    const int a = CSProgress::GetProgressAlpha(0, y, R, 50, 50);
    EXPECT_TRUE(a == 0 || a == 96 || a == 144) << y;
  }
  // The outer gap: at angle 0 (A = 180) a fast phase of 170..180 puts the point in a gap.
  EXPECT_EQ(CSProgress::GetProgressAlpha(90, 0, R, 0, 175), 0);
  EXPECT_EQ(CSProgress::GetProgressAlpha(90, 0, R, 0, 30), 96);
  // The middle band's gap moves with the slow phase.
  EXPECT_EQ(CSProgress::GetProgressAlpha(60, 0, R, 0, 0), 0);
  EXPECT_EQ(CSProgress::GetProgressAlpha(60, 0, R, 40, 0), 144);
  // Opposite points share the pattern.
  for (int deg = 0; deg < 180; deg += 7) {
    const double t = deg * 3.14159265 / 180;
    EXPECT_EQ(CSProgress::GetProgressAlpha(90 * std::cos(t), 90 * std::sin(t), R, 3, 77),
              CSProgress::GetProgressAlpha(-90 * std::cos(t), -90 * std::sin(t), R, 3, 77))
        << deg;
  }
}

TEST_F(ProgressTest, DrawsEveryFrameInsideTheSquareOnly) {
  CSProgress p;
  Make(p, Rect(0, 0, 100, 60));
  clock.Set(1000);
  ASSERT_TRUE(clock.Render(p));
  ASSERT_TRUE(clock.Render(p));  // no redraw asked, drawn again all the same
  // The ring is white, centred in the 60 x 60 square at the left.
  EXPECT_EQ(At(p, 30, 30).a, 0);
  int inked = 0;
  for (int x = 0; x < 60; ++x) inked += At(p, x, 30).a > 0;
  EXPECT_GT(inked, 10);
  for (Point corner : {Point(0, 0), Point(59, 0), Point(0, 59), Point(59, 59)}) {
    EXPECT_EQ(At(p, corner.x, corner.y).a, 0) << corner.x << "," << corner.y;  // beyond the radius
  }
  // The ring turns: a later frame differs.
  std::vector<uint8_t> first;
  for (int x = 0; x < 60; ++x) first.push_back(At(p, x, 5).a + At(p, 5, x).a);
  clock.Advance(500);
  ASSERT_TRUE(clock.Render(p));
  std::vector<uint8_t> later;
  for (int x = 0; x < 60; ++x) later.push_back(At(p, x, 5).a + At(p, 5, x).a);
  EXPECT_NE(first, later);
}

TEST_F(ProgressTest, DigitsSizeWithTheRing) {
  const struct {
    Rect rect;
    uint32_t w, h;
  } cases[] = {{Rect(0, 0, 100, 60), 19, 9}, {Rect(0, 0, 169, 200), 42, 27}, {Rect(0, 0, 168, 168), 53, 26}};
  for (const auto& c : cases) {
    CSProgress p;
    Make(p, c.rect);
    p.SetProgress(50);
    EXPECT_EQ(p.m_bmpDigits.m_nWidth, c.w) << c.rect.width;
    EXPECT_EQ(p.m_bmpDigits.m_nHeight, c.h) << c.rect.width;
  }
}

TEST_F(ProgressTest, RepeatedAndHiddenValuesAreIgnored) {
  CSProgress p;
  Make(p, Rect(0, 0, 200, 200));
  p.ShowSprite(false);
  p.SetProgress(10);
  EXPECT_EQ(p.GetProgress(), -1);
  p.ShowSprite(true);
  p.SetProgress(50);
  ASSERT_NE(p.m_bmpDigits.m_pBuffer, nullptr);
  const CPixel8* digits = p.m_bmpDigits.m_pBuffer;
  p.SetProgress(50);
  EXPECT_EQ(p.m_bmpDigits.m_pBuffer, digits);
  // Hiding drops the digits but keeps the value, so the same value stays unshown. The window
  // hides the ring through its sprite base.
  static_cast<CSprite&>(p).ShowSprite(false);
  EXPECT_EQ(p.m_bmpDigits.m_pBuffer, nullptr);
  p.ShowSprite(true);
  p.SetProgress(50);
  EXPECT_EQ(p.m_bmpDigits.m_pBuffer, nullptr);
  p.SetProgress(51);
  EXPECT_NE(p.m_bmpDigits.m_pBuffer, nullptr);
  ASSERT_TRUE(clock.Render(p));
  // The digits show in the empty middle.
  int inked = 0;
  for (int y = 86; y < 113; ++y) {
    for (int x = 79; x < 121; ++x) inked += At(p, x, y).a > 0;
  }
  EXPECT_GT(inked, 20);
}
}  // namespace
