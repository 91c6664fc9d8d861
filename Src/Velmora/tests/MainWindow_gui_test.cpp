// The main window's services on a real display: closing the program in each start mode, the
// folder watcher, the manual and the skin.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <thread>

#include "AboutSprite.h"
#include "DocumentRecord.h"
#include "ExtractionHandOver.h"
#include "MaskPage.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "StatusFile.h"
#include "support/ExchangeFileSupport.h"
#include "support/MainWindowTest.h"
#include "support/TestFiles.h"
#include "TestPaths.h"

namespace {
using namespace std::chrono_literals;
// A mask page that tells when it goes.
class CRecordedMaskPage : public CMaskPage {
 public:
  explicit CRecordedMaskPage(std::vector<std::string>* closed) : CMaskPage(L"M"), m_pClosed(closed) {}
  ~CRecordedMaskPage() override { m_pClosed->push_back("M"); }
  std::vector<std::string>* m_pClosed;
};

TEST_F(MainWindowTest, ACloseRequestIsRefusedByAPopupThePreviewOrNo) {
  ASSERT_TRUE(StartAndWait(0));
  Change(Open(Photo("a.jpg")));
  auto box = std::make_unique<CAboutSprite>();
  ASSERT_TRUE(box->Create(nullptr, m_pWnd, CAboutSprite::kID, Rect(), CAboutSprite::kZOrder));
  m_pWnd->Popup(box.get());
  EXPECT_FALSE(AskToClose());
  EXPECT_TRUE(m_asked.empty());
  m_pWnd->RemovePopup(box.get());
  ASSERT_TRUE(Pump([&] { return m_pWnd->GetPopups().empty(); }));
  box.reset();

  // The full-size preview goes back to the list, and nothing else happens.
  CSAlbumPreview& preview = m_pWnd->m_pAlbumPage->m_Preview;
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(m_pWnd->m_pAlbumPage, false));
  preview.ShowSprite(true);
  EXPECT_FALSE(AskToClose());
  EXPECT_TRUE(Pump([&] { return !preview.IsVisible(false); }));
  EXPECT_TRUE(m_asked.empty());

  m_answers = {CDialogSprite::kIdNo};
  EXPECT_FALSE(AskToClose());
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"closeProgram")});
  EXPECT_EQ(m_pWnd->EditPages().size(), 1u);
  EXPECT_TRUE(fs::exists(StatusFile()));
}

// A switch to another page while the preview pops up or shows takes the preview with it. One
// left on the hidden album took the close request (closing what nobody saw: the close box did
// nothing), and, popped up behind the switch, the pointer and the keys.
TEST_F(MainWindowTest, APageSwitchTakesTheAlbumPreviewWithIt) {
  ASSERT_TRUE(StartAndWait(0));
  CSEditPage* const page = Open(Photo("a.jpg"));
  ASSERT_TRUE(page);
  CSAlbumPage* const album = m_pWnd->m_pAlbumPage;
  CSAlbumPreview& preview = album->m_Preview;
  preview.ResetItems();
  preview.AddItem(Utf8ToWide(m_sample).c_str());
  for (const bool popped : {false, true}) {
    SCOPED_TRACE(popped ? "shown" : "popping up");
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(album, false));
    preview.SetCurItem(nullptr);
    m_pWnd->Focus(&album->m_PhotoList, false);
    const Rect area(0, 0, album->m_rectInParent.width, album->m_rectInParent.height);
    preview.PopupAnimation(Rect(10, 10, 40, 30), preview.CaculateBestFitRect(area), area);
    if (popped) {
      ASSERT_TRUE(Pump([&] { return preview.IsInteractive(); }));
      EXPECT_EQ(m_pWnd->GetFocus(), &preview);
    }
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, false));
    // Past the pop-up's last step.
    Pause(std::chrono::milliseconds(CSAlbumPreview::kStepMs * (CSAlbumPreview::kPopupSteps + 4)) * kSlowdown);
    EXPECT_FALSE(preview.IsVisible(false));
    const std::vector<CMessageSprite*>& captures = m_pWnd->GetMouseCaptures();
    EXPECT_EQ(std::count(captures.begin(), captures.end(), &preview), 0);
    // What had the keyboard before the preview has it back.
    EXPECT_EQ(m_pWnd->GetFocus(), &album->m_PhotoList);
    m_asked.clear();
    m_answers = {CDialogSprite::kIdNo};
    EXPECT_FALSE(AskToClose());
    EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"closeProgram")});
  }
}

