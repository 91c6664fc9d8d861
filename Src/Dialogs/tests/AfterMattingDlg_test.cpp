// The after-extraction page and the masking wizard on the fake window: the tiles for a
// floating and a base layer, the codes each tile and menu entry ends with, the question before
// the cut-out goes, the save button without a document or layer, and the missing pictures.
#include "AfterMattingDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "BVLayer.h"
#include "MatWizardDlg.h"
#include "RenderWindowHooks.h"
#include "WideString.h"
#include "support/DialogFixture.h"

namespace fs = std::filesystem;

namespace {

// Reads a control's value as text. The buffer suits short values such as the check box's 0 or 1.
std::wstring Value(CDialogControl* control) {
  wchar_t text[8] = {};
  control->GetValueString(text, 8, 0);
  return text;
}

class AfterMattingDlgTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    char tmpl[] = "/tmp/velmora-aftermat-XXXXXX";
    // mkdtemp writes the real name over the X's, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    DialogFixture::SetUp();
    // Stands in for the file chooser: it notes the proposed name and always picks cutout.png in
    // the temporary folder, whatever was proposed.
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgProposed.push_back(request.name);
      paths = {Utf8ToWide(m_root + "/cutout.png")};
      return true;
    };
    // Answers with m_nAnswer as it is when the question comes, so a test can change its reply
    // while the dialog is open.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return m_nAnswer;
    };
  }
  void TearDown() override {
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }
  // The dialog made and opened as DoModal would, on doc (may be null).
  void Open(CAfterMattingDlg& dialog, CBVDoc* doc) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_AFTERMAT", Rect()));
    dialog.m_pDoc = doc;
    // The picture always comes from the upper layer of m_doc, even when doc is null or another
    // document, so the cut-out exists in every case.
    dialog.m_pImage = &m_doc.GetLayer(1)->m_Bmp;
    // Both heights are taken before OnInitDialog, which makes the dialog shorter when two tiles
    // are left out.
    m_nHeight = dialog.m_rectInParent.height;
    m_nFrameHeight = dialog.GetCtrlInfo(CAfterMattingDlg::kFrame)->rect.height;
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  static void Click(CDialogSprite& dialog, CPanelSprite& panel, unsigned int id) {
    // Sends the message that a click on a panel item would cause, with no mouse or coordinates
    // involved.
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, id, 0, &panel);
  }
  // A skin folder without the named image, for the duration of f.
  template <class F>
  void WithoutSkinImage(const char* name, F f) {
    // Joining an empty name at the end leaves a trailing slash on the path.
    const fs::path skin = fs::path(m_root) / (std::string("without-") + name) / "";
    fs::create_directories(skin);
    const fs::path shipped(g_App.m_Skin.m_szSkinPath);
    for (const auto& entry : fs::directory_iterator(shipped)) {
      if (entry.path().filename() != name)
        fs::copy(entry.path(), skin / entry.path().filename(), fs::copy_options::recursive);
    }
    // Copied into a string of its own, because the next line overwrites the array. An ASSERT that
    // fails inside f leaves only f, so the path is still put back.
    const std::wstring saved = g_App.m_Skin.m_szSkinPath;
    std::wcsncpy(g_App.m_Skin.m_szSkinPath, skin.wstring().c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
    f();
    std::wcsncpy(g_App.m_Skin.m_szSkinPath, saved.c_str(), std::size(g_App.m_Skin.m_szSkinPath) - 1);
  }

  std::string m_root;
  int m_nAnswer = CDialogSprite::kIdYes;
  int m_nHeight = 0, m_nFrameHeight = 0;  // the dialog's and the tile frame's, as laid out
  std::vector<std::wstring> m_rgProposed;
};

