// The skin smoothing, colour fringe and descreening dialogs on their shipped layouts over a
// small photo: the eyedropper's way in and out of the before view, what a sample averages and
// what a black one leaves, the skin dialog's start and Apply, the fringe modes' controls, the
// pattern panel; each OK in golden bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "DescreenDlg.h"
#include "PurpleFringeDlg.h"
#include "SCheckBox.h"
#include "SkinCleanDlg.h"
#include "support/PatternedObject.h"
#include "support/ToneDialogFixture.h"

namespace {

// The helpers stand in for the user by sending the messages a dialog's own controls would send,
// with no mouse or window involved. Open, Slide, Press, Drain and the golden-byte checks come from
// the base fixture.
class ColorSampleDialogsTest : public ToneDialogFixture {
 protected:
  // False means either a cleared box or an id that yields no CSCheckBox; only true proves that the
  // control is there.
  static bool Checked(const CFilterDialog& dialog, unsigned int id) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    return box && box->m_bChecked;
  }
  void Toggle(CFilterDialog& dialog, unsigned int id, bool bChecked) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(box, nullptr) << id;
    // The state changes before the message goes out, so a handler that reads the box already finds
    // the new value.
    box->SetCheck(bChecked);
    dialog.SendMessage(SPM_CHECK_TOGGLED, id, 0, box);
    Drain();
  }
  // Nothing is drained here, so the tests can look at the picking state directly after the click.
  // Taking the id from m_nItemID lets the same helper serve both dialogs.
  static void ClickItem(CColorSampleDlg& dialog) {
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, dialog.m_nItemID, 0, &dialog.m_panelPick);
  }
  // The before view's report of a click at pt of the working copy.
  void ClickPicture(CColorSampleDlg& dialog, Point pt) {
    // The point travels in one number, x in the low 16 bits and y above it: (3, 4) becomes 3 + 4 *
    // 65536 = 262147. Both coordinates must therefore be non-negative, and x below 65536.
    dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, pt.x + pt.y * 65536, &dialog.m_viewBefore);
    Drain();
  }
  static bool PickerChecked(const CColorSampleDlg& dialog) {
    return dialog.m_panelPick.GetItem(dialog.m_nItemID)->bChecked;
  }
  static const CTarnholtImage8& Icon(const CColorSampleDlg& dialog) {
    return dialog.m_panelPick.GetItem(dialog.m_nItemID)->imgIcon;
  }
  static bool SameImage(const CTarnholtImage8& a, const CTarnholtImage8& b) {
    // The counts are compared first, so std::equal cannot run past the end of b's buffer.
    return a.m_nTotalPixel == b.m_nTotalPixel && std::equal(a.m_pBuffer, a.m_pBuffer + a.m_nTotalPixel, b.m_pBuffer);
  }
  static CPixel8 Shown(CPixel16 colour) {
    CPixel8 shown;
    CColorSpace::PixelToSRGB8(&colour, &shown, 1);
    // The swatch is expected to be opaque, whatever alpha the 16-bit sample carried.
    shown.a = 255;
    return shown;
  }
};

// ---- The eyedropper, on both dialogs that carry one

TEST_F(ColorSampleDialogsTest, PickingShowsTheBeforeViewAndEndsWithTheSampleOrASecondClick) {
  // Both ways out must restore the same state, so the same checks run after a sample and after a
  // second click on the picker.
  for (const bool bBySample : {true, false}) {
    SCOPED_TRACE(bBySample ? "sample" : "second click");
    CSkinCleanDlg dialog;
    Open(dialog, L"IDD_DLG_SKIN");
    // A mode other than the one the dialog would show anyway makes the last check meaningful:
    // leaving the picker has to bring back the earlier mode, not a fixed one.
    dialog.SetViewMode(CFilterDialog::VIEW_SIDE_BY_SIDE);
    ClickItem(dialog);
    EXPECT_TRUE(dialog.m_bPicking);
    EXPECT_TRUE(PickerChecked(dialog));
    EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_BEFORE);
    EXPECT_TRUE(dialog.m_viewBefore.m_bClickFeedback);
    EXPECT_EQ(dialog.m_viewBefore.m_cursorDefault, CursorKind::Eyedropper);
    if (bBySample) {
      ClickPicture(dialog, Point(3, 4));
    } else {
      ClickItem(dialog);
    }
    EXPECT_FALSE(dialog.m_bPicking);
    EXPECT_FALSE(PickerChecked(dialog));
    EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_SIDE_BY_SIDE);
    EXPECT_FALSE(dialog.m_viewBefore.m_bClickFeedback);
    EXPECT_FALSE(dialog.m_viewBefore.m_cursorDefault.has_value());
    dialog.OnCancel();
  }
}

