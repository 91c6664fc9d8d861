// The hue range: read back from its canvas (the flat bar before a usable sample, the hues and
// the key's response round the sample, the tags and what stays clear), and the tag drags
// with their limits, the message at a drag's end and a drag cut short by a lost capture.
#include "SChromeRange.h"

#include <algorithm>
#include <cstdlib>

#include "ColorSpace.h"
#include "WidgetTestSupport.h"

namespace {

constexpr int kChromeW = 175, kChromeH = 25;
const CPixel16 kGreen(9000, 46000, 12000, 65535);

class SChromeRangeTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    InitImageCore();
    ASSERT_TRUE(range.Create(&parent, &wnd, 1001, Rect(60, 27, kChromeW, kChromeH), 2));
    Adopt(&range);
  }
  void Draw() {
    range.SetRedrawFlag();
    CTarnholtImage8 canvas;
    Compose(range, 1, &canvas);
  }
  CPixel8 Pixel(int x, int y) const { return At(range, x, y); }
  // Hovers the tag's hit area, presses there, drags to x and lets go.
  void Drag(int tag, int x) {
    const Point grab(range.GetTagPos(tag), kChromeH - 6);
    range.OnMouseMove(grab, mouse);
    range.OnLButtonDown(grab, mouse);
    range.OnMouseMove(Point(x, kChromeH - 6), mouse);
    range.OnLButtonUp(Point(x, kChromeH - 6), mouse);
  }
  std::vector<SPRITE_MES> Changes() const { return Sent(SPM_VALUE_CHANGED); }

  CSChromeRange range;
};

TEST_F(SChromeRangeTest, WithoutAUsableSampleTheBarIsFlatAndTakesNoInput) {
  for (const CPixel16 sample : {CPixel16(0, 0, 0, 0), CPixel16(30000, 30300, 30000, 65535)}) {
    SCOPED_TRACE(sample.g);
    range.SetSampleColor(sample);
    Draw();
    for (const Point p : {Point(0, 0), Point(87, 6), Point(kChromeW - 1, kChromeH - 13)}) {
      EXPECT_EQ(Pixel(p.x, p.y), CPixel8(200, 200, 200, 255)) << p.x << "," << p.y;
    }
    // No tags under the bar.
    for (int y = kChromeH - 12; y < kChromeH; ++y) {
      for (int x = 0; x < kChromeW; ++x) ASSERT_EQ(Pixel(x, y).a, 0) << x << "," << y;
    }
    Drag(1, 100);
    EXPECT_FALSE(range.m_bDragging);
    EXPECT_EQ(range.GetRightValue(), CSChromeRange::kFirstRight);
    EXPECT_TRUE(Changes().empty());
  }
}

TEST_F(SChromeRangeTest, TheBarShowsTheHuesAndTheKeyRoundTheSample) {
  EXPECT_EQ(range.GetTagPos(0), 44);
  EXPECT_EQ(range.GetTagPos(1), 116);
  range.SetSampleColor(kGreen);
  Draw();
  const CPixel8 black(0, 0, 0, 255);
  // The tags' columns are black down to where the tags' icons start.
  for (const int x : {44, 116}) {
    for (int y = 0; y < kChromeH - 15; ++y) EXPECT_EQ(Pixel(x, y), black) << x << "," << y;
  }
  // The centre's upper half is the sample's hue, at full saturation; the lower half is black.
  CPixel16 hsl = kGreen;
  CColorSpace::RGBToHSL(&hsl, 1);
  CPixel16 pure(hsl.r, 65535, 32767, 65535);
  CColorSpace::HSLToRGB(&pure, 1);
  CPixel8 expected;
  CColorSpace::PixelToSRGB8(&pure, &expected, 1);
  expected.a = 255;
  EXPECT_EQ(Pixel(87, 0), expected);
  EXPECT_EQ(Pixel(87, 5), expected);
  EXPECT_EQ(Pixel(87, 6), black);
  EXPECT_EQ(Pixel(87, kChromeH - 14), black);
  // Away from the centre the lower half shows colour again.
  const CPixel8 edge = Pixel(1, kChromeH - 14);
  EXPECT_GT(std::max({edge.r, edge.g, edge.b}), 100);
  // The last column and the bar's last row stay clear; the tags are drawn below the bar.
  for (int y = 0; y < kChromeH; ++y) EXPECT_EQ(Pixel(kChromeW - 1, y).a, 0) << y;
  for (int x = 0; x < kChromeW; ++x) {
    if (std::abs(x - 44) > 6 && std::abs(x - 116) > 6) {
      EXPECT_EQ(Pixel(x, kChromeH - 13).a, 0) << x;
    }
  }
  for (const int x : {44, 116}) {
    EXPECT_GT(Pixel(x, kChromeH - 9).a, 0) << x;
    EXPECT_EQ(Pixel(x + 8, kChromeH - 9).a, 0) << x;
  }
  EXPECT_EQ(range.m_rcLeftTag, Rect(38, kChromeH - 17, 13, 16));
  EXPECT_EQ(range.m_rcRightTag, Rect(110, kChromeH - 17, 13, 16));
}