TEST_F(AfterMattingDlgTest, AFloatingLayerGetsSixTilesAndABaseLayerFour) {
  CBVDoc empty;
  const struct {
    const char* name;
    CBVDoc* doc;
    int layer;
    bool floating;
  } kCases[] = {
      {"floating layer", &m_doc, 1, true},
      {"base layer", &m_doc, 0, false},
      {"no document", nullptr, 0, false},
      {"no layer", &empty, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // This changes m_doc only, so it matters just for the first two cases; the other two pass no
    // document or an empty one.
    m_doc.SetCurLayer(c.layer);
    CAfterMattingDlg dialog;
    Open(dialog, c.doc);
    const Rect frame = dialog.GetCtrlInfo(CAfterMattingDlg::kFrame)->rect;
    // Based on the frame as laid out, not as it is now, because the frame may already have lost a
    // row.
    const int H = m_nFrameHeight / 3;
    const int W = dialog.m_Panel.m_rectInParent.width / 3;
    // Two tiles share the last row of a grid three wide. With W at 100 each is 150 wide; with W at
    // 101 the fraction is dropped and each is 151.
    const int half = int(1.5 * W);
    EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kChangeBack)->rect, Rect(0, 0, 2 * W, H));
    EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kGraphicBack)->rect, Rect(0, H, 2 * W, H));
    EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kBackMenu)->rect, Rect(2 * W, 0, W, H));
    EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kDuplicate)->rect, Rect(2 * W, H, W, H));
    EXPECT_EQ(std::wstring(dialog.m_Panel.GetItem(CAfterMattingDlg::kDuplicate)->szTip), Str(L"matDupTip"));
    if (c.floating) {
      EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kDeleteOutside)->rect, Rect(0, 2 * H, half, H));
      EXPECT_EQ(dialog.m_Panel.GetItem(CAfterMattingDlg::kSeparate)->rect, Rect(half, 2 * H, half, H));
      EXPECT_EQ(dialog.m_rectInParent.height, m_nHeight);
    } else {
      // Without a floating layer the third row's tiles must not exist at all, not merely be
      // hidden.
      EXPECT_FALSE(dialog.m_Panel.GetItem(CAfterMattingDlg::kDeleteOutside));
      EXPECT_FALSE(dialog.m_Panel.GetItem(CAfterMattingDlg::kSeparate));
      // One grid row shorter, the check box and the buttons with it.
      EXPECT_EQ(dialog.m_rectInParent.height, m_nHeight - H);
      EXPECT_EQ(frame.height, m_nFrameHeight - H);
      EXPECT_EQ(dialog.m_Panel.m_rectInParent.height, frame.height);
    }
    // After the dialog shrinks, the check box must still end above the buttons.
    EXPECT_LE(dialog.GetDlgItem(CAfterMattingDlg::kMaskCheck)->m_rectInParent.GetBottom(),
              dialog.GetBottomButtonArea().y);
    // Discard and the save button share the bottom band.
    const Rect band = dialog.GetBottomButtonArea();
    // One pixel is kept free between the buttons: a band 201 wide gives two of 100, the second
    // starting at 101.
    const int e = (band.width - 1) / 2;
    EXPECT_EQ(dialog.GetDlgItem(CDialogSprite::kIdCancel)->m_rectInParent, Rect(band.x, band.y, e, band.height));
    EXPECT_EQ(dialog.GetDlgItem(CAfterMattingDlg::kSaveButton)->m_rectInParent,
              Rect(band.x + e + 1, band.y, e, band.height));
    m_nAnswer = CDialogSprite::kIdYes;
    dialog.OnCancel();
  }
}

