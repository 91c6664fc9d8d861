// The vivid-colour chooser: the preview size rule, the candidates' records from the amount, the
// layout, the opening (views, titles, check mark), the candidate chain with the amount moved
// while it runs, selection by click and the views kept in step, OK on the unchanged image, OK
// on a candidate (the full-size result in, one step recorded) and a final run that fails.
#include "CompareDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "SButton.h"
#include "support/DialogFixture.h"

namespace {

// The shorter side is cut down, not rounded: 1281 x 100 gives 100 * 1280 / 1281 = 99.9, which
// becomes 99. At exactly 1280 nothing is scaled.
TEST(CompareArithmetic, ThePreviewKeepsSmallImagesAndCutsTheLongerSideTo1280) {
  const struct {
    Size image, preview;
  } kCases[] = {
      {{1280, 1280}, {1280, 1280}}, {{1281, 100}, {1280, 99}},   {{100, 1281}, {99, 1280}},
      {{3000, 3000}, {1280, 1280}}, {{4000, 3000}, {1280, 960}}, {{640, 480}, {640, 480}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ComparePreviewSize(c.image), c.preview) << c.image.width << " x " << c.image.height;
  }
}

TEST(CompareArithmetic, TheCandidatesRecordsFollowTheAmount) {
  const struct {
    // At amount 100 the three reach 40, 50 and 300, and in between they scale linearly with
    // fractions dropped: 33 gives 13.2, 16.5 and 99, recorded as 13, 16 and 99.
    int amount, boost, saturation, strength;
  } kCases[] = {{0, 0, 0, 0}, {100, 40, 50, 300}, {50, 20, 25, 150}, {33, 13, 16, 99}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.amount);
    CAFilmAdjust::_PARAM_ film;
    // Stray values are planted first, because filling must reset the whole record and not only set
    // its own field.
    film.m_nExposure = 7;
    film.m_nGrain = 9;
    FillColorBoostRecord(&film, c.amount);
    CAFilmAdjust::_PARAM_ filmWanted;
    filmWanted.m_nColorBoost = c.boost;
    // Comparing all bytes with a default record that differs in one field shows that nothing else
    // was left set.
    EXPECT_EQ(std::memcmp(&film, &filmWanted, sizeof(film)), 0);

    CColorAdjust::_PARAM_ colour;
    // As with the film record, these leftovers would change the picture if the fill kept them.
    colour.m_bBalance = 1;
    colour.m_nHue = 30;
    colour.m_bHueRange = 1;
    FillSaturationRecord(&colour, c.amount);
    CColorAdjust::_PARAM_ colourWanted;
    colourWanted.m_nSaturation = c.saturation;
    EXPECT_EQ(std::memcmp(&colour, &colourWanted, sizeof(colour)), 0);

    CColorContrast::_PARAM_ contrast;
    FillColorContrastRecord(&contrast, c.amount);
    EXPECT_EQ(contrast.nSize, 8);
    EXPECT_EQ(contrast.m_nAmount, c.strength);
  }
}

// In a 1100 x 700 workspace the columns start at 30 and 570 and the rows at 50 and 360, leaving 40
// between the columns and 30 between the rows. The lower row ends at 640, 15 above the progress
// bar.
TEST(CompareArithmetic, TheFourViewsShareTheWorkspaceAboveTheButtonRow) {
  const COMPARE_LAYOUT l = CompareLayout(Size(1100, 700));
  EXPECT_EQ(l.label, Rect(30, 662, 70, 23));
  EXPECT_EQ(l.slider, Rect(100, 665, 200, 25));
  EXPECT_EQ(l.ok, Rect(440, 665, 100, 25));
  EXPECT_EQ(l.cancel, Rect(560, 665, 100, 25));
  EXPECT_EQ(l.progress, Rect(10, 655, 1080, 5));
  EXPECT_EQ(l.views[0], Rect(30, 50, 500, 280));
  EXPECT_EQ(l.views[1], Rect(570, 50, 500, 280));
  EXPECT_EQ(l.views[2], Rect(30, 360, 500, 280));
  EXPECT_EQ(l.views[3], Rect(570, 360, 500, 280));
  // The bottom views end above the bar.
  EXPECT_LT(l.views[3].GetBottom(), l.progress.y);
  // The mark sits 30 right of and 60 below its view's corner: (30, 360) gives (60, 420).
  EXPECT_EQ(CheckMarkRect(l.views[2]), Rect(60, 420, 64, 64));
}

