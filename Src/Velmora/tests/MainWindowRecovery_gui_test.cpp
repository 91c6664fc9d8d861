// The main window's recovery of an interrupted run on a real display: the question at the next
// start, the photos brought back and the steps that could not be written.
#include <utime.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <memory>

#include "AddTagDlg.h"
#include "BatchDlg.h"
#include "CommandIDs.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "RenameDlg.h"
#include "SafeFile.h"
#include "SaveDlg.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "SMessageDlg.h"
#include "StatusFile.h"
#include "support/MainWindowTest.h"
#include "TestPaths.h"

namespace {
using namespace std::chrono_literals;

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
  std::vector<MessageButtons> buttons;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons set, bool check) {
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
  EXPECT_EQ(buttons, (std::vector<MessageButtons>(2, MessageButtons::YesNoCancel)));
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
    if (discard) {
      EXPECT_FALSE(fs::exists(history));
    }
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
}  // namespace