// Each row gives the code, whether it is reached through the background menu, and the state of the
// check box. The check box alternates, so both of its states are tried by both routes.
TEST_F(AfterMattingDlgTest, EveryTileAndMenuEntryEndsWithItsCodeAndTheCheckBox) {
  const struct {
    int code;
    bool menu;
    bool mask;
  } kCases[] = {
      {101, false, true}, {103, false, false}, {10, false, true},  {11, false, false}, {12, false, true},
      {102, true, true},  {105, true, false},  {106, true, true},  {108, true, false}, {104, true, true},
      {107, true, false}, {109, true, true},   {110, true, false}, {111, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    m_doc.SetCurLayer(1);
    CAfterMattingDlg dialog;
    Open(dialog, &m_doc);
    dialog.GetDlgItem(CAfterMattingDlg::kMaskCheck)->SetValue(c.mask ? L"1" : L"0");
    if (c.menu) {
      Click(dialog, dialog.m_Panel, CAfterMattingDlg::kBackMenu);
      // The menu opens only when the queued messages are delivered, not within the click itself.
      wnd.DeliverAll();
      ASSERT_FALSE(wnd.GetPopups().empty());
      EXPECT_EQ(wnd.GetPopups().back(), &dialog.m_Menu);
      // Opening the menu must not end the dialog; 0 means that no result is set yet.
      EXPECT_EQ(dialog.GetResult(), 0);
      // Stands for choosing an entry: the menu reports the code as a command, and the dialog ends
      // with it as for a tile.
      dialog.SendMessage(SPM_MENU_COMMAND, unsigned(c.code), 0, &dialog.m_Menu);
    } else {
      Click(dialog, dialog.m_Panel, unsigned(c.code));
    }
    wnd.DeliverAll();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_EQ(dialog.m_nChoice, c.code);
    EXPECT_EQ(dialog.m_bMaskAsSelection, c.mask ? 1u : 0u);
  }
  // Choosing what to do with the cut-out never brings up the question about discarding it.
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(AfterMattingDlgTest, TheBackgroundMenuHoldsItsEntriesAndClosingItKeepsTheDialog) {
  CAfterMattingDlg dialog;
  Open(dialog, &m_doc);
  Click(dialog, dialog.m_Panel, CAfterMattingDlg::kBackMenu);
  wnd.DeliverAll();
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_GE(dialog.m_Menu.FindItem(L"B", CAfterMattingDlg::kBackMenu), 0);
  EXPECT_GE(dialog.m_Menu.FindItem(L"F", CAfterMattingDlg::kFilterBack), 0);
  EXPECT_STREQ(dialog.m_Menu.GetItemText(CAfterMattingDlg::kFilmBack), Str(L"Film adjustion"));
  EXPECT_STREQ(dialog.m_Menu.GetItemText(CAfterMattingDlg::kColourBack), Str(L"menuColorAdjust"));
  // Takes the menu away without a command, as when the user dismisses it.
  wnd.RemovePopup(&dialog.m_Menu);
  wnd.DeliverAll();
  EXPECT_EQ(dialog.GetResult(), 0);
  // Opened again, it is filled afresh, not doubled.
  Click(dialog, dialog.m_Panel, CAfterMattingDlg::kBackMenu);
  wnd.DeliverAll();
  EXPECT_STREQ(dialog.m_Menu.GetItemText(CAfterMattingDlg::kBackMenu), Str(L"matBlurBack"));
  wnd.RemovePopup(&dialog.m_Menu);
  dialog.OnCancel();
}

// No leaves the dialog open with the check box as it was. Yes ends it with the cancel result even
// when Enter was pressed, since neither key picks a tile.
TEST_F(AfterMattingDlgTest, EnterAndEscapeBothAskBeforeTheCutOutGoes) {
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "Escape");
    m_rgBoxes.clear();
    CAfterMattingDlg dialog;
    Open(dialog, &m_doc);
    dialog.GetDlgItem(CAfterMattingDlg::kMaskCheck)->SetValue(L"1");
    m_nAnswer = CDialogSprite::kIdNo;
    enter ? dialog.OnOK() : dialog.OnCancel();
    EXPECT_EQ(dialog.GetResult(), 0);
    EXPECT_EQ(Value(dialog.GetDlgItem(CAfterMattingDlg::kMaskCheck)), L"1");
    m_nAnswer = CDialogSprite::kIdYes;
    enter ? dialog.OnOK() : dialog.OnCancel();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
    // One question for each of the two calls, with the same text both times.
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>(2, Str(L"cancelmatwar")));
  }
}

