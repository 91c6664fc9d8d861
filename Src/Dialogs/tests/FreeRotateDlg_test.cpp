// Free rotation and lens distortion: the slider's mapping to the records, the layout for two
// dialog sizes, the fit of the drawn result, the guides (their reach, the horizontal one
// winning, the clamp to the drawn result and the reset on a resize), the previews (never
// cropped, one restart for changes during a run, none after OK) and OK: at 0, without and
// with the crop, into the document with its canvas, alpha, selections and replayable step,
// and after a final run that failed.
#include "FreeRotateDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "PictureFit.h"
#include "SCheckBox.h"
#include "TarnholtNew.h"
#include "WaitUntil.h"
#include "support/DialogFixture.h"

namespace {

// Runs as the rotation does, deaf to aborts: each run waits at a gate until the test opens it,
// then fills the destination at the source's size with m_nFill.
class CGatedRun : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    ++m_nStarted;
    while (!m_bOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint16_t v = m_nFill;
    const bool bMade = m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight);
    for (uint32_t i = 0; bMade && i < m_pDstImage->m_nTotalPixel; ++i) m_pDstImage->m_pBuffer[i] = CPixel16(v, v, v, v);
    ++m_nEnded;
    return bMade;
  }
  bool WaitFor(const std::atomic<int>& count, int n) const { return WaitUntil([&] { return count >= n; }); }

  std::atomic<bool> m_bOpen{false};
  std::atomic<uint16_t> m_nFill{0x1234};
  std::atomic<int> m_nStarted{0};
  std::atomic<int> m_nEnded{0};
};

TEST(FreeRotateArithmetic, TheSliderMapsToTheRecordsWithTheDialogsConstant) {
  const struct {
    double degrees;
    double angle;
  } kAngles[] = {{0.1, 0.1 * 3.1415926 / 180}, {-180, -3.1415926}, {180, 3.1415926}, {45, 0.78539815}};
  for (const auto& c : kAngles) EXPECT_DOUBLE_EQ(RotationAngle(c.degrees), c.angle) << c.degrees;
  // Not the library's pi.
  EXPECT_NE(RotationAngle(180), M_PI);
  EXPECT_DOUBLE_EQ(DistortionCoefficient(-100), 1.0);
  EXPECT_DOUBLE_EQ(DistortionCoefficient(100), -1.0);
  EXPECT_DOUBLE_EQ(DistortionCoefficient(25), -0.25);
  EXPECT_DOUBLE_EQ(DistortionCoefficient(0), 0.0);
}

TEST(FreeRotateArithmetic, TheLayoutFollowsTheDialogsSize) {
  const struct {
    Size dialog;
    Rect slider, check, line, progress, ok, cancel, view;
    Point guides;
  } kCases[] = {
      {{1500, 900},
       {250, 830, 750, 20},
       {1050, 830, 200, 25},
       {10, 860, 1480, 2},
       {250, 855, 710, 4},
       {640, 870, 100, 25},
       {750, 870, 100, 25},
       {10, 40, 1480, 780},
       {503, 300}},
      {{1100, 700},
       {183, 630, 483, 20},
       {717, 630, 200, 25},
       {10, 660, 1080, 2},
       {183, 655, 443, 4},
       {440, 670, 100, 25},
       {550, 670, 100, 25},
       {10, 40, 1080, 580},
       {370, 233}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dialog.width));
    const FREE_ROTATE_LAYOUT l = FreeRotateLayout(c.dialog);
    EXPECT_EQ(l.slider, c.slider);
    EXPECT_EQ(l.check, c.check);
    EXPECT_EQ(l.line, c.line);
    EXPECT_EQ(l.progress, c.progress);
    EXPECT_EQ(l.ok, c.ok);
    EXPECT_EQ(l.cancel, c.cancel);
    EXPECT_EQ(l.view, c.view);
    EXPECT_EQ(l.guides, c.guides);
  }
}

