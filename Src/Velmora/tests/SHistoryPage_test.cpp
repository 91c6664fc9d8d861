// The history page of an edit page on the fake window: its rows and buttons, moving the
// document by a row or by undo and redo with the tool rule, the greyed redo rows as drawn, and
// the batch from the history: the questions before the recorder, the recorder's steps, the
// batch dialog's current photo and a run over two generated photos.
#include "SHistoryPage.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "BatchDlg.h"
#include "ImageSize.h"
#include "MakeBatchDlg.h"
#include "PrivateHome.h"
#include "STabFrame.h"
#include "TestAlgorithmThread.h"
#include "ToolManagement.h"
#include "WideString.h"
#include "support/EditPageHarness.h"
#include "support/ToolHarness.h"

namespace {
namespace fs = std::filesystem;

// The step kind passed with every "Mirror" record below; the recorder is expected to list the same
// number back.
constexpr uint16_t kMirror = 4;

// Fills the document that OpenEditPage makes. Red is 5000 for x below 8 and 60000 from there on,
// so the left and right halves differ. A failed ASSERT returns from this function only; the caller
// carries on.
void Photo(CBVDoc& doc) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(16, 8));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) *image.GetBuffer(x, y) = CPixel16(x < 8 ? 5000 : 60000, 30000, 20000, 65535);
  ASSERT_GT(doc.AddImageLayer(&image, L"photo", -1), 0);
}

class HistoryPageTest : public ::testing::Test {
 protected:
  static constexpr Rect kFrameRect{0, 0, 1000, 700};