// Saving is a side step: the dialog has no result afterwards and can still be used. The proposed
// name comes from the document's file name and falls back to the untitled text when there is no
// document or no current layer.
TEST_F(AfterMattingDlgTest, TheSaveButtonWritesTheCutOutAndStays) {
  CBVDoc empty;
  const struct {
    const char* name;
    CBVDoc* doc;
    std::wstring proposed;
  } kCases[] = {
      // A PNG name of the photo's own that no file has: never the photo itself.
      {"named after the photo", &m_doc, L"photo-cutout.png"},
      {"no document", nullptr, std::wstring(Str(L"untitle")) + L"-cutout.png"},
      {"no current layer", &empty, std::wstring(Str(L"untitle")) + L"-cutout.png"},
  };
  const std::wstring photo = Utf8ToWide(m_root + "/photo.png");
  // Only the name matters here; photo.png is never created in the folder.
  std::wcsncpy(m_doc.m_szFileName, photo.c_str(), std::size(m_doc.m_szFileName) - 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_doc.SetCurLayer(1);
    m_rgProposed.clear();
    // Removes the previous case's file, so loading it below proves that this case wrote one.
    fs::remove(m_root + "/cutout.png");
    CAfterMattingDlg dialog;
    Open(dialog, c.doc);
    dialog.SendMessage(SPM_BTNCLICKED, CAfterMattingDlg::kSaveButton, 0, nullptr);
    wnd.DeliverAll();
    EXPECT_EQ(m_rgProposed, std::vector<std::wstring>{c.proposed});
    CTarnholtImage8 back;
    ASSERT_TRUE(back.LoadFile(Utf8ToWide(m_root + "/cutout.png")));
    // The saved picture has the width of the upper layer, which is the cut-out, not the whole
    // photo.
    EXPECT_EQ(back.m_nWidth, uint32_t(kUpperLayer.width));
    EXPECT_EQ(dialog.GetResult(), 0);
    dialog.OnCancel();
  }
}

// Both dialogs can still be created without their picture strip; the run itself gives 0.
TEST_F(AfterMattingDlgTest, AMissingPictureStripEndsTheRunWithZero) {
  WithoutSkinImage("aftermat.png", [&] {
    CAfterMattingDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_AFTERMAT", Rect()));
    dialog.m_pDoc = &m_doc;
    EXPECT_EQ(dialog.DoModal(), 0);
  });
  WithoutSkinImage("matwizard.png", [&] {
    CMatWizardDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_MATWIZARD", Rect()));
    EXPECT_EQ(dialog.DoModal(), 0);
  });
}

// The item numbers run from 1 to 3 and the methods from 0 to 2, hence the shift by one in the
// click.
TEST_F(AfterMattingDlgTest, TheWizardsTilesChooseTheMethod) {
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    CMatWizardDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_MATWIZARD", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    const int W = dialog.m_Panel.m_rectInParent.width, H = dialog.m_Panel.m_rectInParent.height;
    // Three rows with a pixel between them: in a panel 300 high they start at 0, 101 and 201 and
    // are 100, 99 and 99 high.
    const int H1 = H / 3, H2 = 2 * H / 3;
    EXPECT_EQ(dialog.m_Panel.GetItem(1)->rect, Rect(0, 0, W, H1));
    EXPECT_EQ(dialog.m_Panel.GetItem(2)->rect, Rect(0, H1 + 1, W, H2 - H1 - 1));
    EXPECT_EQ(dialog.m_Panel.GetItem(3)->rect, Rect(0, H2 + 1, W, H - H2 - 1));
    Click(dialog, dialog.m_Panel, unsigned(method + 1));
    wnd.DeliverAll();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_EQ(dialog.m_nChoice, method);
  }
}

// The stroke method is the choice from the start and Escape leaves it there, so only the result
// tells whether the user accepted it.
TEST_F(AfterMattingDlgTest, TheWizardsEnterTakesTheStrokeAndEscapeNothing) {
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "Escape");
    CMatWizardDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_MATWIZARD", Rect()));
    // The key handler is passed as a step for the modal run, so it acts while the dialog is open.
    EXPECT_EQ(RunModal(dialog, {[&] { enter ? dialog.OnOK() : dialog.OnCancel(); }}),
              enter ? CDialogSprite::kIdOK : CDialogSprite::kIdCancel);
    EXPECT_EQ(dialog.m_nChoice, CMatWizardDlg::METHOD_STROKE);
  }
}

}  // namespace
