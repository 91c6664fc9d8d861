// The colour adjustment, the film look, the toning and the graduated filter in the real window
// over the sample photo: a real click on a slider changes the photo, the swatches, the
// hue-range bar, the tone ramp and the demonstration disc show, and OK records the step. The pictures go to the folder VELMORA_TONE_DIALOG_DOCS names (docs/ keeps them at
// half size).
#include <gtest/gtest.h>

#include <string>

#include "ColorAdjDlg.h"
#include "FilmFilter.h"
#include "GradientDlg.h"
#include "ToneMakerDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

// Drives each dialog from inside its own modal loop: Later queues the user's actions before
// DoModal blocks, and When holds back the next action until its condition is true.
class ToneDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the photo would be loaded into a half-built fixture.
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  // A click on a slider's track at fraction f of its width, where the user clicks.
  bool ClickSlider(const CSliderSprite& slider, double f) {
    // The track rectangle is relative to the slider, so the slider's own corner in the window is
    // added to it. With a track 200 wide and f at 0.85, the click lands 170 pixels from the
    // track's left end, at half the slider's height.
    const Rect r = slider.ClientToTop(Rect(0, 0, slider.m_rectInParent.width, slider.m_rectInParent.height));
    const Rect track = slider.m_rcTrack;
    const Point at(r.x + track.x + int(track.width * f), r.y + r.height / 2);
    // With --sync xdotool waits until the pointer has arrived, so the click cannot fall on the old
    // position.
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1");
  }
  bool Shown(const CSprite& dialog, const std::string& name) {
    return PreviewShown(dialog, "VELMORA_TONE_DIALOG_DOCS", name, &m_shot);
  }
  CTarnholtImage8 m_shot;

  // Both are handed over by pointer in SetUp; as fixture members they outlive the dialog, which is
  // local to each test.
  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(ToneDialogsGuiTest, TheColourAdjustmentWithItsHueRange) {
  CColorAdjDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_ADJ_COLOR", Rect()));
  bool shot = false;
  Later([&] {
    dialog.SendMessage(SPM_CHECK_TOGGLED, CColorAdjDlg::kRadioRGBID, 1, dialog.m_radioRGB);
    // The range around the ball's orange.
    dialog.m_rangeHue.SetLocate(1000, 3500, 8000, 11000, 0);
    dialog.m_checkHueRange->SetCheck(true);
    // The box is set first and the message sent by hand after it, so the dialog finds the new
    // state when it reacts.
    dialog.SendMessage(SPM_CHECK_TOGGLED, CColorAdjDlg::kHueRangeID, 1, dialog.m_checkHueRange);
    ASSERT_TRUE(ClickSlider(*dialog.m_red, 0.85));
    // The parameter is tested first, so the picture is taken only once the click has reached the
    // preview. OK is sent from the action; shot staying false means the condition was never met.
    When([&] { return dialog.m_param.m_nRed > 0 && Shown(dialog, "colour-adjustment-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(dialog.m_bRGB);
  EXPECT_GT(dialog.m_param.m_nRed, 0);
  EXPECT_EQ(dialog.m_param.m_rgnRange[1], 3500);
  EXPECT_EQ(dialog.m_param.m_bHueRange, 1);
  // The previews on the way must not be recorded: only OK adds to the history, and only once.
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CColorAdjDlg::kStepKind);
}

TEST_F(ToneDialogsGuiTest, TheFilmLook) {
  CFilmFilter dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_FILTER_FILM", Rect()));
  bool shot = false;
  Later([&] {
    ASSERT_TRUE(ClickSlider(*dialog.m_temperature, 0.25));
    // A click at a quarter of the track gives a negative temperature. The second slider is clicked
    // only after that value has arrived, so the final check covers both changes together.
    When([&] { return dialog.m_param.m_nTemperature < 0; }, [&] {
      ASSERT_TRUE(ClickSlider(*dialog.m_boost, 0.8));
      When([&] { return dialog.m_param.m_nColorBoost > 0 && Shown(dialog, "film-look-dialog.png"); }, [&] {
        shot = true;
        dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_LT(dialog.m_param.m_nTemperature, 0);
  EXPECT_GT(dialog.m_param.m_nColorBoost, 0);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CFilmFilter::kStepKind);
}

TEST_F(ToneDialogsGuiTest, TheToningWithASepiaTint) {
  CToneMakerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_TONEMAKER", Rect()));
  bool shot = false;
  Later([&] {
    {
      // The lock covers only the three colour writes; the block ends it before the interface is
      // refreshed and the slider clicked.
      CSpriteLock lock(&dialog);
      dialog.m_clrRef[0] = CPixel16(9000, 6000, 3500, 65535);
      dialog.m_clrRef[1] = CPixel16(36000, 28000, 19000, 65535);
      dialog.m_clrRef[2] = CPixel16(56000, 50000, 40000, 65535);
    }
    dialog.UpdateInterface();
    ASSERT_TRUE(ClickSlider(*dialog.m_amount, 0.8));
    // The amount slider opens at 20, so a tone above 50 can only come from the click and not from
    // the first preview.
    When([&] { return dialog.m_param.m_nTone > 50 && Shown(dialog, "toning-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_GT(dialog.m_param.m_nTone, 50);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CToneMakerDlg::kStepKind);
}

TEST_F(ToneDialogsGuiTest, TheGraduatedFilterInColour) {
  CGradientDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_GRADIENT", Rect()));
  bool shot = false;
  Later([&] {
    dialog.m_clrColor[0] = CPixel16(65535, 30000, 2000, 65535);
    dialog.m_clrColor[1] = CPixel16(3000, 20000, 65535, 65535);
    // The two colours are in place before the switch to colour mode is announced, so the update it
    // causes already finds them.
    dialog.SendMessage(SPM_CHECK_TOGGLED, CGradientDlg::kRadioColorID, 1, dialog.m_radioColor);
    ASSERT_TRUE(ClickSlider(*dialog.m_rotate, 0.6));
    When([&] { return dialog.m_param.m_nAngle > 0 && Shown(dialog, "graduated-filter-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_FALSE(dialog.m_bBlackWhite);
  EXPECT_GT(dialog.m_param.m_nAngle, 0);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CGradientDlg::kStepKind);
}

}  // namespace