  // A fatal failure here skips the test body but still runs TearDown. The application and the
  // tools are set up first, then the window, the top sprite and the frame, because the page is
  // opened inside the finished frame.
  void SetUp() override {
    m_root = MakePrivateHome("velmora-historypage");
    ASSERT_FALSE(m_root.empty());
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    ASSERT_TRUE(g_Tools.Create());
    g_bAnimation = false;
    ASSERT_TRUE(top.Create(nullptr, &wnd, 1, kFrameRect, 1));
    wnd.AddTopSprite(&top);
    ASSERT_TRUE(frame.Create(&top, nullptr, 7, kFrameRect, 2));
    top.m_rgpChild.push_back(&frame);
    frame.MoveSprite(kFrameRect);
    m_pPage = OpenEditPage(frame, L"beach.png", Photo);
    ASSERT_TRUE(m_pPage);
    // The path gives the batch its folder and the name of its current photo. No beach.png is
    // written to disk, so whatever the batch shows of it has to come from the open document.
    std::wcscpy(m_pPage->m_Doc.m_szFileName, Utf8ToWide(m_root + "/beach.png").c_str());
  }
  // The modal hook goes first: its lambdas may hold references to locals of the test body, which
  // no longer exist here. The thread is stopped before the frame, the tools and the home folder
  // go; its pointer is still null in tests that started none.
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    StopTestAlgorithmThread(m_pThread);
    frame.Free(true);
    g_Tools.Free();
    fs::remove_all(m_root);
  }

  // Both accessors reach into the page opened by SetUp, so they need m_pPage to be set.
  CSHistoryPage& Page() { return m_pPage->m_HistoryPage; }
  CBVHistory& History() { return m_pPage->m_History; }
  // A recorded change: a plain one, or one a scheme can replay with its bytes.
  void Record(const wchar_t* label, bool automation = false, uint16_t kind = 0, std::vector<uint8_t> param = {}) {
    *m_pPage->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0) = CPixel16(uint16_t(History().m_rgSteps.size() * 100), 0, 0, 65535);
    // The pixel written above is 100 times the number of steps held, so the photo differs from one
    // record to the next: the opening is step 0, the first record writes 100, the second 200.
    // Empty parameters go in as a null pointer with length 0.
    ASSERT_TRUE(History().Backup(12, 0, label, automation, kind, param.empty() ? nullptr : param.data(), int(param.size())));
  }
  // Calls the page's message handler directly, so a test can check the result right after it
  // without delivering queued messages.
  void Click(unsigned int button) {
    Page().SendMessage(SPM_PANEL_ITEM_CLICKED, button, 0, nullptr);
  }
  // Does both halves of a click: the list's selection moves, then the page hears of it. Row
  // numbers equal step numbers, with the opening at row 0.
  void ClickRow(int row) {
    Page().m_list.SelectItem(row, true, false);
    Page().SendMessage(SPM_TREE_SELCHANGE, unsigned(row), 0, nullptr);
  }
  // Reads the names from the list's own rows, not from the history, so a list that was not
  // refreshed after a record shows up.
  std::vector<std::wstring> Rows() {
    std::vector<std::wstring> rows;
    for (const TREE_ITEM_FLAT& row : Page().m_list.m_rgItems) rows.push_back(row.pNode->m_strName.c_str());
    return rows;
  }
  bool BatchEnabled() { return Page().m_panel.GetItem(CSHistoryPage::kBatchButton)->bEnabled; }
  // Null when the view holds no object, and also when its object is not a tool.
  CTool* ActiveTool() { return dynamic_cast<CTool*>(m_pPage->m_View.GetObject()); }
  // Answers each modal dialog the batch opens: the recorder, the resize question, the batch.
  void AnswerDialogs(std::function<int(CMakeBatchDlg&)> recorder, std::function<int(CAskImageSizeTypeDlg&)> resize,
                     std::function<int(CBatchDlg&)> batch) {
    // The callbacks are captured by copy because this hook outlives the call that installs it. A
    // test passes nullptr for a dialog it does not expect; should that dialog show after all,
    // calling the empty function throws std::bad_function_call.
    wnd.m_fnModalPass = [=, this] {
      if (wnd.GetPopups().empty()) return;
      CSprite* shown = wnd.GetPopups().back();
      auto answer = [](CDialogSprite* d, int id) {
        // An id of 0 clicks nothing and leaves the dialog open for a later pass.
        if (id) d->SendMessage(SPM_BTNCLICKED, unsigned(id), 0, nullptr);
      };
      if (auto* r = dynamic_cast<CMakeBatchDlg*>(shown)) {
        m_rgShown.push_back("recorder");
        answer(r, recorder(*r));
      } else if (auto* q = dynamic_cast<CAskImageSizeTypeDlg*>(shown)) {
        m_rgShown.push_back("resize");
        answer(q, resize(*q));
      } else if (auto* b = dynamic_cast<CBatchDlg*>(shown)) {
        // The batch dialog can stay open over several passes, so repeats in a row are noted once.
        if (m_rgShown.empty() || m_rgShown.back() != "batch") m_rgShown.push_back("batch");
        answer(b, batch(*b));
      }
    };
  }
  static std::vector<uint16_t> Kinds(const CMakeBatchDlg& r) {
    std::vector<uint16_t> kinds;
    for (const HIS_HEAD& s : r.m_rgSteps) kinds.push_back(s.nKind);
    return kinds;
  }

  std::string m_root;
  CHookRecorder hooks;
  // Members are destroyed in reverse order, so the window outlives the top sprite and the frame
  // created on it.
  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
  CSEditPage* m_pPage = nullptr;
  // Null unless a test starts the thread itself; only the test that runs the batch does.
  CAlgorithmThread* m_pThread = nullptr;
  std::vector<std::string> m_rgShown;  // the dialogs the batch opened, in order
  std::vector<uint16_t> m_rgKinds;     // the recorder's steps when it showed
  // The size mode in the recorder's first step; -1 means that the recorder has not shown.
  int32_t m_nRecordedMode = -1;
  // Lets one set of answers serve two clicks: the first cancels the resize question, the second
  // accepts it.
  bool m_bCancelResize = false;
};

TEST_F(HistoryPageTest, ListsTheStepsWithTheCurrentOneSelectedAndOffersTheBatchForAutomationSteps) {
  EXPECT_EQ(Page().m_list.m_rectInParent.x, CSHistoryPage::kStripWidth);
  EXPECT_EQ(Page().m_panel.m_rectInParent.width, CSHistoryPage::kStripWidth);
  Record(L"Brush");
  Record(L"Paint");
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{Str(L"hisopen"), L"Brush", L"Paint"}));
  EXPECT_EQ(Page().m_list.GetCurSelIndex(), 2);
  EXPECT_FALSE(BatchEnabled());
  // One automation step is enough to enable the button, even with plain steps before it.
  Record(L"Mirror", true, kMirror);
  EXPECT_TRUE(BatchEnabled());
  // The strip keeps its 30 pixels and the list takes the rest of the width: 220 - 30 = 190.
  Page().MoveSprite(0, 0, 220, 300);
  EXPECT_EQ(Page().m_list.m_rectInParent, Rect(30, 0, 190, 300));
  EXPECT_EQ(Page().m_panel.m_rectInParent, Rect(0, 0, 30, 300));
}

