// The colour adjustment on the shipped layout: the mode radios and which sliders they enable,
// the swatches drawn bright or dark by mode, the hue-range box and bar, a bar drag previewing
// only once released, the golden step of OK and Apply putting the sliders back to 0.
#include "ColorAdjDlg.h"

#include "support/ToneDialogFixture.h"

namespace {

using D = CColorAdjDlg;

class ColorAdjDlgTest : public ToneDialogFixture {
 protected:
  static void Toggle(CColorAdjDlg& dialog, unsigned int id) {
    if (auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id))) box->SetCheck(!box->IsCheck());
    dialog.SendMessage(SPM_CHECK_TOGGLED, id, 0, dialog.GetDlgItem(id));
  }
  // The canvas pixel in the middle of a swatch, after a frame of the whole dialog.
  CPixel8 SwatchPixel(CColorAdjDlg& dialog, size_t i) {
    dialog.SetRedrawFlag();
    clock.Render(dialog);
    const Rect r = dialog.Swatches().at(i).rect;
    return dialog.m_BmpBase.GetPixel(uint32_t(r.x + r.width / 2), uint32_t(r.y + r.height / 2));
  }
};

TEST_F(ColorAdjDlgTest, EachModeEnablesItsSlidersAndLightsItsSwatches) {
  CColorAdjDlg dialog;
  Open(dialog, L"IDD_DLG_ADJ_COLOR");
  const struct {
    const char* what;
    unsigned int radio;
    bool rgb;
    uint8_t v;
  } kCases[] = {
      {"opens in hue, saturation and lightness", 0, false, 64},
      {"red, green and blue", D::kRadioRGBID, true, 200},
      {"hue, saturation and lightness again", D::kRadioHSLID, false, 64},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.radio) Toggle(dialog, c.radio);
    Drain();
    EXPECT_EQ(dialog.m_bRGB, c.rgb);
    EXPECT_EQ(dialog.m_radioRGB->IsCheck(), c.rgb);
    EXPECT_EQ(dialog.m_radioHSL->IsCheck(), !c.rgb);
    for (unsigned int id : {D::kRedID, D::kGreenID, D::kBlueID}) EXPECT_EQ(SliderEnabled(dialog, id), c.rgb) << id;
    for (unsigned int id : {D::kHueID, D::kSatID, D::kLumID}) EXPECT_EQ(SliderEnabled(dialog, id), !c.rgb) << id;
    const uint8_t v = c.v;
    const CPixel8 expected[] = {CPixel8(v, 0, 0, 255), CPixel8(0, v, v, 255), CPixel8(0, v, 0, 255),
                                CPixel8(v, 0, v, 255), CPixel8(0, 0, v, 255), CPixel8(v, v, 0, 255)};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(SwatchPixel(dialog, i), expected[i]) << i;
  }
  // The swatches flank the red-green-blue sliders.
  const std::vector<D::SWATCH> swatches = dialog.Swatches();
  const Rect red = dialog.m_red->m_rectInParent;
  EXPECT_EQ(swatches[0].rect, Rect(red.x - 25, red.y, 20, red.height));
  EXPECT_EQ(swatches[1].rect, Rect(red.GetRight() + 5, red.y, 20, red.height));
  EXPECT_EQ(swatches[5].rect.y, dialog.m_blue->m_rectInParent.y);
  dialog.OnCancel();
}

TEST_F(ColorAdjDlgTest, TheHueRangeBoxEnablesTheBarWhichPreviewsOnlyWhenReleased) {
  CColorAdjDlg dialog;
  Open(dialog, L"IDD_DLG_ADJ_COLOR");
  // Under the box, indented 20 on the left and 10 on the right, 32 high.
  const Rect box = dialog.m_checkHueRange->m_rectInParent;
  EXPECT_EQ(dialog.m_rangeHue.m_rectInParent, Rect(box.x + 20, box.GetBottom() + 10, box.width - 30, 32));
  EXPECT_FALSE(dialog.m_rangeHue.m_bEnable);
  Slide(dialog, D::kSatID, -80);
  EXPECT_EQ(dialog.m_param.m_bHueRange, 0);
  Toggle(dialog, D::kHueRangeID);
  Drain();
  EXPECT_EQ(dialog.m_bHueRange, 1u);
  EXPECT_TRUE(dialog.m_rangeHue.m_bEnable);
  // The box previewed with the bar's start.
  EXPECT_EQ(dialog.m_param.m_bHueRange, 1);
  EXPECT_EQ(std::vector<int>(dialog.m_param.m_rgnRange, dialog.m_param.m_rgnRange + 4),
            (std::vector<int>{35000, 39000, 43000, 46000}));
  EXPECT_EQ(dialog.m_param.m_nRangeOffset, 0);

  // A drag of the first handle: nothing while the button is down, one preview on release.
  CRangeSelector& bar = dialog.m_rangeHue;
  clock.Render(dialog);
  MouseEvent mouse;
  const Point from(bar.m_rcHandle[0].x + 7, bar.m_rcHandle[0].y + 3);
  const Point to(from.x - 30, from.y);
  bar.OnMouseMove(from, mouse);
  bar.OnLButtonDown(from, mouse);
  bar.OnMouseMove(to, mouse);
  Drain();
  EXPECT_LT(bar.GetLocate()[0], 35000);
  EXPECT_EQ(dialog.m_param.m_rgnRange[0], 35000);
  bar.OnLButtonUp(to, mouse);
  Drain();
  EXPECT_EQ(dialog.m_param.m_rgnRange[0], bar.GetLocate()[0]);

  // Unticked, the bar is off again and the record says so.
  Toggle(dialog, D::kHueRangeID);
  Drain();
  EXPECT_FALSE(bar.m_bEnable);
  EXPECT_EQ(dialog.m_param.m_bHueRange, 0);
  dialog.OnCancel();
}

TEST_F(ColorAdjDlgTest, OKRecordsEverySliderWhateverTheMemoryHeld) {
  CPatternedObject<CColorAdjDlg> dialog;
  Open(*dialog, L"IDD_DLG_ADJ_COLOR");
  Slide(*dialog, D::kHueID, 15);
  Toggle(*dialog, D::kRadioRGBID);
  Drain();
  Slide(*dialog, D::kBlueID, -40);
  EXPECT_FALSE(LayerUnchanged());
  dialog->OnOK();
  // The inactive mode's hue still goes into the record.
  ExpectOneStep(L"hisAdjColor", 20,
                Golden(56, {{4, 1}, {16, -40}, {20, 15}, {36, 35000}, {40, 39000}, {44, 43000}, {48, 46000}}));
}

TEST_F(ColorAdjDlgTest, ApplyPutsTheSlidersBackAndKeepsModeAndRange) {
  CColorAdjDlg dialog;
  Open(dialog, L"IDD_DLG_ADJ_COLOR");
  Toggle(dialog, D::kHueRangeID);
  Slide(dialog, D::kLumID, 30);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  for (unsigned int id : {D::kRedID, D::kGreenID, D::kBlueID, D::kHueID, D::kSatID, D::kLumID})
    EXPECT_EQ(SliderValue(dialog, id), 0) << id;
  EXPECT_FALSE(dialog.m_bRGB);
  EXPECT_EQ(dialog.m_bHueRange, 1u);
  EXPECT_TRUE(dialog.m_rangeHue.m_bEnable);
  dialog.OnOK();
  ExpectOneStep(L"hisAdjColor", 20, {}, false);
}

}  // namespace
