// The main window's services on a real display: closing the program in each start mode, opening
// photos and projects, the recovery of an interrupted run, the folder watcher, the manual and
// the skin.
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <fstream>
#include <memory>
#include <thread>

#include "AboutSprite.h"
#include "AddTagDlg.h"
#include "BatchDlg.h"
#include "CxImage.h"
#include "CommandIDs.h"
#include "DocumentRecord.h"
#include "ExtractionHandOver.h"
#include "FilmFilter.h"
#include "Folders.h"
#include "MaskPage.h"
#include "MetaRecord.h"
#include "PhotoCache.h"
#include "RenameDlg.h"
#include "SafeFile.h"
#include "SaveDlg.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "SMenu.h"
#include "SMessageDlg.h"
#include "StartUpTestSupport.h"
#include "StatusFile.h"
#include "support/EditPageHarness.h"
#include "support/ExchangeFileSupport.h"
#include "support/JpegFixtures.h"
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

class MainWindowTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    m_sample = m_program + "/samples/sample.jpg";
    // Every question is recorded and answered from m_answers (No once they run out, but for the
    // confirmation that discards an interrupted run's work: an earlier case's leftovers go).
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, int, int, bool) {
      m_asked.push_back(text);
      if (m_answers.empty()) return text == Str(L"crashdiscard") ? CDialogSprite::kIdYes : CDialogSprite::kIdNo;
      const int answer = m_answers.front();
      m_answers.erase(m_answers.begin());
      return answer;
    };
  }
  void TearDown() override {
    EditPageHooks() = CEditPageHooks();
    MediaRootsQuery() = m_savedRoots;
    OpenWithDefaultApplication() = m_savedOpen;
    StartUpTest::TearDown();
  }
  CBrenvikDlg* StartAndWait(long mode, const std::string& input = "", bool open = false) {
    if (!Start(mode, input, open) || !LogHas("Tools Init OK")) return nullptr;
    return m_pWnd;
  }
  // The run ends as a kill ends it: the status file and page's history stay behind.
  void EndAsKilled(CSEditPage* page) {
    const std::string history = WideToUtf8(page->m_History.m_szTempFile);
    const std::string status = ReadAll(StatusFile()), steps = ReadAll(history);
    CloseWindow();
    m_lock.reset();
    WriteAll(StatusFile(), status);
    WriteAll(history, steps);
  }
  // The status file lists the edit pages' histories, in the tabs' order.
  void ExpectTheStatusFileListsThePages() {
    FilePtr listed = OpenExistingFile(StatusFile(), false);
    ASSERT_TRUE(listed);
    const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(listed.get(), TempFolder());
    const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    ASSERT_EQ(documents.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(documents[i].strHistoryFile, std::wstring(pages[i]->m_History.m_szTempFile));
    }
  }
  // A photo of its own for each name, so that each opens a page of its own.
  std::string Photo(const std::string& name) {
    const std::string path = m_root + "/" + name;
    if (!fs::exists(path)) fs::copy_file(m_sample, path);
    return path;
  }
  // The photo database's view count of a photo, which must have a record there.
  static unsigned int ViewCount(const std::string& path) {
    const unsigned char* record = g_PhotoDB.GetPhotoData(Utf8ToWide(path).c_str());
    EXPECT_TRUE(record) << path;
    return record ? PHOTO_DATA::Read(record).dwViewCount : 0;
  }
  CSEditPage* Open(const std::string& path, int kind = 0, CBVDoc* doc = nullptr) {
    return m_pWnd->DevelopFile(Utf8ToWide(path).c_str(), kind, doc, 0);
  }
  // One recorded change of the page's first pixel, made where the user makes it: on the page
  // shown.
  void Change(CSEditPage* page, CPixel16 pixel = CPixel16(1, 2, 3, 65535)) {
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, false));
    page->AwaitDocument();
    ASSERT_TRUE(EditFirstPixel(page, pixel));
  }
  // The first film-look dialog open after this is answered with OK, however long the photo
  // takes to come; the flag tells whether one was. The looking ends with the window.
  std::shared_ptr<bool> AnswerFilmLook() {
    auto shown = std::make_shared<bool>(false);
    LookForFilmLook(m_pWnd, shown);
    return shown;
  }
  // Once a message box is up and faded in, answer runs on it; the looking ends with the window.
  static void AnswerQuestion(CBrenvikDlg* wnd, std::function<void(CSMessageDlg&)> answer) {
    wnd->CallAfterDelay(100, [wnd, answer] {
      for (CPopupSprite* popup : wnd->GetPopups()) {
        auto* box = dynamic_cast<CSMessageDlg*>(popup);
        if (box && FadedIn(*box)) {
          answer(*box);
          return;
        }
      }
      AnswerQuestion(wnd, answer);
    });
  }
  static void LookForFilmLook(CBrenvikDlg* wnd, const std::shared_ptr<bool>& shown) {
    wnd->CallAfterDelay(100, [wnd, shown] {
      for (CPopupSprite* popup : wnd->GetPopups()) {
        auto* film = dynamic_cast<CFilmFilter*>(popup);
        if (film && FadedIn(*film)) {
          *shown = true;
          film->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
          return;
        }
      }
      LookForFilmLook(wnd, shown);
    });
  }
  // Whether a dialog's fade-in is over, as a person waits for it before answering.
  static bool FadedIn(CDialogSprite& dialog) {
    CSpriteLock lock(&dialog);
    return dialog.m_Animation.nType == 0;
  }
  std::string StatusFile() const { return TempFolder() + "/" + kStatusFileName; }
  // A close request that may be refused, as the window's close box makes it.
  bool AskToClose() {
    m_pWnd->Close(false);
    return Pump([] { return wxTopLevelWindows.IsEmpty(); }, 1s);
  }

  std::string m_sample;
  std::vector<std::wstring> m_asked;
  std::vector<int> m_answers;
  std::function<std::vector<wxString>()> m_savedRoots = MediaRootsQuery();
  std::function<bool(const wxString&, std::function<void()>)> m_savedOpen = OpenWithDefaultApplication();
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
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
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
    m_asked.clear();
    m_answers = {CDialogSprite::kIdNo};
    EXPECT_TRUE(m_pWnd->OnClosePage(page));
    EXPECT_EQ(m_asked, c.asks ? std::vector<std::wstring>{CSEditPage::CloseQuestion(page->GetName())}
                              : std::vector<std::wstring>{});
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

