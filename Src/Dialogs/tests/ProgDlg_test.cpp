// The progress box on the fake window and a real algorithm thread: the selection rule, what a
// failure or a cancel leaves, runs without images, a thread busy with another job, Enter, and
// the box's own layout.
#include "ProgDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "WaitUntil.h"
#include "support/BlockingAlgorithm.h"
#include "support/DialogFixture.h"

namespace {

constexpr uint16_t kFill = 0x1234;

// Notes what it was handed; a size other than 0 x 0 makes the result that size.
class CSeeingAlgorithm : public CBlockingAlgorithm {
 public:
  bool DoAlgorithm() override {
    m_pSeenSrc = m_pSrcImage;
    m_pSeenDst = m_pDstImage;
    m_pSeenParam = m_pParam;
    const bool bResult = CBlockingAlgorithm::DoAlgorithm();
    if (bResult && m_pDstImage && m_size.width > 0) {
      if (!m_pDstImage->Create(uint32_t(m_size.width), uint32_t(m_size.height))) return false;
      for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) {
        m_pDstImage->m_pBuffer[i] = CPixel16(kFill, kFill, kFill, kFill);
      }
    }
    return bResult;
  }

  CTarnholtImage16* m_pSeenSrc = nullptr;
  CTarnholtImage16* m_pSeenDst = nullptr;
  void* m_pSeenParam = nullptr;
  Size m_size;
};

bool SameImage(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight) return false;
  for (uint32_t i = 0; i < a.m_nTotalPixel; ++i) {
    if (!(a.m_pBuffer[i] == b.m_pBuffer[i])) return false;
  }
  return true;
}

class ProgDlgThreads : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    StartAlgorithmThread();
    m_algorithm.m_nFill = kFill;
  }
  // The box that is open, or null.
  CProgDlg* Box() const {
    const auto& popups = wnd.GetPopups();
    return popups.empty() ? nullptr : dynamic_cast<CProgDlg*>(popups.back());
  }
  // ProgressBox with the test's algorithm: pass i of its modal loop runs steps[i]; later passes
  // wait for what the thread posts.
  bool Run(std::vector<std::function<void()>> steps, CTarnholtImage16* image, const Point* offset = nullptr,
           bool bWhole = false, const wchar_t* title = nullptr) {
    size_t next = 0;
    wnd.m_fnModalPass = [&] {
      if (next < steps.size()) {
        steps[next++]();
      } else {
        // A box whose run never reports would hold the test: it fails once and is cancelled.
        if (!WaitUntil([&] { return wnd.PendingCount() != 0; }) && Box()) {
          ADD_FAILURE() << "the run reported nothing";
          Box()->OnCancel();
        }
      }
    };
    m_outcome = RunProgressBox(&m_algorithm, &m_param, title, image, offset, bWhole);
    wnd.m_fnModalPass = nullptr;
    return m_outcome == ProgressOutcome::Done;
  }
  CTarnholtImage16* Layer(int i) { return &m_doc.GetLayer(i)->m_Bmp; }
  void Select(Size size, uint8_t s) {
    ASSERT_TRUE(m_doc.m_Selection.Create(uint32_t(size.width), uint32_t(size.height)));
    for (uint32_t i = 0; i < m_doc.m_Selection.m_nTotalPixel; ++i) m_doc.m_Selection.m_pBuffer[i] = s;
  }

  CSeeingAlgorithm m_algorithm;
  int m_param = 0;
  ProgressOutcome m_outcome = ProgressOutcome::Done;  // of the last Run
};

// What a pixel becomes under the rule, for a selection value s.
CPixel16 Confined(CPixel16 before, int s) {
  if (s == 255) return CPixel16(kFill, kFill, kFill, kFill);
  if (s == 0) return before;
  const auto blend = [s](int b) { return uint16_t(kFill + (b - kFill) * (255 - s) / 255); };
  return CPixel16(blend(before.r), blend(before.g), blend(before.b), kFill);
}

