// The outline-edit tool and the freehand keep/drop outline through the real view: the add and
// remove arithmetic with restored colours, the closing cursor and click, removing
// points, Escape and leaving the tool, the double click, outlines too short to apply, the
// history step's rectangle and its undo, and the freehand tool's either-button outlines.
#include <algorithm>
#include <vector>

#include <wx/defs.h>

#include "MaskFreeSelTool.h"
#include "MaskToolTestSupport.h"
#include "ModifySelectTool.h"

namespace {
constexpr uint32_t kModifyW = 120, kModifyH = 90;

// The working colours differ from the source's, so that a restore shows.
CPixel16 Source(uint32_t x, uint32_t y) { return CPixel16(uint16_t(x * 500), uint16_t(y * 700), 30000, 40000); }

class ModifySelectToolTest : public MaskToolTest {
 protected:
  // A kModifyW x kModifyH document in a 300 x 260 view: at 100 % document (x, y) lies under view (x, y + 40).
  void Enter() {
    Make(kModifyW, kModifyH, Source, 300, 260);
    for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) {
      CPixel16& p = doc.m_Image.m_pBuffer[i];
      p = CPixel16(1000, 2000, 3000, p.a);
    }
    MakeHistory();
    ASSERT_TRUE(tool.Create(3020, nullptr, L"Edit outline"));
    tool.m_bSmartEdge = false;
    ASSERT_TRUE(Select(&tool));
  }
  // Three corners clicked, then closed by a click next to the first one.
  void Triangle() {
    if (!tool.m_bSelecting) Click(Point(10, 10));
    for (const Point p : {Point(60, 10), Point(10, 60)}) {
      Move(p);
      Click(p);
    }
    Move(Point(11, 11));
    ASSERT_TRUE(tool.m_bNearStart);
    Click(Point(11, 11));
  }
  std::vector<CPixel16> Pixels() const { return {doc.m_Image.m_pBuffer, doc.m_Image.m_pBuffer + doc.m_Image.m_nTotalPixel}; }

  CModifySelectTool tool;
};

TEST_F(ModifySelectToolTest, AnOutlineAddsOrRemovesByItsCoverage) {
  Enter();
  const struct {
    bool add, restore;
    uint8_t c;
    uint16_t before, alpha;
    bool sourceColour;
  } cases[] = {
      {false, true, 255, 40000, 0, false},
      {false, true, 100, 40000, uint16_t(40000 * 155 / 255), false},
      {true, false, 255, 40000, 65535, false},
      {true, true, 255, 40000, 65535, true},
      {true, true, 100, 40000, uint16_t((100 * 65535 + 40000 * 155) / 255), false},
      {false, true, 0, 40000, 40000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "add " << c.add << " c " << int(c.c));
    const uint32_t x = 30, y = 20;
    CPixel16& p = *doc.m_Image.GetBuffer(x, y);
    p = CPixel16(1000, 2000, 3000, c.before);
    ASSERT_TRUE(tool.m_SelMask.Create(kModifyW, kModifyH));
    std::fill_n(tool.m_SelMask.m_pBuffer, tool.m_SelMask.m_nTotalPixel, uint8_t(0));
    tool.m_SelMask.Set(x, y, c.c);
    tool.m_bAdd = c.add;
    tool.m_bRestoreColor = c.restore;
    const int steps = history.GetTotalStep();
    tool.ApplyMask();
    EXPECT_EQ(p.a, c.alpha);
    if (c.sourceColour) {
      EXPECT_EQ(p, CPixel16(Source(x, y).r, Source(x, y).g, Source(x, y).b, 65535));
    } else if (!c.add || !c.restore) {
      EXPECT_EQ(p, CPixel16(1000, 2000, 3000, c.alpha));
    } else {
      const int h = c.alpha >> 8;
      EXPECT_EQ(p.r, (Source(x, y).r * h + 1000 * (255 - h)) / 255);
    }
    // An empty polygon records nothing; every other outline one image step.
    EXPECT_EQ(history.GetTotalStep(), steps + (c.c ? 1 : 0));
    EXPECT_EQ(tool.m_Changed.Get(x, y), p.a != c.before ? 255 : 0);
  }
}