// Closed as the user closes it, the preview gives the keyboard back to the photo list: a hidden
// preview holding it swallowed the album's keys until the next click.
TEST_F(MainWindowTest, AClosedAlbumPreviewGivesTheKeyboardBack) {
  ASSERT_TRUE(StartAndWait(0));
  CSAlbumPage* const album = m_pWnd->m_pAlbumPage;
  CSAlbumPreview& preview = album->m_Preview;
  preview.ResetItems();
  preview.AddItem(Utf8ToWide(m_sample).c_str());
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(album, false));
  preview.SetCurItem(nullptr);
  m_pWnd->Focus(&album->m_PhotoList, false);
  const Rect area(0, 0, album->m_rectInParent.width, album->m_rectInParent.height);
  preview.PopupAnimation(Rect(10, 10, 40, 30), preview.CaculateBestFitRect(area), area);
  ASSERT_TRUE(Pump([&] { return preview.IsInteractive(); }));
  ASSERT_EQ(m_pWnd->GetFocus(), &preview);
  preview.HideMe();
  ASSERT_TRUE(Pump([&] { return !preview.IsVisible(false); }));
  EXPECT_EQ(m_pWnd->GetFocus(), &album->m_PhotoList);
}

TEST_F(MainWindowTest, PagesCloseFromTheLastAndARefusalStopsTheClose) {
  ASSERT_TRUE(StartAndWait(0));
  std::vector<std::string> closed;
  CSEditPage* a = Open(Photo("a.jpg"));
  CSEditPage* b = Open(Photo("b.jpg"));
  ASSERT_TRUE(a && b);
  Change(a);
  Change(b);
  auto* mask = new CRecordedMaskPage(&closed);
  CTarnholtImage16 source;
  ASSERT_TRUE(source.Create(64, 48));
  ASSERT_TRUE(mask->PreCreate(&source, nullptr));
  ASSERT_GE(m_pWnd->m_TabFrame.AddPage(mask), 0);
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(mask, false));
  // B's save fails: B stays, and so does A, which was never asked.
  int saves = 0;
  EditPageHooks().SaveDocument = [&](CSEditPage* page) {
    ++saves;
    EXPECT_EQ(page, b);
    return false;
  };
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdYes};
  EXPECT_FALSE(AskToClose());
  EXPECT_EQ(closed, std::vector<std::string>{"M"});
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), CSEditPage::CloseQuestion(L"b.jpg")}));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(m_pWnd->EditPages(), (std::vector<CSEditPage*>{a, b}));
  EXPECT_TRUE(fs::exists(StatusFile()));

  // Now each No closes its page, B before A, and the program ends without its status file.
  m_asked.clear();
  m_answers = {CDialogSprite::kIdYes};
  std::vector<CSTabPage*> asking;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    m_asked.push_back(text);
    asking.push_back(m_pWnd->m_TabFrame.GetCurPage());
    return text == Str(L"closeProgram") ? CDialogSprite::kIdYes : CDialogSprite::kIdNo;
  };
  EXPECT_TRUE(AskToClose());
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), CSEditPage::CloseQuestion(L"b.jpg"),
                                                CSEditPage::CloseQuestion(L"a.jpg")}));
  EXPECT_EQ(asking[1], b);
  EXPECT_EQ(asking[2], a);
  EXPECT_FALSE(fs::exists(StatusFile()));
  m_pWnd = nullptr;
}