TEST_F(HistoryPageTest, ARowOrAButtonMovesTheDocumentAndPutsTheToolDown) {
  Record(L"one");
  Record(L"two");
  // Both steps were recorded with kind 0, which is not the crop tool's id, so moving to another
  // row has to put this tool down.
  m_pPage->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
  // The current row: nothing happens.
  ClickRow(2);
  EXPECT_EQ(ActiveTool(), &g_Tools.m_CropTool);
  ClickRow(0);
  EXPECT_EQ(History().m_nCurStep, 0);
  EXPECT_EQ(Page().m_list.GetCurSelIndex(), 0);
  EXPECT_EQ(ActiveTool(), nullptr);
  // Undo at the first step only puts the tool down.
  m_pPage->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
  Click(CSHistoryPage::kUndoButton);
  EXPECT_EQ(History().m_nCurStep, 0);
  EXPECT_EQ(ActiveTool(), nullptr);
  // Three redos from step 0 give 1, 2 and 2 again: past the last step the index stays.
  Click(CSHistoryPage::kRedoButton);
  Click(CSHistoryPage::kRedoButton);
  EXPECT_EQ(History().m_nCurStep, 2);
  Click(CSHistoryPage::kRedoButton);
  EXPECT_EQ(History().m_nCurStep, 2);
  Click(CSHistoryPage::kUndoButton);
  EXPECT_EQ(History().m_nCurStep, 1);
  EXPECT_EQ(Page().m_list.GetCurSelIndex(), 1);

  // A step the active tool recorded keeps the tool when its row is chosen.
  History().m_rgSteps[2].nKind = uint16_t(g_Tools.m_CropTool.m_nID);
  // Step 2 now carries the crop tool's id as its kind while step 1 still has 0. The document
  // stands at step 1, so choosing row 2 is a real move and not a click on the current row.
  m_pPage->m_ToolPage.SelectTool(&g_Tools.m_CropTool);
  ClickRow(2);
  EXPECT_EQ(History().m_nCurStep, 2);
  EXPECT_EQ(ActiveTool(), &g_Tools.m_CropTool);
  EXPECT_TRUE(Page().IsToolsHistory(2));
  EXPECT_FALSE(Page().IsToolsHistory(1));
  // An index outside the history is answered with false.
  EXPECT_FALSE(Page().IsToolsHistory(-1));
}

TEST_F(HistoryPageTest, TheEditCommandsUndoAndRedoAreTheButtonsClicks) {
  Record(L"one");
  Record(L"two");
  // 22001 is undo, 22002 redo and 22003 the batch. The index is checked after DeliverAll: two
  // undos take it from 2 to 0, then one redo to 1.
  m_pPage->OnCommand(22001);
  m_pPage->OnCommand(22001);
  wnd.DeliverAll();
  EXPECT_EQ(History().m_nCurStep, 0);
  m_pPage->OnCommand(22002);
  wnd.DeliverAll();
  EXPECT_EQ(History().m_nCurStep, 1);
  // Batch from the history: a history of plain steps has nothing to apply.
  m_pPage->OnCommand(22003);
  wnd.DeliverAll();
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"NoAutomation"));
}

TEST_F(HistoryPageTest, TheStepsARedoWouldBringBackAreDrawnGrey) {
  Record(L"Brush");
  Record(L"Paint");
  // The document now stands at step 1, which leaves row 2, "Paint", as the one a redo would bring
  // back.
  Click(CSHistoryPage::kUndoButton);
  CSHistoryList& list = Page().m_list;
  list.SetRedrawFlag();
  list.OnRender(1000);
  // The brightest text pixel of each row, inside the list's one-pixel border.
  std::vector<int> brightest;
  for (int row = 0; row < list.GetRowCount(); ++row) {
    int best = 0;
    const int y0 = list.GetItemYPos(row);
    // The limits keep the scan off the border: the first row starts no higher than y = 1, and a
    // row reaching the bottom stops before the last line.
    for (int y = std::max(y0, 1); y < std::min(y0 + list.m_nItemHeight, int(list.m_BmpBase.m_nHeight) - 1); ++y)
      for (int x = CSHistoryList::kIndent + 20; x < int(list.m_BmpBase.m_nWidth) - 12; ++x)
        best = std::max(best, int(list.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)).g));
    brightest.push_back(best);
  }
  ASSERT_EQ(brightest.size(), 3u);
  const int first = g_App.m_Skin.m_Palette[0].GetGray2(), third = g_App.m_Skin.m_Palette[2].GetGray2();
  // With equal greys in the skin the comparisons below could not tell a greyed row from a normal
  // one.
  ASSERT_NE(first, third);
  // Row 1 is left out because it is the selected one. The margin of 12 allows for text whose
  // brightest pixel misses the full colour.
  EXPECT_NEAR(brightest[0], first, 12);
  EXPECT_NEAR(brightest[2], third, 12);
}

