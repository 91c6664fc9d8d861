// The scroll bar: thumb geometry, value mapping, paging limits, arrow repeat, dragging.
#include <climits>

#include "SScrollBar.h"
#include "WidgetTestSupport.h"

namespace {
// Checks the scroll bar's arithmetic between positions and pixels, and the messages it posts when
// clicked, held or dragged. UpdateScrollBar sets position, range and page, and rendering then
// computes the thumb's ends, so the tests render before they click or read those ends. Each arrow
// takes 15 pixels, which makes the track of a 130 pixel bar run from 15 to 115. Page clicks and
// drags move the position in the bar itself, while a held arrow only posts repeat messages.
class ScrollBarTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The repeat time is shared by all bars, so a time left by an earlier test could shift the
    // first repeat of the next one.
    CSScrollBar::ResetRepeatTimeForTest();
  }
  // A vertical bar of the given length (track = length - 30).
  void Make(CSScrollBar& bar, int length = 130, bool vertical = true) {
    const Rect rect = vertical ? Rect(0, 0, 17, length) : Rect(0, 0, length, 17);
    ASSERT_TRUE(bar.Create(&parent, nullptr, 12, rect, 2));
    Adopt(&bar);
  }
  size_t Changes() const { return Sent(SPM_SCROLL_CHANGED).size(); }
  // A mouse event with the left button down, which a move needs for a drag to go on.
  MouseEvent Held() const {
    MouseEvent e;
    e.leftDown = true;
    return e;
  }
};

TEST_F(ScrollBarTest, ThumbFollowsPositionAndPage) {
  CSScrollBar bar;
  Make(bar);  // track of 100 pixels
  // Start is 15 + pos * 100 / (max - min), and end uses pos + page. For position 450 that is 15 +
  // 45 = 60 and 15 + 55 = 70. At -50 the start is held at 15, but the end still comes from the
  // unclamped position: 15 + 5 = 20.
  const struct {
    int pos, min, max, page;
    int start, end;
  } cases[] = {
      {0, 0, 1000, 100, 15, 25},      {450, 0, 1000, 100, 60, 70},   {900, 0, 1000, 100, 105, 115},
      {0, 0, 100, 400, 15, 115},      {-50, 0, 1000, 100, 15, 20},
      // Past the end: the start is not held back, the end is, so nothing is painted.
      {2000, 0, 1000, 100, 215, 115},
      // Measured from 0, not from the minimum.
      {500, 500, 1500, 100, 65, 75},
      // Long lists: no overflow of the intermediate products.
      {INT_MAX / 2, 0, INT_MAX, INT_MAX / 4, 64, 89},
  };
  for (const auto& c : cases) {
    bar.UpdateScrollBar(c.pos, c.min, c.max, c.page);
    ASSERT_TRUE(clock.Render(bar));
    EXPECT_EQ(bar.m_nThumbStart, c.start) << c.pos << "/" << c.max;
    EXPECT_EQ(bar.m_nThumbEnd, c.end) << c.pos << "/" << c.max;
  }
  // The thumb is painted light between its ends, across from 2 to 14.
  bar.UpdateScrollBar(450, 0, 1000, 100);
  ASSERT_TRUE(clock.Render(bar));
  EXPECT_EQ(At(bar, 8, 65).r, 235);
  EXPECT_EQ(At(bar, 14, 65).r, 235);
  EXPECT_NE(At(bar, 8, 40).r, 235);
  // No range: no thumb, the arrows still drawn.
  const int before = bar.m_nThumbStart;
  // Minimum and maximum are equal, so there is no range to divide by. The thumb's ends keep their
  // old numbers, and only the painting shows that the thumb is gone.
  bar.UpdateScrollBar(0, 10, 10, 5);
  ASSERT_TRUE(clock.Render(bar));
  EXPECT_EQ(bar.m_nThumbStart, before);
  EXPECT_NE(At(bar, 8, 65).r, 235);
}