// Ending the program right after leaving a photo does not wait for the photo's swap file, which
// the program's end deletes anyway: the window goes while the file is still being written.
TEST_F(MainWindowTest, AnExitRightAfterLeavingAPhotoDoesNotWaitForItsSwapFile) {
  ASSERT_TRUE(StartAndWait(0));
  CSEditPage* photo = Open(Photo("a.jpg"));
  ASSERT_TRUE(photo);
  ASSERT_TRUE(fs::exists(StatusFile()));
  // The layer row's thumbnail, drawn under the layer's lock, is made before a holder takes it.
  CSLayerList& rows = photo->m_LayerPage.m_List;
  ASSERT_TRUE(Pump([&] {
    CSpriteLock lock(&rows);
    return rows.GetRowCount() == 1 && rows.Node(0)->m_Thumb.m_pBuffer != nullptr;
  }));
  // A thread holding the photo's layer keeps its writer at work until the close has removed
  // the status file, which it does right before the window goes; a close that waited for the
  // writer would wait for the holder's time limit instead.
  std::atomic<bool> holding = false, releasedByTheClose = false;
  std::thread holder([&] {
    wxCriticalSectionLocker lock(photo->m_Doc.GetLayer(0)->m_csLayer);
    holding = true;
    const auto until = std::chrono::steady_clock::now() + 20s * kSlowdown;
    while (fs::exists(StatusFile()) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    releasedByTheClose = !fs::exists(StatusFile());
  });
  ASSERT_TRUE(Pump([&] { return holding.load(); }));
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(m_pWnd->m_pAlbumPage, false));
  EXPECT_TRUE(photo->IsSwapWriting());
  m_answers = {CDialogSprite::kIdYes};
  m_pWnd->Close(false);
  EXPECT_TRUE(WindowGone());
  holder.join();
  EXPECT_TRUE(releasedByTheClose);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"closeProgram")});
  m_pWnd = nullptr;
}

// Ending the program with a cut-out page whose matte is made asks the page's own question
// first: No keeps the page and the program, Yes lets both go.
TEST_F(MainWindowTest, ExitWithAMatteMadeAsksTheCutOutPagesQuestion) {
  ASSERT_TRUE(StartAndWait(0));
  CSEditPage* photo = Open(Photo("a.jpg"));
  ASSERT_TRUE(photo);
  ASSERT_TRUE(m_pWnd->MaskImage(&photo->m_Doc.GetLayer(0)->m_Bmp, 1, &OnMaskingOverFromDoc, nullptr));
  auto* const mask = dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage());
  ASSERT_TRUE(mask);
  mask->m_Doc.m_bModified = true;
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdNo};
  ASSERT_FALSE(AskToClose());
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), Str(L"cancelmatwar")}));
  EXPECT_EQ(m_pWnd->m_TabFrame.GetCurPage(), mask);

  m_asked.clear();
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdYes};
  EXPECT_TRUE(AskToClose());
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), Str(L"cancelmatwar")}));
  m_pWnd = nullptr;
}