TEST_F(HistoryPageTest, APlainHistoryHasNothingToApply) {
  Record(L"Brush");
  Click(CSHistoryPage::kBatchButton);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"NoAutomation"));
  EXPECT_TRUE(m_rgShown.empty());
}

TEST_F(HistoryPageTest, APlainStepAfterAnAutomationStepAsksFirstAndYesKeepsTheAutomationSteps) {
  Record(L"Brush");  // before any automation step: no warning of its own
  Record(L"Mirror", true, kMirror);
  Record(L"Paint");
  Record(L"Rotate", true, 2);
  // Cancelling the recorder ends the batch there, and neither automation step is a resize, so the
  // other two dialogs need no answer.
  AnswerDialogs([this](CMakeBatchDlg& r) {
    m_rgKinds = Kinds(r);
    return CDialogSprite::kIdCancel;
  }, nullptr, nullptr);
  // The answer to the coming warning box: No must stop before the recorder opens.
  hooks.m_rgAnswers = {CDialogSprite::kIdNo};
  Click(CSHistoryPage::kBatchButton);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"NoAutomationwarning"));
  EXPECT_TRUE(m_rgShown.empty());
  hooks.m_rgAnswers = {CDialogSprite::kIdYes};
  Click(CSHistoryPage::kBatchButton);
  EXPECT_EQ(m_rgShown, std::vector<std::string>{"recorder"});
  EXPECT_EQ(m_rgKinds, (std::vector<uint16_t>{kMirror, 2}));
}

