// The adjustment column of an edit page: its buttons in the normal and the plug-in column, the
// main menu with every menu as a submenu, the pop-ups of the buttons with the edit page as
// owner, the menu bar on activation and the menu bar's enabled states.
#include "SAdjustPage.h"

#include <gtest/gtest.h>

#include <vector>

#include "BVLayer.h"
#include "CommandIDs.h"
#include "EditMenus.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {

// Fixture for an edit page's adjustment column. The harness supplies the page, window and view; on
// top of that the menu icons are loaded, and helpers read the buttons, click one and look at the
// menu that is up.
class AdjustPageTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    // The icon image is a global that outlives a single test, so it is emptied before loading here
    // and again in TearDown, leaving nothing for the next test.
    g_MenuImage.Free();
    ASSERT_TRUE(g_MenuImage.Create(g_App.m_ImageRes.GetSkinPath(L"menuicon.png"), 16));
    // The column is a member of the harness's page, so its address can be taken only after the
    // base SetUp; the fixture does not own it.
    adjust = &page->m_AdjustPage;
  }
  void TearDown() override {
    g_MenuImage.Free();
    ToolHarness::TearDown();
  }
  // The defaulted comparison lets a test check the whole column, order included, in one EXPECT_EQ
  // of vectors.
  struct BUTTON {
    unsigned int id;
    Rect rect;
    bool checked;
    bool operator==(const BUTTON&) const = default;
  };
  std::vector<BUTTON> Buttons() const {
    std::vector<BUTTON> buttons;
    for (const auto& item : adjust->m_Panel.m_rgItems) buttons.push_back({item->nID, item->rect, item->bChecked});
    return buttons;
  }
  // Sends the message of a panel click straight to the column, without pointer or hit test. It is
  // posted, so nothing happens until Deliver works off the queue.
  void Click(unsigned int button) {
    adjust->PostMessage(SPM_PANEL_ITEM_CLICKED, button, 0, &adjust->m_Panel);
    Deliver();
  }
  // The menu shown on top, or null.
  const CSMenuBase* PoppedMenu() const {
    // The last popup counts as the top one. The cast also gives null when that popup is not a
    // menu.
    const auto& popups = wnd.GetPopups();
    return popups.empty() ? nullptr : dynamic_cast<const CSMenuBase*>(popups.back());
  }

  CSAdjustPage* adjust = nullptr;
};

class PluginAdjustPageTest : public AdjustPageTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the flag is in place when the
  // harness does its setup.
  PluginAdjustPageTest() { m_bPluginPage = true; }
};

TEST_F(AdjustPageTest, TheColumnRunsFromTheMainMenuDownToEnhancement) {
  // Rectangles are x, y, width, height. The main menu button is 40 high and those below it 100, so
  // the k-th of them, from 0, starts at 40 + 100 * k, the last at 440.
  EXPECT_EQ(Buttons(), (std::vector<BUTTON>{{1001, Rect(25, 0, 125, 40), true},
                                            {26, Rect(25, 40, 125, 100), false},
                                            {1, Rect(25, 140, 125, 100), false},
                                            {2, Rect(25, 240, 125, 100), false},
                                            {3, Rect(25, 340, 125, 100), false},
                                            {4, Rect(25, 440, 125, 100), false}}));
  const Rect r = adjust->m_rectInParent;
  // The panel leaves the bottom 30 pixels of the column free.
  EXPECT_EQ(adjust->m_Panel.m_rectInParent, Rect(0, 0, r.width, r.height - 30));
  EXPECT_EQ(std::wstring(adjust->m_Panel.GetItem(2)->szTip), Text(L"exposure_tip"));
  EXPECT_EQ(adjust->m_Panel.m_nMinBackgroundLight > 0, true);
  EXPECT_EQ(wnd.m_rgMenuBar, std::vector<std::wstring>{Text(L"menuPhoto")});
}

// On a switch the edit menu is made for the menu bar alone: a window that shows none has none
// made (the main menu button makes it each time it pops) and nothing appended.
TEST_F(AdjustPageTest, AWindowWithoutAMenuBarHasNoEditMenuMadeOnASwitch) {
  // SetUp has already gone through a switch with a menu bar, so the menu and the bar are emptied
  // first; whatever is found afterwards must come from this call.
  wnd.m_bShowsMenuBar = false;
  adjust->m_EditMenu.Free(false);
  wnd.m_rgMenuBar.clear();
  adjust->AfterChangeToCurPage();
  EXPECT_EQ(adjust->m_EditMenu.GetItemCount(), 0u);
  EXPECT_TRUE(wnd.m_rgMenuBar.empty());
  EXPECT_EQ(adjust->PrepareEditMenu()->GetItemCount(), 13u);
}

