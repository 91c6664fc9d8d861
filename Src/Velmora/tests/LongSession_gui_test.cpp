// A long session in the running program on a real display: several tabs (one photo open
// twice), the album's search scan, a cut-out page started and cancelled, photos changed, then
// the program left through the album's Exit.
#include <cwchar>

#include "DialogSprite.h"
#include "MaskPage.h"
#include "PhotoCache.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "SMenu.h"
#include "SMessageDlg.h"
#include "StartUpTestSupport.h"
#include "support/EditPageHarness.h"
#include "support/PhotoRecords.h"

namespace {
using namespace std::chrono_literals;

class LongSessionTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    // Each question is put up as the program puts it and answered once it has shown: Yes to
    // leaving the program and to cancelling the cut-out, No to every save.
    const auto ask = RenderWindowHooks().MessageBox;
    RenderWindowHooks().MessageBox = [this, ask](const std::wstring& text, MessageIcon icon, MessageButtons buttons,
                                                 bool check) {
      m_asked.push_back(text);
      const int answer = text == Str(L"closeProgram") || text == Str(L"cancelmatwar") ? CDialogSprite::kIdYes
                                                                                       : CDialogSprite::kIdNo;
      CBrenvikDlg* const wnd = m_pWnd;
      wnd->CallAfterDelay(400, [wnd, answer] {
        for (CPopupSprite* popup : wnd->GetPopups()) {
          if (auto* box = dynamic_cast<CSMessageDlg*>(popup)) box->SendMessage(SPM_BTNCLICKED, unsigned(answer), 0, nullptr);
        }
      });
      return ask(text, icon, buttons, check);
    };
  }
  void TearDown() override {
    g_Data.m_vSearchPaths.clear();
    EmptyPhotoDatabase(g_PhotoDB);
    StartUpTest::TearDown();
  }
  std::vector<std::wstring> m_asked;
};

TEST_F(LongSessionTest, ExitAfterALongSessionAsksAboutEachChangedPhotoAndEndsCleanly) {
  const std::string sample = m_program + "/samples/sample.jpg";
  const std::string folder = m_home + "/Pictures/Scan/";
  fs::create_directories(folder);
  for (int i = 0; i < 18; ++i) fs::copy_file(sample, folder + "p" + std::to_string(i) + ".jpg");
  EmptyPhotoDatabase(g_PhotoDB);
  CSAlbumPage* album = StartInAlbum(folder);
  ASSERT_TRUE(album);

  // The search tab's first showing scans its folder.
  _SEARCH_PATH_ path = {};
  std::wcscpy(path.szPath, Utf8ToWide(folder).c_str());
  g_Data.m_vSearchPaths = {path};
  album->m_FolderFrame.SetCurPage(&album->m_SearchPage, true);
  ASSERT_TRUE(Pump([&] { return album->m_bScanned; }, 60s));
  album->m_FolderFrame.SetCurPage(&album->m_FolderPage, true);

  // Five tabs, the first photo twice: the second time through a link to its folder.
  const std::string link = m_home + "/Pictures/Link";
  fs::create_directory_symlink(folder, link);
  std::vector<CSEditPage*> pages;
  for (const std::string& photo : {folder + "p0.jpg", folder + "p1.jpg", folder + "p2.jpg", folder + "p3.jpg",
                                   link + "/p0.jpg"}) {
    pages.push_back(m_pWnd->DevelopFile(Utf8ToWide(photo).c_str(), 0, nullptr, 0));
    ASSERT_TRUE(pages.back());
  }
  ASSERT_EQ(m_pWnd->EditPages().size(), 5u);

  // A cut-out page on the second photo, started by tracing the outline and cancelled.
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(pages[1], false));
  pages[1]->AwaitDocument();
  ASSERT_TRUE(EditPageHooks().MaskImage(&pages[1]->m_Doc.GetLayer(0)->m_Bmp, 2, pages[1]->m_Doc.m_szFileName));
  auto* mask = dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage());
  ASSERT_TRUE(mask);
  Pause(1500ms);
  mask->PostMessage(SPM_BTNCLICKED, CMaskPage::kCancelID, 0, nullptr);
  ASSERT_TRUE(Pump([&] { return !dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage()); }));

  // Three photos changed, each on its page.
  for (CSEditPage* page : {pages[0], pages[2], pages[4]}) {
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, false));
    page->AwaitDocument();
    ASSERT_GT(page->m_Doc.GetLayerCount(), 0);
    ASSERT_TRUE(EditFirstPixel(page));
  }
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(album, false));
  Pause(500ms);

  // What the pages keep in the temporary folder: their histories, and the swap files of the
  // pages that were not shown.
  const auto pageFiles = [&] {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(TempFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("his", 0) == 0 || name.rfind("pagemem", 0) == 0) files.push_back(name);
    }
    return files;
  };
  ASSERT_GE(pageFiles().size(), 5u);

  // Exit, chosen in the album's menu.
  m_asked.clear();
  album->PopupMenu();
  CSMenu& menu = album->m_Menu;
  ASSERT_TRUE(Pump([&] { return menu.IsVisible(false); }));
  Pause(500ms);
  int exit = -1;
  for (int i = 0; i < int(menu.GetItemCount()); ++i) {
    if (menu.GetItem(i)->nID == CSAlbumPage::kExit) exit = i;
  }
  ASSERT_GE(exit, 0);
  menu.OnClick(exit);
  menu.HideMenu();
  ASSERT_TRUE(WindowGone());
  m_pWnd = nullptr;
  // Each question names its photo.
  const std::vector<std::wstring> names = {L"p0.jpg", L"p1.jpg", L"p2.jpg", L"p3.jpg"};
  ASSERT_EQ(m_asked.size(), 4u);
  EXPECT_EQ(m_asked[0], Str(L"closeProgram"));
  for (size_t i = 1; i < m_asked.size(); ++i) {
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::wstring& n) {
      return m_asked[i] == CSEditPage::CloseQuestion(n.c_str());
    });
    EXPECT_TRUE(named) << WideToUtf8(m_asked[i]);
  }
  // Gone with their pages, before the program's own clean-up at its end.
  EXPECT_EQ(pageFiles(), std::vector<std::string>{});
}

}  // namespace
