// The start-up on a real display: every start mode through both stages with its log lines, the
// refusals of the first stage, the about box at the tenth tick, and the end of a normal run.
#include "StartUpTestSupport.h"

#include <set>

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

#include "AboutSprite.h"
#include "AlgorithmThread.h"
#include "Folders.h"
#include "ToolManagement.h"

namespace {
using namespace std::chrono_literals;

// Each round starts the program, checks it, closes it and gives up the lock, all in one process,
// so what a round leaves behind would show in the next.
TEST_F(StartUpTest, EachStartModeRunsBothStagesAndLogsThemInOrder) {
  const std::string sample = m_program + "/samples/sample.jpg";
  // The photo is no exchange file: the plug-in modes that read one say so and keep it.
  std::vector<std::wstring> asked;
  // Answers OK at once and keeps the text, so a message raised during the start can be compared
  // afterwards.
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return CDialogSprite::kIdOK;
  };
  // The page count is the album page, if the mode has one, plus the opened file: mode 10 with the
  // file opened gives 1 + 1 = 2, mode 3 gives 0 + 1 = 1.
  const struct {
    long mode;
    std::string input;
    bool open;
    int pages;
    bool editCurrent;
  } cases[] = {
      {0, "", false, 1, false},
      {10, sample, false, 1, false},
      {10, sample, true, 2, true},
      {1, sample, false, 0, false},
      {2, sample, false, 0, false},
      // The named file opens in every mode, a plug-in mode's too.
      {3, sample, true, 1, true},
      {4, sample, false, 0, false},
      {5, sample, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.open ? " -o" : ""));
    ASSERT_TRUE(Start(c.mode, c.input, c.open));
    // This is the last of the expected lines, so the log read next already holds the ones before
    // it.
    ASSERT_TRUE(LogHas("Tools Init OK"));
    const std::vector<std::string> log = ReadLog(m_log);
    const bool album = c.mode == 0 || c.mode == 10;
    std::vector<std::string> want = {"Main Window inited, childs created.", "Image Core Init OK", "Menu Init OK",
                                     "Tools Init OK"};
    // Goes in as the second entry, since the album is expected right after the main window and
    // before the image core.
    if (album) want.insert(want.begin() + 1, "Album Init OK");
    EXPECT_TRUE(InOrder(log, want));
    EXPECT_EQ(HasLine(log, "Album Init OK"), album);
    EXPECT_FALSE(HasLine(log, "Another copy holds the instance lock: its files stay"));
    EXPECT_TRUE(m_pWnd->m_bInstanceLockHolder);
    EXPECT_EQ(m_pWnd->m_TabFrame.GetPageCount(), c.pages);
    EXPECT_EQ(m_pWnd->m_pAlbumPage != nullptr, album);
    EXPECT_EQ(m_pWnd->m_TabFrame.m_bShowAlbumButton.load(), album);
    const CSTabPage* current = m_pWnd->m_TabFrame.GetCurPage();
    // A plug-in mode that opens no file has no current page; the null check makes that count as no
    // edit page.
    EXPECT_EQ(current && (current->m_nClassID & SPRITE_KIND_EDIT_PAGE), c.editCurrent);
    EXPECT_TRUE(g_AThread != nullptr);
    // Only the normal mode lists the fonts.
    g_Tools.m_TextTool.WaitEnumFonts();
    // Mode 10 shows the album as mode 0 does, yet its font list must stay empty.
    EXPECT_EQ(g_Tools.m_TextTool.m_rgpFonts.empty(), c.mode != 0);
    EXPECT_EQ(m_pWnd->GetTitle(), "Velmora 8");
    EXPECT_TRUE(m_boxes.empty());
    const bool readsExchange = c.mode >= 1 && c.mode <= 3;
    // Modes 1 to 3 must give exactly one message, modes 4 and 5 none. The list is emptied at the
    // end of each round, so earlier messages don't count.
    EXPECT_EQ(asked, readsExchange ? std::vector<std::wstring>{Str(L"unexpect")}
                                   : std::vector<std::wstring>{});
    // Later rounds open the same sample, so a mode that removed it would also spoil them.
    EXPECT_TRUE(fs::exists(sample));
    asked.clear();
    CloseWindow();
    // The lock is refused even within one process while another holder lives, so it has to go
    // before the next start can be the holder.
    m_lock.reset();
  }
}

// The limit is inclusive: 1073741824 bytes free starts the program, 1073741823 does not.
TEST_F(StartUpTest, LessThanAGibibyteFreeEndsTheProgramBeforeTheFirstTick) {
  for (const auto& [free, starts] : std::vector<std::pair<unsigned long long, bool>>{
           {(1ull << 30) - 1, false}, {0, false}, {1ull << 30, true}}) {
    SCOPED_TRACE(free);
    m_boxes.clear();
    // The value is copied into the lambda because the query outlives this round's loop variable.
    FreeTempSpaceQuery() = [free = free] { return free; };
    ASSERT_TRUE(Start(0));
    if (starts) {
      EXPECT_TRUE(LogHas("Tools Init OK"));
      EXPECT_TRUE(m_boxes.empty());
      CloseWindow();
    } else {
      ASSERT_TRUE(WindowGone());
      // The program's own text names the room needed, the folder and what is free there.
      ASSERT_EQ(m_boxes.size(), 1u);
      // With nothing free, wxWidgets returns the "0 B" passed here in place of a formatted size.
      EXPECT_EQ(m_boxes[0], wxString::Format(Str(L"tempspacelow"), "1.0 GiB",
                                             wxString::FromUTF8(PrivateTempFolder()),
                                             wxFileName::GetHumanReadableSize(wxULongLong(free), "0 B", 1,
                                                                              wxSIZE_CONV_IEC)));
      // The expected text above is built from the same template, so it would match even if the
      // template left the folder out; this check would not.
      EXPECT_NE(m_boxes[0].Find(wxString::FromUTF8(PrivateTempFolder())), wxNOT_FOUND);
      const std::vector<std::string> log = ReadLog(m_log);
      EXPECT_FALSE(HasLine(log, "Main Window inited, childs created."));
      EXPECT_FALSE(HasLine(log, "Album Init OK"));
    }
    m_lock.reset();
  }
}