TEST_F(HistoryPageTest, AResizeStepIsAskedAboutFirstAndCancelEndsEverything) {
  CImageSize::_PARAM_ resize = CImageSize::DefaultParam();
  resize.nWidth = 320;
  resize.nHeight = 200;
  // A step holds its parameters as raw bytes in this stored form; ParamFromStored turns them back
  // for the checks below.
  const CImageSize::_PARAM_ stored = resize.StoredCopy();
  std::vector<uint8_t> bytes(sizeof stored);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  Record(L"Resize", true, 12, bytes);
  AnswerDialogs([this](CMakeBatchDlg& r) {
    // The recorder's entry 0 is the history's entry 1, since the opening is not among the
    // recorder's steps.
    m_nRecordedMode = CImageSize::ParamFromStored(r.m_rgSteps[0].byParam, 48).nSizeType;
    return CDialogSprite::kIdCancel;
  }, [this](CAskImageSizeTypeDlg& q) {
    if (m_bCancelResize) return CDialogSprite::kIdCancel;
    // The box has to be ticked before OK is returned; this choice is what turns the size mode from
    // 0 into the 3 expected below.
    q.SendMessage(SPM_CHECK_TOGGLED, CAskImageSizeTypeDlg::kLongBox, 1, nullptr);
    return CDialogSprite::kIdOK;
  }, nullptr);
  m_bCancelResize = true;
  Click(CSHistoryPage::kBatchButton);
  EXPECT_EQ(m_rgShown, std::vector<std::string>{"resize"});
  m_rgShown.clear();
  m_bCancelResize = false;
  Click(CSHistoryPage::kBatchButton);
  EXPECT_EQ(m_rgShown, (std::vector<std::string>{"resize", "recorder"}));
  EXPECT_EQ(m_nRecordedMode, 3);
  // The history's own step is untouched.
  EXPECT_EQ(CImageSize::ParamFromStored(History().m_rgSteps[1].byParam, 48).nSizeType, 0);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_F(HistoryPageTest, TheBatchSavesTheCurrentPhotoAsItIsAndRunsTheStepsOnTheAddedOnes) {
  m_pThread = StartTestAlgorithmThread(wnd);
  ASSERT_TRUE(m_pThread);
  std::vector<uint8_t> big(3000);
  // Neighbouring bytes differ by 13 modulo 256 (1, 14, 27, ...), so a shifted or cut copy does not
  // compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13 + 1);
  Record(L"Mirror", true, kMirror);
  // Long parameters live in the history's heap copy; the scheme copies them byte for byte.
  Record(L"Long", true, 39, big);
  HIS_HEAD lost = History().m_rgSteps.back();
  lost.pParam = nullptr;  // claims more than its block and has no copy: left out
  History().m_rgSteps.push_back(lost);
  // Two photos of the user's, each written as a JPEG beside it.
  for (const char* name : {"a", "b"}) {
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(12, 6));
    // The 72 pixels get red values from 0 to 213, each different and none wrapping.
    for (uint32_t i = 0; i < picture.m_nTotalPixel; ++i) picture.m_pBuffer[i] = CPixel8(uint8_t(i * 3), 90, 40, 255);
    ASSERT_TRUE(picture.SaveToFile(Utf8ToWide(m_root + "/" + name + ".bmp").c_str(), false));
  }
  std::vector<uint8_t> longBytes;
  size_t currentFiles = 0;
  std::wstring folder, currentPath;
  bool currentProcessed = false;
  CPixel16 corner;
  AnswerDialogs([](CMakeBatchDlg&) { return CDialogSprite::kIdOK; }, nullptr, [&](CBatchDlg& b) {
    m_pThread->WaitWhileBusy();
    // Doubles as the first-pass flag: the dialog opens with the current photo listed, so the count
    // is nonzero afterwards and later passes only wait for the thread.
    if (currentFiles == 0) {
      currentFiles = b.m_rgFiles.size();
      folder = b.m_strSavePath.c_str();
      // Everything is copied out here, because the dialog is no longer there when the checks run.
      currentPath = b.m_rgFiles[0].m_szPath;
      currentProcessed = b.m_rgFiles[0].m_bProcessed;
      corner = b.m_rgFiles[0].m_pImage->GetPixel(0, 0);
      // Entry 0 is the mirror and entry 1 the long step. Its bytes are read before pop_back takes
      // it off the list.
      const AUTO_STEP& step = *b.m_Steps->m_rgSteps[1];
      longBytes.assign(step.Bytes(), step.Bytes() + step.m_nLength);
      // The sketch step stands in for one that takes its bytes: only the mirror is run here.
      b.m_Steps->m_rgSteps.pop_back();
      for (const char* name : {"a", "b"}) {
        BATCH_FILE file;
        std::wcscpy(file.m_szName, Utf8ToWide(name).c_str());
        std::wcscpy(file.m_szPath, Utf8ToWide(m_root + "/" + name + ".bmp").c_str());
        b.m_rgFiles.push_back(std::move(file));
      }
      // Starts the run directly; the callback itself returns 0 every time, so no button is clicked
      // for it.
      b.OnOK();
    }
    return 0;
  });
  Click(CSHistoryPage::kBatchButton);
  EXPECT_EQ(m_rgShown, (std::vector<std::string>{"recorder", "batch"}));
  EXPECT_EQ(currentFiles, 1u);
  EXPECT_EQ(folder, Utf8ToWide(m_root + "/"));
  EXPECT_EQ(currentPath, Utf8ToWide(m_root + "/beach.png"));
  EXPECT_TRUE(currentProcessed);
  EXPECT_EQ(corner, m_pPage->m_Doc.GetLayer(0)->m_Bmp.GetPixel(0, 0));
  EXPECT_EQ(longBytes, big);
  for (const char* name : {"a", "b"}) EXPECT_TRUE(fs::exists(m_root + "/" + name + ".jpg")) << name;
  // The current photo is saved as it is, beside its file.
  EXPECT_TRUE(fs::exists(m_root + "/beach.jpg"));
  // The text after << is evaluated only if the check fails, and then there is a first box to read.
  EXPECT_TRUE(hooks.m_rgBoxes.empty()) << WideToUtf8(hooks.m_rgBoxes[0].text);
}

TEST_F(HistoryPageTest, AnUnnamedDocumentGetsNoCurrentPhotoEntry) {
  m_pPage->m_Doc.m_szFileName[0] = 0;
  Record(L"Mirror", true, kMirror);
  // 99 and "unset" are values the batch would not give, so the checks also fail if its dialog
  // never opens.
  size_t files = 99;
  std::wstring folder = L"unset";
  AnswerDialogs([](CMakeBatchDlg&) { return CDialogSprite::kIdOK; }, nullptr, [&](CBatchDlg& b) {
    files = b.m_rgFiles.size();
    folder = b.m_strSavePath.c_str();
    return CDialogSprite::kIdCancel;
  });
  Click(CSHistoryPage::kBatchButton);
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(folder, L"");
}

}  // namespace