TEST_F(ColorSampleDialogsTest, ASampleAveragesTheWorkingCopyNotThePreview) {
  const struct {
    bool bSkin;
    int radius;
  } kCases[] = {{true, 5}, {false, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bSkin ? "skin" : "fringe");
    CSkinCleanDlg skin;
    CPurpleFringeDlg fringe;
    // The cast gives both arms of the conditional a common base type; the two dialog classes alone
    // would not combine. Only the chosen dialog is opened.
    CColorSampleDlg& dialog = c.bSkin ? static_cast<CColorSampleDlg&>(skin) : fringe;
    Open(dialog, c.bSkin ? L"IDD_DLG_SKIN" : L"IDD_DLG_PURPLE");
    // Whatever the preview left in the layer, the sample comes from the copy. Near the edge
    // the two radii take different pixels.
    CTarnholtImage16& layer = *m_photo.GetCurImage();
    // The layer turns solid red after opening, so a sample read from it instead of from m_imgOrg
    // would come out as pure red and fail the comparison.
    std::fill_n(layer.m_pBuffer, layer.m_nTotalPixel, CPixel16(65535, 0, 0, 65535));
    // Row 3 is within 5 of the top edge but not within 1, so the larger radius meets the border
    // and the smaller one does not.
    const Point at(14, 3);
    ClickItem(dialog);
    ClickPicture(dialog, at);
    const CPixel16 expected = GetSample(&dialog.m_imgOrg, at, c.radius);
    EXPECT_EQ(dialog.m_clrSample, expected);
    // This guards the test itself: if both radii gave the same average here, the check of
    // m_clrSample could not tell which one the dialog used.
    EXPECT_NE(expected, GetSample(&dialog.m_imgOrg, at, c.radius == 1 ? 5 : 1));
    EXPECT_EQ(Icon(dialog).GetPixel(2, 5), Shown(expected));
    // The sample previewed at once.
    const CPixel16 recorded = c.bSkin ? skin.m_param.m_SkinColor : fringe.m_param.m_FringeColor;
    EXPECT_EQ(recorded, expected);
    dialog.OnCancel();
  }
}

TEST_F(ColorSampleDialogsTest, ABlackSampleKeepsTheSwatchAndGoesIntoTheRecord) {
  CSkinCleanDlg dialog;
  Open(dialog, L"IDD_DLG_SKIN");
  CTarnholtImage8 before;
  // Icon returns a reference to the live swatch, so its pixels must be duplicated now; a kept
  // reference would later compare the image with itself.
  ASSERT_TRUE(before.DuplicateFrom(&Icon(dialog)));
  // Far outside the photo everything is transparent black.
  ClickPicture(dialog, Point(300, 300));
  // The picker was never pressed: the view's click report alone is enough to take a sample.
  EXPECT_EQ(dialog.m_clrSample, CPixel16(0, 0, 0, 0));
  EXPECT_TRUE(SameImage(Icon(dialog), before));
  // After a black sample the swatch and the record disagree on purpose: the icon keeps the old
  // colour while the algorithm gets the black one.
  EXPECT_EQ(dialog.m_param.m_SkinColor, CPixel16(0, 0, 0, 0));
  dialog.OnCancel();
}

// ---- Skin smoothing

TEST_F(ColorSampleDialogsTest, SkinOpensOnItsDefaultsAndPreviews) {
  CSkinCleanDlg dialog;
  Open(dialog, L"IDD_DLG_SKIN");
  const struct {
    unsigned int id;
    double value;
  } kStart[] = {{CSkinCleanDlg::kPinkID, 0}, {CSkinCleanDlg::kLightID, 0}, {CSkinCleanDlg::kRadiusID, 4},
                {CSkinCleanDlg::kAmountID, 50}};
  for (const auto& s : kStart) EXPECT_EQ(SliderValue(dialog, s.id), s.value) << s.id;
  // The light's range is -3 to 7 and the radius's 1 to 16.
  for (const auto& [id, set, held] : {std::tuple{CSkinCleanDlg::kLightID, -9.0, -3.0},
                                      std::tuple{CSkinCleanDlg::kLightID, 12.0, 7.0},
                                      std::tuple{CSkinCleanDlg::kRadiusID, 0.0, 1.0},
                                      std::tuple{CSkinCleanDlg::kRadiusID, 40.0, 16.0}}) {
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id));
    slider->SetValue(set, false);
    // Out-of-range values are clamped, not refused: -9 is held as -3 and 40 as 16.
    EXPECT_EQ(slider->GetValue(), held) << id << " " << set;
  }
  EXPECT_FALSE(Checked(dialog, CSkinCleanDlg::kNRMethodID));
  EXPECT_FALSE(Checked(dialog, CSkinCleanDlg::kFakeTextureID));
  const CTarnholtImage8& icon = Icon(dialog);
  EXPECT_EQ(icon.GetPixel(0, 0), Shown(CSkinCleanDlg::kStartColour));
  // Pixel (7, 7) still has the colour and (8, 8) no longer does, which places the swatch's far
  // corner.
  EXPECT_EQ(icon.GetPixel(7, 7), Shown(CSkinCleanDlg::kStartColour));
  EXPECT_NE(icon.GetPixel(8, 8), Shown(CSkinCleanDlg::kStartColour));
  // The first preview ran: it offers Apply.
  EXPECT_EQ(dialog.m_param.m_SkinColor, CSkinCleanDlg::kStartColour);
  auto* apply = dynamic_cast<CSButton*>(dialog.GetDlgItem(CFilterDialog::kApplyId));
  ASSERT_NE(apply, nullptr);
  EXPECT_TRUE(apply->m_bEnable);
  dialog.OnCancel();
}

