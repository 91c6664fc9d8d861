// The image size dialog: proportional typing, the methods and the dialog's width, the large
// size question, the document-wide run with its kind-12 step and stored record, a failing run
// tried again, and Cancel while the run goes or after it ended, which aborts it without waiting
// and keeps the document as it was.
#include "ImageSizeDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "EditSprite.h"
#include "TarnholtNew.h"
#include "WaitUntil.h"
#include "support/BlockingAlgorithm.h"
#include "support/DialogFixture.h"

namespace {

// The resampler behind a gate: it starts only when the test opens the gate, and a closed gate
// that reports failure fails the run before anything is touched.
class CSlowImageSize : public CImageSize {
 public:
  bool DoAlgorithm() override { return m_gate.DoAlgorithm() && CImageSize::DoAlgorithm(); }
  CBlockingAlgorithm m_gate;
};

class ImageSizeDlgTest : public DialogFixture {
 protected:
  // Runs the dialog: pass i runs steps[i], Cancel follows the last.
  int Run(std::vector<std::function<void(CImageSizeDlg&)>> steps, CImageSize* run = nullptr) {
    CImageSizeDlg dialog;
    if (run) dialog.m_pRun = run;
    if (!dialog.Create(L"IDD_DLG_IMAGESIZE", Rect())) return -1;
    std::vector<std::function<void()>> passes;
    for (auto& step : steps) passes.push_back([&dialog, step] { step(dialog); });
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  static void Type(CImageSizeDlg& d, CEditSprite* edit, const wchar_t* text) {
    edit->SetText(text, false);
    d.SendMessage(SPM_EDIT_CHANGED, 0, 0, edit);
  }
  static void SetSize(CImageSizeDlg& d, int width, int height) {
    d.m_pEditWidth->SetText(std::to_wstring(width).c_str(), false);
    d.m_pEditHeight->SetText(std::to_wstring(height).c_str(), false);
  }
  static void Choose(CImageSizeDlg& d, int method) { d.SendMessage(SPM_MENU_COMMAND, unsigned(method), 0, &d.m_menu); }
  static bool OkEnabled(CImageSizeDlg& d) { return d.GetDlgItem(CDialogSprite::kIdOK)->IsEnable(); }
  // Delivers the window's messages until done() holds, for at most two seconds.
  void DeliverUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      wnd.DeliverAll();
    }
  }
  // Every layer's pixels and offset, the canvas and the selection: what a failed run keeps.
  std::vector<uint16_t> Snapshot() const {
    std::vector<uint16_t> out = {uint16_t(m_doc.m_sizeCavas.width), uint16_t(m_doc.m_sizeCavas.height)};
    for (const auto& layer : m_doc.m_rgpLayers) {
      out.push_back(uint16_t(layer->m_ptOffset.x));
      out.push_back(uint16_t(layer->m_Bmp.m_nWidth));
      for (uint32_t i = 0; i < layer->m_Bmp.m_nTotalPixel; ++i) out.push_back(layer->m_Bmp.m_pBuffer[i].g);
    }
    for (uint32_t i = 0; i < m_doc.m_Selection.m_nTotalPixel; ++i) out.push_back(m_doc.m_Selection.m_pBuffer[i]);
    return out;
  }
};