// Runs the saturation candidate's algorithm and fails the final run on request, as a run does
// when memory runs out.
class CFailingEnhanceDlg : public CColorEnhanceDlg {
 public:
  // Reports failure without touching the destination image.
  class CFailing : public CAlgorithm {
   public:
    bool DoAlgorithm() override { return false; }
  };
  void StartPreview(int nRequest) override {
    // Candidate previews always go to the real dialog, so the opening chain completes as usual;
    // only the final request is replaced, and only while m_bFail is set.
    if (nRequest != kFinalRequest || !m_bFail) {
      CColorEnhanceDlg::StartPreview(nRequest);
      return;
    }
    ++m_nFailedRuns;
    g_AThread->SetCallSprite(this, m_nMemID);
    // The failing run is started under the final request's number, so its result reaches the
    // dialog by the same route as a real final run.
    StartAlgorithm(&m_failing, m_pDoc->GetCurImage(), &m_imgCandidate[kFinalRequest - 1], nullptr, kFinalRequest);
  }
  // Held as a member because the run may still be using it after StartPreview has returned.
  CFailing m_failing;
  // The test clears this between two presses of OK, so one dialog goes through both the failure
  // and the success.
  bool m_bFail = true;
  int m_nFailedRuns = 0;
};

class CompareDlgThreads : public DialogFixture {
 protected:
  static constexpr int kSide = 24;

  static CPixel16 Photo(int x, int y) {
    // For the 24-pixel photo every channel stays within 16 bits, red reaching 2500 * 23 + 900 =
    // 58400. The wide image in a later test uses larger coordinates, where the casts wrap: x = 96
    // gives 240900, stored as 44292.
    return CPixel16(uint16_t(2500 * x + 900), uint16_t(2000 * y + 4000), uint16_t(1200 * (x + y) + 300), 65535);
  }
  void SetUp() override {
    DialogFixture::SetUp();
    OpenPhoto(&m_photo, kSide, Photo);
  }