TEST_F(ScrollBarTest, AreasAndValues) {
  CSScrollBar bar;
  Make(bar);
  bar.UpdateScrollBar(450, 0, 1000, 100);
  clock.Render(bar);
  // The thumb covers 60 to 70. An area of -1 means the track, and the zone then says where: 1
  // before the thumb, 0 on it, 2 after it. Pixel 115 still belongs to the track and 116 is the
  // first of the lower arrow.
  const struct {
    int y, area, zone;
  } cases[] = {{0, 1, -1}, {14, 1, -1}, {40, -1, 1}, {65, -1, 0}, {100, -1, 2}, {115, -1, 2}, {116, 2, -1}, {129, 2, -1}};
  for (const auto& c : cases) {
    // Cleared so that a zone left by the previous case cannot pass for this one's answer.
    bar.m_nTrackZone = -1;
    EXPECT_EQ(bar.GetAreaUnderPoint(Point(8, c.y)), c.area) << c.y;
    EXPECT_EQ(bar.m_nTrackZone, c.zone) << c.y;
  }
  // The value is (y - 15) * 1000 / 100, so 65 gives 500. Points on the arrows are held to the ends
  // of the range, and the page is not subtracted at the upper end.
  const struct {
    int y, value;
  } values[] = {{0, 0}, {15, 0}, {65, 500}, {115, 1000}, {129, 1000}};
  for (const auto& v : values) EXPECT_EQ(bar.PointtoPos(Point(8, v.y)), v.value) << v.y;
}

TEST_F(ScrollBarTest, PageClicksStopAtTheEnds) {
  // The highest position is max - page: from 850 a page down would give 950 and stops at 900. In
  // the last case that limit is 100 - 400 = -300, and it wins over the minimum of 0.
  const struct {
    int pos, min, max, page, y, expected;
  } cases[] = {
      {450, 0, 1000, 100, 100, 550}, {850, 0, 1000, 100, 114, 900}, {450, 0, 1000, 100, 30, 350},
      {50, 0, 1000, 100, 16, 0},
      // A page larger than the range puts the position below the minimum.
      {-380, 0, 100, 400, 100, -300},
  };
  for (const auto& c : cases) {
    CSScrollBar bar;
    Make(bar);
    bar.UpdateScrollBar(c.pos, c.min, c.max, c.page);
    clock.Render(bar);
    const size_t before = Changes();
    bar.OnLButtonDown(Point(8, c.y), mouse);
    EXPECT_EQ(bar.GetPos(), c.expected) << c.pos << " at " << c.y;
    EXPECT_EQ(Changes(), before + 1);
    EXPECT_FALSE(bar.IsInDrag());
  }
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAboutEveryQuarterSecondAtTwentyFrames) {
  CSScrollBar bar;
  Make(bar);
  bar.UpdateScrollBar(500, 0, 1000, 100);
  clock.Set(100000);
  bar.OnMouseMove(Point(8, 120), mouse);
  bar.OnLButtonDown(Point(8, 120), mouse);
  EXPECT_EQ(bar.m_nPressArea, CSScrollBar::kAreaInc);
  EXPECT_EQ(bar.GetPos(), 500);  // the repeats do the work
  // Frames are 50 ms apart and repeats 250 ms, so 21 frames hold repeats at frames 1, 6, 11, 16
  // and 21. The first comes with the first frame after the press, without an initial delay.
  std::vector<uint32_t> times;
  for (int frame = 0; frame < 21; ++frame) {
    clock.Advance(50);
    const size_t before = Sent(SPM_SCROLL_REPEAT_INC).size();
    clock.Render(parent);
    if (Sent(SPM_SCROLL_REPEAT_INC).size() > before) times.push_back(clock.Now());
  }
  ASSERT_EQ(times.size(), 5u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 250u);
  EXPECT_EQ(times[0], 100050u);
  // Sliding onto the track ends the hold; releasing would too.
  bar.OnMouseMove(Point(8, 60), mouse);
  EXPECT_EQ(bar.m_nPressArea, -1);
  clock.RunFrames(10);
  EXPECT_EQ(Sent(SPM_SCROLL_REPEAT_INC).size(), 5u);
  EXPECT_TRUE(Sent(SPM_SCROLL_REPEAT_DEC).empty());
}

