#pragma once
// The main window on a real display for its services' tests: every question recorded and
// answered from a list, the pages opened and changed as the user does, the status file read
// back, and the film-look dialog and message boxes answered once they have faded in.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../StartUpTestSupport.h"
#include "EditPageHarness.h"
#include "FilmFilter.h"
#include "Folders.h"
#include "MetaRecord.h"
#include "PhotoCache.h"
#include "SafeFile.h"
#include "SEditPage.h"
#include "SMessageDlg.h"
#include "StatusFile.h"

class MainWindowTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    m_sample = m_program + "/samples/sample.jpg";
    // Every question is recorded and answered from m_answers (No once they run out, but for the
    // confirmation that discards an interrupted run's work: an earlier case's leftovers go).
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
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
    return Pump([] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds(1));
  }

  std::string m_sample;
  std::vector<std::wstring> m_asked;
  std::vector<int> m_answers;
  std::function<std::vector<wxString>()> m_savedRoots = MediaRootsQuery();
  std::function<bool(const wxString&, std::function<void()>)> m_savedOpen = OpenWithDefaultApplication();
};