TEST_F(MainWindowTest, OpeningAPhotoTwiceBringsItsPageForward) {
  ASSERT_TRUE(StartAndWait(0));
  const std::string a = Photo("a.jpg"), upper = Photo("A.jpg"), other = Photo("b.jpg");
  ASSERT_TRUE(g_PhotoDB.ReplacePhotoData(Utf8ToWide(a).c_str()));
  CSEditPage* page = Open(a);
  ASSERT_TRUE(page);
  EXPECT_EQ(ViewCount(a), 2u);
  ASSERT_TRUE(Open(other));
  // The same file by another spelling of its path: the page comes forward, nothing loads.
  EXPECT_EQ(Open(m_root + "/./a.jpg"), page);
  EXPECT_EQ(m_pWnd->m_TabFrame.GetCurPage(), page);
  EXPECT_EQ(m_pWnd->EditPages().size(), 2u);
  EXPECT_EQ(ViewCount(a), 2u);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
  // Another letter case is another file.
  CSEditPage* second = Open(upper);
  EXPECT_NE(second, page);
  EXPECT_EQ(m_pWnd->EditPages().size(), 3u);
  EXPECT_STREQ(second->GetName(), L"A.jpg");
  EXPECT_STREQ(second->m_History.m_rgSteps[0].szLabel, Str(L"hisopen"));
  EXPECT_FALSE(second->m_bPluginPage);
  // A ready document (kind 1) always makes a page of its own.
  EXPECT_NE(Open(a, 1, &page->m_Doc), page);

  const std::string longName = Photo("a photo with a name far longer than any tab.jpg");
  CSEditPage* cut = Open(longName);
  ASSERT_TRUE(cut);
  // 31 characters, which the tab shows as 29 and "..".
  EXPECT_EQ(std::wstring(cut->GetName()), L"a photo with a name far longe..");
  EXPECT_STREQ(Open("", 1, &page->m_Doc)->GetName(), Str(L"Unknown"));
  EXPECT_TRUE(m_asked.empty());

  // An unreadable file opens nothing and says so.
  const std::string broken = m_root + "/broken.jpg";
  WriteAll(broken, "not a photo");
  const size_t pages = m_pWnd->EditPages().size();
  EXPECT_EQ(Open(broken), nullptr);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  EXPECT_EQ(m_pWnd->EditPages().size(), pages);
}

TEST_F(MainWindowTest, WhatIsNoPhotoOrTooLargeOpensNothingAndSaysWhich) {
  const testfiles::CFifo fifo("fifo.jpg");
  ASSERT_TRUE(fifo.Made());
  const std::string folder = m_root + "/folder.jpg";
  fs::create_directories(folder);
  // A header claiming more pixels than a layer holds.
  const testfiles::CTempFile large("large.jpg", testfiles::JpegClaimingSide(16500));

  // The string table is read by the start.
  ASSERT_TRUE(StartAndWait(0));
  const std::wstring tooLarge =
      wxString::Format(Str(L"phototoolarge"), int(CxImage::kMaxPixels / 1000000), 20000).ToStdWstring();
  const struct {
    std::string path;
    std::wstring told;
  } kCases[] = {{fifo.Path(), Str(L"Cannotopenfile")}, {folder, Str(L"Cannotopenfile")}, {large.Path(), tooLarge}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    m_asked.clear();
    EXPECT_EQ(Open(c.path), nullptr);
    EXPECT_EQ(m_asked, std::vector<std::wstring>{c.told});
  }
  EXPECT_TRUE(m_pWnd->EditPages().empty());
  CloseWindow();

  // From the command line alike.
  m_asked.clear();
  ASSERT_TRUE(StartAndWait(CBrenvikDlg::kModeOpenFile, fifo.Path(), true));
  EXPECT_TRUE(Pump([this] { return !m_asked.empty(); }, 5s));
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  EXPECT_FALSE(fifo.Waited());
}