TEST_F(PluginAdjustPageTest, APluginColumnStartsWithExposureAtTheTopAndLeavesTheMenuBarEmpty) {
  // With 1001, 26 and 1 gone, button 2 moves up from 240 to 0 and the others follow in steps of
  // 100.
  EXPECT_EQ(Buttons(), (std::vector<BUTTON>{{2, Rect(25, 0, 125, 100), false},
                                            {3, Rect(25, 100, 125, 100), false},
                                            {4, Rect(25, 200, 125, 100), false}}));
  EXPECT_TRUE(wnd.m_rgMenuBar.empty());
  adjust->AfterChangeToCurPage();
  EXPECT_TRUE(wnd.m_rgMenuBar.empty());
  // Nor when a tool asks for the photo menu again.
  wnd.m_rgMenuBar = {L"earlier"};
  page->m_View.UpdateTaskbarMenu();
  EXPECT_TRUE(wnd.m_rgMenuBar.empty());
}

TEST_F(AdjustPageTest, TheMainMenuHoldsEveryMenuThenPropertiesAndClose) {
  AddGreyLayers(page->m_Doc, 1);
  ASSERT_TRUE(page->m_Doc.m_Selection.Create(40, 30));
  CSMenu* const menu = adjust->PrepareEditMenu();
  ASSERT_EQ(menu, &adjust->m_EditMenu);
  // A row that opens a submenu: an ordinary row without shortcut, with the submenu flag set.
  auto sub = [](unsigned int id, const wchar_t* key) {
    MENU_ROW r = Row(id, nullptr, key);
    r.submenu = true;
    return r;
  };
  EXPECT_EQ(Rows(*menu), (std::vector<MENU_ROW>{sub(20, L"menuFile"), sub(21, L"menuEdit"), sub(7, L"albumsysmenu"),
                                                Separator(), sub(26, L"masking"), sub(1, L"menuTransform"),
                                                sub(2, L"menuExposure"), sub(3, L"menuColor"),
                                                sub(4, L"menuEnhancement"), sub(6, L"menuSelection"),
                                                Row(18002, nullptr, L"Photo Property", 23), Separator(),
                                                Row(21001, L"C", L"menuClose")}));
  // Each submenu in its slot, filled by its kind for this page's document.
  const struct {
    // index is the row in the main menu, slot the place in m_SubMenus, kind what PrepareMenu fills
    // it with. Rows 3, 10 and 11 are missing because they open no submenu, and slots do not follow
    // row order: masking is row 4 but slot 8.
    int index, slot, kind;
  } subs[] = {{0, 0, 20}, {1, 1, 21}, {2, 2, 7}, {4, 8, 26}, {5, 3, 1}, {6, 4, 2}, {7, 5, 3}, {8, 6, 4}, {9, 7, 6}};
  for (const auto& s : subs) {
    CSMenu* const submenu = menu->m_rgpItems[size_t(s.index)]->pSubMenu;
    EXPECT_EQ(submenu, &adjust->m_SubMenus[s.slot]) << s.kind;
    // The reference menu is built from the same document and history, so both sides see the same
    // state and the rows must match exactly.
    CSMenu expected;
    CSMenu modify, second;
    CSMenu* modifySlot[] = {&modify, &second};
    PrepareMenu(&expected, s.kind, modifySlot, &page->m_Doc, &page->m_History);
    EXPECT_EQ(Rows(*submenu), Rows(expected)) << s.kind;
  }
  // One level deeper: the fifth entry of the selection menu (slot 7) opens slot 12.
  EXPECT_EQ(adjust->m_SubMenus[7].m_rgpItems[4]->pSubMenu, &adjust->m_SubMenus[12]);
  EXPECT_EQ(adjust->m_SubMenus[12].GetItemCount(), 3u);
  // Built again, nothing doubles.
  adjust->PrepareEditMenu();
  // A rebuild that appended without emptying first would show 26 and 6 entries here.
  EXPECT_EQ(menu->GetItemCount(), 13u);
  EXPECT_EQ(adjust->m_SubMenus[12].GetItemCount(), 3u);
}

TEST_F(AdjustPageTest, UndoIsOfferedOnceThereIsAStepToGoBackTo) {
  AddGreyLayers(page->m_Doc, 1);
  // Builds the menu anew on each call, since the enabled states are those of the moment it was
  // built.
  auto edit = [&] {
    adjust->PrepareEditMenu();
    return &adjust->m_SubMenus[CSAdjustPage::kEditSub];
  };
  // The single step is the state the history starts from, so there is nothing before it to undo
  // to; the Backup below adds the second.
  ASSERT_EQ(page->m_History.m_rgSteps.size(), 1u);
  EXPECT_FALSE(FindItem(*edit(), cmd::kUndo)->bEnabled);
  EXPECT_FALSE(FindItem(*edit(), cmd::kRedo)->bEnabled);
  ASSERT_TRUE(page->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0));
  EXPECT_TRUE(FindItem(*edit(), cmd::kUndo)->bEnabled);
  EXPECT_FALSE(FindItem(*edit(), cmd::kRedo)->bEnabled);
}

