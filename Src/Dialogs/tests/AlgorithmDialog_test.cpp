// The algorithm dialog base on the fake window and a real algorithm thread: restarts, the error
// box, OK and Cancel during a run, the document binding, the progress bar and the end of a run.
#include "AlgorithmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "Contrast.h"
#include "support/BlockingAlgorithm.h"
#include "support/DialogFixture.h"
#include "support/PatternedObject.h"
#include "MainWindowServices.h"

namespace {

// Reads its record once the gate lets it through.
class CRecordReader : public CBlockingAlgorithm {
 public:
  bool DoAlgorithm() override {
    const bool bResult = CBlockingAlgorithm::DoAlgorithm();
    m_rgSeen.push_back(*static_cast<const int*>(m_pParam));
    return bResult;
  }
  std::vector<int> m_rgSeen;  // the record of each run, in order
};

class CTestDialog : public CAlgorithmDialog {
 public:
  static constexpr int kRequest = 3;

  CTestDialog() { m_src.Create(4, 3); }
  bool UpdateData(bool bSave) override { return m_bValuesValid && CAlgorithmDialog::UpdateData(bSave); }
  // Writes the record the run reads, as every dialog's preview does.
  void OnPreview() override {
    if (g_AThread->IsBusy()) {
      ++m_nPreviewsDuringARun;
      m_algorithm.Open();  // lets that run end, so the test does too
    }
    ++m_nRecord;
    StartAlgorithm(&m_algorithm, &m_src, &m_dst, &m_nRecord, kRequest);
  }
  void OnStepEnd(int nRequestID, int nResult) override {
    m_rgEnds.emplace_back(nRequestID, nResult);
    CAlgorithmDialog::OnStepEnd(nRequestID, nResult);
  }
  // Whether every pixel of the target holds the value the algorithm writes.
  bool TargetHolds(uint16_t v) const {
    if (m_dst.m_nTotalPixel != m_src.m_nTotalPixel) return false;
    for (uint32_t i = 0; i < m_dst.m_nTotalPixel; ++i) {
      if (m_dst.m_pBuffer[i].r != v || m_dst.m_pBuffer[i].a != v) return false;
    }
    return true;
  }

  CRecordReader m_algorithm;
  int m_nRecord = 0;
  int m_nPreviewsDuringARun = 0;
  bool m_bValuesValid = true;  // false: the controls hold a value OK refuses
  CTarnholtImage16 m_src, m_dst;
  std::vector<std::pair<int, int>> m_rgEnds;
};

class AlgorithmDialogThreads : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_TRUE(m_dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
  }
  // Lets the thread finish what it runs and delivers what it posted, until nothing is left;
  // runs must be able to end (the gate open, or an abort asked for).
  // A run blocked at the gate.
  void StartBlockedRun() {
    StartAlgorithmThread();
    m_dialog.Preview();
    ASSERT_TRUE(m_dialog.m_algorithm.WaitForStarts(1));
  }
  // Asks for a preview during the blocked run and waits until the run has given up.
  void RestartBlockedRun() {
    m_dialog.Preview();
    ASSERT_TRUE(m_dialog.m_algorithm.WaitForEnds(1));
  }

  CTestDialog m_dialog;
};

TEST_F(AlgorithmDialogThreads, StartsFromTheValuesOfItsTableOverAnyMemory) {
  CPatternedObject<CAlgorithmDialog> dialog;
  EXPECT_FALSE(dialog->m_bRestart);
  EXPECT_EQ(dialog->m_nProgress, 0);
  EXPECT_FALSE(dialog->m_bProgressChanged);
  EXPECT_EQ(dialog->m_pDoc, nullptr);
  EXPECT_EQ(dialog->m_pHistory, nullptr);
  EXPECT_EQ(dialog->m_rectProgress, Rect());
  EXPECT_TRUE(dialog->m_bRecordHistory);
}