TEST_F(MainWindowTest, TheStartActionRunsInTheNormalModeOnly) {
  const std::string raw = SourceDir() + "/Lib/ImageCore/tests/data/bare.dng";
  const struct {
    long mode;
    bool filmLook;
  } cases[] = {{0, true}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(StartAndWait(c.mode, c.mode ? m_sample : "", c.mode != 0));
    fs::remove(StatusFile());
    ASSERT_TRUE(g_PhotoDB.ReplacePhotoData(Utf8ToWide(raw).c_str()));
    const unsigned int views = ViewCount(raw);
    const std::shared_ptr<bool> filmShown = AnswerFilmLook();
    CSEditPage* page = Open(raw);
    ASSERT_TRUE(page);
    EXPECT_EQ(HasLine(ReadLog(m_log), "Dialog CFilmFilter"), c.filmLook);
    EXPECT_EQ(*filmShown, c.filmLook);
    // Its OK left the film look's step on the new page.
    if (c.filmLook) {
      EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisFilmAdjust"));
    }
    EXPECT_FALSE(page->m_bPluginPage);
    // Both modes keep the status file.
    EXPECT_TRUE(fs::exists(StatusFile()));
    EXPECT_EQ(ViewCount(raw) - views, c.mode ? 0u : 2u);
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
  }
  // Without the setting no film look opens.
  ASSERT_TRUE(g_Data.WriteProfileInt("Editor", "FilmForRAW", 0, true));
  ASSERT_TRUE(StartAndWait(0));
  const std::shared_ptr<bool> filmShown = AnswerFilmLook();
  ASSERT_TRUE(Open(raw) != nullptr);
  EXPECT_FALSE(HasLine(ReadLog(m_log), "Dialog CFilmFilter"));
  EXPECT_FALSE(*filmShown);
}

TEST_F(MainWindowTest, ProjectsOpenWithTheirMetadataAndNeverSaveOverTheirStoredName) {
  ASSERT_TRUE(StartAndWait(0));
  const std::string exif = SourceDir() + "/Lib/ImageCore/tests/data/exif_le.jpg";
  const std::string link = m_root + "/link.jpg";
  fs::create_symlink(exif, link);
  CBVDoc source;
  ASSERT_EQ(source.LoadFromFlatFile(Utf8ToWide(exif).c_str()), 1);
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(Utf8ToWide(exif).c_str()));
  ASSERT_GT(CMetaDataRecords(&meta).GetItemCount(), 0u);
  // The page's metadata comes from the project, else from the stored name when that is a
  // regular file.
  const struct {
    const char* name;
    std::string storedName;
    bool withMetadata;
    bool result;
    bool items;
  } cases[] = {
      {"with metadata", exif, true, true, true},
      {"without metadata", exif, false, false, true},
      {"stored name a folder", m_root, false, false, false},
      {"stored name a link", link, false, false, false},
      {"stored name a link, with metadata", link, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = m_root + "/" + c.name + ".bvoc";
    const std::wstring stored = Utf8ToWide(c.storedName);
    std::copy(stored.begin(), stored.end() + 1, source.m_szFileName);
    CMetaDataRecords records(&meta);
    ASSERT_TRUE(SaveProjectFile(Utf8ToWide(project).c_str(), &source, c.withMetadata ? &records : nullptr));
    const size_t pages = m_pWnd->EditPages().size();
    EXPECT_EQ(m_pWnd->LoadProject(wxString::FromUTF8(project)), c.result);
    ASSERT_EQ(m_pWnd->EditPages().size(), pages + 1);
    CSEditPage* page = m_pWnd->EditPages().back();
    EXPECT_EQ(page->m_Doc.m_sizeCavas, source.m_sizeCavas);
    EXPECT_EQ(!page->m_MetaData.m_rgpItems.empty(), c.items);
    // The tab names the project; the stored name is kept nowhere, so the save asks where to write.
    // (A long name is cut to what a tab holds.)
    const std::wstring file = wxFileName(wxString::FromUTF8(project)).GetFullName().ToStdWstring();
    EXPECT_EQ(std::wstring(page->GetName()).substr(0, 20), file.substr(0, 20));
    EXPECT_EQ(page->m_Doc.m_szFileName[0], 0);
  }
  // A damaged project opens no page and says it could not be opened, from the album's open
  // as from the command line.
  const std::string damaged = m_root + "/damaged.bvoc";
  const std::string whole = ReadAll(m_root + "/with metadata.bvoc");
  WriteAll(damaged, whole.substr(0, whole.size() / 2));
  const size_t pages = m_pWnd->EditPages().size();
  EXPECT_TRUE(m_asked.empty());
  EXPECT_FALSE(m_pWnd->LoadProject(wxString::FromUTF8(damaged)));
  EXPECT_EQ(m_pWnd->EditPages().size(), pages);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  // Closed as the user closes it, so that the next start has no work to offer back.
  m_answers = {CDialogSprite::kIdYes};
  ASSERT_TRUE(AskToClose());
  m_lock.reset();
  m_asked.clear();
  ASSERT_TRUE(StartAndWait(10, damaged, true));
  EXPECT_TRUE(m_pWnd->EditPages().empty());
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
}