TEST_F(ColorSampleDialogsTest, SkinRecordsFortyBytesWithTheColourAt32) {
  CPatternedObject<CSkinCleanDlg> dialog;
  Open(*dialog, L"IDD_DLG_SKIN");
  Slide(*dialog, CSkinCleanDlg::kPinkID, 30);
  Slide(*dialog, CSkinCleanDlg::kLightID, -2);
  Slide(*dialog, CSkinCleanDlg::kRadiusID, 9);
  Slide(*dialog, CSkinCleanDlg::kAmountID, 70);
  Toggle(*dialog, CSkinCleanDlg::kFakeTextureID, true);
  dialog->OnOK();
  // Each pair is a byte offset and its value. The record's order is not that of the slides: radius
  // 9 at 4, amount 70 at 8, light -2 at 12, pink 30 at 16, and the texture box's 1 at 24. The
  // values all differ, so swapped sliders would show.
  std::vector<unsigned char> golden = Golden(40, {{4, 9}, {8, 70}, {12, -2}, {16, 30}, {20, 0}, {24, 1}});
  // Four 16-bit channels take 8 bytes, so the colour fills 32 to 39 and ends the record.
  PutColour(golden, 32, CSkinCleanDlg::kStartColour);
  ExpectOneStep(L"hisSkin", 37, golden);
}

TEST_F(ColorSampleDialogsTest, SkinApplyResetsPinkLightAndAmountOnly) {
  CSkinCleanDlg dialog;
  Open(dialog, L"IDD_DLG_SKIN");
  // A sample is taken before Apply so that there is a picked colour for the reset to leave alone.
  ClickPicture(dialog, Point(5, 5));
  const CPixel16 sampled = dialog.m_clrSample;
  Slide(dialog, CSkinCleanDlg::kPinkID, 40);
  Slide(dialog, CSkinCleanDlg::kLightID, 5);
  Slide(dialog, CSkinCleanDlg::kRadiusID, 12);
  Slide(dialog, CSkinCleanDlg::kAmountID, 90);
  Toggle(dialog, CSkinCleanDlg::kNRMethodID, true);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  const struct {
    unsigned int id;
    double value;
  } kAfter[] = {{CSkinCleanDlg::kPinkID, 0}, {CSkinCleanDlg::kLightID, 0}, {CSkinCleanDlg::kRadiusID, 12},
                {CSkinCleanDlg::kAmountID, 50}};
  // Every slider was moved off its default beforehand, so radius 12 shows a value that was kept
  // and the other three show real resets.
  for (const auto& a : kAfter) EXPECT_EQ(SliderValue(dialog, a.id), a.value) << a.id;
  EXPECT_TRUE(Checked(dialog, CSkinCleanDlg::kNRMethodID));
  EXPECT_EQ(dialog.m_clrSample, sampled);
  // The reset previewed with what stayed.
  EXPECT_EQ(dialog.m_param.m_nPink, 0);
  // The record is filled by a preview, so these values show that one ran after the sliders went
  // back, not just that the sliders moved.
  EXPECT_EQ(dialog.m_param.m_nAmount, 50);
  EXPECT_EQ(dialog.m_param.m_nRadius, 12);
  EXPECT_EQ(dialog.m_param.m_bNRMethod, 1);
  dialog.OnCancel();
}

// ---- Colour fringes