TEST_F(AlgorithmDialogThreads, ThreePreviewsDuringOneRunGiveExactlyOneMoreRun) {
  StartBlockedRun();
  for (int i = 0; i < 3; ++i) m_dialog.Preview();
  EXPECT_TRUE(m_dialog.m_bRestart);
  ASSERT_TRUE(m_dialog.m_algorithm.WaitForEnds(1));
  m_dialog.m_algorithm.Open();
  Drain();
  EXPECT_EQ(m_dialog.m_algorithm.m_nStarted, 2);
  EXPECT_EQ(m_dialog.m_algorithm.m_nAborted, 1);
  EXPECT_FALSE(m_dialog.m_bRestart);
  EXPECT_EQ(m_dialog.m_rgEnds, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}}));
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(AlgorithmDialogThreads, ARestartDueAtTheEndOfARunThatANewerRunFollowedLeavesItsRecordAlone) {
  StartBlockedRun();
  RestartBlockedRun();
  // The thread is idle before the end of the stopped run is heard: a new preview starts at once.
  m_pThread->WaitWhileBusy();
  m_dialog.Preview();
  ASSERT_TRUE(m_dialog.m_algorithm.WaitForStarts(2));
  wnd.DeliverAll();
  EXPECT_EQ(m_dialog.m_nPreviewsDuringARun, 0);
  m_dialog.m_algorithm.Open();
  Drain();
  EXPECT_EQ(m_dialog.m_nPreviewsDuringARun, 0);
  EXPECT_FALSE(m_dialog.m_bRestart);
  EXPECT_TRUE(m_dialog.TargetHolds(0x1234));
  // Every run read the record as it was when the run was queued.
  std::vector<int> queued(m_dialog.m_algorithm.m_rgSeen.size());
  for (size_t i = 0; i < queued.size(); ++i) queued[i] = int(i) + 1;
  EXPECT_EQ(m_dialog.m_algorithm.m_rgSeen, queued);
}