TEST_F(MainWindowTest, TheRegisteredInterfacesFollowTheCurrentPage) {
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_EQ(MainWindowServices(), static_cast<IMainWindowServices*>(m_pWnd));
  EXPECT_EQ(MaskPageHost(), static_cast<IMaskPageHost*>(m_pWnd));
  EXPECT_EQ(MainWindowServices()->GetMainTabFrame(), &m_pWnd->m_TabFrame);
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), nullptr);
  EXPECT_EQ(MainWindowServices()->GetCurHistory(), nullptr);
  CSEditPage* page = Open(Photo("a.jpg"));
  ASSERT_TRUE(page);
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), &page->m_Doc);
  // The blend-mode menu takes the place of what the menu held.
  CSMenu menu;
  ASSERT_TRUE(menu.AddMenuItem(nullptr, 1, L"left over", nullptr, nullptr, nullptr, wxITEM_NORMAL));
  MainWindowServices()->PrepareMenu(&menu, 25, nullptr, &page->m_Doc);
  std::vector<unsigned int> ids;
  for (size_t i = 0; i < menu.GetItemCount(); ++i) ids.push_back(menu.GetItem(int(i))->nID);
  EXPECT_EQ(ids, (std::vector<unsigned int>{23000, 23001, 23002, 23005, 23006, 23007, 23008, 23009, 23010}));
  // The edit menu follows the current page's history: one step, nothing to undo.
  MainWindowServices()->PrepareMenu(&menu, 21, nullptr, &page->m_Doc);
  EXPECT_FALSE(menu.GetItem(0)->bEnabled);
  EXPECT_EQ(MainWindowServices()->GetCurHistory(), static_cast<IDocumentHistory*>(&page->m_History));
  // The selection is kept under a name, cropped to its selected bytes, once per name whatever
  // its case.
  CBVDoc& doc = page->m_Doc;
  EXPECT_FALSE(MainWindowServices()->AddMaskWithName(L"Last"));
  ASSERT_TRUE(doc.m_Selection.Create(uint32_t(doc.m_sizeCavas.width), uint32_t(doc.m_sizeCavas.height)));
  std::fill_n(doc.m_Selection.m_pBuffer, doc.m_Selection.m_nTotalPixel, 0);
  doc.m_Selection.Set(5, 7, 255);
  doc.m_Selection.Set(9, 8, 128);
  const size_t saved = doc.m_rgpSelMasks.size();
  EXPECT_TRUE(MainWindowServices()->AddMaskWithName(L"Last"));
  EXPECT_TRUE(MainWindowServices()->AddMaskWithName(L"LAST"));
  ASSERT_EQ(doc.m_rgpSelMasks.size(), saved + 1);
  const SEL_MASK& mask = *doc.m_rgpSelMasks.back();
  EXPECT_EQ(mask.m_ptOffset, Point(5, 7));
  EXPECT_EQ(mask.m_Mask.m_nWidth, 5u);
  EXPECT_EQ(mask.m_Mask.m_nHeight, 2u);
  EXPECT_EQ(mask.m_Mask.Get(4, 1), 128);
  EXPECT_EQ(mask.m_Mask.Get(0, 0), 255);
  doc.m_Selection.Free();
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(m_pWnd->m_pAlbumPage, false));
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), nullptr);
  EXPECT_EQ(m_pWnd->GetCurHistory(), nullptr);
  // The album is no page to close.
  EXPECT_TRUE(m_pWnd->OnClosePage(m_pWnd->m_pAlbumPage));
  EXPECT_EQ(m_pWnd->m_TabFrame.GetPageCount(), 2);
  CloseWindow();
  EXPECT_EQ(MainWindowServices(), nullptr);
  EXPECT_EQ(MaskPageHost(), nullptr);
}

TEST_F(MainWindowTest, AnInterruptedRunIsOfferedBackAtTheNextStart) {
  for (const long mode : {0L, 10L}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(StartAndWait(0));
    std::vector<std::wstring> histories;
    std::vector<uint16_t> red;
    for (int i = 0; i < 3; ++i) {
      CSEditPage* page = Open(Photo(std::string(1, char('a' + i)) + ".jpg"));
      ASSERT_TRUE(page);
      Change(page, CPixel16(uint16_t(60000 - 15000 * i), 7, 7, 65535));
      // The last step as its replay gives it back.
      ASSERT_TRUE(page->m_History.RestoreTop());
      red.push_back(page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0)->r);
      histories.push_back(page->m_History.m_szTempFile);
    }
    EXPECT_GT(red[0], red[1] + 10000);
    EXPECT_GT(red[1], red[2] + 10000);
    // The process dies here: what is on disk stays, three days old by now.
    std::map<std::string, std::string> remains = {{StatusFile(), ReadAll(StatusFile())}};
    for (const std::wstring& h : histories) remains[WideToUtf8(h)] = ReadAll(WideToUtf8(h));
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
    const time_t old = time(nullptr) - 3 * 86400;
    for (const auto& [path, bytes] : remains) {
      WriteAll(path, bytes);
      const struct utimbuf stamp = {old, old};
      ASSERT_EQ(utime(path.c_str(), &stamp), 0);
    }

    m_asked.clear();
    m_answers = {CDialogSprite::kIdYes};
    ASSERT_TRUE(StartAndWait(mode, mode ? m_sample : "", mode != 0));
    EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"crashfound")});
    std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    ASSERT_EQ(pages.size(), mode ? 4u : 3u);
    for (int i = 0; i < 3; ++i) {
      CSEditPage* page = pages[size_t(i)];
      EXPECT_EQ(page->GetName(), std::wstring(1, wchar_t('a' + i)) + L".jpg");
      if (page->m_Doc.GetLayerCount() == 0) {
        ASSERT_TRUE(page->RecoverMemory());
        page->AwaitDocument();
      }
      // The pixels of the last step, exactly.
      EXPECT_EQ(page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0)->r, red[size_t(i)]);
      EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
      // A history file of its own, not the old one and not another page's.
      EXPECT_NE(std::wstring(page->m_History.m_szTempFile), histories[size_t(i)]);
      for (int j = 0; j < i; ++j) {
        EXPECT_STRNE(page->m_History.m_szTempFile, pages[size_t(j)]->m_History.m_szTempFile);
      }
    }
    // Asked once: the old status file went after the question, and the clean-up that followed
    // removed the old histories. The recovered pages are listed at once, in a file of their own.
    for (const std::wstring& h : histories) EXPECT_FALSE(fs::exists(WideToUtf8(h)));
    ASSERT_NO_FATAL_FAILURE(ExpectTheStatusFileListsThePages());
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
  }
}