TEST_F(MainWindowTest, ADocumentInNoFileAsksBeforeItClosesUnedited) {
  ASSERT_TRUE(StartAndWait(0));
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(8, 6));
  CBVDoc doc;
  ASSERT_GT(doc.AddImageLayer(&image, L"pasted", -1), 0);
  const std::string project = m_root + "/kept.bvoc";
  ASSERT_TRUE(SaveProjectFile(Utf8ToWide(project).c_str(), &doc, nullptr));
  const struct {
    const char* name;
    std::function<CSEditPage*()> open;
    bool asks;
  } cases[] = {
      // A pasted photo or a merge gets the name of a file that is not there yet.
      {"pasted or merged", [&] { return Open(m_root + "/new (merge).jpg", 1, &doc); }, true},
      {"recovered", [&] { return Open(Photo("a.jpg"), 2, &doc); }, true},
      {"a copy of a photo's file", [&] { return Open(Photo("b.jpg"), 1, &doc); }, false},
      // Without metadata: the project opens, and its load reports that none came with it.
      {"a project",
       [&] {
         m_pWnd->LoadProject(wxString::FromUTF8(project));
         return m_pWnd->EditPages().empty() ? nullptr : m_pWnd->EditPages().back();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSEditPage* page = c.open();
    ASSERT_TRUE(page);
    // Taken before the close, which deletes the page.
    const std::wstring question = CSEditPage::CloseQuestion(page->GetName());
    m_asked.clear();
    m_answers = {CDialogSprite::kIdNo};
    EXPECT_TRUE(m_pWnd->OnClosePage(page));
    EXPECT_EQ(m_asked, c.asks ? std::vector<std::wstring>{question} : std::vector<std::wstring>{});
  }
  // The program asks as well, and a closed question keeps it open with its page.
  CSEditPage* pasted = Open(m_root + "/new (merge).jpg", 1, &doc);
  ASSERT_TRUE(pasted);
  m_asked.clear();
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdCancel};
  EXPECT_FALSE(AskToClose());
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), CSEditPage::CloseQuestion(L"new (merge).jpg")}));
  EXPECT_EQ(m_pWnd->EditPages(), std::vector<CSEditPage*>{pasted});
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdNo};
  EXPECT_TRUE(AskToClose());
  m_pWnd = nullptr;
}

TEST_F(MainWindowTest, AnUneditedPluginPictureClosesWithoutAQuestion) {
  const std::string exchange = m_root + "/host.exchange";
  WriteBytes(exchange, ExchangeBytes(4, 3, 3, ExchangeSamples(4, 3, 3)));
  ASSERT_TRUE(StartAndWait(1, exchange));
  ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
  m_answers = {CDialogSprite::kIdYes};
  EXPECT_TRUE(AskToClose());
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"closeProgram")});
  m_pWnd = nullptr;
}

TEST_F(MainWindowTest, TheOpenFileModeAsksAboutAChangedPage) {
  ASSERT_TRUE(StartAndWait(10, m_sample, true));
  ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
  CSEditPage* page = m_pWnd->EditPages()[0];
  EXPECT_FALSE(page->m_bPluginPage);
  // Its strip carries the page commands, not the apply button.
  EXPECT_TRUE(page->m_View.m_Panel.GetItem(CSEditView::kSaveItem));
  EXPECT_FALSE(page->m_View.m_Panel.GetItem(CSEditView::kPluginApplyItem));
  Change(page);
  const std::wstring question = CSEditPage::CloseQuestion(page->GetName());
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdNo};
  EXPECT_TRUE(AskToClose());
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), question}));
  m_pWnd = nullptr;
}

TEST_F(MainWindowTest, APluginApplyInsideTheCloseEndsTheProgramAndTheLoop) {
  const std::string exchange = m_root + "/host.exchange";
  WriteBytes(exchange, ExchangeBytes(4, 3, 3, ExchangeSamples(4, 3, 3)));
  ASSERT_TRUE(StartAndWait(1, exchange));
  ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
  CSEditPage* first = Open(Photo("a.jpg"));
  CSEditPage* last = Open(Photo("b.jpg"));
  ASSERT_TRUE(first && last);
  EXPECT_TRUE(last->m_bPluginPage);
  EXPECT_TRUE(last->m_View.m_Panel.GetItem(CSEditView::kPluginApplyItem));
  EXPECT_FALSE(last->m_View.m_Panel.GetItem(CSEditView::kSaveItem));
  Change(first);
  Change(last);
  m_answers = {CDialogSprite::kIdYes, CDialogSprite::kIdYes};
  EXPECT_TRUE(AskToClose());
  // The last page applied; the others were never asked.
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), Str(L"pluginapplyask")}));
  // The photo of the last page, as the host gets it.
  const std::vector<uint8_t> back = ReadBytes(exchange);
  ASSERT_GE(back.size(), 9u);
  EXPECT_EQ(back[8], 4);
  EXPECT_EQ(back.size(), 9u + size_t(back[0] | back[1] << 8) * size_t(back[4] | back[5] << 8) * 8);
  m_pWnd = nullptr;
}