TEST(FreeRotateArithmetic, TheResultFitsTheViewTenPixelsIn) {
  const Rect view(10, 40, 1000, 600);
  // Wider than the view: the full inner width, shorter top and bottom.
  EXPECT_EQ(FitPicture(view, Size(4000, 1000)).Deflate(10, 10), Rect(20, 225, 980, 230));
  // Taller: the full inner height, narrower left and right.
  EXPECT_EQ(FitPicture(view, Size(1000, 2000)).Deflate(10, 10), Rect(370, 50, 280, 580));
  // The view's own proportions: only the inset.
  EXPECT_EQ(FitPicture(view, Size(500, 300)).Deflate(10, 10), Rect(20, 50, 980, 580));
}

// A one-layer 40 x 20 photo with a selection and a saved selection, as the edit page lets the
// dialog open on it after its question.
class FreeRotateDlgTest : public DialogFixture {
 protected:
  static constexpr int kW = 40, kH = 20;

  static CPixel16 Photo(int x, int y) {
    return CPixel16(uint16_t(1500 * x + 100), uint16_t(3000 * y + 200), uint16_t(700 * (x + y)), 65535);
  }

  void SetUp() override {
    DialogFixture::SetUp();
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kW, kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) *image.GetBuffer(x, y) = Photo(x, y);
    ASSERT_EQ(m_photo.AddImageLayer(&image, L"photo", -1), 1);
    m_photo.m_nCurLayer = 0;
    ASSERT_TRUE(m_photo.m_Selection.Create(kW, kH));
    std::memset(m_photo.m_Selection.m_pBuffer, 255, m_photo.m_Selection.m_nTotalPixel);
    m_photo.m_rgpSelMasks = m_doc.m_rgpSelMasks;
    m_services.m_pDoc = &m_photo;
    StartAlgorithmThread();
  }
  void TearDown() override {
    TarnholtFailAllocationForTest(0);
    DialogFixture::TearDown();
  }

  bool PhotoUnchanged() {
    const CTarnholtImage16* image = m_photo.GetCurImage();
    if (image->m_nWidth != uint32_t(kW) || image->m_nHeight != uint32_t(kH)) return false;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (image->GetPixel(x, y) != Photo(x, y)) return false;
    return m_photo.m_sizeCavas == Size(kW, kH) && m_photo.GetCurSelection() && m_photo.m_rgpSelMasks.size() == 1;
  }
  // No saved selection can follow a free turn: the one there is kept for the canvas before,
  // which undo brings back, and does not fit this one.
  void ExpectSavedSelectionsWaiting() {
    ASSERT_EQ(m_photo.m_rgpSelMasks.size(), 1u);
    EXPECT_FALSE(m_photo.IsOnCanvas(*m_photo.m_rgpSelMasks[0]));
  }

  // Runs the dialog: opening's messages first, then pass i runs steps[i]; Cancel follows the
  // last unless the dialog closed.
  template <class DLG>
  int Run(DLG& dialog, std::vector<std::function<void(DLG&)>> steps) {
    if (!dialog.Create(L"IDD_DLG_FREE_ROTATE", Rect())) return -1;
    std::vector<std::function<void()>> passes = {[this] { Drain(); }};
    for (auto& step : steps)
      passes.push_back([this, &dialog, step] {
        if (!dialog.GetResult()) step(dialog);
        Drain();
      });
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  static void Slide(CFreeRotateDlg& d, double value, bool notify = true) { d.m_angle->SetValue(value, notify); }
  static void Crop(CFreeRotateDlg& d, bool on) {
    dynamic_cast<CSCheckBox*>(d.GetDlgItem(CFreeRotateDlg::kCropID))->SetCheck(on);
  }
  static std::vector<unsigned char> Golden(double value, int32_t crop) {
    std::vector<unsigned char> bytes(24, 0);
    const uint16_t size = 24;
    std::memcpy(bytes.data(), &size, 2);
    std::memcpy(bytes.data() + 8, &value, 8);
    std::memcpy(bytes.data() + 16, &crop, 4);
    return bytes;
  }
  // What the algorithm makes of the photo with this record, as the expected result.
  static void Expected(CAlgorithm& alg, void* param, CBVDoc& doc, CTarnholtImage16* out) {
    alg.m_pSrcImage = doc.GetCurImage();
    alg.m_pDstImage = out;
    alg.m_pParam = param;
    EXPECT_TRUE(alg.DoAlgorithm());
  }
  static void Mouse(CFreeRotateDlg& d, int kind, Point pt) {
    MouseEvent event;
    if (kind == 0) d.OnLButtonDown(pt, event);
    if (kind == 1) d.OnMouseMove(pt, event);
    if (kind == 2) d.OnLButtonUp(pt, event);
  }

  CBVDoc m_photo;
};