TEST_F(ModifySelectToolTest, TheCursorShowsWhenAClickClosesAndTheClosingClickApplies) {
  Enter();
  // How near closes, at every zoom, is the outline base's; the cursor shows it.
  tool.BeginSelection();
  tool.m_rgPoints = {Point(60, 45)};
  const struct {
    Point q;
    bool near;
  } cases[] = {{{60, 45}, true}, {{63, 42}, true}, {{57, 48}, true}, {{64, 45}, false}, {{60, 41}, false}};
  for (const auto& c : cases) {
    Move(c.q);
    EXPECT_EQ(tool.m_bNearStart, c.near) << c.q.x << "," << c.q.y;
    EXPECT_EQ(tool.GetCursorId(), c.near ? 3 : 1) << c.q.x << "," << c.q.y;
  }
  tool.OnChar(WXK_ESCAPE);
  // Shift held as the outline starts adds (the keys are not read while drawing); the closing
  // click applies.
  KeyState(WXK_SHIFT, true);
  mouse.modifiers.shift = true;
  Move(Point(5, 5));
  Click(Point(10, 10));
  KeyState(WXK_SHIFT, false);
  mouse.modifiers.shift = false;
  Triangle();
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_TRUE(tool.m_rgPoints.empty());
  EXPECT_EQ(doc.m_Image.GetPixel(20, 20).a, 65535);
  EXPECT_EQ(doc.m_Image.GetPixel(100, 80).a, 40000);
  EXPECT_EQ(Kinds(), "0 1 ");
}

