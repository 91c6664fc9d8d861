// Ctrl+Shift+F12 writes the window's layout to the log, and it reads back to where things are.
#include "LayoutLog.h"

#include <chrono>
#include <functional>
#include <thread>

#include "JobWatch.h"
#include "ListSprite.h"
#include "PanelSprite.h"
#include "RenderWindowHooks.h"
#include "SButton.h"
#include "TreeTestSupport.h"
#include "WidgetTestSupport.h"

namespace {

class LayoutLogTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().WriteLog = [this](const wchar_t* line) { m_log.push_back(WideToUtf8(line)); };
    parent.MoveSprite(20, 30, 400, 300);
    ASSERT_TRUE(panel.Create(&parent, nullptr, 50, Rect(10, 10, 300, 60), 2));
    Adopt(&panel);
    ASSERT_TRUE(panel.AddItem(7, Rect(0, 0, 100, 60), 1, L"Open", nullptr, nullptr));
    ASSERT_TRUE(panel.AddItem(8, Rect(100, 0, 100, 60), 1, L"Save", nullptr, nullptr));
    panel.EnableItem(8, 0);
    ASSERT_TRUE(button.Create(&parent, nullptr, 60, Rect(5, 100, 80, 24), 2, L"Apply now", nullptr, false));
    Adopt(&button);
    button.Enable(false);
    ASSERT_TRUE(hidden.Create(&parent, nullptr, 70, Rect(5, 200, 80, 24), 2, L"Hidden", nullptr, false));
    Adopt(&hidden);
    hidden.ShowSprite(false);
    // The canvas's origin on the screen is what the two pointer readings differ by.
    wnd.m_ptScreenPointer = Point(500, 400);
    wnd.m_ptPointer = Point(100, 50);
  }
  void TearDown() override { RenderWindowHooks() = m_SavedHooks; }
  void Press(bool control, bool shift) {
    KeyEvent key;
    key.keyCode = WXK_F12;
    key.modifiers.control = control;
    key.modifiers.shift = shift;
    key.timestamp = ++m_nTime * 1000;
    wnd.OnKeyDown(key);
  }

  CRenderWindowHooks m_SavedHooks;
  std::vector<std::string> m_log;
  long m_nTime = 0;
  CPanelSprite panel;
  CSButton button, hidden;
};

TEST_F(LayoutLogTest, TheKeyWritesWhereEachVisibleSpriteAndItemIs) {
  Press(true, true);
  const std::optional<LAYOUT> layout = LastLayout(m_log);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->ptOrigin, Point(400, 350));
  EXPECT_EQ(layout->Screen(Point(10, 20)), "410 370");

  const LAYOUT_ENTRY* const owner = layout->Find("sprite", "CPanelSprite", 50);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->rect, Rect(30, 40, 300, 60));
  const LAYOUT_ENTRY* const save = layout->Find("item", "", 8, layout->IndexOf(owner));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->rect, Rect(130, 40, 100, 60));
  EXPECT_FALSE(save->bEnabled);
  EXPECT_EQ(save->strText, "Save");
  EXPECT_TRUE(layout->Find("item", "", 7, layout->IndexOf(owner))->bEnabled);

  const LAYOUT_ENTRY* const apply = layout->Find("sprite", "CSButton", 60);
  ASSERT_TRUE(apply);
  EXPECT_EQ(apply->rect, Rect(25, 130, 80, 24));
  EXPECT_EQ(apply->strText, "Apply now");
  EXPECT_FALSE(apply->bEnabled);
  EXPECT_EQ(layout->rgEntries[size_t(apply->nParent)].nID, 1u);
  // The panel's items are inside the parent, but not its own children.
  const int top = apply->nParent;
  EXPECT_EQ(layout->Find("item", "", 8, top), save);
  EXPECT_FALSE(layout->Find("item", "", 8, top, true));
  EXPECT_EQ(layout->Find("sprite", "CSButton", 60, top, true), apply);
  EXPECT_FALSE(layout->Find("sprite", "CSButton", 70));
}

