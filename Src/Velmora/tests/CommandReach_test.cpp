// Every command the edit page runs is within the user's reach, worked out from the program's
// own tables: the page's command table against what its menus (the column's panel menus and
// the main menu with every submenu), its tool cells and its shortcuts post, and every
// registered dialog class against the commands that open it. A command or a dialog added
// without a control fails here. The background effects the extraction hand-over applies are
// each offered by the after-extraction dialog's menu as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "AfterMattingDlg.h"
#include "CommandIDs.h"
#include "EditDialogs.h"
#include "EditMenus.h"
#include "ExtractionHandOver.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {

// The ids of a menu's rows, its submenus' included.
void Collect(const CSMenu& menu, std::set<unsigned int>* ids) {
  for (const auto& item : menu.m_rgpItems) {
    if (item->nID) ids->insert(item->nID);
    if (item->pSubMenu) Collect(*item->pSubMenu, ids);
  }
}

class CommandReachTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    g_MenuImage.Free();
    ASSERT_TRUE(g_MenuImage.Create(g_App.m_ImageRes.GetSkinPath(L"menuicon.png"), 16));
    m_SavedFactory = EditDialogFactory();
    EditDialogFactory() = [this](const EDIT_DIALOG_REQUEST& r) { m_rgOpened.insert(r.strClass); };
  }
  void TearDown() override {
    EditDialogFactory() = m_SavedFactory;
    g_MenuImage.Free();
    ToolHarness::TearDown();
  }

  // What the page's controls post: every menu the column pops up, the main menu with its
  // submenus, built on a document that shows every row (a selection, a history with steps).
  std::set<unsigned int> Posted() {
    CBVDoc& doc = page->m_Doc;
    EXPECT_TRUE(doc.m_Selection.Create(40, 30));
    std::set<unsigned int> ids;
    CSAdjustPage& column = page->m_AdjustPage;
    Collect(*column.PrepareEditMenu(), &ids);
    for (const auto& button : column.m_Panel.m_rgItems) {
      if (button->nID == CSAdjustPage::kMainMenuButton) continue;
      CSMenu* slots[] = {&column.m_SubMenus[CSAdjustPage::kPanelSubs], &column.m_SubMenus[CSAdjustPage::kPanelSubs + 1],
                         &column.m_SubMenus[CSAdjustPage::kPanelSubs + 2]};
      PrepareMenu(&column.m_PanelMenu, int(button->nID), slots, &doc, &page->m_History);
      Collect(column.m_PanelMenu, &ids);
    }
    for (const CSEditPage::SHORTCUT& key : CSEditPage::Shortcuts()) ids.insert(key.nCommand);
    doc.m_Selection.Free();
    return ids;
  }

  // The tools the tool page has cells for.
  std::set<const CTool*> ToolCells() const {
    std::set<const CTool*> tools;
    for (const auto& cell : page->m_ToolPage.m_Panel.m_rgItems) {
      for (const CTool* tool : g_Tools.m_rgpTools) {
        if (tool->m_nID == cell->nID) tools.insert(tool);
      }
    }
    return tools;
  }

  EditDialogRun m_SavedFactory;
  std::set<std::string> m_rgOpened;
};

TEST_F(CommandReachTest, EveryCommandOfThePageHasAControl) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  const std::set<unsigned int> posted = Posted();
  const std::set<const CTool*> cells = ToolCells();
  for (const auto& [id, run] : CSEditPage::Commands()) {
    if (posted.count(id)) continue;
    // Not posted by a row or a key: only a command that hosts a tool with a cell of its own.
    page->m_ToolPage.SelectTool(nullptr);
    page->OnCommand(id);
    const CPreviewObject* hosted = view->GetObject();
    const bool cell = hosted && std::any_of(cells.begin(), cells.end(), [&](const CTool* t) { return t == hosted; });
    EXPECT_TRUE(cell) << "command " << id << " has no menu row, key or tool cell";
  }
}

TEST_F(CommandReachTest, EveryRegisteredDialogIsOpenedByAPostedCommand) {
  const std::set<unsigned int> posted = Posted();
  // On a document without layers the quick edits and the tools do nothing; the dialog
  // commands still ask the factory for their class.
  page->m_Doc.Free();
  // What they post for other sprites (a save, a print) is not delivered.
  for (const unsigned int id : posted) {
    if (CSEditPage::Commands().count(id)) page->OnCommand(id);
    wnd.DropQueued();
  }
  for (const auto& [name, run] : EditDialogClasses()) {
    EXPECT_TRUE(m_rgOpened.count(name)) << name << " is opened by no command a control posts";
  }
}

TEST_F(CommandReachTest, TheRedEyeCellHostsItsTool) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  CPanelSprite& cells = page->m_ToolPage.m_Panel;
  const wxSharedPtr<_PANEL_ITEM_> redEye = cells.GetItem(g_Tools.m_RedeyeTool.m_nID);
  ASSERT_TRUE(redEye);
  page->m_ToolPage.SendMessage(SPM_PANEL_ITEM_CLICKED, g_Tools.m_RedeyeTool.m_nID, 0, &cells);
  EXPECT_EQ(view->GetObject(), &g_Tools.m_RedeyeTool);
  EXPECT_TRUE(redEye->bChecked);
}

TEST_F(CommandReachTest, TheAfterExtractionMenuOffersEveryEffectTheHandOverApplies) {
  CAfterMattingDlg dialog;
  ASSERT_TRUE(dialog.PreparePopupBkMenu());
  std::set<unsigned int> offered;
  Collect(dialog.m_Menu, &offered);
  int mapped = 0;
  for (int code = 0; code < 1000; ++code) {
    if (!BackgroundEffectCommand(code)) continue;
    ++mapped;
    EXPECT_TRUE(offered.count(unsigned(code))) << "effect code " << code << " has no menu row";
  }
  EXPECT_GT(mapped, 0);
}

}  // namespace