// A photo just opened has nothing of its own on disk: its first step is its file, which the
// status file names. Killed right then, the next start reads the photo back from the file,
// pixel for pixel; a file changed in between brings back no other picture, and says why.
TEST_F(MainWindowTest, APhotoKilledRightAfterItOpenedComesBackFromItsOwnFile) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    ASSERT_TRUE(StartAndWait(0));
    const std::string photo = Photo("a.jpg");
    CSEditPage* page = Open(photo);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->m_History.m_rgSteps.size(), 1u);
    EXPECT_EQ(page->m_History.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
    const std::string history = WideToUtf8(page->m_History.m_szTempFile);
    EXPECT_EQ(fs::file_size(history), 0u);
    CBVDoc opened;
    ASSERT_TRUE(opened.LoadFromFlatFile(Utf8ToWide(photo).c_str()));
    const std::string status = ReadAll(StatusFile());
    // Killed: the status file and the empty history stay behind.
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
    WriteAll(StatusFile(), status);
    WriteAll(history, "");
    if (changed) WriteAll(photo, ReadAll(photo) + "written again");

    m_asked.clear();
    m_answers = {CDialogSprite::kIdYes};
    ASSERT_TRUE(StartAndWait(0));
    if (changed) {
      EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"crashfound"), Str(L"hisphotochanged")}));
      EXPECT_TRUE(m_pWnd->EditPages().empty());
    } else {
      EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"crashfound")});
      ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
      CSEditPage* recovered = m_pWnd->EditPages()[0];
      if (recovered->m_Doc.GetLayerCount() == 0) {
        ASSERT_TRUE(recovered->RecoverMemory());
        recovered->AwaitDocument();
      }
      ASSERT_EQ(recovered->m_Doc.GetLayerCount(), 1);
      const CTarnholtImage16 &back = recovered->m_Doc.GetLayer(0)->m_Bmp, &read = opened.GetLayer(0)->m_Bmp;
      ASSERT_EQ(back.m_nWidth, read.m_nWidth);
      ASSERT_EQ(back.m_nHeight, read.m_nHeight);
      EXPECT_TRUE(std::equal(read.m_pBuffer, read.m_pBuffer + read.m_nTotalPixel, back.m_pBuffer));
    }
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
    fs::remove(photo);
  }
}

