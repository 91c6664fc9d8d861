// The click-to-sample dialogs on the shipped layout, the fake window and a real algorithm
// thread: how the source view is set up, the sampled disc at several zooms, transparent
// clicks in both dialogs, the view after the first preview and the step recorded on OK.
#include "ClickDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorSpace.h"
#include "support/DialogFixture.h"

namespace {

constexpr int kSide = 48;
// Opaque and varied, with a transparent top-left corner wider than a metered spot at 100 %.
CPixel16 Photo(int x, int y) {
  if (x < 20 && y < 20) return CPixel16(9000, 9000, 9000, 0);
  return CPixel16(uint16_t(20000 + 500 * x), uint16_t(30000 - 400 * y), uint16_t(11000 + 200 * (x + y)), 65535);
}

// The mean over the pixels closer than r to p, worked out from the picture itself.
CPixel16 DiscMean(Point p, int r) {
  uint64_t sum[4] = {}, n = 0;
  for (int y = p.y - r; y < p.y + r; ++y) {
    for (int x = p.x - r; x < p.x + r; ++x) {
      if ((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) >= r * r) continue;
      ++n;
      if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
      const CPixel16 c = Photo(x, y);
      sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a;
    }
  }
  return CPixel16(uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), uint16_t(sum[3] / n));
}

class ClickDlgThreads : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitImageCore();
    OpenPhoto(&m_photo, kSide, Photo);
  }
  void Open(CClickDlg& dialog) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_CLICK", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  static void Click(CClickDlg& dialog, Point p) {
    dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, p.x + p.y * 65536LL, &dialog.m_viewBefore);
  }
  bool LayerUnchanged() const { return ShowsPhoto(m_photo, kSide, Photo); }

  CBVDoc m_photo;
};

TEST_F(ClickDlgThreads, TheSourceViewAloneTakesClicksUnderThePickCursor) {
  CWBDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_BEFORE);
  EXPECT_TRUE(dialog.m_viewBefore.m_bClickFeedback);
  EXPECT_EQ(dialog.m_viewBefore.m_cursorDefault, CursorKind::SampleSpot);
  EXPECT_STREQ(dialog.m_szTip, Str(L"WBTip"));
  EXPECT_STREQ(dialog.m_szTitle, Str(L"WhiteBalance"));
  // Nothing runs before the first click.
  Drain();
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(ClickDlgThreads, TheSampledDiscShrinksAsTheViewZoomsIn) {
  const Point at(30, 28);
  const struct {
    const char* what;
    bool bMetering;
    double zoom;
    int radius;
  } kCases[] = {
      {"white balance at 100 %", false, 1.0, 1},
      {"white balance at 400 %", false, 4.0, 1},
      {"white balance at 25 %", false, 0.25, 4},
      {"spot metering at 200 %", true, 2.0, 8},
      {"spot metering at 100 %", true, 1.0, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CWBDlg balance;
    CSpotMeteringDlg metering;
    CClickDlg& dialog = c.bMetering ? static_cast<CClickDlg&>(metering) : balance;
    Open(dialog);
    dialog.m_viewBefore.SetRatio(c.zoom);
    ASSERT_DOUBLE_EQ(dialog.m_viewBefore.GetRatio(), c.zoom);
    Click(dialog, at);
    CPixel16 expected = DiscMean(at, c.radius);
    if (!c.bMetering) expected.a = 65535;
    EXPECT_EQ(dialog.m_pxSample, expected);
    if (c.radius == 1) {
      EXPECT_EQ(expected.r, Photo(at.x, at.y).r);
    }
    Drain();
    dialog.OnCancel();
  }
}

TEST_F(ClickDlgThreads, ATransparentClickBalancesAutomaticallyAndMetersNothing) {
  CWBDlg balance;
  Open(balance);
  Click(balance, Point(1, 1));
  EXPECT_EQ(balance.m_pxSample, CPixel16(0, 0, 0, 0));
  Drain();
  // The automatic balance ran and the view turned to before and after.
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(balance.m_nViewMode, CFilterDialog::VIEW_SIDE_BY_SIDE);
  balance.OnCancel();
  EXPECT_TRUE(LayerUnchanged());

  CSpotMeteringDlg metering;
  Open(metering);
  Click(metering, Point(1, 1));
  Drain();
  EXPECT_TRUE(LayerUnchanged());
  EXPECT_EQ(metering.m_nViewMode, CFilterDialog::VIEW_BEFORE);
  // A spot on the photo meters, and a view the user chose stays.
  metering.SetViewMode(CFilterDialog::VIEW_AFTER);
  Click(metering, Point(30, 30));
  Drain();
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(metering.m_nViewMode, CFilterDialog::VIEW_AFTER);
  metering.OnCancel();
}

TEST_F(ClickDlgThreads, OKWithoutAClickRecordsTheLabelledStep) {
  const struct {
    const char* what;
    std::function<CClickDlg*()> make;
    const wchar_t* label;
  } kCases[] = {
      {"white balance", [] { return new CWBDlg; }, L"WhiteBalance"},
      {"spot metering", [] { return new CSpotMeteringDlg; }, L"SpotMetering"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_history.m_rgSteps.clear();
    std::unique_ptr<CClickDlg> dialog(c.make());
    Open(*dialog);
    dialog->OnOK();
    EXPECT_EQ(dialog->GetResult(), CDialogSprite::kIdOK);
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(c.label));
    EXPECT_FALSE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, 0);
    EXPECT_TRUE(step.rgParam.empty());
  }
}

}  // namespace