TEST_F(ProgDlgThreads, TheSelectionConfinesTheResultOnTheCanvas) {
  const Size canvas{kCanvasWidth, kCanvasHeight};
  static constexpr Point kSnapshotAt{6, 5};
  CTarnholtImage16 snapshot;
  ASSERT_TRUE(snapshot.Create(3, 2));
  for (uint32_t i = 0; i < snapshot.m_nTotalPixel; ++i) snapshot.m_pBuffer[i] = CPixel16(100, 200, 300, 400);
  const struct {
    const char* name;
    int layer;  // the target: a layer of the document, -1 the current one, -2 the snapshot
    uint8_t s;
    Size selection;
    Point layerAt;            // where the current layer lies
    const Point* offset;      // the caller's
    bool whole;
    Size resultSize;          // 0 x 0: the target's
    bool rule;                // whether the rule applies at all
  } kCases[] = {
      {"nothing selected", 0, 0, canvas, {2, 1}, nullptr, false, {}, true},
      {"all selected", 0, 255, canvas, {2, 1}, nullptr, false, {}, true},
      {"half selected", 0, 128, canvas, {2, 1}, nullptr, false, {}, true},
      {"a current layer partly off the canvas", -1, 0, canvas, {6, 4}, nullptr, false, {}, true},
      {"a snapshot placed by the caller", -2, 0, canvas, {2, 1}, &kSnapshotAt, false, {}, true},
      {"the result's size changed", 0, 0, canvas, {2, 1}, nullptr, false, {3, 3}, false},
      {"a selection of another size", 0, 0, {4, 4}, {2, 1}, nullptr, false, {}, false},
      {"the whole result asked for", 0, 0, canvas, {2, 1}, nullptr, true, {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_doc.GetLayer(1)->m_ptOffset = c.layerAt;
    Select(c.selection, c.s);
    m_algorithm.Open();
    m_algorithm.m_size = c.resultSize;
    m_doc.m_bChanged = false;
    CTarnholtImage16* target = c.layer == -2 ? &snapshot : c.layer == -1 ? m_doc.GetCurImage() : Layer(c.layer);
    const Point at = c.offset ? *c.offset : c.layer == -1 ? c.layerAt : Point();
    CTarnholtImage16 before;
    ASSERT_TRUE(before.DuplicateFrom(target));

    EXPECT_TRUE(Run({}, c.layer == -1 ? nullptr : target, c.offset, c.whole));
    EXPECT_TRUE(m_doc.m_bChanged);
    const Size size = c.resultSize.width ? c.resultSize : Size(int(before.m_nWidth), int(before.m_nHeight));
    ASSERT_EQ(target->m_nWidth, uint32_t(size.width));
    ASSERT_EQ(target->m_nHeight, uint32_t(size.height));
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool onCanvas = x + at.x < canvas.width && y + at.y < canvas.height;
        const CPixel16 expected =
            c.rule && onCanvas ? Confined(before.GetPixel(x, y), c.s) : CPixel16(kFill, kFill, kFill, kFill);
        EXPECT_EQ(target->GetPixel(x, y), expected) << x << "," << y;
      }
    }
  }
  // By hand: red 1007 blended half-way towards 4660 keeps 127/255 of the way back.
  Select(canvas, 128);
  *Layer(0)->GetBuffer(1, 0) = BasePixel(1, 0);
  ASSERT_TRUE(Run({}, Layer(0)));
  EXPECT_EQ(Layer(0)->GetPixel(1, 0).r, 2841);
  EXPECT_EQ(Layer(0)->GetPixel(1, 0).a, kFill);
}