// A page whose first step is its photo's file keeps the opened photo when the program itself,
// or another program, then writes over, moves or removes that file: undo to the first step
// gives the photo as it opened, pixel for pixel, without a word about a changed file.
TEST_F(MainWindowTest, UndoReachesTheOpenedPhotoAfterTheProgramChangesItsFile) {
  // In the home folder, which the album's folder tree reaches.
  const std::string folder = m_home + "/photos";
  fs::create_directories(folder);
  ASSERT_TRUE(StartAndWait(0));
  CSAlbumPage* album = m_pWnd->m_pAlbumPage;
  ASSERT_TRUE(album);
  // The album's list shows the photos' folder with exactly this photo selected.
  const auto selectInAlbum = [&](const std::string& photo) {
    const std::wstring wide = Utf8ToWide(photo);
    EXPECT_TRUE(album->m_FolderPage.GotoPathAsString(wxString::FromUTF8(folder + "/")));
    album->m_FolderPage.UpdateList(true);
    bool listed = false;
    EXPECT_TRUE(Pump([&] {
      for (int i = 0; i < album->m_PhotoList.GetItemCount(); ++i) {
        CPhotoItem* item = album->m_PhotoList.GetPhotoItem(i);
        item->Select(item->m_szPath == wide);
        listed |= item->m_szPath == wide;
      }
      return listed;
    }, 5s));
  };
  struct WRITER {
    const char* name;
    std::function<void(const std::string& photo)> write;
  };
  CSEditPage* edited = nullptr;
  const std::vector<WRITER> writers = {
      {"tags written",
       [&](const std::string& photo) {
         CAddTagDlg dialog;
         dialog.m_strPath = Utf8ToWide(photo);
         ASSERT_TRUE(dialog.Create(L"IDD_DLG_TAG", Rect()));
         ASSERT_TRUE(dialog.OnInitDialog());
         dialog.m_rgPhotoTags = {L"harbour"};
         dialog.OnOK();
       }},
      {"turned in the album",
       [&](const std::string& photo) {
         selectInAlbum(photo);
         album->m_FileOps.LosslessRotate(true);
       }},
      {"renamed",
       [&](const std::string& photo) {
         CRenameDlg dialog;
         CRenameDlg::RENAME_FILE file;
         std::wcscpy(file.szPath, Utf8ToWide(photo).c_str());
         dialog.m_rgFileList.push_back(file);
         dialog.m_strName = L"renamed";
         dialog.m_nType = CImageCodec::GetImageType(file.szPath);
         ASSERT_TRUE(dialog.ProcessFile(file.szPath));
         fs::remove(folder + "/renamed.jpg");
       }},
      {"put in the Trash",
       [&](const std::string& photo) {
         selectInAlbum(photo);
         album->m_FileOps.Delete(true);
       }},
      {"written back by a batch",
       [&](const std::string& photo) {
         CBatchDlg dialog;
         ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH", Rect()));
         ASSERT_TRUE(dialog.OnInitDialog());
         auto mirror = std::make_shared<CAutoSchemeSteps>();
         mirror->m_rgSteps.push_back(AUTO_STEP::Make(4, nullptr, 0));
         dialog.m_Steps = mirror;
         dialog.m_bSaveBack = 1;
         dialog.UpdateData(false);
         BATCH_FILE file;
         std::wcscpy(file.m_szPath, Utf8ToWide(photo).c_str());
         dialog.m_rgFiles.push_back(std::move(file));
         dialog.OnOK();
         EXPECT_TRUE(Pump([&] { return dialog.m_rgFiles[0].m_nStatus == BATCH_FILE::STATUS_DONE; }, 20s));
       }},
      // Another program's writes: the copy the first edit made, a moment before, gives the photo.
      {"written over by another program",
       [&](const std::string& photo) {
         ASSERT_TRUE(edited->m_History.AwaitPhotoCopy());
         std::ofstream(photo, std::ios::binary | std::ios::trunc) << "not a photo any more";
       }},
      {"removed by another program",
       [&](const std::string& photo) {
         ASSERT_TRUE(edited->m_History.AwaitPhotoCopy());
         fs::remove(photo);
       }},
      {"saved back from its page",
       [&](const std::string&) {
         // The save dialog shows before anything is read: only its write over the photo keeps it.
         const auto save = EditPageHooks().SaveDocument;
         EditPageHooks().SaveDocument = [&](CSEditPage* saved) {
           EXPECT_EQ(saved->m_History.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
           CSaveDlg dialog;
           EXPECT_TRUE(dialog.Create(L"IDD_DLG_SAVE", Rect()));
           EXPECT_TRUE(dialog.OnInitDialog());
           m_answers = {CDialogSprite::kIdYes};
           dialog.OnSaveBack();
           return true;
         };
         edited->m_View.OnSave();
         EditPageHooks().SaveDocument = save;
       }},
  };
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(writers[i].name);
    const std::string photo = folder + "/written" + std::to_string(i) + ".jpg";
    fs::copy_file(m_sample, photo);
    CBVDoc opened;
    ASSERT_TRUE(opened.LoadFromFlatFile(Utf8ToWide(photo).c_str()));
    CSEditPage* page = Open(photo);
    ASSERT_TRUE(page);
    edited = page;
    ASSERT_EQ(page->m_History.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
    Change(page);
    const FILE_STAMP before = ReadFileStamp(photo);
    writers[i].write(photo);
    // The writer did change the file.
    EXPECT_FALSE(ReadFileStamp(photo) == before);
    m_asked.clear();
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, false));
    page->AwaitDocument();
    EXPECT_TRUE(page->m_History.Restore(0, false));
    EXPECT_EQ(m_asked, std::vector<std::wstring>{});
    ASSERT_EQ(page->m_Doc.GetLayerCount(), 1);
    const CTarnholtImage16 &back = page->m_Doc.GetLayer(0)->m_Bmp, &read = opened.GetLayer(0)->m_Bmp;
    ASSERT_EQ(back.m_nWidth, read.m_nWidth);
    ASSERT_EQ(back.m_nHeight, read.m_nHeight);
    EXPECT_TRUE(std::equal(read.m_pBuffer, read.m_pBuffer + read.m_nTotalPixel, back.m_pBuffer));
  }
  // A copy of the photo that cannot be written does not hold up the user's delete: a page not
  // edited yet, which has no copy of its own, asks for one then.
  const std::string photo = folder + "/full.jpg";
  fs::copy_file(m_sample, photo);
  CSEditPage* page = Open(photo);
  ASSERT_TRUE(page);
  selectInAlbum(photo);
  CSafeFileWriter::FailAfterBytesForTest(0);
  album->m_FileOps.Delete(true);
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_FALSE(fs::exists(photo));
  EXPECT_FALSE(page->m_History.AwaitPhotoCopy());
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, false));
  page->AwaitDocument();
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 1);
}