// A close nobody may refuse (the session ending) asks nothing and loses nothing: the status
// file and the histories stay past the end of the run, and the next start offers the work.
TEST_F(MainWindowTest, AForcedCloseKeepsTheOpenWorkForTheNextStart) {
  for (const long mode : {0L, 10L}) {
    SCOPED_TRACE(mode);
    m_asked.clear();
    ASSERT_TRUE(StartAndWait(mode, mode ? m_sample : "", mode != 0));
    CSEditPage* edited = Open(Photo("a.jpg"));
    ASSERT_TRUE(edited);
    Change(edited);
    const CPixel16 changed = *edited->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0);
    const std::string history = WideToUtf8(edited->m_History.m_szTempFile);
    CloseWindow();
    EndOfRun();
    m_lock.reset();
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(fs::exists(StatusFile()));
    EXPECT_TRUE(fs::exists(history));

    m_answers = {CDialogSprite::kIdYes};
    ASSERT_TRUE(StartAndWait(0));
    EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"crashfound")});
    std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    ASSERT_EQ(pages.size(), mode ? 2u : 1u);
    CSEditPage* page = pages.back();
    EXPECT_EQ(std::wstring(page->GetName()), L"a.jpg");
    if (page->m_Doc.GetLayerCount() == 0) {
      ASSERT_TRUE(page->RecoverMemory());
      page->AwaitDocument();
    }
    const CPixel16 recovered = *page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0);
    EXPECT_EQ(std::tie(recovered.r, recovered.g, recovered.b), std::tie(changed.r, changed.g, changed.b));
    // Closed as the user closes it, and not saved: nothing is left to offer.
    m_answers = {CDialogSprite::kIdYes};
    EXPECT_TRUE(AskToClose());
    EXPECT_FALSE(fs::exists(StatusFile()));
    m_pWnd = nullptr;
    m_lock.reset();
  }
}
TEST_F(MainWindowTest, TheWatcherTellsTheAlbumOfItsFolderAndOfNewVolumes) {
  const std::string media = m_root + "/media/", album = m_home + "/album";
  fs::create_directories(media);
  fs::create_directories(album);
  MediaRootsQuery() = [media] { return std::vector<wxString>{wxString::FromUTF8(media)}; };
  ASSERT_TRUE(StartAndWait(0));
  // The program's own event loop makes it on its first entry; the test's loop does not.
  m_pWnd->CreateWatcherIfNecessary();
  ASSERT_TRUE(m_pWnd->m_pWatcher);
  EXPECT_FALSE(m_pWnd->CreateWatcherIfNecessary());
  EXPECT_EQ(m_pWnd->ChangeWatchDir(wxString::FromUTF8(album)), "");
  CSAlbumPage* page = m_pWnd->m_pAlbumPage;
  // The folder page shows the album folder, which has it watched: a new photo there is listed.
  ASSERT_TRUE(page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(album + "/")));
  ASSERT_TRUE(Pump([&] { return page->m_PhotoList.GetItemCount() == 1; }, 5s));  // ".."
  const int listed = page->m_PhotoList.GetItemCount();
  // The media root's node, listed again when a volume comes.
  const auto listsStick = [&] {
    for (const CTreeNode* root : page->m_FolderPage.m_RootNode.m_rgpChildren) {
      if (static_cast<const CFolderNode*>(root)->GetPath() != wxString::FromUTF8(media)) continue;
      for (const CTreeNode* child : root->m_rgpChildren) {
        if (std::wcscmp(child->m_strName.c_str(), L"USB STICK") == 0) return true;
      }
    }
    return false;
  };

  WriteAll(album + "/new.jpg", "x");
  EXPECT_TRUE(Pump([&] { return page->m_PhotoList.GetItemCount() == listed + 1; }, 5s));
  EXPECT_FALSE(listsStick());
  fs::create_directory(media + "USB STICK");
  EXPECT_TRUE(Pump(listsStick, 5s));
  Pause(200ms);
  EXPECT_EQ(page->m_PhotoList.GetItemCount(), listed + 1);

  // A folder that is not there: the album's watch goes, the media root's stays.
  const wxString before = m_pWnd->ChangeWatchDir(wxString::FromUTF8(m_root + "/missing"));
  EXPECT_EQ(wxFileName::DirName(before).GetFullPath(), wxFileName::DirName(wxString::FromUTF8(album)).GetFullPath());
  wxArrayString watched;
  m_pWnd->m_pWatcher->GetWatchedPaths(&watched);
  ASSERT_EQ(watched.size(), 1u);
  EXPECT_EQ(wxFileName::DirName(watched[0]).GetFullPath(), wxString::FromUTF8(media));
  EXPECT_EQ(m_pWnd->RemoveWatchDir(), "");
}