TEST_F(SChromeRangeTest, DraggingATagSetsItsSpreadWithinTheLimits) {
  range.SetSampleColor(kGreen);
  Draw();
  const struct {
    const char* name;
    int tag, x, left, right;
  } kCases[] = {
      {"right tag to x = 100", 1, 100, 5000, 1494},
      {"left tag to the left edge", 0, 0, 10000, 1494},
      {"left tag to the centre", 0, 87, 10000, 1494},
      {"left tag beyond the centre", 0, 150, 10000, 1494},
      {"right tag beyond the centre", 1, 20, 10000, 1494},
      {"left tag next to the centre", 0, 85, 500, 1494},
      {"right tag past the right edge", 1, 400, 500, 10000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Draw();
    const size_t before = Changes().size();
    Drag(c.tag, c.x);
    EXPECT_FALSE(range.m_bDragging);
    EXPECT_EQ(range.GetLeftValue(), c.left);
    EXPECT_EQ(range.GetRightValue(), c.right);
    // The release tells the parent both spreads.
    const std::vector<SPRITE_MES> changes = Changes();
    ASSERT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back().wParam, unsigned(c.left));
    EXPECT_EQ(changes.back().lParam, c.right);
    EXPECT_EQ(changes.back().pSender, &range);
  }
}

TEST_F(SChromeRangeTest, PressesAwayFromTheTagsDoNothingAndTheHandShowsOverThem) {
  range.SetSampleColor(kGreen);
  Draw();
  range.OnMouseMove(Point(80, 5), mouse);
  EXPECT_EQ(range.m_nHoverTag, -1);
  range.OnLButtonDown(Point(80, 5), mouse);
  EXPECT_FALSE(range.m_bDragging);
  range.OnMouseMove(Point(116, kChromeH - 6), mouse);
  EXPECT_EQ(range.m_nHoverTag, 1);
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
  range.OnMouseMove(Point(44, kChromeH - 6), mouse);
  EXPECT_EQ(range.m_nHoverTag, 0);
}

TEST_F(SChromeRangeTest, ALostCaptureEndsTheDragAndPostsTheValues) {
  range.SetSampleColor(kGreen);
  Draw();
  const Point grab(116, kChromeH - 6);
  range.OnMouseMove(grab, mouse);
  range.OnLButtonDown(grab, mouse);
  ASSERT_TRUE(range.m_bDragging);
  range.OnMouseMove(Point(100, kChromeH - 6), mouse);
  // Another sprite takes the pointer.
  range.ReleaseMouseCapture();
  EXPECT_FALSE(range.m_bDragging);
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0].lParam, 1494);
  // Later moves with no button held change nothing.
  range.OnMouseMove(Point(170, kChromeH - 6), mouse);
  EXPECT_EQ(range.GetRightValue(), 1494);
  range.OnLButtonUp(Point(170, kChromeH - 6), mouse);
  EXPECT_EQ(Changes().size(), 1u);
}

}  // namespace
