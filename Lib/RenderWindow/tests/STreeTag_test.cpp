// The breadcrumb bar: which tags show and how narrow bars shrink them, the sibling menu and its
// order, clicks on ancestors, stale hovers and menu choices after the path changed.
#include "STreeTag.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "TreeTestSupport.h"
#include "WidgetTestSupport.h"

namespace {
class TreeTagTest : public WidgetTest {
 protected:
  // root / home / photos / 2026 / summer, with siblings "autumn" and "winter" beside "summer"
  // and "archive" beside "photos".
  void SetUp() override {
    WidgetTest::SetUp();
    home = AddTreeNode(&root, L"home");
    photos = AddTreeNode(home, L"photos");
    AddTreeNode(home, L"archive");
    year = AddTreeNode(photos, L"2026");
    autumn = AddTreeNode(year, L"autumn");
    summer = AddTreeNode(year, L"summer");
    AddTreeNode(year, L"winter");
  }
  void Make(CSTreeTag& bar, int width) {
    ASSERT_TRUE(bar.Create(&parent, nullptr, 4, Rect(0, 0, width, 24), 2));
    Adopt(&bar);
    bar.MoveSprite(Rect(0, 0, width, 24));
  }
  int Sum(const CSTreeTag& bar) const {
    int total = 0;
    for (int i = 0; i < bar.m_nShowCount; ++i) total += bar.m_rgTags[size_t(i)].nWidth;
    return total;
  }
  // Hovers tag i until its highlight is full, then delivers the hover message.
  void Rest(CSTreeTag& bar, int i) {
    bar.m_nHoverTag = i;
    for (int frame = 0; frame < 12; ++frame) {
      clock.Advance(50);
      clock.Render(bar);
    }
    wnd.DeliverAll();
  }
  std::vector<unsigned> MenuIds(const CSTreeTag& bar) const {
    std::vector<unsigned> ids;
    for (const auto& item : bar.m_Menu.m_rgpItems) ids.push_back(item->nID);
    return ids;
  }
  CTreeNode root, *home, *photos, *year, *autumn, *summer;
};

TEST_F(TreeTagTest, AWideBarShowsTheWholePathWithChevronsBetween) {
  CSTreeTag bar;
  Make(bar, 600);
  bar.SetCurNode(summer);
  EXPECT_EQ(bar.m_nShowCount, 5);
  EXPECT_EQ(bar.m_rgTags[0].pNode, summer);
  EXPECT_EQ(bar.m_rgTags[4].pNode, &root);
  clock.Render(bar);
  // Left to right: root first; the current node's tag is the rightmost.
  EXPECT_EQ(bar.m_rgTags[4].nLeft, 0);
  EXPECT_GT(bar.m_rgTags[0].nLeft, bar.m_rgTags[1].nLeft);
  // Over the current node the arrow, over an ancestor the hand.
  const Point onSummer(bar.m_rgTags[0].nLeft + 5, 12), onHome(bar.m_rgTags[3].nLeft + 5, 12);
  bar.OnMouseMove(onSummer, mouse);
  bar.OnSetCursor(onSummer);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Arrow);
  bar.OnMouseMove(onHome, mouse);
  bar.OnSetCursor(onHome);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Hand);
}

TEST_F(TreeTagTest, ANarrowBarStillShowsThreeTagsShrunkWidestFirst) {
  CSTreeTag bar;
  Make(bar, 60);
  bar.SetCurNode(summer);
  EXPECT_EQ(bar.m_nShowCount, 3);
  EXPECT_LE(Sum(bar), 60);
  EXPECT_GT(Sum(bar), 60 - 4);
  // Shrinking levels the widths: no two differ by more than the 4-pixel step.
  const int a = bar.m_rgTags[0].nWidth, b = bar.m_rgTags[1].nWidth, c = bar.m_rgTags[2].nWidth;
  EXPECT_LE(std::max({a, b, c}) - std::min({a, b, c}), 4);
  clock.Render(bar);  // cut names draw their two dots inside the canvas
  // A lone root shows one tag and opens no menu.
  bar.SetCurNode(&root);
  EXPECT_EQ(bar.m_nShowCount, 1);
  Rest(bar, 0);
  EXPECT_TRUE(bar.m_Menu.m_rgpItems.empty());
  bar.SetCurNode(nullptr);
  clock.Render(bar);
  EXPECT_EQ(At(bar, 5, 12).a, 0);
}