TEST_F(AdjustPageTest, EveryButtonDropsTheToolAndPopsItsOwnMenuForThePage) {
  AddGreyLayers(page->m_Doc, 2);
  FitView();
  const struct {
    unsigned int button;
    const CSMenu* menu;
    int kind;  // -1: the main menu
  } cases[] = {{1001, &adjust->m_EditMenu, -1}, {26, &adjust->m_PanelMenu, 26}, {1, &adjust->m_PanelMenu, 1},
               {2, &adjust->m_PanelMenu, 2},    {3, &adjust->m_PanelMenu, 3},  {4, &adjust->m_PanelMenu, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // A tool is selected anew for each button, so the null object after the click shows that this
    // very click dropped it.
    page->m_ToolPage.SelectTool(&g_Tools.m_RepairTool);
    ASSERT_EQ(view->GetObject(), &g_Tools.m_RepairTool);
    Click(c.button);
    EXPECT_EQ(view->GetObject(), nullptr);
    ASSERT_EQ(PoppedMenu(), c.menu);
    EXPECT_EQ(c.menu->m_pOwner, page);
    // At the button's top-right corner, opening down and to the right where there is room.
    const Rect button = adjust->m_Panel.GetItem(c.button)->rect;
    const Point corner = adjust->m_Panel.ClientToTop(Point(button.GetRight(), button.y));
    const Rect placed = c.menu->m_rectInParent;
    // A menu that opens to the left touches the corner with its right edge, otherwise with its
    // left one.
    EXPECT_EQ(c.menu->m_bLeftward ? placed.GetRight() : placed.x, corner.x);
    // The anchor is compared instead of the top edge, so the check does not depend on whether the
    // menu opened down or up.
    EXPECT_EQ(c.menu->m_nAnchorY, corner.y);
    // The five lower buttons share one menu object, so the pointer check above cannot tell them
    // apart; only the rows prove it was refilled for this button.
    if (c.kind >= 0) {
      CSMenu expected, first, second;
      CSMenu* slots[] = {&first, &second};
      PrepareMenu(&expected, c.kind, slots, &page->m_Doc, &page->m_History);
      EXPECT_EQ(Rows(adjust->m_PanelMenu), Rows(expected));
    }
    // Closed before the next round, or a leftover menu could pass for the one the next button
    // pops. The cast is needed because the table holds const pointers.
    const_cast<CSMenu*>(static_cast<const CSMenu*>(c.menu))->CancelMenu(false);
    Deliver();
    EXPECT_EQ(PoppedMenu(), nullptr);
  }
  // The transform menu of a two-layer document keeps its whole-canvas commands off.
  Click(1);
  EXPECT_FALSE(FindItem(adjust->m_PanelMenu, cmd::kFreeRotate)->bEnabled);
}

TEST_F(AdjustPageTest, TheMenuBarFollowsTheDocumentAndTheClipboard) {
  CFormatClipboard clipboard;
  AddGreyLayers(page->m_Doc, 1);
  // Checks that the column really answered for the command before returning the state; otherwise a
  // default value could pass for an answer.
  auto enabled = [&](unsigned int id) {
    UpdateMenuEvent e;
    e.id = int(id);
    EXPECT_TRUE(adjust->OnUpdateMenu(e)) << id;
    EXPECT_TRUE(e.enableSet) << id;
    return e.enabled;
  };
  EXPECT_FALSE(enabled(cmd::kUndo));
  EXPECT_FALSE(enabled(cmd::kRedo));
  EXPECT_FALSE(enabled(cmd::kPaste));
  for (const unsigned int id : {cmd::kFreeRotate, cmd::kLensDistortion, cmd::kFreeCrop, cmd::kContentAwareResize}) {
    EXPECT_TRUE(enabled(id)) << id;
  }
  // Backup makes a second step and Restore(0) goes back to the first, which leaves a step to redo
  // and none to undo.
  ASSERT_TRUE(page->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0));
  ASSERT_TRUE(page->m_History.Restore(0, true));
  clipboard.m_Formats = {ClipboardFormat::FileNames};
  // Back at the opening step, which had no layer yet.
  AddGreyLayers(page->m_Doc, 2);
  EXPECT_FALSE(enabled(cmd::kUndo));
  EXPECT_TRUE(enabled(cmd::kRedo));
  EXPECT_TRUE(enabled(cmd::kPaste));
  // The same four commands that were on with one layer are off with two.
  for (const unsigned int id : {cmd::kFreeRotate, cmd::kLensDistortion, cmd::kFreeCrop, cmd::kContentAwareResize}) {
    EXPECT_FALSE(enabled(id)) << id;
  }
  UpdateMenuEvent other;
  // For a command whose state the column does not decide, enableSet must stay false.
  other.id = int(cmd::kRotateRight);
  adjust->OnUpdateMenu(other);
  EXPECT_FALSE(other.enableSet);
}

}  // namespace