TEST_F(ProgDlgThreads, AFailureOrACancelLeavesTheTargetAsItWasWithoutAMessage) {
  const struct {
    const char* name;
    bool result;       // what the run reports by itself
    int cancel;        // 0 none, else the key or button that cancels during the run
    bool pressClose;
  } kCases[] = {
      {"the run fails", false, 0, false},
      {"Escape during the run", true, 27, false},
      {"the close button during the run", true, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_algorithm.Close();
    m_algorithm.m_bResult = c.result;
    // Even an aborted run that claims success changes nothing.
    m_algorithm.m_bAbortResult = true;
    m_doc.m_bChanged = false;
    const int started = m_algorithm.m_nStarted;
    CTarnholtImage16 before;
    ASSERT_TRUE(before.DuplicateFrom(m_doc.GetCurImage()));
    const bool bResult = Run({[&] {
                               ASSERT_TRUE(m_algorithm.WaitForStarts(started + 1));
                               ASSERT_NE(Box(), nullptr);
                               if (c.cancel) Key(*Box(), c.cancel);
                               if (c.pressClose) Press(*Box(), CDialogSprite::kIdCancel);
                               if (!c.cancel && !c.pressClose) m_algorithm.Open();
                             }},
                             nullptr);
    EXPECT_FALSE(bResult);
    // The caller can tell the failure, which it reports, from the user's cancel.
    EXPECT_EQ(m_outcome, c.cancel || c.pressClose ? ProgressOutcome::Cancelled : ProgressOutcome::Failed);
    m_pThread->WaitWhileBusy();
    wnd.DeliverAll();
    EXPECT_TRUE(SameImage(*m_doc.GetCurImage(), before));
    EXPECT_FALSE(m_doc.m_bChanged);
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_EQ(Box(), nullptr);
  }
}

TEST_F(ProgDlgThreads, TheTargetIsUntouchedWhileTheRunGoesOn) {
  CTarnholtImage16 before;
  ASSERT_TRUE(before.DuplicateFrom(m_doc.GetCurImage()));
  EXPECT_TRUE(Run({[&] {
                    m_algorithm.Open();
                    ASSERT_TRUE(m_algorithm.WaitForEnds(1));
                    // The algorithm has written its result; its end is not heard yet.
                    EXPECT_TRUE(SameImage(*m_doc.GetCurImage(), before));
                    EXPECT_EQ(m_algorithm.m_pSeenSrc, m_doc.GetCurImage());
                    EXPECT_NE(m_algorithm.m_pSeenDst, m_doc.GetCurImage());
                    EXPECT_EQ(m_algorithm.m_pSeenParam, &m_param);
                  }},
                  nullptr));
  EXPECT_EQ(m_doc.GetCurImage()->GetPixel(0, 0), CPixel16(kFill, kFill, kFill, kFill));
}

TEST_F(ProgDlgThreads, WithoutADocumentOrAnImageTheRunHasNoImages) {
  m_services.m_pDoc = nullptr;
  m_algorithm.Open();
  EXPECT_TRUE(Run({}, nullptr));
  EXPECT_EQ(m_algorithm.m_nEnded, 1);
  EXPECT_EQ(m_algorithm.m_pSeenSrc, nullptr);
  EXPECT_EQ(m_algorithm.m_pSeenDst, nullptr);
  EXPECT_EQ(m_algorithm.m_pSeenParam, &m_param);
  m_algorithm.m_bResult = false;
  EXPECT_FALSE(Run({}, nullptr));
  EXPECT_FALSE(ProgressBox(nullptr, nullptr, nullptr, nullptr));
  // A box that cannot open counts as a failure, not as a cancel.
  EXPECT_EQ(RunProgressBox(nullptr, nullptr, nullptr, nullptr), ProgressOutcome::Failed);
  EXPECT_EQ(m_algorithm.m_nStarted, 2);
}

TEST_F(ProgDlgThreads, ABoxOpenedWhileAnotherJobRunsWaitsForItThenRuns) {
  CBlockingAlgorithm job;
  m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 7);
  ASSERT_TRUE(job.WaitForStarts(1));
  // Let go only once the box is most likely waiting; either way it must not abort the job.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    job.Open();
  });
  m_algorithm.Open();
  const bool bResult = Run({}, nullptr);
  release.join();
  EXPECT_TRUE(bResult);
  EXPECT_EQ(job.m_nAborted, 0);
  EXPECT_EQ(job.m_nEnded, 1);
  EXPECT_EQ(m_algorithm.m_nEnded, 1);
}

TEST_F(ProgDlgThreads, EnterDoesNotCloseTheBox) {
  // Were Enter OK, it would wait for the failing run and still close with OK.
  m_algorithm.m_bResult = false;
  std::thread release;
  const bool bResult = Run({[&] {
                             ASSERT_TRUE(m_algorithm.WaitForStarts(1));
                             release = std::thread([&] {
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               m_algorithm.Open();
                             });
                             Key(*Box(), 13);
                             EXPECT_EQ(Box()->GetResult(), 0);
                           }},
                           nullptr);
  if (release.joinable()) release.join();
  EXPECT_FALSE(bResult);
  EXPECT_EQ(m_algorithm.m_nAborted, 0);
}

TEST_F(ProgDlgThreads, ASmallBoxWithItsBarAndABoldCaptionOrNone) {
  for (const wchar_t* title : {L"Sharpening", static_cast<const wchar_t*>(nullptr)}) {
    SCOPED_TRACE(title ? "a title" : "no title");
    m_algorithm.Close();
    const int started = m_algorithm.m_nStarted;
    EXPECT_FALSE(Run({[&] {
                       ASSERT_TRUE(m_algorithm.WaitForStarts(started + 1));
                       CProgDlg* box = Box();
                       ASSERT_NE(box, nullptr);
                       const Rect r = box->m_rectInParent;
                       EXPECT_EQ(Size(r.width, r.height), Size(CProgDlg::kWidth, CProgDlg::kHeight));
                       EXPECT_EQ(box->m_btnClose.m_rectInParent, Rect(7, 1, 31, 31));
                       EXPECT_FALSE(box->GetDlgItem(CDialogSprite::kIdOK)->IsVisible(false));
                       EXPECT_FALSE(box->GetDlgItem(CDialogSprite::kIdCancel)->IsVisible(false));
                       EXPECT_EQ(box->m_rectProgress, Rect(10, 40, 280, 20));
                       EXPECT_EQ(std::wstring(box->m_szTitle), title ? title : L"");
                       // The caption is drawn narrower than 200 pixels; no caption, nothing to draw.
                       EXPECT_LE(box->m_imgTitle.m_nWidth, 200u);
                       if (title) {
                         EXPECT_GT(box->m_imgTitle.m_nWidth, 20u);
                       }
                       Key(*box, 27);
                     }},
                     nullptr, nullptr, false, title));
  }
}

}  // namespace