TEST_F(StartUpTest, AMissingTabFramePictureEndsTheStartWithTheInitErrorAndAMissingIconKeepsTheDefault) {
  // The icon stays missing for the second start too, but the first one shows that this alone does
  // not stop the program.
  fs::remove(m_program + "/basic/Velmora.ico");
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  EXPECT_TRUE(m_pWnd->GetIcons().IsEmpty());
  CloseWindow();
  m_lock.reset();

  fs::remove(m_program + "/skin/maintabframe.png");
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(WindowGone());
  EXPECT_EQ(m_boxes, std::vector<wxString>{"Can not init application."});
  const std::vector<std::string> log = ReadLog(m_log);
  EXPECT_TRUE(HasLine(log, "Error on CreateOtherChilds"));
  EXPECT_FALSE(HasLine(log, "Main Window inited, childs created."));
}

TEST_F(StartUpTest, TheTenthTickClosesAnAboutBoxOpenSinceTheStartButNotALaterOne) {
  ASSERT_TRUE(Start(0));
  // Every size of the icon file, for the window manager and the task bar alike.
  const wxIconBundle& icons = m_pWnd->GetIcons();
  std::set<int> sizes;
  // A set, because an icon file may hold one size at several colour depths.
  for (size_t i = 0; i < icons.GetIconCount(); ++i) sizes.insert(icons.GetIconByIndex(i).GetWidth());
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 64, 128}));
  // The test is the clock.
  m_pWnd->m_Timer.Stop();
  wxTimerEvent tick(m_pWnd->m_Timer);
  // Tick one, which runs the second stage. The loop below adds ticks two to nine, and the single
  // call after it is the tenth.
  m_pWnd->OnTimer(tick);
  EXPECT_TRUE(HasLine(ReadLog(m_log), "Tools Init OK"));
  auto popup = [this] {
    auto box = std::make_unique<CAboutSprite>();
    EXPECT_TRUE(box->Create(nullptr, m_pWnd, CAboutSprite::kID, Rect(), CAboutSprite::kZOrder));
    // The window gets a plain pointer while the test keeps ownership, so each box is taken off
    // with RemovePopup before it is destroyed.
    m_pWnd->Popup(box.get());
    return box;
  };
  std::unique_ptr<CAboutSprite> early = popup();
  for (int i = 2; i < 10; ++i) m_pWnd->OnTimer(tick);
  EXPECT_FALSE(early->m_bClose);
  m_pWnd->OnTimer(tick);
  EXPECT_TRUE(early->m_bClose);
  m_pWnd->RemovePopup(early.get());
  early.reset();

  std::unique_ptr<CAboutSprite> late = popup();
  // These are ticks eleven to fifteen: the box must be closed on the tenth tick alone, not on
  // every tick from then on.
  for (int i = 0; i < 5; ++i) m_pWnd->OnTimer(tick);
  EXPECT_FALSE(late->m_bClose);
  m_pWnd->RemovePopup(late.get());
  late.reset();
  // The second stage ran once.
  const std::vector<std::string> log = ReadLog(m_log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Tools Init OK"), 1);
}

TEST_F(StartUpTest, AWindowClosedRightAfterTheSecondStageEndsTheAlgorithmThread) {
  // Whether the thread has begun to run when the window closes depends on scheduling, so several
  // rounds give both orders a chance.
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(Start(0));
    m_pWnd->m_Timer.Stop();
    wxTimerEvent tick(m_pWnd->m_Timer);
    m_pWnd->OnTimer(tick);
    ASSERT_TRUE(g_AThread != nullptr);
    // No event in between: the thread may not have taken its first step yet.
    m_pWnd->Close(true);
    ASSERT_TRUE(WindowGone());
    EXPECT_TRUE(g_AThread == nullptr) << round;
    m_lock.reset();
  }
}

TEST_F(StartUpTest, ANormalExitWritesTheSettingsAndRemovesTheRunsTemporaryFiles) {
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  wchar_t path[1024];
  ASSERT_TRUE(g_Data.GetTempFileName(path, 1024, L"test"));
  const std::string temp = WideToUtf8(path);
  ASSERT_TRUE(fs::exists(temp));
  const std::string config = WideToUtf8(g_Data.m_szConfigFile);
  // Removed while the program runs, so that finding it at the end proves the exit wrote it.
  fs::remove(config);
  CloseWindow();
  EndOfRun();
  EXPECT_TRUE(fs::exists(config));
  EXPECT_FALSE(fs::exists(temp));
}
}  // namespace
