// The tree view: the row table over collapsed branches, selection with and without the band,
// keys with wrap-around, the scroll bar's rules, clicks on expanders and names, the parent's
// veto; and the flat list on top of it.
#include "STree.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FlatSimpleList.h"
#include "TreeTestSupport.h"
#include "WidgetTestSupport.h"

namespace {
// A parent that can take row presses for itself.
class CVetoParent : public CMessageSprite {
 public:
  bool OnDirectCallback(unsigned int a, unsigned int b, unsigned int) override {
    if (a == CSTree::kPressCallback) lastRow = int(b);
    return veto;
  }
  bool veto = false;
  int lastRow = -1;
};

class TreeTest : public WidgetTest {
 protected:
  // root: a (expanded: a1, a2 (collapsed: a2x)), b, c (collapsed: c1)
  void SetUp() override {
    WidgetTest::SetUp();
    CTreeNode* a = AddTreeNode(&root, L"a", true);
    AddTreeNode(a, L"a1");
    AddTreeNode(AddTreeNode(a, L"a2"), L"a2x");
    AddTreeNode(&root, L"b");
    AddTreeNode(AddTreeNode(&root, L"c"), L"c1");
  }
  void Make(CSTree& tree, Rect rect = Rect(0, 0, 200, 100), CMessageSprite* owner = nullptr) {
    CMessageSprite* p = owner ? owner : &parent;
    ASSERT_TRUE(tree.Create(p, nullptr, 5, rect, 2));
    p->m_rgpChild.push_back(&tree);
    tree.MoveSprite(rect);
    tree.SetRoot(&root);
    clock.Render(tree);
  }
  std::vector<std::wstring> Names(const CSTree& tree) const {
    std::vector<std::wstring> names;
    for (const TREE_ITEM_FLAT& row : tree.m_rgItems) names.push_back(row.pNode->m_strName.c_str());
    return names;
  }
  void Key(CSTree& tree, int code) {
    KeyEvent e;
    e.keyCode = code;
    tree.OnKeyDown(e);
  }
  void Click(CSTree& tree, Point pt) {
    tree.OnMouseMove(pt, mouse);
    tree.OnLButtonDown(pt, mouse);
    tree.OnLButtonUp(pt, mouse);
  }
  std::vector<long long> Selections() const {
    std::vector<long long> rows;
    for (const SPRITE_MES& m : Sent(SPM_TREE_SELCHANGE)) rows.push_back((long long)m.wParam);
    return rows;
  }
  CTreeNode root;
};

TEST_F(TreeTest, TheTableListsOnlyNodesUnderExpandedAncestors) {
  CSTree tree;
  Make(tree);
  EXPECT_EQ(Names(tree), (std::vector<std::wstring>{L"a", L"a1", L"a2", L"b", L"c"}));
  EXPECT_EQ(tree.m_rgItems[1].nLevel, 2);
  EXPECT_EQ(tree.m_rgItems[0].nLevel, 1);
  EXPECT_TRUE(tree.m_rgItems[1].pNode->m_bmpName.m_pBuffer);
  // Collapsing a drops its rows and the hidden names' bitmaps.
  root.m_rgpChildren[0]->m_bExpanded = false;
  tree.UpdateTable();
  EXPECT_EQ(Names(tree), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_FALSE(root.m_rgpChildren[0]->m_rgpChildren[0]->m_bmpName.m_pBuffer);
  // Sorting by name puts empty names first; by data ascending.
  AddTreeNode(&root, L"");
  root.m_rgpChildren[1]->m_nData = 1;
  root.Sort(0);
  EXPECT_STREQ(root.m_rgpChildren[0]->m_strName.c_str(), L"");
  root.Sort(9);
  EXPECT_STREQ(root.m_rgpChildren.back()->m_strName.c_str(), L"b");
}

TEST_F(TreeTest, KeysMoveTheSelectionAndWrapAround) {
  CSTree tree;
  Make(tree);
  const struct {
    int key;
    int expected;
  } steps[] = {
      {315, 4},  // Up with no selection: the last row
      {317, 0},  // Down from the last: the first
      {317, 1}, {315, 0}, {315, 4}, {312, 4}, {313, 0},
      {367, 4},  // a page of 100 / 20 = 5 rows, held at the last
      {366, 0},
  };
  for (const auto& s : steps) {
    Key(tree, s.key);
    EXPECT_EQ(tree.GetCurSelIndex(), s.expected) << "key " << s.key;
  }
  // Keypad + and - expand and collapse the selected row when it has children.
  Key(tree, 335);
  EXPECT_TRUE(Sent(SPM_TREE_EXPANDED).empty());  // a is open already
  Key(tree, 337);
  ASSERT_EQ(Sent(SPM_TREE_EXPANDED).size(), 1u);
  EXPECT_FALSE(root.m_rgpChildren[0]->m_bExpanded);
  Key(tree, 8);
  ASSERT_EQ(Sent(SPM_TREE_KEY).size(), 1u);
  EXPECT_EQ(Sent(SPM_TREE_KEY)[0].pSender, nullptr);
  EXPECT_EQ(tree.GetCurSelIndex(), 0);
}

TEST_F(TreeTest, SelectingAgainIsSilentOnlyWithTheBand) {
  CSTree tree;
  Make(tree);
  tree.SelectItem(2, true, true);
  tree.SelectItem(2, true, true);
  EXPECT_EQ(Selections(), (std::vector<long long>{2}));
  EXPECT_EQ((CTreeNode*)Sent(SPM_TREE_SELCHANGE)[0].lParam, tree.m_rgItems[2].pNode);
  tree.m_bShowHighlight = false;
  tree.SelectItem(2, true, true);
  EXPECT_EQ(Selections(), (std::vector<long long>{2, 2}));
  // A selection beyond the table is cleared by asking for the node.
  tree.m_nCurSel = 40;
  EXPECT_EQ(tree.GetCurSelNode(), nullptr);
  EXPECT_EQ(tree.GetCurSelIndex(), -1);
  EXPECT_EQ(Selections().back(), -1);
}

TEST_F(TreeTest, ClicksOnTheExpanderToggleAndOnTheNameSelect) {
  CSTree tree;
  Make(tree);
  const TREE_ITEM_FLAT a = tree.m_rgItems[0];
  ASSERT_TRUE(a.bExpander);
  Click(tree, Point((a.nExpanderX + a.nIconX) / 2, 10));
  EXPECT_EQ(Sent(SPM_TREE_EXPANDED).size(), 1u);
  EXPECT_TRUE(Selections().empty());
  Click(tree, Point(a.nTextX + 2, 10));
  EXPECT_EQ(Selections(), (std::vector<long long>{0}));
  // Left of a row's indent hits nothing.
  EXPECT_EQ(tree.GetItemUnderPoint(Point(tree.m_rgItems[1].nExpanderX - 1, 30)), -1);
  EXPECT_EQ(tree.GetItemUnderPoint(Point(tree.m_rgItems[1].nExpanderX, 30)), 1);
  EXPECT_EQ(tree.GetItemUnderPoint(Point(100, 99 + 200)), -1);
  // A drag is no click.
  tree.OnMouseMove(Point(a.nTextX + 2, 50), mouse);
  tree.OnLButtonDown(Point(a.nTextX + 2, 50), mouse);
  tree.OnLButtonUp(Point(a.nTextX + 2, 60), mouse);
  EXPECT_EQ(Selections().size(), 1u);
}

TEST_F(TreeTest, TheParentCanTakeAPressForItself) {
  CVetoParent owner;
  ASSERT_TRUE(owner.Create(nullptr, &wnd, 2, Rect(0, 0, 300, 300), 1));
  wnd.AddTopSprite(&owner);
  owner.veto = true;
  CSTree tree;
  Make(tree, Rect(0, 0, 200, 100), &owner);
  Click(tree, Point(tree.m_rgItems[3].nTextX + 2, 70));
  EXPECT_EQ(owner.lastRow, 3);
  EXPECT_TRUE(wnd.PostedTo(&owner, SPM_TREE_SELCHANGE).empty());
  owner.veto = false;
  Click(tree, Point(tree.m_rgItems[3].nTextX + 2, 70));
  EXPECT_EQ(wnd.PostedTo(&owner, SPM_TREE_SELCHANGE).size(), 1u);
}

TEST_F(TreeTest, TheScrollBarShowsForLongTablesOfTallEnoughTrees) {
  for (int i = 0; i < 20; ++i) AddTreeNode(&root, L"more");
  CSTree low;
  Make(low, Rect(0, 0, 200, 32));
  EXPECT_FALSE(low.m_ScrollBar.m_bVisible);
  low.m_nOrigin = 5000;
  low.UpdateScrollBar();
  EXPECT_EQ(low.m_nOrigin, 5000);  // below 33 pixels nothing is clamped
  CSTree tall;
  Make(tall);
  EXPECT_TRUE(tall.m_ScrollBar.m_bVisible);
  tall.OnMouseWheel(Point(10, 10), -5000);
  EXPECT_EQ(tall.m_nOrigin, 25 * 20 - 100);
  tall.SelectItem(0, true, true);
  EXPECT_EQ(tall.m_nOrigin, 0);  // centred on row 0, held at the top
  // An empty table: keys do nothing and the bar hides.
  CSTree empty;
  CTreeNode none;
  ASSERT_TRUE(empty.Create(&parent, nullptr, 6, Rect(0, 0, 200, 100), 2));
  Adopt(&empty);
  empty.SetRoot(&none);
  Key(empty, 317);
  EXPECT_EQ(empty.GetCurSelIndex(), -1);
  EXPECT_FALSE(empty.m_ScrollBar.m_bVisible);
}

TEST_F(TreeTest, ADragScrollKeepsTheCaptureOutsideTheTree) {
  for (int i = 0; i < 20; ++i) AddTreeNode(&root, L"more");
  CSTree tree;
  Make(tree);
  tree.OnMouseMove(Point(50, 80), mouse);
  tree.OnLButtonDown(Point(50, 80), mouse);
  tree.OnMouseMove(Point(50, 140), mouse);
  EXPECT_EQ(wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{&tree});
  tree.OnMouseMove(Point(50, 40), mouse);
  EXPECT_EQ(tree.m_nOrigin, 40);
  tree.OnMouseMove(Point(250, -20), mouse);
  EXPECT_EQ(tree.m_nOrigin, 100);
  EXPECT_TRUE(tree.m_bDragging);
  tree.OnLButtonUp(Point(250, -20), mouse);
  EXPECT_FALSE(tree.m_bDragging);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class TreeThreads : public TreeTest {};

// As the layer and history pages are pointed at and clicked while the render thread draws them:
// the row under the pointer goes by the places the drawing writes.
TEST_F(TreeThreads, ClicksFindTheirRowsWhileTheTreeIsDrawn) {
  CSTree tree;
  Make(tree);
  // Right of every row's expander and icon: a click there selects.
  const int x = tree.m_rgItems[1].nTextX + 2;
  std::atomic<bool> stop = false;
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      tree.SetRedrawFlag();
      tree.OnRender(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<long long> expected;
  for (int round = 0; round < 40; ++round) {
    const int row = round % 4;
    Click(tree, Point(x, row * 20 + 10));
    expected.push_back(row);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  render.join();
  EXPECT_EQ(Selections(), expected);
}

class FlatListTest : public WidgetTest {};

TEST_F(FlatListTest, RowsDataAndASilentReset) {
  CFlatSimpleList list;
  ASSERT_TRUE(list.Create(&parent, nullptr, 8, Rect(0, 0, 150, 80), 2));
  Adopt(&list);
  list.MoveSprite(Rect(0, 0, 150, 80));
  EXPECT_EQ(list.AddItem(L"one", nullptr), 0);
  EXPECT_EQ(list.AddItem(L"two", nullptr), 1);
  EXPECT_EQ(list.GetCurSelIndex(), -1);
  EXPECT_EQ(list.GetItemData(1), 0u);
  list.SetItemData(1, 77);
  EXPECT_EQ(list.GetItemData(1), 77u);
  EXPECT_EQ(list.m_rgItems[0].nLevel, 0);
  clock.Render(list);
  EXPECT_EQ(At(list, 0, 40), CPixel8(255, 255, 255, 64));
  EXPECT_EQ(At(list, 149, 79), CPixel8(255, 255, 255, 64));
  list.SelectItem(1, true, true);
  const size_t before = Sent(SPM_TREE_SELCHANGE).size();
  list.ResetContents();
  EXPECT_EQ(list.GetCurSelIndex(), -1);
  EXPECT_EQ(list.GetRowCount(), 0);
  EXPECT_EQ(Sent(SPM_TREE_SELCHANGE).size(), before);
  list.AddItem(L"three", nullptr);
  list.SelectItem(0, true, true);
  EXPECT_EQ(Sent(SPM_TREE_SELCHANGE).size(), before + 1);
}
}  // namespace