TEST_F(AlgorithmDialogThreads, OnlyARunThatFailedByItselfShowsTheBoxAndARestartStillRuns) {
  const struct {
    const char* name;
    bool restart;     // a preview asked for during the first run
    bool lastResult;  // what the last run reports when it goes through
    int boxes;
    int runs;
  } kCases[] = {
      {"aborted for a restart that succeeds", true, true, 0, 2},
      {"aborted for a restart that fails by itself", true, false, 1, 2},
      {"failed by itself", false, false, 1, 1},
      {"succeeded", false, true, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    if (!m_pThread) StartAlgorithmThread();
    m_rgBoxes.clear();
    dialog.m_algorithm.m_bResult = c.lastResult;
    dialog.Preview();
    ASSERT_TRUE(dialog.m_algorithm.WaitForStarts(1));
    if (c.restart) {
      dialog.Preview();
      ASSERT_TRUE(dialog.m_algorithm.WaitForEnds(1));
    }
    dialog.m_algorithm.Open();
    Drain();
    EXPECT_EQ(dialog.m_algorithm.m_nStarted, c.runs);
    EXPECT_EQ(int(m_rgBoxes.size()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(m_rgBoxes[0], Str(L"algorithmerror"));
    }
  }
}

TEST_F(AlgorithmDialogThreads, OKDuringARunWaitsForItAndFinishesItOnce) {
  // A refused value keeps the dialog open, where the run's own end message still arrives.
  for (const bool valid : {true, false}) {
    SCOPED_TRACE(valid ? "closing" : "staying open");
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    dialog.m_bValuesValid = valid;
    if (!m_pThread) StartAlgorithmThread();
    dialog.Preview();
    ASSERT_TRUE(dialog.m_algorithm.WaitForStarts(1));
    // Opened only once OK is waiting: an OK that did not wait would find an empty target.
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      dialog.m_algorithm.Open();
    });
    dialog.OnOK();
    opener.join();
    EXPECT_EQ(dialog.GetResult(), valid ? CDialogSprite::kIdOK : 0);
    EXPECT_TRUE(dialog.TargetHolds(0x1234));
    EXPECT_EQ(dialog.m_rgEnds, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(m_pThread->GetCallSprite(), nullptr);
    // The end message the run queued before OK let go of the thread does nothing.
    wnd.DeliverAll();
    EXPECT_EQ(dialog.m_rgEnds.size(), 1u);
  }
}

TEST_F(AlgorithmDialogThreads, OKWithARestartPendingRunsThatPreviewToItsEnd) {
  StartBlockedRun();
  RestartBlockedRun();
  m_dialog.m_algorithm.m_nFill = 0x5678;
  m_dialog.m_algorithm.Open();
  m_dialog.OnOK();
  EXPECT_EQ(m_dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_EQ(m_dialog.m_algorithm.m_nStarted, 2);
  EXPECT_TRUE(m_dialog.TargetHolds(0x5678));
  // The aborted run is not finished and shows no box; the restarted one is finished once.
  EXPECT_EQ(m_dialog.m_rgEnds, (std::vector<std::pair<int, int>>{{3, 1}}));
  wnd.DeliverAll();
  EXPECT_EQ(m_dialog.m_rgEnds.size(), 1u);
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(AlgorithmDialogThreads, CancelDuringARunAbortsItWithoutABox) {
  StartBlockedRun();
  m_dialog.OnCancel();
  EXPECT_EQ(m_dialog.GetResult(), CDialogSprite::kIdCancel);
  EXPECT_EQ(m_dialog.m_algorithm.m_nAborted, 1);
  EXPECT_FALSE(m_pThread->IsBusy());
  EXPECT_EQ(m_pThread->GetCallSprite(), nullptr);
  wnd.DeliverAll();
  EXPECT_TRUE(m_dialog.m_rgEnds.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(AlgorithmDialogThreads, OpensBoundToTheEditPageOrToNothing) {
  const struct {
    const char* name;
    bool services;  // registered at all
    bool editPage;  // the current page is an edit page
    bool recordHistory;
    bool doc, history;
  } kCases[] = {
      {"edit page", true, true, true, true, true},
      {"no history wanted", true, true, false, true, false},
      {"another page", true, false, true, false, false},
      {"no main window", false, false, true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_services.m_pDoc = c.editPage ? &m_doc : nullptr;
    m_services.m_pHistory = c.editPage ? &m_history : nullptr;
    SetMainWindowServices(c.services ? &m_services : nullptr);
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    dialog.m_bRecordHistory = c.recordHistory;
    const int result = RunModal(dialog, {[&] {
      EXPECT_EQ(dialog.m_pDoc, c.doc ? &m_doc : nullptr);
      EXPECT_EQ(dialog.m_pHistory, c.history ? &m_history : nullptr);
      Key(dialog, 27);
    }});
    EXPECT_EQ(result, CDialogSprite::kIdCancel);
  }
}

TEST_F(AlgorithmDialogThreads, AnyFirstParameterFromAThousandOnEndsARun) {
  const struct {
    unsigned long long wParam;
    long long lParam;
    std::vector<std::pair<int, int>> ends;
    int progress;
    size_t boxes;
  } kCases[] = {
      {999, 0, {}, 100, 0},
      {1000, 1, {{0, 1}}, 0, 0},
      {1003, 1, {{3, 1}}, 0, 0},
      {5000, 0, {{4000, 0}}, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wParam);
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    m_rgBoxes.clear();
    dialog.SetProgress(50);
    wxSharedPtr<SPRITE_MES> mes(new SPRITE_MES{nullptr, &dialog, SPM_ALGORITHM_PROGRESS, c.wParam, c.lParam, 0});
    dialog.ProcessMessage(mes);
    EXPECT_EQ(dialog.m_rgEnds, c.ends);
    EXPECT_EQ(dialog.m_nProgress, c.progress);
    EXPECT_EQ(m_rgBoxes.size(), c.boxes);
  }
}

// ---- The progress bar

class ProgressBarTest : public AlgorithmDialogThreads {
 protected:
  static constexpr CPixel8 kCanvas{1, 2, 3, 77};
  void SetUp() override {
    AlgorithmDialogThreads::SetUp();
    // A created dialog stays hidden, without a canvas, until it is shown.
    ASSERT_TRUE(m_dialog.RecreateCavas());
    m_nBackground = g_App.m_Skin.m_Palette[2].GetGray2();
    m_nBar = g_App.m_Skin.m_Palette[0].GetGray2();
    Repaint();
  }
  void Repaint() { std::fill_n(m_dialog.m_BmpBase.m_pBuffer, m_dialog.m_BmpBase.m_nTotalPixel, kCanvas); }
  // The grey of a step drawn at weight w of 256.
  uint8_t Mix(int w) const { return uint8_t((m_nBackground * (256 - w) + m_nBar * w) >> 8); }
  bool CanvasUntouched() const {
    const CTarnholtImage8& c = m_dialog.m_BmpBase;
    return std::all_of(c.m_pBuffer, c.m_pBuffer + c.m_nTotalPixel, [](const CPixel8& p) { return p == kCanvas; });
  }

  int m_nBackground = 0, m_nBar = 0;
};

TEST_F(ProgressBarTest, LitStepsWeightsAndStripes) {
  // d counts from the bar's start: the bottom row is 1 of a vertical bar, the left column 0 of
  // a horizontal one. Weight 0 is an unlit step.
  const struct {
    bool vertical;
    int progress;
    int d;
    int weight;
  } kCases[] = {
      {true, 0, 1, 0},      {true, 0, 200, 0},    {true, 37, 1, 64},      {true, 37, 5, 33},
      {true, 37, 74, 111},  {true, 37, 75, 0},    {true, 100, 75, 56},    {true, 100, 200, 96},
      {true, 150, 200, 96}, {false, 0, 0, 0},     {false, 0, 199, 0},     {false, 37, 0, 32},
      {false, 37, 5, 33},   {false, 37, 73, 110}, {false, 37, 74, 0},     {false, 100, 199, 191},
      {false, 150, 199, 191},
  };
  const Rect vertical(10, 40, 15, 200), horizontal(10, 40, 200, 15);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.vertical ? "vertical " : "horizontal ") << c.progress << " d " << c.d);
    Repaint();
    m_dialog.m_rectProgress = c.vertical ? vertical : horizontal;
    m_dialog.SetProgress(c.progress);
    m_dialog.DrawProgress();
    EXPECT_FALSE(m_dialog.m_bProgressChanged);
    const Rect r = m_dialog.m_rectProgress;
    // The step across the bar's whole breadth.
    const int across = c.vertical ? r.width : r.height;
    for (int i = 0; i < across; ++i) {
      const CPixel8 p = c.vertical ? m_dialog.m_BmpBase.GetPixel(r.x + i, r.y + r.height - c.d)
                                   : m_dialog.m_BmpBase.GetPixel(r.x + c.d, r.y + i);
      ASSERT_EQ(p, CPixel8(Mix(c.weight), Mix(c.weight), Mix(c.weight), 77)) << i;
    }
    // Nothing outside the bar.
    EXPECT_EQ(m_dialog.m_BmpBase.GetPixel(r.x - 1, r.y), kCanvas);
    EXPECT_EQ(m_dialog.m_BmpBase.GetPixel(r.x + r.width, r.y + r.height - 1), kCanvas);
    EXPECT_EQ(m_dialog.m_BmpBase.GetPixel(r.x, r.y + r.height), kCanvas);
  }
}

// The unlit track can be seen on the shipped skin's dialog: 3:1 at least, bar by bar.
TEST_F(ProgressBarTest, TheUnlitTrackStandsOutFromTheDialog) {
  const CPixel8 dialog = m_dialog.m_imgFrame.GetPixel(32, 60);  // the body, below the title band
  for (const Rect& r : {Rect(10, 40, 15, 200), Rect(10, 40, 200, 15)}) {
    m_dialog.m_rectProgress = r;
    m_dialog.SetProgress(m_dialog.m_nProgress == 0 ? 1 : 0);
    m_dialog.SetProgress(0);
    m_dialog.DrawProgress();
    const CPixel8 track = m_dialog.m_BmpBase.GetPixel(uint32_t(r.x + 2), uint32_t(r.y + 2));
    EXPECT_GE(ContrastRatio(CPixel8(track.r, track.g, track.b, 255), CPixel8(dialog.r, dialog.g, dialog.b, 255)), 3.0)
        << r.width;
  }
}

TEST_F(ProgressBarTest, ARepeatedValueDrawsNothing) {
  m_dialog.m_rectProgress = Rect(10, 40, 15, 200);
  m_dialog.m_bRedraw = false;
  m_dialog.SetProgress(37);
  EXPECT_TRUE(m_dialog.RenderBaseLayer(1));
  Repaint();
  m_dialog.SetProgress(37);
  EXPECT_FALSE(m_dialog.RenderBaseLayer(2));
  EXPECT_TRUE(CanvasUntouched());
  m_dialog.SetProgress(38);
  EXPECT_TRUE(m_dialog.RenderBaseLayer(3));
  EXPECT_FALSE(CanvasUntouched());
}

TEST_F(ProgressBarTest, ABarOffTheCanvasDrawsNothingAndStaysDue) {
  const int w = int(m_dialog.m_BmpBase.m_nWidth), h = int(m_dialog.m_BmpBase.m_nHeight);
  for (const Rect& r : {Rect(-1, 40, 15, 200), Rect(10, -1, 15, 200), Rect(w - 14, 40, 15, 200),
                        Rect(10, h - 199, 15, 200)}) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    m_dialog.m_rectProgress = r;
    m_dialog.SetProgress(m_dialog.m_nProgress == 50 ? 60 : 50);
    m_dialog.DrawProgress();
    EXPECT_TRUE(m_dialog.m_bProgressChanged);
    EXPECT_TRUE(CanvasUntouched());
  }
}

}  // namespace