TEST_F(ImageSizeDlgTest, KeepingTheProportionFollowsTheCanvasRatio) {
  CBVDoc big;  // a canvas only: nothing runs
  big.m_sizeCavas = Size(4000, 3000);
  m_services.m_pDoc = &big;
  const struct {
    bool keep;
    bool width;  // typed into the width, else into the height
    const wchar_t* typed;
    const wchar_t* other;
  } kCases[] = {
      {true, true, L"2000", L"1500"}, {true, false, L"1500", L"2000"}, {true, true, L"5", L"3000"},
      {true, true, L"32768", L"3000"}, {true, true, L"11", L"8"},     {false, true, L"2000", L"3000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(WideToUtf8(c.typed));
    std::wstring other;
    EXPECT_EQ(Run({[&](CImageSizeDlg& d) {
                d.m_bKeepRatio = c.keep;
                Type(d, c.width ? d.m_pEditWidth : d.m_pEditHeight, c.typed);
                other = (c.width ? d.m_pEditHeight : d.m_pEditWidth)->GetString();
              }}),
              CDialogSprite::kIdCancel);
    EXPECT_EQ(other, c.other);
  }
}

TEST_F(ImageSizeDlgTest, TheMethodSetsTheButtonTheEditsAndTheWidth) {
  CBVDoc big;
  big.m_sizeCavas = Size(4000, 3000);
  m_services.m_pDoc = &big;
  struct SEEN {
    std::wstring button, width, height;
    bool editable;
    int dialogWidth;
  };
  std::vector<SEEN> seen;
  int full = 0, narrow = 0, movedX = 0, afterMoveX = -1;
  auto look = [&](CImageSizeDlg& d) {
    seen.push_back({d.m_pBtnAlgorithm->GetText(), d.m_pEditWidth->GetString(), d.m_pEditHeight->GetString(),
                    d.m_pEditWidth->IsEnable() && d.m_pEditHeight->IsEnable(), d.m_rectInParent.width});
  };
  Run({[&](CImageSizeDlg& d) {
         full = d.m_rectFull.width;
         narrow = d.GetCtrlInfo(CImageSizeDlg::kLineID)->rect.x - 1;
         look(d);
         Choose(d, CImageSize::METHOD_X2);
         look(d);
         Choose(d, CImageSize::METHOD_BICUBIC);
         look(d);
         // Moved by the user while narrow: another narrow method leaves it where it is.
         movedX = d.m_rectInParent.x + 40;
         d.MoveSprite(Rect(movedX, d.m_rectInParent.y, d.m_rectInParent.width, d.m_rectInParent.height));
         Choose(d, CImageSize::METHOD_NEAREST);
         afterMoveX = d.m_rectInParent.x;
         look(d);
         Choose(d, CImageSize::METHOD_ADVANCED);
         look(d);
       }});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].button, Str(L"Advanced"));
  EXPECT_EQ(seen[0].dialogWidth, full);
  EXPECT_EQ(seen[1].button, Str(L"ISX2"));
  EXPECT_EQ(seen[1].width, L"8000");
  EXPECT_EQ(seen[1].height, L"6000");
  EXPECT_FALSE(seen[1].editable);
  EXPECT_EQ(seen[1].dialogWidth, narrow);
  EXPECT_EQ(seen[2].button, Str(L"BiCubic"));
  EXPECT_EQ(seen[2].width, L"8000");
  EXPECT_TRUE(seen[2].editable);
  EXPECT_EQ(seen[2].dialogWidth, narrow);
  EXPECT_EQ(afterMoveX, movedX);
  EXPECT_EQ(seen[3].button, Str(L"Nearest Neighbor"));
  EXPECT_EQ(seen[4].dialogWidth, full);
  EXPECT_GT(full, narrow);
}

TEST_F(ImageSizeDlgTest, AVeryLargeSizeAsksAndNoRunsNothing) {
  StartAlgorithmThread();
  std::vector<MessageIcon> icons;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
    m_rgBoxes.push_back(text);
    icons.push_back(icon);
    EXPECT_EQ(buttons, MessageButtons::YesNo);
    return int(CDialogSprite::kIdNo);
  };
  bool open = false, okEnabled = false;
  EXPECT_EQ(Run({[&](CImageSizeDlg& d) {
                   SetSize(d, 6000, 6000);
                   Press(d, CDialogSprite::kIdOK);
                 },
                 [&](CImageSizeDlg& d) {
                   open = !d.GetResult();
                   okEnabled = OkEnabled(d);
                 }}),
            CDialogSprite::kIdCancel);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"toolarge"));
  EXPECT_EQ(icons[0], MessageIcon::Warning);
  EXPECT_TRUE(open);
  EXPECT_TRUE(okEnabled);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_EQ(m_doc.m_sizeCavas, Size(kCanvasWidth, kCanvasHeight));
}

TEST_F(ImageSizeDlgTest, OKResamplesTheDocumentAndRecordsTheStoredRecord) {
  StartAlgorithmThread();
  const struct {
    int width, height, method;
    Size canvas;
  } kCases[] = {
      {kCanvasWidth, kCanvasHeight, CImageSize::METHOD_ADVANCED, Size(kCanvasWidth, kCanvasHeight)},  // unchanged
      {16, 9, CImageSize::METHOD_BILINEAR, Size(16, 9)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    m_history.m_rgSteps.clear();
    EXPECT_EQ(Run({[&](CImageSizeDlg& d) {
                Choose(d, c.method);
                SetSize(d, c.width, c.height);
                Press(d, CDialogSprite::kIdOK);
                DeliverUntil([&] { return d.GetResult() != 0; });
              }}),
              CDialogSprite::kIdOK);
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_EQ(m_doc.m_sizeCavas, c.canvas);
    EXPECT_EQ(m_doc.m_rgpLayers[0]->m_Bmp.m_nWidth, uint32_t(c.canvas.width));
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 255);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(L"hisIS"));
    EXPECT_TRUE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, 12);
    // The block: size, width, height, method at 12, clear edge 24, details 28, sharpen 32;
    // zeros for the pointer (16 to 23), at 36 and 40 and in the padding.
    ASSERT_EQ(step.rgParam.size(), 48u);
    auto i32 = [&](size_t at) {
      int32_t v;
      std::memcpy(&v, step.rgParam.data() + at, 4);
      return v;
    };
    EXPECT_EQ(step.rgParam[0] | step.rgParam[1] << 8, 48);
    const std::vector<std::pair<size_t, int32_t>> fields = {
        {4, c.width}, {8, c.height}, {12, c.method}, {24, 1}, {28, 75}, {32, 35}};
    for (const auto& [at, value] : fields) EXPECT_EQ(i32(at), value) << at;
    for (size_t at : {2u, 3u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 36u, 37u, 38u, 39u, 40u, 41u, 42u, 43u, 44u,
                      45u, 46u, 47u})
      EXPECT_EQ(step.rgParam[at], 0) << at;
  }
}