// The close question as the user meets it: a photo edited, the program killed, the photo
// recovered at the next start; closing it asks, and closing the question's box, by its close
// button or by Escape, keeps the page.
TEST_F(MainWindowTest, ARecoveredPhotoAsksAndAClosedQuestionKeepsItsPage) {
  ASSERT_TRUE(StartAndWait(0));
  CSEditPage* edited = Open(Photo("a.jpg"));
  ASSERT_TRUE(edited);
  Change(edited);
  EndAsKilled(edited);
  m_answers = {CDialogSprite::kIdYes};
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
  CSEditPage* page = m_pWnd->EditPages()[0];
  // Under a title of its own, activated, so that the clicks and keys reach it.
  const std::string title = "Velmora close question " + std::to_string(getpid());
  m_pWnd->SetTitle(title);
  Pause(200ms);
  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsActivatedWindow(); }));

  // The real box this time, answered through the X server.
  m_asked.clear();
  std::vector<int> buttons;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int icon, int set, bool check) {
    m_asked.push_back(text);
    buttons.push_back(set);
    return RunMessageBox(text, icon, set, check);
  };
  const struct {
    const char* how;
    std::function<bool(CSMessageDlg&)> answer;
  } closings[] = {
      {"close button",
       [&](CSMessageDlg& box) {
         const Rect r = box.m_btnClose.ClientToTop(Rect(0, 0, box.m_btnClose.m_rectInParent.width,
                                                         box.m_btnClose.m_rectInParent.height));
         return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(r.x + r.width / 2, r.y + r.height / 2)) +
                        " click 1");
       }},
      {"Escape", [](CSMessageDlg&) { return RunTool("xdotool key --clearmodifiers Escape"); }},
  };
  for (const auto& c : closings) {
    SCOPED_TRACE(c.how);
    bool answered = false;
    AnswerQuestion(m_pWnd, [&](CSMessageDlg& box) { answered = c.answer(box); });
    EXPECT_FALSE(m_pWnd->OnClosePage(page));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(m_pWnd->GetPopups().empty());
    EXPECT_EQ(m_pWnd->EditPages(), std::vector<CSEditPage*>{page});
    EXPECT_EQ(m_pWnd->m_TabFrame.GetCurPage(), page);
  }
  EXPECT_EQ(m_asked, std::vector<std::wstring>(2, CSEditPage::CloseQuestion(page->GetName())));
  EXPECT_EQ(buttons, (std::vector<int>{CSMessageDlg::BUTTONS_YES_NO_CANCEL, CSMessageDlg::BUTTONS_YES_NO_CANCEL}));
}

// Every write of the history failing (the safe writer's failure injection): a rotation shows
// the one message and leaves the photo as it was, with no step for it.
TEST_F(MainWindowTest, AnEditWhoseStepCannotBeWrittenIsTakenBackWithTheMessage) {
  ASSERT_TRUE(StartAndWait(0));
  CSEditPage* page = Open(Photo("a.jpg"));
  ASSERT_TRUE(page);
  const CTarnholtImage16& image = page->m_Doc.GetLayer(0)->m_Bmp;
  const std::vector<CPixel16> before(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel);
  const Size canvas = page->m_Doc.m_sizeCavas;
  ASSERT_NE(canvas.width, canvas.height);
  m_asked.clear();
  CSafeFileWriter::FailAfterBytesForTest(0);
  page->OnRotate(int(cmd::kRotateRight));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"hisnotrecorded")});
  EXPECT_EQ(page->m_Doc.m_sizeCavas, canvas);
  const CTarnholtImage16& after = page->m_Doc.GetLayer(0)->m_Bmp;
  ASSERT_EQ(after.m_nTotalPixel, before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.m_pBuffer));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
  // With the writes back, the same rotation is recorded.
  page->OnRotate(int(cmd::kRotateRight));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 2u);
  EXPECT_EQ(page->m_Doc.m_sizeCavas, Size(canvas.height, canvas.width));
}

// No to the recovery asks once more, since nothing can bring that run's documents back after
// it: a second No opens them after all; a Yes discards them, and the status file and the
// histories go. The open photos of this run are not touched.
TEST_F(MainWindowTest, NoToTheRecoveryAsksOnceMoreAndOnlyThenDiscardsTheInterruptedRun) {
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard);
    ASSERT_TRUE(StartAndWait(0));
    CSEditPage* page = Open(Photo("a.jpg"));
    ASSERT_TRUE(page);
    const std::string history = WideToUtf8(page->m_History.m_szTempFile);
    EndAsKilled(page);
    m_asked.clear();
    m_answers = {CDialogSprite::kIdNo, discard ? CDialogSprite::kIdYes : CDialogSprite::kIdNo};
    ASSERT_TRUE(StartAndWait(10, m_sample, true));
    EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"crashfound"), Str(L"crashdiscard")}));
    EXPECT_FALSE(fs::exists(TempFolder() + "/" + kStatusAsideName));
    const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    ASSERT_EQ(pages.size(), discard ? 1u : 2u);
    if (discard) EXPECT_FALSE(fs::exists(history));
    // The status file lists the pages of this run.
    ASSERT_NO_FATAL_FAILURE(ExpectTheStatusFileListsThePages());
    CloseWindow();
    m_lock.reset();
    fs::remove(StatusFile());
  }
}

