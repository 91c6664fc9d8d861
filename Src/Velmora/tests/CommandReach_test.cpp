// Every command the edit page runs is within the user's reach, worked out from the program's
// own tables: the page's command table against what its menus (the column's panel menus and
// the main menu with every submenu), its tool cells and its shortcuts post, and every
// registered dialog class against the commands that open it. A command or a dialog added
// without a control fails here. Each shortcut, pressed, does the work of the command it stands
// for. The background effects the extraction hand-over applies are each offered by the
// after-extraction dialog's menu as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AfterMattingDlg.h"
#include "ColorPickerDlg.h"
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

// What a press or a command left: each layer's pixels, the selection, the history's place and
// length, the clipboard's picture and what the user was told.
struct OUTCOME {
  std::vector<std::vector<CPixel16>> layers;
  std::vector<uint8_t> selection;
  int step = 0;
  size_t steps = 0;
  uint32_t clipWidth = 0;
  std::vector<CPixel8> clipboard;
  std::vector<std::wstring> told;
  bool operator==(const OUTCOME&) const = default;
};

TEST_F(CommandReachTest, EveryShortcutDoesTheWorkOfItsCommand) {
  CKeepingClipboard clipboard;
  // The network deblurring runs from a program folder without its network, and says so.
  const std::wstring program = g_App.m_szAppPath;
  const std::filesystem::path bare = std::filesystem::path(::testing::TempDir()) / "velmora-keys-no-network";
  std::filesystem::create_directories(bare);
  const auto useProgramFolder = [](const std::wstring& path) {
    std::wcsncpy(g_App.m_szAppPath, path.c_str(), std::size(g_App.m_szAppPath) - 1);
  };
  const auto run = [&](const CSEditPage::SHORTCUT& key, const std::function<void()>& work) {
    if (key.nCommand == cmd::kDeblur) useProgramFolder(bare.wstring() + L"/");
    work();
    Deliver();
    useProgramFolder(program);
  };
  // Each run on a page of its own: one grey layer with its left half selected, a history of
  // three steps at the middle one, a small picture on the clipboard, the keyboard in the view.
  const auto fresh = [&] {
    page->MarkSaved();
    ASSERT_TRUE(CloseEditPage(frame, page));
    page = OpenEditPage(frame, L"keys.png", [](CBVDoc& doc) { AddGreyLayers(doc, 1); });
    ASSERT_TRUE(page);
    view = &page->m_View;
    FitView();
    for (const uint16_t level : {1000, 2000}) {
      *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0) = CPixel16(level, level, level);
      ASSERT_TRUE(page->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0));
    }
    ASSERT_TRUE(page->m_History.Restore(1, true));
    CChannel8& selection = page->m_Doc.m_Selection;
    ASSERT_TRUE(selection.Create(40, 30));
    for (uint32_t i = 0; i < selection.m_nTotalPixel; ++i) selection.m_pBuffer[i] = i % 40 < 20 ? 255 : 0;
    ASSERT_TRUE(clipboard.m_Picture.Create(4, 3));
    std::fill_n(clipboard.m_Picture.m_pBuffer, 12, CPixel8(200, 10, 10, 255));
    clipboard.m_Formats = {ClipboardFormat::Bitmap};
    hooks.m_rgBoxes.clear();
    wnd.SortChildByZOrder();
    wnd.Focus(view, false);
  };
  // Delete asks for the colour it fills with.
  wnd.m_fnModalPass = [this] {
    auto* picker = dynamic_cast<CColorPickerDlg*>(wnd.GetPopups().empty() ? nullptr : wnd.GetPopups().back());
    if (!picker) return;
    {
      CSpriteLock lock(picker);
      picker->m_pxColor = CPixel16(6000, 7000, 8000, 65535);
    }
    picker->OnOK();
  };
  const auto outcome = [&] {
    const CBVDoc& doc = page->m_Doc;
    OUTCOME o;
    for (const auto& layer : doc.m_rgpLayers) {
      o.layers.emplace_back(layer->m_Bmp.m_pBuffer, layer->m_Bmp.m_pBuffer + layer->m_Bmp.m_nTotalPixel);
    }
    if (doc.m_Selection.m_pBuffer) {
      o.selection.assign(doc.m_Selection.m_pBuffer, doc.m_Selection.m_pBuffer + doc.m_Selection.m_nTotalPixel);
    }
    o.step = page->m_History.m_nCurStep;
    o.steps = page->m_History.m_rgSteps.size();
    const CTarnholtImage8& picture = clipboard.m_Picture;
    o.clipWidth = picture.m_nWidth;
    if (picture.m_pBuffer) o.clipboard.assign(picture.m_pBuffer, picture.m_pBuffer + picture.m_nTotalPixel);
    for (const auto& box : hooks.m_rgBoxes) o.told.push_back(box.text);
    return o;
  };
  for (const CSEditPage::SHORTCUT& key : CSEditPage::Shortcuts()) {
    SCOPED_TRACE("key " + std::to_string(key.nKey) + ", command " + std::to_string(key.nCommand));
    ASSERT_NO_FATAL_FAILURE(fresh());
    const OUTCOME before = outcome();
    run(key, [&] { page->OnCommand(key.nCommand); });
    const OUTCOME commanded = outcome();
    EXPECT_FALSE(commanded == before) << "the command does nothing here";

    ASSERT_NO_FATAL_FAILURE(fresh());
    run(key, [&] {
      KeyEvent press = Key(int(key.nKey));
      press.modifiers.control = key.bCtrl;
      press.modifiers.shift = key.bShift;
      wnd.OnKeyDown(press);
      wnd.OnKeyUp(press);
    });
    EXPECT_TRUE(outcome() == commanded) << "the key does other work than its command";
  }
  wnd.m_fnModalPass = nullptr;
  std::filesystem::remove_all(bare);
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