  // Opening's messages first, then pass i runs steps[i]; Cancel follows unless it closed.
  int Run(CCompareDlg& dialog, std::vector<std::function<void(CCompareDlg&)>> steps) {
    // Returns -1 when the dialog could not be created, so a test comparing with a button id fails
    // instead of going into the modal loop.
    if (!dialog.Create(L"IDD_DLG_OKCANCEL", Rect())) return -1;
    std::vector<std::function<void()>> passes = {[this] { Drain(); }};
    for (auto& step : steps)
      passes.push_back([this, &dialog, step] {
        // A step is skipped once the dialog has a result, so a test that needs a late step to run
        // must check something that step leaves behind.
        if (!dialog.GetResult()) step(dialog);
        // Draining after each step means the next one sees the outcome of this one's clicks and
        // runs; that is why the tests put a click and its checks in separate steps.
        Drain();
      });
    // This last pass keeps the modal loop from waiting for ever when no step closed the dialog.
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  // A press and a release moved by (dx, dy) in the middle of a view's picture.
  static void Click(CSPicView& view, int dx, int dy) {
    // The drawn rectangle is used rather than the whole view, so the press lands on the picture
    // even where it does not fill the view.
    const Rect draw = view.GetRectDraw();
    const Point at(draw.x + draw.width / 2, draw.y + draw.height / 2);
    MouseEvent event;
    view.OnLButtonDown(at, event);
    view.OnLButtonUp(Point(at.x + dx, at.y + dy), event);
  }
  // What a candidate's algorithm makes of src with this record.
  static bool Expected(CAlgorithm& alg, void* param, CTarnholtImage16* src, CTarnholtImage16* out) {
    // The algorithm runs directly on the calling thread, giving a reference result that does not
    // depend on the dialog's chain.
    alg.m_pSrcImage = src;
    alg.m_pDstImage = out;
    alg.m_pParam = param;
    return alg.DoAlgorithm();
  }
  static bool Same(const CTarnholtImage16& a, const CTarnholtImage16& b) {
    // The dimensions are compared first, so memcmp reads the same number of bytes from both
    // buffers.
    return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
           std::memcmp(a.m_pBuffer, b.m_pBuffer, size_t(a.m_nTotalPixel) * sizeof(CPixel16)) == 0;
  }
  // The three candidates of the dialog's preview image at this amount.
  static void ExpectCandidatesAt(CCompareDlg& d, int amount) {
    SCOPED_TRACE(amount);
    CAFilmAdjust film;
    CAFilmAdjust::_PARAM_ filmParam;
    FillColorBoostRecord(&filmParam, amount);
    CColorAdjust colour;
    CColorAdjust::_PARAM_ colourParam;
    FillSaturationRecord(&colourParam, amount);
    CColorContrast contrast;
    CColorContrast::_PARAM_ contrastParam;
    FillColorContrastRecord(&contrastParam, amount);
    CTarnholtImage16 wanted[3];
    ASSERT_TRUE(Expected(film, &filmParam, &d.m_imgCandidate[0], &wanted[0]));
    ASSERT_TRUE(Expected(colour, &colourParam, &d.m_imgCandidate[0], &wanted[1]));
    ASSERT_TRUE(Expected(contrast, &contrastParam, &d.m_imgCandidate[0], &wanted[2]));
    // Index 0 of the dialog's images is the unchanged preview and the source of all three, so
    // wanted[i] belongs to candidate i + 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(d.m_imgCandidate[i + 1], wanted[i])) << "candidate " << i + 1;
  }

  CBVDoc m_photo;
};

TEST_F(CompareDlgThreads, OpensWithFourTitledViewsTheCheckMarkOnTheOriginalAndTheCandidatesAtHalf) {
  CColorEnhanceDlg dialog;
  EXPECT_EQ(Run(dialog, {[&](CCompareDlg& d) {
              EXPECT_EQ(d.Amount(), 50);
              for (int i = 0; i < CCompareDlg::kCandidates; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(std::wstring(d.m_viewCandidate[i].m_szName),
                          Str(CCompareDlg::kCandidateKeys[i]));
                // The addresses are compared: each view must show the dialog's own image, so that
                // a new candidate result appears there without a copy.
                EXPECT_EQ(d.m_viewCandidate[i].m_pBitmap16, &d.m_imgCandidate[i]);
              }
              // Small enough to be previewed whole.
              EXPECT_TRUE(ShowsPhoto(m_photo, kSide, Photo));
              EXPECT_EQ(d.m_imgCandidate[0].m_nWidth, uint32_t(kSide));
              EXPECT_EQ(d.m_nSelect, 0);
              EXPECT_EQ(d.m_overlayCheck.m_nMergeMode, 1);
              EXPECT_EQ(d.m_imgCheck.m_nWidth, 64u);
              EXPECT_EQ(d.m_overlayCheck.m_rectInParent, CheckMarkRect(d.m_viewCandidate[0].m_rectInParent));
              EXPECT_EQ(std::wstring(d.m_szTitle), Str(L"dlgVividColor"));
              ExpectCandidatesAt(d, 50);
            }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(ShowsPhoto(m_photo, kSide, Photo));
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(CompareDlgThreads, OKOnTheOriginalClosesLikeCancelAndRecordsNothing) {
  CColorEnhanceDlg dialog;
  // With view 0 still selected there is nothing to apply, so pressing OK yields kIdCancel.
  EXPECT_EQ(Run(dialog, {[](CCompareDlg& d) { Press(d, CDialogSprite::kIdOK); }}), CDialogSprite::kIdCancel);
  EXPECT_TRUE(ShowsPhoto(m_photo, kSide, Photo));
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  EXPECT_FALSE(m_photo.m_bChanged);
}

TEST_F(CompareDlgThreads, OKOnTheSaturationPutsItsFullSizeResultInAndRecordsOneWholeDocumentStep) {
  // Wider than the preview: the candidates are reduced, the result is not.
  CBVDoc wide;
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(1300, 40));
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 1300; ++x) *image.GetBuffer(x, y) = Photo(int(x % 97), int(y));
  ASSERT_EQ(wide.AddImageLayer(&image, L"photo", -1), 1);
  // The document is swapped before the dialog is built, so that it opens on the wide image instead
  // of the fixture's small photo.
  m_services.m_pDoc = &wide;
  CColorEnhanceDlg dialog;
  EXPECT_EQ(Run(dialog, {[](CCompareDlg& d) {
                           EXPECT_EQ(d.m_imgCandidate[0].m_nWidth, 1280u);
                           // 40 * 1280 / 1300 = 39.4, cut to 39.
                           EXPECT_EQ(d.m_imgCandidate[0].m_nHeight, 39u);
                           d.m_sliderAmount.SetValue(80, true);
                         },
                         [](CCompareDlg& d) {
                           Click(d.m_viewCandidate[2], 0, 0);
                         },
                         [](CCompareDlg& d) {
                           EXPECT_EQ(d.m_nSelect, 2);
                           Press(d, CDialogSprite::kIdOK);
                         }}),
            CDialogSprite::kIdOK);
  CColorAdjust colour;
  CColorAdjust::_PARAM_ param;
  // Amount 80 means a saturation of 40. The reference is computed from the full 1300 x 40 image,
  // so a result enlarged from the preview would not match.
  FillSaturationRecord(&param, 80);
  CTarnholtImage16 wanted;
  ASSERT_TRUE(Expected(colour, &param, &image, &wanted));
  EXPECT_TRUE(Same(*wide.GetCurImage(), wanted));
  EXPECT_TRUE(wide.m_bChanged);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.nType, 255);
  EXPECT_EQ(step.nLayer, -1);
  EXPECT_EQ(step.strLabel, Str(L"SaturateImprove"));
  EXPECT_FALSE(step.bAutomation);
  EXPECT_EQ(step.nStepKind, 0);
  EXPECT_TRUE(step.rgParam.empty());
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(CompareDlgThreads, AmountsChangedWhileTheChainRunsEndWithEveryCandidateAtTheLatest) {
  CColorEnhanceDlg dialog;
  EXPECT_EQ(Run(dialog, {[this](CCompareDlg& d) {
                           // Each change is heard while the chain of the one before runs.
                           for (const int v : {10, 95, 30, 70}) {
                             // Delivering the queue after each change, without draining, lets the
                             // dialog hear it while earlier work may still be going on. Setting
                             // all four at once would not test the restart.
                             d.m_sliderAmount.SetValue(v, true);
                             wnd.DeliverQueued();
                           }
                         },
                         [](CCompareDlg& d) { ExpectCandidatesAt(d, 70); }}),
            CDialogSprite::kIdCancel);
  // Aborted runs are restarts, not failures.
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_TRUE(ShowsPhoto(m_photo, kSide, Photo));
}

TEST_F(CompareDlgThreads, AClickSelectsAViewAndZoomingOneViewMovesAllFour) {
  CColorEnhanceDlg dialog;
  std::vector<int> selected;
  // A release 4 away on both axes still selects, though the straight distance is about 5.7, so the
  // limit applies to each axis separately.
  EXPECT_EQ(Run(dialog, {[](CCompareDlg& d) { Click(d.m_viewCandidate[3], 4, -4); },
                         [&](CCompareDlg& d) {
                           selected.push_back(d.m_nSelect);
                           EXPECT_EQ(d.m_overlayCheck.m_rectInParent,
                                     CheckMarkRect(d.m_viewCandidate[3].m_rectInParent));
                           // Five pixels is a drag, not a click.
                           Click(d.m_viewCandidate[1], 5, 0);
                         },
                         [&](CCompareDlg& d) {
                           selected.push_back(d.m_nSelect);
                           CSPicView& view = d.m_viewCandidate[1];
                           // The zoom goes through one view only; the other three have to follow
                           // by way of the dialog.
                           ASSERT_TRUE(view.Zoom(true, Point(kSide / 2, kSide / 2)));
                           ASSERT_TRUE(view.Zoom(true, Point(kSide / 2, kSide / 2)));
                         },
                         [](CCompareDlg& d) {
                           const CSPicView& zoomed = d.m_viewCandidate[1];
                           for (const CSPicView& view : d.m_viewCandidate) {
                             // Ratio and source rectangle are both compared, since views at the
                             // same scale could still show different parts of the picture.
                             EXPECT_EQ(view.GetRatio(), zoomed.GetRatio());
                             EXPECT_EQ(view.GetRectSrc(), zoomed.GetRectSrc());
                           }
                           // The zoom selected nothing.
                           EXPECT_EQ(d.m_nSelect, 3);
                         }}),
            CDialogSprite::kIdCancel);
  // The second 3 is the proof that the five-pixel drag on view 1 left the selection alone. It also
  // shows that both steps ran.
  EXPECT_EQ(selected, (std::vector<int>{3, 3}));
}

TEST_F(CompareDlgThreads, AFailedFinalRunLeavesDocumentAndHistoryAndTheDialogOpenToTryAgain) {
  CFailingEnhanceDlg dialog;
  EXPECT_EQ(Run(dialog, {[](CCompareDlg& d) { Click(d.m_viewCandidate[1], 0, 0); },
                         [](CCompareDlg& d) { Press(d, CDialogSprite::kIdOK); },
                         [&](CCompareDlg& d) {
                           // A result of 0 means that the dialog is still open, which also lets
                           // this step and the second OK run at all.
                           EXPECT_EQ(d.GetResult(), 0);
                           EXPECT_EQ(dialog.m_nFailedRuns, 1);
                           // OK has to be usable again after the failure, or the user could only
                           // cancel.
                           EXPECT_TRUE(d.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
                           EXPECT_TRUE(ShowsPhoto(m_photo, kSide, Photo));
                           EXPECT_TRUE(m_history.m_rgSteps.empty());
                           // Once the run can succeed, OK takes it.
                           dialog.m_bFail = false;
                           Press(d, CDialogSprite::kIdOK);
                         }}),
            CDialogSprite::kIdOK);
  // One message for the one failed run; the successful second attempt adds none.
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"algorithmerror"));
  EXPECT_FALSE(ShowsPhoto(m_photo, kSide, Photo));
  // The single step comes from the second OK, as the history was still empty after the failed one.
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].strLabel, Str(L"ColorContrasty"));
}

}  // namespace