TEST_F(MainWindowTest, HelpOpensTheManualOfTheLanguage) {
  const struct {
    const char* language;
    const char* file;
  } cases[] = {
      {"", "Velmora 8_User_Manual .pdf"},
      {"english", "Velmora 8_User_Manual .pdf"},
      {"Deutsch", "Velmora 8.pdf"},
      {"DEUTSCH", "Velmora 8.pdf"},
      {"Francais", "Velmora5_Francais.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ManualPath(c.language, "/prog"), wxString("/prog/") + c.file) << c.language;

  ASSERT_TRUE(StartAndWait(0));
  UseProgramCopy();
  // The English manual ships beside the program.
  EXPECT_TRUE(fs::exists(m_program + "/Velmora 8_User_Manual .pdf"));
  std::vector<wxString> opened;
  bool opens = true;
  OpenWithDefaultApplication() = [&](const wxString& path, std::function<void()>) {
    opened.push_back(path);
    return opens;
  };
  wxThreadEvent other(WM_SPM_BTNCLICKED);
  other.SetInt(7);
  m_pWnd->OnBtnClicked(other);
  EXPECT_TRUE(opened.empty());
  wxThreadEvent help(WM_SPM_BTNCLICKED);
  help.SetInt(int(CBrenvikDlg::kHelpButtonID));
  m_pWnd->OnBtnClicked(help);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], wxString(g_Data.m_szProgramFolder) + "/Velmora 8_User_Manual .pdf");
  EXPECT_TRUE(m_asked.empty());
  opens = false;
  m_pWnd->OnBtnClicked(help);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"manualnoopener")});
  // Without the manual the opener is not asked, and the box names the path looked at.
  m_asked.clear();
  ASSERT_TRUE(fs::remove(m_program + "/Velmora 8_User_Manual .pdf"));
  m_pWnd->OnBtnClicked(help);
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_NE(m_asked[0].find(L"Velmora 8_User_Manual .pdf"), std::wstring::npos);
}

TEST_F(MainWindowTest, AChosenSkinIsStoredForTheNextStart) {
  ASSERT_TRUE(StartAndWait(0));
  EXPECT_TRUE(m_pWnd->ChangeSkin(L"bright"));
  wxString skin;
  EXPECT_TRUE(g_Data.GetProfileString("Program", "Skin", "", skin, true));
  EXPECT_EQ(skin, "bright");
  EXPECT_TRUE(m_pWnd->ChangeSkin(nullptr));
  EXPECT_TRUE(g_Data.GetProfileString("Program", "Skin", "", skin, true));
  EXPECT_EQ(skin, "");
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"restartSkin"), Str(L"restartSkin")}));
  // The notice speaks of what was changed.
  EXPECT_NE(std::wstring(Str(L"restartSkin")).find(L"skin"), std::wstring::npos);
  // The skin in use stays until then.
  EXPECT_STREQ(g_Data.m_szSkin, L"");
}
}  // namespace