// A failed run says so, leaves the document as it was and OK on: the next try goes through.
TEST_F(ImageSizeDlgTest, AFailingRunLeavesTheDocumentAndMayBeTriedAgain) {
  StartAlgorithmThread();
  const std::vector<uint16_t> before = Snapshot();
  bool open = false, okEnabled = false;
  std::vector<uint16_t> afterFailure;
  EXPECT_EQ(Run({[&](CImageSizeDlg& d) {
                   Choose(d, CImageSize::METHOD_NEAREST);
                   SetSize(d, 20, 15);
                   TarnholtFailAllocationForTest(1);
                   Press(d, CDialogSprite::kIdOK);
                 },
                 [&](CImageSizeDlg& d) {
                   // The end arrives as a message.
                   DeliverUntil([&] { return !m_rgBoxes.empty(); });
                   TarnholtFailAllocationForTest(0);
                   open = !d.GetResult();
                   okEnabled = OkEnabled(d);
                   afterFailure = Snapshot();
                   Press(d, CDialogSprite::kIdOK);
                 },
                 [&](CImageSizeDlg& d) { DeliverUntil([&] { return d.GetResult() != 0; }); }}),
            CDialogSprite::kIdOK);
  TarnholtFailAllocationForTest(0);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"unexpect"));
  EXPECT_TRUE(open);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(afterFailure, before);
  EXPECT_EQ(m_doc.m_sizeCavas, Size(20, 15));
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, 12);
}

// Cancel during the run aborts it and returns at once, the dialog still open; the run's end
// closes it with Cancel and the document as it was, no step recorded: also when the resampler
// itself meets the abort (the gate lets it through), and when the run had already ended with
// its result before the Cancel, its end not yet handled.
TEST_F(ImageSizeDlgTest, CancelAbortsTheRunWithoutWaitingAndItsEndClosesTheDialog) {
  StartAlgorithmThread();
  enum class When { Waiting, PastTheGate, Ended };
  for (const When when : {When::Waiting, When::PastTheGate, When::Ended}) {
    SCOPED_TRACE(int(when));
    m_history.m_rgSteps.clear();
    m_rgBoxes.clear();
    const std::vector<uint16_t> before = Snapshot();
    const Size canvas = m_doc.m_sizeCavas;
    CSlowImageSize slow;
    slow.m_gate.m_bAbortResult = when == When::PastTheGate;
    bool openAfterCancel = false;
    const int result = Run({[&](CImageSizeDlg& d) {
                              Choose(d, CImageSize::METHOD_NEAREST);
                              SetSize(d, canvas.width * 2, canvas.height * 2);
                              Press(d, CDialogSprite::kIdOK);
                            },
                            [&](CImageSizeDlg& d) {
                              ASSERT_TRUE(slow.m_gate.WaitForStarts(1));
                              if (when == When::Ended) {
                                // Ended with success, its end not yet delivered.
                                slow.m_gate.Open();
                                ASSERT_TRUE(slow.m_gate.WaitForEnds(1));
                                ASSERT_TRUE(WaitUntil([this] { return !m_pThread->IsBusy(); }));
                              }
                              Press(d, CDialogSprite::kIdCancel);
                              openAfterCancel = !d.GetResult();
                            },
                            [&](CImageSizeDlg& d) { DeliverUntil([&] { return d.GetResult() != 0; }); }},
                           &slow);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_EQ(slow.m_gate.m_nAborted, when == When::Ended ? 0 : 1);
    EXPECT_EQ(result, CDialogSprite::kIdCancel);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_history.m_rgSteps.empty());
  }
}

}  // namespace