TEST_F(ColorSampleDialogsTest, FringeModesEnableEitherThePickerOrTheShifts) {
  using D = CPurpleFringeDlg;
  D dialog;
  Open(dialog, L"IDD_DLG_PURPLE");
  const struct {
    unsigned int toggled;
    int mode;
  } kCases[] = {{0, D::MODE_FRINGE}, {D::kAberrationID, D::MODE_ABERRATION}, {D::kFringeID, D::MODE_FRINGE}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toggled);
    // Zero stands for no toggle, so the first row checks the opening state. The last row returns
    // to the fringe mode and proves that the enabling is undone as well.
    if (c.toggled) Toggle(dialog, c.toggled, true);
    const bool bShifts = c.mode == D::MODE_ABERRATION;
    EXPECT_EQ(dialog.m_nMode, c.mode);
    EXPECT_EQ(dialog.m_param.m_nMode, c.mode);
    // Only one box is toggled per row; clearing the other is the dialog's work.
    EXPECT_EQ(Checked(dialog, D::kFringeID), !bShifts);
    EXPECT_EQ(Checked(dialog, D::kAberrationID), bShifts);
    EXPECT_EQ(SliderEnabled(dialog, D::kRedID), bShifts);
    EXPECT_EQ(SliderEnabled(dialog, D::kBlueID), bShifts);
    EXPECT_EQ(dialog.m_panelPick.GetItem(D::kItemPicker)->bEnabled, !bShifts);
  }
  // Leaving the fringe mode while picking ends the picking with its item.
  ClickItem(dialog);
  // The table's last row left the fringe mode on, which is what makes the picker available for
  // this click.
  ASSERT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_BEFORE);
  Toggle(dialog, D::kAberrationID, true);
  EXPECT_FALSE(dialog.m_bPicking);
  EXPECT_FALSE(PickerChecked(dialog));
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_AFTER);
  dialog.OnCancel();
}

TEST_F(ColorSampleDialogsTest, FringeRecordsTwentyFourBytesWithTheColourAt16) {
  using D = CPurpleFringeDlg;
  CPatternedObject<D> dialog;
  Open(*dialog, L"IDD_DLG_PURPLE");
  EXPECT_EQ(SliderValue(*dialog, D::kRedID), 0);
  // The mode comes first because the two shift sliders are disabled in the fringe mode.
  Toggle(*dialog, D::kAberrationID, true);
  Slide(*dialog, D::kRedID, -35);
  Slide(*dialog, D::kBlueID, 120);
  // 120 is beyond the slider's end and is held at 100, the value the golden bytes expect at offset
  // 12.
  EXPECT_EQ(SliderValue(*dialog, D::kBlueID), 100);
  dialog->OnOK();
  std::vector<unsigned char> golden = Golden(24, {{4, 1}, {8, -35}, {12, 100}});
  // The colour is recorded in the aberration mode too, although the picker is disabled there.
  PutColour(golden, 16, D::kStartColour);
  ExpectOneStep(L"hisPurpleFringe", 34, golden);
}

// ---- Descreening

TEST_F(ColorSampleDialogsTest, DescreenMarksOnePatternAndAlwaysSendsStrength50) {
  using D = CDescreenDlg;
  CPatternedObject<D> dialog;
  Open(*dialog, L"IDD_DLG_DESCREEN");
  // Collecting every checked item, rather than testing the expected one, also catches a second
  // mark left behind.
  const auto marked = [&] {
    std::vector<unsigned int> ids;
    for (unsigned int id = D::kItemSmall; id < D::kItemSmall + 3; ++id)
      if (dialog->m_panelPattern.GetItem(id)->bChecked) ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(marked(), std::vector<unsigned int>{D::kItemSmall + 1});
  EXPECT_TRUE(Checked(*dialog, D::kFastID));
  EXPECT_EQ(dialog->m_param.m_nCleanStrength, 50);
  EXPECT_EQ(dialog->m_param.m_bFastProcess, 1);
  // The dialog opens on the middle item, so each of these clicks is a real change. The recorded
  // size is the item's distance from kItemSmall: 2, then 0.
  for (const unsigned int id : {D::kItemSmall + 2, D::kItemSmall}) {
    dialog->SendMessage(SPM_PANEL_ITEM_CLICKED, id, 0, &dialog->m_panelPattern);
    Drain();
    EXPECT_EQ(marked(), std::vector<unsigned int>{id});
    EXPECT_EQ(dialog->m_param.m_nPatternSize, int(id - D::kItemSmall));
    EXPECT_EQ(dialog->m_param.m_nCleanStrength, 50);
  }
  Toggle(*dialog, D::kFastID, false);
  EXPECT_EQ(dialog->m_param.m_bFastProcess, 0);
  dialog->OnOK();
  // The last click was on kItemSmall, hence 0 at offset 4; strength 50 follows at 8 and the
  // cleared fast box at 12.
  ExpectOneStep(L"hisDescreen", 32, Golden(16, {{4, 0}, {8, 50}, {12, 0}}));
}

}  // namespace