TEST_F(ModifySelectToolTest, DroppedOrShortOutlinesChangeNothing) {
  Enter();
  const std::vector<CPixel16> before = Pixels();
  // Escape while drawing.
  Click(Point(10, 10));
  Click(Point(60, 10));
  EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_FALSE(tool.OnChar('a'));
  // Leaving the tool while drawing.
  Click(Point(10, 10));
  Click(Point(60, 10));
  Click(Point(60, 60));
  view.SelectTool(nullptr);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  ASSERT_TRUE(Select(&tool));
  // Removing the last point ends the outline and lets the pointer go.
  Click(Point(10, 10));
  Click(Point(60, 10));
  view.OnRButtonDown(V(Point(60, 10)), mouse);
  view.OnRButtonUp(V(Point(60, 10)), mouse);
  EXPECT_TRUE(tool.m_bSelecting);
  EXPECT_EQ(tool.m_rgPoints.size(), 1u);
  view.OnRButtonDown(V(Point(60, 10)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  view.OnRButtonUp(V(Point(60, 10)), mouse);
  // One point, or two (a line no fill accepts), closed by a double click.
  for (const int n : {1, 2}) {
    for (int i = 0; i < n; ++i) Click(Point(10 + 50 * i, 10));
    tool.OnDbClick(true, V(Point(60, 10)), mouse);
    EXPECT_FALSE(tool.m_bSelecting);
    EXPECT_TRUE(tool.m_rgPoints.empty());
  }
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(Kinds(), "0 ");
}

TEST_F(ModifySelectToolTest, ADoubleClickAppliesAndTheStepRunsToTheBottomRightAndUndoes) {
  Enter();
  const std::vector<CPixel16> before = Pixels();
  Move(Point(3, 3));
  for (const Point p : {Point(10, 8), Point(30, 8), Point(30, 20)}) Click(p);
  tool.OnDbClick(true, V(Point(30, 20)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_EQ(doc.m_Image.GetPixel(25, 12).a, 0);
  ASSERT_EQ(Kinds(), "0 1 ");
  // The step holds the rectangle from the outline's top-left to the document's corner.
  history.Undo();
  EXPECT_EQ(Pixels(), before);
  history.Redo();
  EXPECT_EQ(doc.m_Image.GetPixel(25, 12).a, 0);
  const CMaskHistory::INDEX& step = history.m_rgIndex.back();
  // int32 x, y, width, height lead the image block.
  std::FILE* file = std::fopen(wxString(history.m_szFileName).utf8_str(), "rb");
  ASSERT_NE(file, nullptr);
  int32_t rect[4] = {};
  std::fseek(file, long(step.nOffset), SEEK_SET);
  ASSERT_EQ(std::fread(rect, sizeof(int32_t), 4, file), 4u);
  std::fclose(file);
  EXPECT_EQ(rect[0], 10);
  EXPECT_EQ(rect[1], 8);
  EXPECT_EQ(rect[0] + rect[2], int(kModifyW));
  EXPECT_EQ(rect[1] + rect[3], int(kModifyH));
}

TEST_F(ModifySelectToolTest, ARightDragRemovesAFreehandArea) {
  Enter();
  Move(Point(20, 20));
  view.OnRButtonDown(V(Point(20, 20)), mouse);
  EXPECT_TRUE(tool.m_bFreehand);
  EXPECT_EQ(tool.GetCursorId(), 15);
  for (const Point p : {Point(20, 20), Point(21, 21), Point(60, 20), Point(60, 60), Point(20, 60)}) Move(p);
  EXPECT_EQ(tool.m_rgPoints.size(), 4u);
  view.OnRButtonUp(V(Point(20, 60)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.m_bFreehand);
  EXPECT_EQ(doc.m_Image.GetPixel(40, 40).a, 0);
  EXPECT_EQ(Kinds(), "0 1 ");
}

// The same outline dragged with the left button: freehand from the press, applied on release.
TEST_F(ModifySelectToolTest, ALeftDragRemovesAFreehandArea) {
  Enter();
  Move(Point(20, 20));
  MouseEvent held;
  held.leftDown = true;
  view.OnLButtonDown(V(Point(20, 20)), held);
  EXPECT_FALSE(tool.m_bFreehand);
  for (const Point p : {Point(60, 20), Point(60, 60), Point(20, 60)}) view.OnMouseMove(V(p), held);
  EXPECT_TRUE(tool.m_bFreehand);
  EXPECT_EQ(tool.m_rgPoints.size(), 4u);
  view.OnLButtonUp(V(Point(20, 60)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.m_bFreehand);
  EXPECT_EQ(doc.m_Image.GetPixel(40, 40).a, 0);
  EXPECT_EQ(doc.m_Image.GetPixel(80, 40).a, 40000);
  EXPECT_EQ(Kinds(), "0 1 ");
}

class MaskFreeSelToolTest : public ModifySelectToolTest {
 protected:
  CMaskFreeSelTool free;
};

TEST_F(MaskFreeSelToolTest, EitherButtonDrawsAndItsReleaseApplies) {
  Make(kModifyW, kModifyH, Source, 300, 260);
  ASSERT_TRUE(doc.PrepareMask(3));
  MakeHistory();
  ASSERT_TRUE(history.Backup(255, L"", 0, nullptr));
  ASSERT_TRUE(free.Create(1103, nullptr, L"Keep freehand"));
  ASSERT_TRUE(Select(&free));
  EXPECT_TRUE(free.m_bFreehand);
  const auto outline = [&](bool left, int x0) {
    const Point from(x0, 10);
    if (left) view.OnLButtonDown(V(from), mouse);
    else view.OnRButtonDown(V(from), mouse);
    EXPECT_TRUE(free.m_bSelecting);
    for (const Point p : {from, Point(x0 + 30, 10), Point(x0 + 30, 40), Point(x0, 40)}) Move(p);
    if (left) view.OnLButtonUp(V(Point(x0, 40)), mouse);
    else view.OnRButtonUp(V(Point(x0, 40)), mouse);
    EXPECT_FALSE(free.m_bSelecting);
    EXPECT_TRUE(free.m_bFreehand);
  };
  outline(true, 10);
  EXPECT_EQ(doc.m_rgpChannels[0]->Get(20, 20), 255);
  EXPECT_EQ(doc.m_rgpChannels[0]->Get(60, 20), 0);
  // The next one starts at once, with the other button.
  outline(false, 50);
  EXPECT_EQ(doc.m_rgpChannels[0]->Get(60, 20), 255);
  EXPECT_EQ(history.GetTotalStep(), 3);
}
}  // namespace
