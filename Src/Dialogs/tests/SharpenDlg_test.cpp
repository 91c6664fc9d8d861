// The advanced sharpen: the radius rule in both units, the response curves, the unit switch,
// the preset table and the commands beside it, the contrast preset at opening, Apply's reset,
// the golden step of OK, and a curve edited while a run is under way.
#include "SharpenDlg.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "AlgorithmThread.h"
#include "CurveFactory.h"
#include "WaitUntil.h"
#include "support/ToneDialogFixture.h"

namespace {

using D = CSharpenDlg;

TEST(SharpenArithmetic, TheRelativeRadiusFollowsTheShorterSide) {
  const struct {
    bool bPixels;
    double value;
    Size image;
    double radius;
  } kCases[] = {
      {false, 30, {3000, 2000}, 200},          // 2000 x 30 / 300
      {false, 25, {3000, 2000}, 500.0 / 3},    // the contrast preset, about 166.7
      {false, 30, {2000, 5000}, 200},          // the shorter side, whichever it is
      {true, 2.5, {3000, 2000}, 2.5},          // pixels as they stand
      {true, 0, {3000, 2000}, 0.1},            // never 0
      {false, 1, {0, 2000}, 0.1},
  };
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(SharpenRadius(c.bPixels, c.value, c.image), c.radius) << c.value;
}

TEST(SharpenArithmetic, TheTextureCurveAddsNothingFrom2000On) {
  CCurveBox box;
  PrepareSharpenCurve(box, 3, false);
  EXPECT_GT(box.m_rgCurve[500], 1000);
  for (int d = 2000; d < 65536; ++d) EXPECT_EQ(box.m_rgCurve[d], 0) << d;
  // The general curves pass through their points, back to 0 at the top; another number keeps
  // the points.
  PrepareSharpenCurve(box, 1, false);
  for (const auto& [x, y] : {std::pair{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}})
    EXPECT_EQ(box.m_rgCurve[x], y) << x;
  PrepareSharpenCurve(box, 7, false);
  ASSERT_EQ(box.m_rgPoints.size(), 4u);
  EXPECT_EQ(box.m_rgPoints[1].x, 8000);
}

class SharpenDlgThreads : public ToneDialogFixture {
 protected:
  static double Radius(D& d) { return d.m_radius->GetValue(); }
  static double Amount(D& d) { return d.m_amount->GetValue(); }
  // The curve's inner points, as (x, y) pairs.
  static std::vector<int> Inner(D& d) {
    std::vector<int> out;
    for (size_t i = 1; i + 1 < d.m_curve.m_rgPoints.size(); ++i) {
      out.push_back(d.m_curve.m_rgPoints[i].x);
      out.push_back(d.m_curve.m_rgPoints[i].y);
    }
    return out;
  }
  void Command(D& d, unsigned int id) {
    d.SendMessage(SPM_MENU_COMMAND, id, 0, nullptr);
    Drain();
  }
  static const std::vector<int> kGeneral, kTexture;
};
const std::vector<int> SharpenDlgThreads::kGeneral = {8000, 16000, 32767, 16000};
const std::vector<int> SharpenDlgThreads::kTexture = {500, 2000, 2000, 0};

TEST_F(SharpenDlgThreads, OpensInPixelsAndTheUnitSwitchResetsTheRadius) {
  D dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  EXPECT_TRUE(dialog.m_bPixelUnit);
  EXPECT_EQ(std::wstring(dialog.m_unit->GetText()), Str(L"dlginpixel"));
  EXPECT_EQ(dialog.m_radius->m_nMax, 320);
  EXPECT_DOUBLE_EQ(Radius(dialog), 0.5);
  EXPECT_DOUBLE_EQ(Amount(dialog), 50);
  EXPECT_EQ(Inner(dialog), kGeneral);
  EXPECT_DOUBLE_EQ(dialog.m_param.m_dRadius, 0.5);
  Slide(dialog, D::kRadiusID, 7.5);
  Press(dialog, D::kUnitID);
  Drain();
  EXPECT_FALSE(dialog.m_bPixelUnit);
  EXPECT_EQ(std::wstring(dialog.m_unit->GetText()), Str(L"dlginpercent"));
  EXPECT_DOUBLE_EQ(Radius(dialog), 1);
  EXPECT_EQ(dialog.m_radius->m_nMax, 60);
  // Previewed at once: 16 x 1 / 300 pixels.
  EXPECT_DOUBLE_EQ(dialog.m_param.m_dRadius, 16.0 / 300);
  Press(dialog, D::kUnitID);
  Drain();
  EXPECT_DOUBLE_EQ(Radius(dialog), 0.5);
  EXPECT_DOUBLE_EQ(dialog.m_param.m_dRadius, 0.5);
  dialog.OnCancel();
}

TEST_F(SharpenDlgThreads, ThePresetsAndNothingBesideThem) {
  const struct {
    unsigned int id;
    bool bPixels;
    double radius, amount;
    std::vector<int> curve;
  } kPresets[] = {
      {D::kPresetPixel, true, 0.5, 50, kGeneral},
      {D::kPresetCCD, true, 1.0, 40, kGeneral},
      {D::kPresetContrast, false, 25, 5, kGeneral},
      {D::kPresetTexture, true, 0.5, 50, kTexture},
  };
  D dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  for (const auto& p : kPresets) {
    SCOPED_TRACE(p.id);
    // From somewhere else each time.
    Slide(dialog, D::kAmountID, 77);
    Command(dialog, p.id);
    EXPECT_EQ(dialog.m_bPixelUnit, p.bPixels);
    EXPECT_DOUBLE_EQ(Radius(dialog), p.radius);
    EXPECT_DOUBLE_EQ(Amount(dialog), p.amount);
    EXPECT_EQ(Inner(dialog), p.curve);
    EXPECT_EQ(dialog.m_param.m_nAmount, int(p.amount));
  }
  // Beside the table nothing is chosen: the settings stay as they are.
  Press(dialog, D::kUnitID);
  Slide(dialog, D::kAmountID, 77);
  for (const unsigned int id : {200u, 205u}) {
    Command(dialog, id);
    EXPECT_FALSE(dialog.m_bPixelUnit) << id;
    EXPECT_DOUBLE_EQ(Radius(dialog), 1) << id;
    EXPECT_DOUBLE_EQ(Amount(dialog), 77) << id;
    EXPECT_EQ(Inner(dialog), kTexture) << id;
  }
  dialog.OnCancel();
}

TEST_F(SharpenDlgThreads, TheContrastPresetAtOpening) {
  D dialog;
  dialog.m_bContrastPreset = true;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  EXPECT_FALSE(dialog.m_bPixelUnit);
  EXPECT_DOUBLE_EQ(Radius(dialog), 25);
  EXPECT_DOUBLE_EQ(Amount(dialog), 5);
  EXPECT_EQ(Inner(dialog), kGeneral);
  EXPECT_DOUBLE_EQ(dialog.m_param.m_dRadius, 16 * 25.0 / 300);
  dialog.OnCancel();
}

TEST_F(SharpenDlgThreads, ApplyGoesBackToTheOpeningSettings) {
  D dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  Command(dialog, D::kPresetContrast);
  Command(dialog, D::kPresetTexture);
  Slide(dialog, D::kAmountID, 90);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_TRUE(dialog.m_bPixelUnit);
  EXPECT_DOUBLE_EQ(Radius(dialog), 0.5);
  EXPECT_DOUBLE_EQ(Amount(dialog), 50);
  EXPECT_EQ(Inner(dialog), kGeneral);
  EXPECT_EQ(dialog.m_param.m_nAmount, 50);
  dialog.OnCancel();
}

TEST_F(SharpenDlgThreads, OKRecordsTheRecordWithoutItsPointerAndTheCompressedCurve) {
  D dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  Command(dialog, D::kPresetCCD);
  // Some bytes the record never sets, to be sure they are not carried.
  dialog.m_param.nReserved = 0x0102030405060708ull;
  dialog.OnOK();
  std::vector<unsigned char> expected(304, 0);
  const uint16_t size = 40;
  const double radius = 1.0;
  const int32_t amount = 40;
  std::memcpy(expected.data(), &size, 2);
  std::memcpy(expected.data() + 8, &radius, 8);
  std::memcpy(expected.data() + 16, &amount, 4);
  unsigned short curve[132];
  CompressCurve(dialog.m_curve.m_rgCurve, curve);
  std::memcpy(expected.data() + 40, curve, 264);
  ExpectOneStep(L"hisAdvSharpen", D::kStepKind, expected);
}

// The sharpen as the dialog runs it, held before it starts while m_bHold is set.
class CHeldSharpen : public CSharpen {
 public:
  bool DoAlgorithm() override {
    ++m_nStarted;
    while (m_bHold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CSharpen::DoAlgorithm();
  }
  std::atomic<bool> m_bHold{false};
  std::atomic<int> m_nStarted{0};
};

TEST_F(SharpenDlgThreads, ACurveEditedDuringARunLeavesThatRunsOutput) {
  D dialog;
  CHeldSharpen held;
  dialog.m_pRun = &held;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, L"IDD_DLG_SHARPEN"));
  // What the general curve makes of the photo at radius 2 and amount 100.
  CTarnholtImage16 expected;
  {
    CSharpen::_PARAM_ param;
    param.m_dRadius = 2;
    param.m_nAmount = 100;
    param.m_pwResponse = dialog.m_curve.m_rgCurve;
    CSharpen direct;
    ASSERT_TRUE(direct.Sharpen(&dialog.m_imgOrg, &expected, &param));
  }
  held.m_bHold = true;
  dialog.m_radius->SetValue(2, false);
  dialog.m_amount->SetValue(100, true);
  wnd.DeliverAll();
  ASSERT_TRUE(WaitUntil([&] { return held.m_nStarted >= 2; }));
  // The texture curve while the run waits; its own preview comes after.
  dialog.PrepareCurve(3);
  held.m_bHold = false;
  Drain();
  const CTarnholtImage16* layer = m_photo.GetCurImage();
  ASSERT_EQ(layer->m_nTotalPixel, expected.m_nTotalPixel);
  EXPECT_EQ(std::memcmp(layer->m_pBuffer, expected.m_pBuffer, expected.m_nTotalPixel * sizeof(CPixel16)), 0);
  dialog.OnCancel();
}

}  // namespace