TEST_F(FreeRotateDlgTest, OpensOnTheUnchangedPhotoWithItsSliderAndTheBoxChecked) {
  CFreeRotateDlg rotate;
  EXPECT_EQ(Run<CFreeRotateDlg>(rotate, {[](CFreeRotateDlg& d) {
              EXPECT_EQ(d.m_angle->m_nMin, -1800);
              EXPECT_EQ(d.m_angle->m_nMax, 1800);
              EXPECT_EQ(d.m_angle->m_nScale, 10);
              EXPECT_EQ(d.m_angle->GetValue(), 0);
              EXPECT_TRUE(dynamic_cast<CSCheckBox*>(d.GetDlgItem(CFreeRotateDlg::kCropID))->IsCheck());
              EXPECT_EQ(d.m_bmpResult.m_nWidth, uint32_t(kW));
              EXPECT_EQ(d.m_bmpResult.m_nHeight, uint32_t(kH));
              EXPECT_EQ(d.m_nIconIndex, 0u);
            }}),
            CDialogSprite::kIdCancel);
  CBarrelDistortDlg lens;
  EXPECT_EQ(Run<CBarrelDistortDlg>(lens, {[](CBarrelDistortDlg& d) {
              EXPECT_EQ(d.m_angle->m_nMin, -100);
              EXPECT_EQ(d.m_angle->m_nMax, 100);
              EXPECT_EQ(d.m_angle->m_nScale, 1);
              EXPECT_EQ(d.m_nIconIndex, 2u);
              EXPECT_EQ(std::wstring(d.m_szTitle), Str(L"Correct Barrel Distort"));
            }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(PhotoUnchanged());
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

TEST_F(FreeRotateDlgTest, OKAtZeroClosesLikeCancelWhateverTheBoxSays) {
  for (const bool crop : {true, false}) {
    SCOPED_TRACE(crop);
    CFreeRotateDlg rotate;
    // A turn previewed and taken back to 0.0 degrees.
    EXPECT_EQ(Run<CFreeRotateDlg>(rotate, {[](CFreeRotateDlg& d) { Slide(d, 12.5); },
                                           [crop](CFreeRotateDlg& d) {
                                             Slide(d, 0);
                                             Crop(d, crop);
                                           },
                                           [](CFreeRotateDlg& d) { Press(d, CDialogSprite::kIdOK); }}),
              CDialogSprite::kIdCancel);
    CBarrelDistortDlg lens;
    EXPECT_EQ(Run<CBarrelDistortDlg>(lens, {[crop](CBarrelDistortDlg& d) {
                Crop(d, crop);
                Press(d, CDialogSprite::kIdOK);
              }}),
              CDialogSprite::kIdCancel);
  }
  EXPECT_TRUE(PhotoUnchanged());
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(FreeRotateDlgTest, APreviewTurnsTheWholePictureIntoTheCopyAndNeverCrops) {
  CFreeRotateDlg rotate;
  Size previewed;
  EXPECT_EQ(Run<CFreeRotateDlg>(rotate, {[&](CFreeRotateDlg& d) { Slide(d, 30); },
                                         [&](CFreeRotateDlg& d) {
                                           previewed = Size(int(d.m_bmpResult.m_nWidth), int(d.m_bmpResult.m_nHeight));
                                         }}),
            CDialogSprite::kIdCancel);
  const double a = RotationAngle(30);
  EXPECT_EQ(previewed, Size(int(std::fabs(kW * std::cos(a)) + std::fabs(kH * std::sin(a))),
                            int(std::fabs(kH * std::cos(a)) + std::fabs(kW * std::sin(a)))));
  EXPECT_TRUE(PhotoUnchanged());
}

TEST_F(FreeRotateDlgTest, OKTurnsTheDocumentSizesTheCanvasAndRecordsTheStep) {
  const struct {
    double degrees;
    bool crop;
  } kCases[] = {{30, false}, {-7.5, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.degrees);
    CBVDoc photo;
    ASSERT_EQ(photo.AddImageLayer(m_photo.GetCurImage(), L"photo", -1), 1);
    photo.m_nCurLayer = 0;
    CRotate alg;
    CRotate::_PARAM_ param;
    param.m_dAngle = RotationAngle(c.degrees);
    param.m_bCrop = c.crop;
    CTarnholtImage16 expected;
    Expected(alg, &param, photo, &expected);
    for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) expected.m_pBuffer[i].a = 65535;

    m_history.m_rgSteps.clear();
    CFreeRotateDlg rotate;
    EXPECT_EQ(Run<CFreeRotateDlg>(rotate, {[&](CFreeRotateDlg& d) {
                                             Slide(d, c.degrees);
                                             Crop(d, c.crop);
                                           },
                                           [](CFreeRotateDlg& d) { Press(d, CDialogSprite::kIdOK); }}),
              CDialogSprite::kIdOK);
    const CTarnholtImage16* image = m_photo.GetCurImage();
    ASSERT_EQ(image->m_nWidth, expected.m_nWidth);
    ASSERT_EQ(image->m_nHeight, expected.m_nHeight);
    EXPECT_EQ(std::memcmp(image->m_pBuffer, expected.m_pBuffer, expected.m_nTotalPixel * sizeof(CPixel16)), 0);
    EXPECT_EQ(m_photo.m_sizeCavas, Size(int(expected.m_nWidth), int(expected.m_nHeight)));
    if (!c.crop) {
      // The bounding box of the turned picture, its uncovered corner opaque black.
      const double a = RotationAngle(c.degrees);
      EXPECT_EQ(image->m_nWidth, uint32_t(std::fabs(kW * std::cos(a)) + std::fabs(kH * std::sin(a))));
      EXPECT_EQ(image->m_nHeight, uint32_t(std::fabs(kH * std::cos(a)) + std::fabs(kW * std::sin(a))));
      EXPECT_EQ(image->GetPixel(0, 0), CPixel16(0, 0, 0, 65535));
    } else {
      EXPECT_LT(image->m_nWidth, uint32_t(kW));
    }
    EXPECT_EQ(m_photo.GetCurSelection(), nullptr);
    ExpectSavedSelectionsWaiting();
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(L"hisRotate"));
    EXPECT_TRUE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, 8);
    EXPECT_EQ(step.rgParam, Golden(RotationAngle(c.degrees), c.crop));
    // The next case starts from the photo again.
    m_photo.GetCurImage()->DuplicateFrom(photo.GetCurImage());
    m_photo.m_sizeCavas = Size(kW, kH);
    ASSERT_TRUE(m_photo.m_Selection.Create(kW, kH));
    m_photo.m_rgpSelMasks = m_doc.m_rgpSelMasks;
  }
}

TEST_F(FreeRotateDlgTest, TheLensCorrectionRecordsKindTenWithTheCoefficient) {
  CBarrelDistort alg;
  CBarrelDistort::_PARAM_ param;
  param.m_dDistort = 1.0;
  param.m_bCrop = 1;
  CTarnholtImage16 expected;
  Expected(alg, &param, m_photo, &expected);
  CBarrelDistortDlg lens;
  EXPECT_EQ(Run<CBarrelDistortDlg>(lens, {[](CBarrelDistortDlg& d) { Slide(d, -100); },
                                          [](CBarrelDistortDlg& d) { Press(d, CDialogSprite::kIdOK); }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(m_photo.m_sizeCavas, Size(int(expected.m_nWidth), int(expected.m_nHeight)));
  EXPECT_EQ(m_photo.GetCurImage()->m_nWidth, expected.m_nWidth);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.nType, 255);
  EXPECT_EQ(step.nLayer, -1);
  EXPECT_EQ(step.strLabel, Str(L"hisBarrel"));
  EXPECT_TRUE(step.bAutomation);
  EXPECT_EQ(step.nStepKind, 10);
  EXPECT_EQ(step.rgParam, Golden(1.0, 1));
  EXPECT_EQ(m_photo.GetCurSelection(), nullptr);
  ExpectSavedSelectionsWaiting();
}

TEST_F(FreeRotateDlgTest, AFailedFinalRunChangesNothingAndASecondOKSucceeds) {
  CFreeRotateDlg rotate;
  bool bOpen = false, bOKEnabled = false;
  size_t boxes = 0;
  EXPECT_EQ(Run<CFreeRotateDlg>(rotate, {[](CFreeRotateDlg& d) {
                                           // Not previewed: the final run needs a new block.
                                           Slide(d, 20, false);
                                           TarnholtFailAllocationForTest(1);
                                           Press(d, CDialogSprite::kIdOK);
                                         },
                                         [&](CFreeRotateDlg& d) {
                                           TarnholtFailAllocationForTest(0);
                                           bOpen = d.GetResult() == 0;
                                           bOKEnabled = d.GetDlgItem(CDialogSprite::kIdOK)->IsEnable();
                                           boxes = m_rgBoxes.size();
                                           EXPECT_TRUE(PhotoUnchanged());
                                           EXPECT_TRUE(m_history.m_rgSteps.empty());
                                           Press(d, CDialogSprite::kIdOK);
                                         }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(bOpen);
  EXPECT_TRUE(bOKEnabled);
  EXPECT_EQ(boxes, 1u);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"algorithmerror")});
  EXPECT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_FALSE(PhotoUnchanged());
}

TEST_F(FreeRotateDlgTest, ChangesDuringARunRestartOnceAndAPreviewEndingAfterOKIsNotShown) {
  CGatedRun gated;
  CFreeRotateDlg rotate;
  rotate.m_pAlgorithm = &gated;
  bool bRestartFlagged = false;
  int startsBeforeOK = 0;
  CPixel8 shownBeforeOK;
  EXPECT_EQ(Run<CFreeRotateDlg>(
                rotate,
                {[&](CFreeRotateDlg& d) {
                   // One preview held at the gate, two changes meanwhile.
                   Slide(d, 5);
                   wnd.DeliverAll();
                   ASSERT_TRUE(gated.WaitFor(gated.m_nStarted, 1));
                   Slide(d, 6);
                   Slide(d, 7);
                   wnd.DeliverAll();
                   bRestartFlagged = d.m_bRestart;
                   gated.m_bOpen = true;
                 },
                 [&](CFreeRotateDlg& d) {
                   startsBeforeOK = gated.m_nStarted;
                   EXPECT_DOUBLE_EQ(d.m_param.m_dAngle, RotationAngle(7));
                   shownBeforeOK = d.m_bmpResult.GetPixel(0, 0);
                   // A preview still running when OK is pressed: its end is heard after OK's
                   // run has started.
                   gated.m_bOpen = false;
                   gated.m_nFill = 0x8000;
                   Slide(d, 9);
                   wnd.DeliverAll();
                   ASSERT_TRUE(gated.WaitFor(gated.m_nStarted, startsBeforeOK + 1));
                   gated.m_bOpen = true;
                   ASSERT_TRUE(gated.WaitFor(gated.m_nEnded, startsBeforeOK + 1));
                   gated.m_nFill = 0xFFFF;
                   Press(d, CDialogSprite::kIdOK);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(bRestartFlagged);
  // The held preview and one restart.
  EXPECT_EQ(startsBeforeOK, 2);
  // Then the late preview and OK's run, and no restart after them.
  EXPECT_EQ(gated.m_nStarted, 4);
  // The 8-bit alpha is the high byte: 0x12 shows the restart's output, 0x80 the late
  // preview's and 0xFF OK's; the late preview's end converted nothing.
  EXPECT_EQ(shownBeforeOK.a, 0x12);
  EXPECT_EQ(rotate.m_bmpResult.GetPixel(0, 0).a, 0x12);
  EXPECT_EQ(m_photo.GetCurImage()->GetPixel(0, 0), CPixel16(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].rgParam, Golden(RotationAngle(9), 1));
}

TEST_F(FreeRotateDlgTest, GuidesFollowTheDragInsideTheDrawnResultAndResetOnAResize) {
  CFreeRotateDlg rotate;
  EXPECT_EQ(
      Run<CFreeRotateDlg>(
          rotate, {[&](CFreeRotateDlg& d) {
            d.m_rectImage = Rect(100, 100, 400, 200);
            d.m_nGuideX = 200;
            d.m_nGuideY = 150;
            // Out of reach, then near both: the horizontal guide wins.
            EXPECT_EQ(d.GuideAt(Point(205, 300)), CFreeRotateDlg::GUIDE_NONE);
            EXPECT_EQ(d.GuideAt(Point(204, 300)), CFreeRotateDlg::GUIDE_VERTICAL);
            EXPECT_EQ(d.GuideAt(Point(300, 146)), CFreeRotateDlg::GUIDE_HORIZONTAL);
            EXPECT_EQ(d.GuideAt(Point(203, 153)), CFreeRotateDlg::GUIDE_HORIZONTAL);
            Mouse(d, 1, Point(202, 120));
            EXPECT_EQ(d.m_nHoverLine, CFreeRotateDlg::GUIDE_VERTICAL);
            EXPECT_EQ(wnd.GetCursorKind(), CursorKind::SizeWE);
            // The vertical guide dragged past the right edge stops on it.
            Mouse(d, 0, Point(202, 120));
            EXPECT_EQ(d.m_nDragLine, CFreeRotateDlg::GUIDE_VERTICAL);
            Mouse(d, 1, Point(900, 10));
            EXPECT_EQ(d.m_nGuideX, 500);
            EXPECT_EQ(d.m_nGuideY, 150);
            Mouse(d, 1, Point(-50, 10));
            EXPECT_EQ(d.m_nGuideX, 100);
            Mouse(d, 2, Point(-50, 10));
            EXPECT_EQ(d.m_nDragLine, CFreeRotateDlg::GUIDE_NONE);
            // The horizontal one past the bottom.
            Mouse(d, 0, Point(300, 151));
            Mouse(d, 1, Point(300, 999));
            EXPECT_EQ(d.m_nGuideY, 300);
            EXPECT_EQ(wnd.GetCursorKind(), CursorKind::SizeNS);
            Mouse(d, 2, Point(300, 999));
            // A press inside away from both guides takes none.
            Mouse(d, 0, Point(400, 250));
            EXPECT_EQ(d.m_nDragLine, CFreeRotateDlg::GUIDE_NONE);
            // A new size puts them back at a third of the view.
            d.MoveSprite(Rect(0, 0, 1100, 700));
            EXPECT_EQ(Point(d.m_nGuideX, d.m_nGuideY), Point(370, 233));
            EXPECT_EQ(d.m_rectView, Rect(10, 40, 1080, 580));
            EXPECT_EQ(d.GetDlgItem(CFreeRotateDlg::kSliderID)->m_rectInParent, Rect(183, 630, 483, 20));
          }}),
      CDialogSprite::kIdCancel);
}

}  // namespace