TEST_F(ScrollBarTest, DraggingTheThumbPostsOnlyRealChanges) {
  CSScrollBar bar;
  Make(bar);
  bar.UpdateScrollBar(450, 0, 1000, 100);
  clock.Render(bar);
  // The press is 5 pixels below the thumb's start at 60. Moving 10 pixels from here is worth 10 *
  // 1000 / 100 = 100, whatever part of the thumb was taken.
  bar.OnLButtonDown(Point(8, 65), mouse);
  ASSERT_TRUE(bar.IsInDrag());
  MouseEvent held = Held();
  bar.OnMouseMove(Point(8, 65), held);
  EXPECT_EQ(Changes(), 0u);
  bar.OnMouseMove(Point(8, 75), held);
  EXPECT_EQ(bar.GetPos(), 550);
  bar.OnMouseMove(Point(8, 300), held);
  EXPECT_EQ(bar.GetPos(), 900);
  bar.OnMouseMove(Point(8, -300), held);
  EXPECT_EQ(bar.GetPos(), 0);
  // One message each for 550, 900 and 0. The move that stayed at 65 posted none.
  EXPECT_EQ(Changes(), 3u);
  // A move without the button ends the drag.
  bar.OnMouseMove(Point(8, 75), mouse);
  EXPECT_FALSE(bar.IsInDrag());
  EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarTest, BarsWithoutATrackDoNotDivideByZero) {
  // Lengths that leave a track of 0, -10 and -30 pixels.
  for (int length : {30, 20, 0}) {
    CSScrollBar bar;
    Make(bar, length);
    bar.UpdateScrollBar(5, 0, 100, 10);
    clock.Render(bar);
    EXPECT_EQ(bar.PointtoPos(Point(8, 15)), 0);
    // Puts the thumb under the press by hand, so that the drag is refused for want of a track and
    // not because the press missed.
    bar.m_nThumbStart = bar.m_nThumbEnd = 15;
    bar.OnLButtonDown(Point(8, 15), mouse);
    EXPECT_FALSE(bar.IsInDrag()) << length;
    MouseEvent held = Held();
    bar.OnMouseMove(Point(8, 20), held);
  }
}

TEST_F(ScrollBarTest, HorizontalBarsAndHoverFade) {
  CSScrollBar bar;
  Make(bar, 200, false);
  EXPECT_FALSE(bar.IsVertical());
  bar.UpdateScrollBar(0, 0, 100, 50);
  clock.Render(bar);
  EXPECT_EQ(bar.m_nAlpha, 100);
  EXPECT_EQ(bar.m_nThumbStart, 15);
  // The track is 200 - 30 = 170 pixels and half the range is visible, so the thumb ends at 15 + 85
  // = 100.
  EXPECT_EQ(bar.m_nThumbEnd, 100);
  EXPECT_EQ(At(bar, 50, 8).r, 235);
  EXPECT_EQ(bar.GetAreaUnderPoint(Point(190, 8)), CSScrollBar::kAreaInc);
  bar.OnMouseMove(Point(5, 8), mouse);
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
  bar.OnMouseMove(Point(50, 8), mouse);
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Arrow);
  clock.RunFrames(8);
  EXPECT_GT(bar.m_nAlpha, 240);
  // Below the bar's 17 pixels, so the hover ends: the capture is released and the opacity sinks
  // back towards its resting 100.
  bar.OnMouseMove(Point(50, 40), mouse);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  clock.RunFrames(12);
  EXPECT_LT(bar.m_nAlpha, 110);
}
}  // namespace
