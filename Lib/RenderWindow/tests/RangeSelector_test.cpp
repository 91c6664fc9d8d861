// The range selector: handle order and clamps, dragging the whole range and the marker, one
// message per finished drag, the disabled look.
#include "RangeSelector.h"

#include "ColorSpace.h"
#include "WidgetTestSupport.h"

namespace {
class RangeSelectorTest : public WidgetTest {
 protected:
  // A 216-pixel selector: its bar runs from x 8 over 200 pixels.
  void Make(CRangeSelector& s, int width = 216) {
    ASSERT_TRUE(s.Create(&parent, nullptr, 31, Rect(0, 0, width, 40), 2));
    Adopt(&s);
    clock.Render(s);
  }
  // Press on what lies under `from`, move to `to`, release there.
  void Drag(CRangeSelector& s, Point from, Point to) {
    s.OnMouseMove(from, mouse);
    s.OnLButtonDown(from, mouse);
    s.OnMouseMove(to, mouse);
    s.OnLButtonUp(to, mouse);
    clock.Render(s);
  }
  static Point Handle(const CRangeSelector& s, int i) { return Point(s.m_rcHandle[i].x + 7, s.m_rcHandle[i].y + 3); }
  std::vector<int> Positions(const CRangeSelector& s) const { return {s.GetLocate(), s.GetLocate() + 4}; }
};

TEST_F(RangeSelectorTest, HandlesKeepTheirOrderAndStayOnTheScale) {
  const struct {
    const char* what;
    int handle, toX;
    std::vector<int> expected;
  } cases[] = {
      {"inner handle past its neighbour", 1, 180, {35000, 43000, 43000, 46000}},
      {"first handle left of the bar", 0, -50, {0, 39000, 43000, 46000}},
      {"last handle right of the bar", 3, 400, {35000, 39000, 43000, 65535}},
      {"inner handle below its neighbour", 2, 8 + 88, {35000, 39000, 39000, 46000}},
      {"a handle within its room", 2, 8 + 130, {35000, 39000, 130 * 65535 / 200, 46000}},
  };
  for (const auto& c : cases) {
    CRangeSelector s;
    Make(s);
    Drag(s, Handle(s, c.handle), Point(c.toX, Handle(s, c.handle).y));
    EXPECT_EQ(Positions(s), c.expected) << c.what;
  }
}

TEST_F(RangeSelectorTest, TheWholeRangeMovesTogetherAndStopsAtTheEnds) {
  CRangeSelector s;
  Make(s);
  const int spacing = s.m_rcHandle[3].x - s.m_rcHandle[0].x;
  // Press inside the range, between the inner handles' columns, away from the handles' row.
  const Point inside(8 + 41000 * 200 / 65535, 12);
  Drag(s, inside, Point(inside.x - 500, 12));
  EXPECT_EQ(s.GetLocate()[0], 0);
  EXPECT_EQ(s.m_rcHandle[3].x - s.m_rcHandle[0].x, spacing);
  Drag(s, Point(8 + (s.GetLocate()[0] + s.GetLocate()[3]) / 2 * 200 / 65535, 12), Point(600, 12));
  // The bar's last column is 8 + 200 - 1; the handles sit on its last row, 8 + 24 - 1.
  EXPECT_EQ(s.m_rcHandle[3].x, 207 - 7);
  EXPECT_EQ(s.m_rcHandle[3].y, 31 - 7);
  EXPECT_EQ(s.m_rcHandle[3].x - s.m_rcHandle[0].x, spacing);
  EXPECT_LE(s.GetLocate()[3], 65535);
}

TEST_F(RangeSelectorTest, TheMarkerSetsTheOffsetAndTurnsTheColours) {
  CRangeSelector s;
  Make(s);
  const CPixel8 before = At(s, 20, 20);
  const Point marker(s.m_rcHandle[CRangeSelector::kMarker].x + 6, s.m_rcHandle[CRangeSelector::kMarker].y + 6);
  Drag(s, marker, Point(1000, marker.y));
  EXPECT_EQ(s.GetOffset(), 65535);
  Drag(s, Point(s.m_rcHandle[CRangeSelector::kMarker].x + 6, marker.y), Point(8 + 50, marker.y));
  EXPECT_EQ(s.GetOffset(), 50 * 65536 / 200);
  const CPixel8 after = At(s, 20, 20);
  EXPECT_NE(before.r * 65536 + before.g * 256 + before.b, after.r * 65536 + after.g * 256 + after.b);
  // A column's colour is the hue at its position less the offset.
  EXPECT_EQ(At(s, 20, 20).r, s.GetPixelColorByPos(s.ScreenToPos(20)).r);
}

TEST_F(RangeSelectorTest, OneMessagePerDragEndedByTheButton) {
  CRangeSelector s;
  Make(s);
  const Point h = Handle(s, 1);
  Drag(s, h, h);  // nothing moved: still one message
  EXPECT_EQ(Sent(SPM_RANGE_CHANGED).size(), 1u);
  EXPECT_EQ(Sent(SPM_RANGE_CHANGED)[0].wParam, 31u);
  s.OnMouseMove(h, mouse);
  s.OnLButtonDown(h, mouse);
  s.OnMouseMove(Point(h.x + 20, h.y), mouse);
  s.OnLossMouseCapture();
  EXPECT_EQ(Sent(SPM_RANGE_CHANGED).size(), 1u);
  EXPECT_EQ(s.m_nDragIndex, CRangeSelector::kNothing);
  // SetLocate is silent.
  s.SetLocate(1, 2, 3, 4, 5);
  EXPECT_EQ(Sent(SPM_RANGE_CHANGED).size(), 1u);
  EXPECT_EQ(Positions(s), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RangeSelectorTest, ADisabledSelectorIsFaintAndIgnoresTheMouse) {
  CRangeSelector s;
  Make(s);
  EXPECT_EQ(At(s, 20, 20).a, 255);
  s.Enable(false);
  clock.Render(s);
  EXPECT_EQ(At(s, 20, 20).a, 78);
  Drag(s, Handle(s, 1), Point(200, Handle(s, 1).y));
  EXPECT_EQ(s.GetLocate()[1], 39000);
  EXPECT_TRUE(Sent(SPM_RANGE_CHANGED).empty());
}

TEST_F(RangeSelectorTest, ASelectorWithoutABarDividesByNothing) {
  CRangeSelector s;
  Make(s, 16);
  EXPECT_EQ(s.ScreenToPos(5), 0);
  s.m_nDragIndex = CRangeSelector::kMarker;
  EXPECT_FALSE(s.AdjustDrag(10));
}
}  // namespace