// The window line tells how long ago the render thread last passed a frame: a display held up
// while the keys are still answered shows there.
TEST_F(LayoutLogTest, TheWindowLineTellsHowLongAgoAFrameWasPassed) {
  Press(true, true);
  EXPECT_EQ(LastLayout(m_log)->nFrameAgeMs, -1);
  wnd.SetClientSizeCache(Size(800, 600));
  wnd.RenderOneTime(1);  // makes the canvas
  wnd.RenderOneTime(2);
  Press(true, true);
  const long long fresh = LastLayout(m_log)->nFrameAgeMs;
  EXPECT_GE(fresh, 0);
  EXPECT_LT(fresh, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Press(true, true);
  EXPECT_GE(LastLayout(m_log)->nFrameAgeMs, fresh + 50);
}

// The window line tells the work going (the busy ring, the algorithm thread's runs) and how
// long ago any of it moved: a job stuck behind a window that still draws shows there.
TEST_F(LayoutLogTest, TheWindowLineTellsTheWorkGoingAndHowLongItHasBeenStill) {
  const struct {
    const char* what;
    std::function<void()> act;
    int waitMs;
    bool ring;
    int runs;
    bool going;  // whether an age is told; when it is, it is at least waitMs
  } steps[] = {
      {"nothing going", [] {}, 0, false, 0, false},
      {"the ring shown", [this] { wnd.BeginWaitCursor(Rect()); }, 60, true, 0, true},
      {"a run started under it", [] { g_JobWatch.Started(); }, 0, true, 1, true},
      {"the ring ends, the run stays", [this] { wnd.EndWaitCursor(); }, 60, false, 1, true},
      {"the run reports progress", [] { g_JobWatch.Moved(); }, 0, false, 1, true},
      {"the run ends", [] { g_JobWatch.Ended(); }, 60, false, 0, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    std::this_thread::sleep_for(std::chrono::milliseconds(step.waitMs));
    Press(true, true);
    const std::optional<LAYOUT> layout = LastLayout(m_log);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->bBusyRing, step.ring);
    EXPECT_EQ(layout->nRuns, step.runs);
    if (step.going) {
      EXPECT_GE(layout->nStillMs, step.waitMs);
    } else {
      EXPECT_EQ(layout->nStillMs, -1);
    }
  }
  // Each move starts the age again.
  wnd.BeginWaitCursor(Rect());
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  Press(true, true);
  const long long before = LastLayout(m_log)->nStillMs;
  wnd.BeginWaitCursor(Rect());
  Press(true, true);
  EXPECT_LT(LastLayout(m_log)->nStillMs, before);
  wnd.EndWaitCursor();
  wnd.EndWaitCursor();
}

TEST_F(LayoutLogTest, AListWritesTheCellsInViewCutToItsArea) {
  // Two columns of 110 x 130 cells, scrolled down by 100: the first row shows its last 30
  // pixels, the second its first 100, the third none.
  CListSprite list;
  ASSERT_TRUE(list.Create(&parent, nullptr, 80, Rect(150, 100, 230, 130), 2));
  list.MoveSprite(150, 100, 230, 130);
  Adopt(&list);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(list.AddItem((L"photo " + std::to_wstring(i)).c_str(), nullptr, 0), i);
  list.SetShowMode(CListSprite::kThumbs);
  list.CaculateItemSize(true);
  list.m_ptOrigin.y = 100;

  Press(true, true);
  const std::optional<LAYOUT> layout = LastLayout(m_log);
  ASSERT_TRUE(layout);
  const int owner = layout->IndexOf(layout->Find("sprite", "CListSprite", 80));
  ASSERT_GE(owner, 0);
  const struct {
    unsigned int index;
    Rect rect;
  } cells[] = {
      {0, Rect(170, 130, 110, 30)},
      {1, Rect(280, 130, 110, 30)},
      {2, Rect(170, 160, 110, 100)},
      {3, Rect(280, 160, 110, 100)},
  };
  for (const auto& c : cells) {
    const LAYOUT_ENTRY* const row = layout->Find("row", "", c.index, owner, true);
    ASSERT_TRUE(row) << c.index;
    EXPECT_EQ(row->rect, c.rect) << c.index;
    EXPECT_EQ(row->strText, "photo " + std::to_string(c.index)) << c.index;
  }
  EXPECT_FALSE(layout->Find("row", "", 4));
}

// A tree's rows are written where a press chooses them: a press at a row's centre selects that
// row (never the expander beside it, nor the scroll bar), and rows scrolled out are left out.
TEST_F(LayoutLogTest, ATreeWritesTheRowsInViewWhereAPressChoosesThem) {
  // root: a (expanded: a1 (collapsed: a1x), a2), b, c; 20-pixel rows in 50, scrolled by 30.
  CTreeNode root;
  CTreeNode* a = AddTreeNode(&root, L"a", true);
  AddTreeNode(AddTreeNode(a, L"a1"), L"a1x");
  AddTreeNode(a, L"a2");
  AddTreeNode(&root, L"b");
  AddTreeNode(&root, L"c");
  CSTree tree;
  ASSERT_TRUE(tree.Create(&parent, nullptr, 90, Rect(150, 100, 200, 50), 2));
  tree.MoveSprite(150, 100, 200, 50);
  Adopt(&tree);
  tree.SetRoot(&root);
  tree.m_nOrigin = 30;
  tree.UpdateScrollBar();
  ASSERT_TRUE(tree.m_ScrollBar.IsVisible(false));
  clock.Render(tree);

  Press(true, true);
  const std::optional<LAYOUT> layout = LastLayout(m_log);
  ASSERT_TRUE(layout);
  const LAYOUT_ENTRY* const owner = layout->Find("sprite", "CSTree", 90);
  ASSERT_TRUE(owner);
  const struct {
    unsigned int index;
    const char* name;
    int y, h;  // in top coordinates
  } expected[] = {
      {1, "a1", 130, 10},
      {2, "a2", 140, 20},
      {3, "b", 160, 20},
  };
  std::vector<const LAYOUT_ENTRY*> rows;
  for (const LAYOUT_ENTRY& e : layout->rgEntries)
    if (e.strKind == "row" && e.nParent == layout->IndexOf(owner)) rows.push_back(&e);
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    const LAYOUT_ENTRY& row = *rows[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(row.nID, expected[i].index);
    EXPECT_EQ(row.strText, expected[i].name);
    EXPECT_EQ(row.rect.y, expected[i].y);
    EXPECT_EQ(row.rect.height, expected[i].h);
    EXPECT_LE(row.rect.x + row.rect.width, owner->rect.x + tree.m_ScrollBar.m_rectInParent.x);
    // Pressed at its centre as the tree was scrolled when the layout was written.
    tree.m_nOrigin = 30;
    const Point centre(row.rect.x + row.rect.width / 2 - owner->rect.x,
                       row.rect.y + row.rect.height / 2 - owner->rect.y);
    tree.OnMouseMove(centre, mouse);
    tree.OnLButtonDown(centre, mouse);
    tree.OnLButtonUp(centre, mouse);
    EXPECT_EQ(tree.GetCurSelIndex(), int(expected[i].index));
  }
  // a1's expander was not what the press hit.
  EXPECT_FALSE(root.m_rgpChildren[0]->m_rgpChildren[0]->m_bExpanded);
}

TEST_F(LayoutLogTest, OnlyTheFullChordWritesAndTheLastLayoutCounts) {
  Press(true, false);
  Press(false, true);
  EXPECT_FALSE(LastLayout(m_log));
  Press(true, true);
  button.MoveSprite(5, 150, 80, 24);
  Press(true, true);
  const std::optional<LAYOUT> layout = LastLayout(m_log);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Find("sprite", "CSButton", 60)->rect.y, 180);
  // A layout cut off by the end of the log is not taken.
  m_log.push_back("Layout window 0 0 1");
  m_log.push_back("Layout 0 sprite CSolid 1 0 0 10 10 1");
  EXPECT_EQ(LastLayout(m_log)->Find("sprite", "CSButton", 60)->rect.y, 180);
}

}  // namespace