// A run that died on a fatal signal left its trace: the recovery question says so and names
// where the trace now is; the next crash starts a log of its own.
TEST_F(MainWindowTest, TheRecoveryAfterAFatalSignalSaysSoAndNamesItsTrace) {
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_TRUE(Open(Photo("a.jpg")));
  const std::string status = ReadAll(StatusFile());
  CloseWindow();
  m_lock.reset();
  const std::string log = TempFolder() + "/" + kCrashLogName, kept = TempFolder() + "/" + kLastCrashLogName;
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced);
    WriteAll(StatusFile(), status);
    WriteAll(log, traced ? "Velmora stopped on SIGSEGV (signal 11)\n" : "");
    m_asked.clear();
    m_answers = {CDialogSprite::kIdNo, CDialogSprite::kIdYes};
    ASSERT_TRUE(StartAndWait(0));
    const std::wstring question =
        traced ? wxString::Format(Str(L"crashtraced"), Utf8ToWide(kept).c_str()).ToStdWstring()
               : std::wstring(Str(L"crashfound"));
    EXPECT_EQ(m_asked, (std::vector<std::wstring>{question, Str(L"crashdiscard")}));
    EXPECT_EQ(fs::exists(kept), traced);
    if (traced) {
      EXPECT_EQ(ReadAll(kept), "Velmora stopped on SIGSEGV (signal 11)\n");
    }
    EXPECT_TRUE(fs::exists(log));
    EXPECT_EQ(ReadAll(log), "");
    CloseWindow();
    m_lock.reset();
  }
}

TEST_F(MainWindowTest, ADamagedStatusFileOpensNothingAndGoes) {
  fs::create_directories(TempFolder());
  const std::string outside = m_root + "/his9.bvtmp";
  WriteAll(outside, std::string(5000, 'x'));
  std::wstring path = Utf8ToWide(outside);
  path.resize(512);
  std::string planted(2, '\0');
  planted[0] = 1;
  planted.append(reinterpret_cast<const char*>(path.data()), 2048);
  planted += std::string("\1\0", 2) + std::string(1184, '\0');
  for (const std::string& bytes : {std::string("\x01\x01garbage"), planted.substr(0, 3000), planted}) {
    WriteAll(StatusFile(), bytes);
    m_asked.clear();
    m_answers = {CDialogSprite::kIdYes};
    ASSERT_TRUE(StartAndWait(0));
    EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"crashfound")});
    EXPECT_TRUE(m_pWnd->EditPages().empty());
    EXPECT_FALSE(fs::exists(StatusFile()));
    CloseWindow();
    m_lock.reset();
  }
  EXPECT_TRUE(fs::exists(outside));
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

namespace {
// With many photos open the strip scrolls: the current page's tab always shows whole, after
// each opening, after a click on a tab cut at the strip's end and after a project opens, whose
// tab names the project, not the photo it was made from.
TEST_F(MainWindowTest, TheCurrentTabAlwaysShowsWholeAndNamesItsDocument) {
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_TRUE(TakeKeyboard("Velmora tabs"));
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  // Whether the current tab lies wholly inside the strip, as wide as its title makes it.
  const auto currentShows = [&] {
    const int index = frame.GetCurPageIndex();
    int l = 0, r = 0;
    frame.GetPageTitlePos(index, &l, &r);
    const Rect tab = frame.GetTabRect(index);
    return index >= 0 && tab.width == r - l && tab.x >= frame.m_nTitleLeft && tab.GetRight() <= frame.m_nTitleRight;
  };
  // Where the strip is drawn once its easing ends.
  const auto settled = [&] { return Pump([&] { return frame.m_nScrollShow == frame.m_nScrollPos; }); };
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    CSEditPage* page = Open(Photo("photo number " + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(page);
    ASSERT_EQ(frame.GetCurPage(), page);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(currentShows());
  }
  ASSERT_GT(frame.m_nScrollPos, 0) << "the strip never had to scroll";

  // The tab cut at the strip's left end, clicked where it shows.
  int cut = -1;
  for (int i = 0; i < frame.GetPageCount() && cut < 0; ++i) {
    const Rect tab = frame.GetTabRect(i);
    if (tab.width >= 12 && tab.x == frame.m_nTitleLeft) cut = i;
  }
  ASSERT_GE(cut, 0);
  const Rect tab = frame.ClientToTop(frame.GetTabRect(cut));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(tab.x + 6, tab.y + tab.height / 2))));
  Pause(std::chrono::milliseconds(300));
  ASSERT_TRUE(RunTool("xdotool click 1"));
  ASSERT_TRUE(Pump([&] { return frame.GetCurPageIndex() == cut; }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(currentShows());

  // A project made from one of the photos, opened beside it.
  CBVDoc doc;
  ASSERT_GT(doc.LoadFromFlatFile(Utf8ToWide(Photo("chelsea.jpg")).c_str()), 0);
  const std::string project = m_root + "/chelsea project.bvoc";
  ASSERT_TRUE(SaveProjectFile(Utf8ToWide(project).c_str(), &doc, nullptr));
  m_pWnd->LoadProject(wxString::FromUTF8(project));
  ASSERT_EQ(m_pWnd->EditPages().size(), 12u);
  CSEditPage* opened = m_pWnd->EditPages().back();
  EXPECT_EQ(frame.GetCurPage(), opened);
  EXPECT_STREQ(opened->GetName(), L"chelsea project.bvoc");
  ASSERT_TRUE(settled());
  EXPECT_TRUE(currentShows());
}
}  // namespace