TEST_F(TreeTagTest, RestingOnATagListsItsSiblingsWithItselfLast) {
  CSTreeTag bar;
  Make(bar, 600);
  bar.SetCurNode(summer);
  clock.Render(bar);
  Rest(bar, 0);
  EXPECT_EQ(MenuIds(bar), (std::vector<unsigned>{1, 3, 0, 2}));
  EXPECT_EQ(bar.m_pMenuParent, year);
  EXPECT_EQ(bar.m_nHoverTag, -1);
  // The menu's third command is "winter".
  bar.PostMessage(SPM_MENU_COMMAND, 3, 0, &bar.m_Menu);
  wnd.DeliverAll();
  ASSERT_EQ(Sent(SPM_TAG_CLICKED).size(), 1u);
  EXPECT_EQ((CTreeNode*)Sent(SPM_TAG_CLICKED)[0].lParam, year->m_rgpChildren[2]);
  // After the path changed, a late choice is dropped.
  bar.SetCurNode(photos);
  bar.PostMessage(SPM_MENU_COMMAND, 1, 0, &bar.m_Menu);
  wnd.DeliverAll();
  EXPECT_EQ(Sent(SPM_TAG_CLICKED).size(), 1u);
  // So is a hover that asks for a node no longer on its tag.
  bar.m_Menu.Free(false);
  bar.PostMessage(SPM_TAG_HOVER, 0, (long long)summer, &bar);
  wnd.DeliverAll();
  EXPECT_TRUE(bar.m_Menu.m_rgpItems.empty());
  // A node without siblings opens none.
  CTreeNode lone;
  CTreeNode* only = AddTreeNode(&lone, L"only");
  bar.SetCurNode(only);
  Rest(bar, 0);
  EXPECT_TRUE(bar.m_Menu.m_rgpItems.empty());
}

TEST_F(TreeTagTest, OnlyAPressAndReleaseOnOneAncestorReportsIt) {
  CSTreeTag bar;
  Make(bar, 600);
  bar.SetCurNode(summer);
  clock.Render(bar);
  const Point onYear(bar.m_rgTags[1].nLeft + 5, 12), onHome(bar.m_rgTags[3].nLeft + 5, 12);
  const Point onSummer(bar.m_rgTags[0].nLeft + 5, 12);
  bar.OnMouseMove(onYear, mouse);
  bar.OnLButtonDown(onYear, mouse);
  bar.OnMouseMove(onHome, mouse);
  bar.OnLButtonUp(onHome, mouse);
  EXPECT_TRUE(Sent(SPM_TAG_CLICKED).empty());
  bar.OnMouseMove(onSummer, mouse);
  bar.OnLButtonDown(onSummer, mouse);
  bar.OnLButtonUp(onSummer, mouse);
  EXPECT_TRUE(Sent(SPM_TAG_CLICKED).empty());
  bar.OnMouseMove(onHome, mouse);
  bar.OnLButtonDown(onHome, mouse);
  bar.OnLButtonUp(onHome, mouse);
  ASSERT_EQ(Sent(SPM_TAG_CLICKED).size(), 1u);
  EXPECT_EQ((CTreeNode*)Sent(SPM_TAG_CLICKED)[0].lParam, home);
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class TreeTagThreads : public TreeTagTest {};

// As the album's folder page moves the bar while the render thread draws it: the path, the
// hovered and the pressed tag change between frames.
TEST_F(TreeTagThreads, ThePathHoverAndPressChangeWhileTheBarIsDrawn) {
  CSTreeTag bar;
  Make(bar, 600);
  bar.SetCurNode(summer);
  std::atomic<bool> stop = false;
  // The render thread's part: the bar redrawn frame after frame.
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      bar.SetRedrawFlag();
      bar.OnRender(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  CTreeNode* const path[] = {autumn, photos, summer};
  for (int round = 0; round < 30; ++round) {
    bar.SetCurNode(path[round % 3]);
    const Point at(10 + 40 * (round % 6), 12);
    bar.OnMouseMove(at, mouse);
    bar.OnSetCursor(at);
    bar.OnLButtonDown(at, mouse);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bar.OnLButtonUp(at, mouse);
  }
  stop = true;
  render.join();
  EXPECT_EQ(bar.GetCurNode(), summer);
  EXPECT_EQ(bar.m_rgTags[0].pNode, summer);
}
}  // namespace
