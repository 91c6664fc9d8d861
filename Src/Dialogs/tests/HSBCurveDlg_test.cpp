// The hue, saturation and lightness curves on the shipped layout over a small photo: the
// thirteen points that only move up and down with linked ends, no point added or removed by
// the mouse, the channel slots, the point colours, Reset and Apply, the picker's hue marker
// and the kind-23 step in golden bytes.
#include "HSBCurveDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "support/ToneDialogFixture.h"

namespace {

using HsbDlg = CHSBCurveDlg;
using B = CHSBCurveBox;

class HSBCurveDlgTest : public ToneDialogFixture {
 protected:
  void OpenDrawn(HsbDlg& dialog) {
    Open(dialog, L"IDD_DLG_HSBCURVE");
    Draw(dialog);
  }
  // A frame of the widget, which places the plot and the points' rectangles.
  static void Draw(HsbDlg& dialog) {
    dialog.m_curveBox.SetRedrawFlag();
    dialog.m_curveBox.RenderBaseLayer(0);
  }
  static Point Centre(const HsbDlg& dialog, int i) {
    const Rect r = dialog.m_curveBox.m_rgPoints[size_t(i)].rect;
    return Point(r.x + 3, r.y + 3);
  }
  // A drag of point i to widget height y, as the mouse makes it.
  void Drag(HsbDlg& dialog, int i, int y) {
    CHSBCurveBox& box = dialog.m_curveBox;
    const Point from = Centre(dialog, i);
    box.OnMouseMove(from, m_mouse);
    box.OnLButtonDown(from, m_mouse);
    box.OnMouseMove(Point(from.x + 9, y), m_mouse);
    box.OnLButtonUp(Point(from.x + 9, y), m_mouse);
    Drain();
    Draw(dialog);
  }
  void Choose(HsbDlg& dialog, int channel) {
    dialog.SendMessage(SPM_MENU_COMMAND, HsbDlg::kMenuID + unsigned(channel), 0, &dialog.m_menuChannel);
    Drain();
    Draw(dialog);
  }
  static std::vector<int> Heights(const HsbDlg& dialog) {
    std::vector<int> y;
    for (const auto& p : dialog.m_curveBox.m_rgPoints) y.push_back(p.y);
    return y;
  }
  static bool AllNeutral(const HsbDlg& dialog) {
    const uint16_t* c = dialog.m_pCurves.get();
    return std::all_of(c, c + 3 * CURVE_ENTRIES, [](uint16_t v) { return v == HsbDlg::kNeutral; });
  }

  MouseEvent m_mouse;
};

TEST_F(HSBCurveDlgTest, OpensFlatOnTheSaturationChannelWithoutAPreview) {
  HsbDlg dialog;
  OpenDrawn(dialog);
  const B& box = dialog.m_curveBox;
  EXPECT_EQ(box.m_nChannel, B::CHANNEL_SATURATION);
  EXPECT_EQ(box.m_nWorkingMode, 2);
  EXPECT_EQ(box.m_pImage, nullptr);
  ASSERT_EQ(box.m_rgPoints.size(), 13u);
  for (int j = 0; j < 13; ++j) {
    EXPECT_EQ(box.m_rgPoints[size_t(j)].x, j < 12 ? j * 65536 / 12 : 65535) << j;
    EXPECT_EQ(box.m_rgPoints[size_t(j)].y, 0x8000) << j;
    EXPECT_EQ(box.m_rgPoints[size_t(j)].nType, 2) << j;
  }
  EXPECT_TRUE(AllNeutral(dialog));
  EXPECT_TRUE(std::all_of(box.m_rgCurve, box.m_rgCurve + CURVE_ENTRIES, [](uint16_t v) { return v == 0x8000; }));
  EXPECT_STREQ(dialog.m_channel->GetText(), Str(L"dlgSat"));
  EXPECT_EQ(box.m_rcCurve, Rect(7, 7, box.m_rectInParent.width - 15, box.m_rectInParent.height - 25));
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(HSBCurveDlgTest, TheEndPointsShareTheirHeightAndNoPointMovesSideways) {
  HsbDlg dialog;
  OpenDrawn(dialog);
  const Rect rc = dialog.m_curveBox.m_rcCurve;
  for (int end : {0, 12}) {
    SCOPED_TRACE(end);
    const int y = rc.y + (end ? rc.height * 3 / 4 : rc.height / 4);
    Drag(dialog, end, y);
    const std::vector<int> h = Heights(dialog);
    EXPECT_NE(h[0], 0x8000);
    EXPECT_EQ(h[0], h[12]);
    for (int j = 1; j < 12; ++j) EXPECT_EQ(h[size_t(j)], 0x8000) << j;
    for (int j = 0; j < 13; ++j)
      EXPECT_EQ(dialog.m_curveBox.m_rgPoints[size_t(j)].x, j < 12 ? j * 65536 / 12 : 65535) << j;
    // The table near the end of the circle follows at once, and the step previews it.
    EXPECT_EQ(dialog.m_curveBox.m_rgCurve[65535], h[12]);
    EXPECT_EQ(dialog.m_pCurves[CURVE_ENTRIES + 65535], h[12]);
  }
  // An inner point moves alone; the photo's greens get more saturated.
  Drag(dialog, 5, rc.y + 5);
  const std::vector<int> h = Heights(dialog);
  EXPECT_GT(h[5], 0x8000);
  EXPECT_EQ(h[4], 0x8000);
  EXPECT_EQ(h[0], h[12]);
  EXPECT_FALSE(LayerUnchanged());
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(HSBCurveDlgTest, TheMouseNeitherAddsNorRemovesPoints) {
  HsbDlg dialog;
  OpenDrawn(dialog);
  CHSBCurveBox& box = dialog.m_curveBox;
  const Rect rc = box.m_rcCurve;
  // On the flat curve between two points.
  const Point between((Centre(dialog, 3).x + Centre(dialog, 4).x) / 2, rc.y + rc.height / 2);
  box.OnMouseMove(between, m_mouse);
  box.OnLButtonDown(between, m_mouse);
  box.OnLButtonUp(between, m_mouse);
  box.OnMouseMove(Centre(dialog, 6), m_mouse);
  box.OnRButtonDown(Centre(dialog, 6), m_mouse);
  Drain();
  EXPECT_EQ(box.m_rgPoints.size(), 13u);
  EXPECT_TRUE(AllNeutral(dialog));
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(HSBCurveDlgTest, EveryChannelKeepsItsPoints) {
  HsbDlg dialog;
  OpenDrawn(dialog);
  const Rect rc = dialog.m_curveBox.m_rcCurve;
  Drag(dialog, 3, rc.y + 10);
  const std::vector<int> saturation = Heights(dialog);
  Choose(dialog, B::CHANNEL_HUE);
  EXPECT_STREQ(dialog.m_channel->GetText(), Str(L"dlgHue"));
  EXPECT_EQ(Heights(dialog), std::vector<int>(13, 0x8000));
  Drag(dialog, 8, rc.GetBottom() - 10);
  const std::vector<int> hue = Heights(dialog);
  Choose(dialog, B::CHANNEL_SATURATION);
  EXPECT_EQ(Heights(dialog), saturation);
  Choose(dialog, B::CHANNEL_HUE);
  EXPECT_EQ(Heights(dialog), hue);
  // The hue curve went to the first table, the saturation curve to the second.
  EXPECT_LT(dialog.m_pCurves[8 * 65536 / 12], 0x8000);
  EXPECT_GT(dialog.m_pCurves[CURVE_ENTRIES + 3 * 65536 / 12], 0x8000);
  // The channel button pops the three channels up.
  Press(dialog, HsbDlg::kChannelID);
  ASSERT_EQ(dialog.m_menuChannel.GetItemCount(), 3u);
  EXPECT_EQ(dialog.m_menuChannel.GetItem(2)->nID, 207u);
  EXPECT_STREQ(dialog.m_menuChannel.GetItem(2)->szText, Str(L"dlgLumin"));
  dialog.OnCancel();
}

TEST_F(HSBCurveDlgTest, ResetAndApplyReturnToFlatSaturation) {
  for (const unsigned int button : {HsbDlg::kResetID, CFilterDialog::kApplyId}) {
    SCOPED_TRACE(button);
    HsbDlg dialog;
    OpenDrawn(dialog);
    Choose(dialog, B::CHANNEL_HUE);
    Drag(dialog, 4, dialog.m_curveBox.m_rcCurve.y + 4);
    ASSERT_FALSE(AllNeutral(dialog));
    Press(dialog, button);
    Drain();
    EXPECT_EQ(dialog.m_curveBox.m_nChannel, B::CHANNEL_SATURATION);
    EXPECT_TRUE(AllNeutral(dialog));
    EXPECT_EQ(Heights(dialog), std::vector<int>(13, 0x8000));
    // Reset previews the flat curves; Apply keeps the turned layer as the new start.
    const uint16_t* run = dialog.m_pRunCurves.get();
    EXPECT_EQ(std::all_of(run, run + 3 * CURVE_ENTRIES, [](uint16_t v) { return v == HsbDlg::kNeutral; }),
              button == HsbDlg::kResetID);
    if (button == CFilterDialog::kApplyId) {
      const CTarnholtImage16& layer = *m_photo.GetCurImage();
      EXPECT_TRUE(std::equal(layer.m_pBuffer, layer.m_pBuffer + layer.m_nTotalPixel, dialog.m_imgOrg.m_pBuffer));
      EXPECT_FALSE(LayerUnchanged());
    }
    dialog.OnCancel();
    // The way back after an Apply keeps 12 bits of each value, so only Reset gives it exactly.
    if (button == HsbDlg::kResetID) {
      EXPECT_TRUE(LayerUnchanged());
    }
    EXPECT_TRUE(m_rgBoxes.empty());
  }
}

TEST_F(HSBCurveDlgTest, PointsShowTheColourTheyGive) {
  const auto sRGB = [](int h, int s, int l) {
    CPixel16 p(uint16_t(h), uint16_t(s), uint16_t(l), 65535);
    CColorSpace::HSLToRGB(&p, 1);
    CPixel8 out;
    CColorSpace::PixelToSRGB8(&p, &out, 1);
    return CPixel8(out.r, out.g, out.b, 255);
  };
  const struct {
    int channel, x, y;
    CPixel8 expected;
  } kCases[] = {
      {B::CHANNEL_LIGHTNESS, 0, 60000, sRGB(0, 65535, 20000)},
      {B::CHANNEL_SATURATION, 21845, 0, sRGB(21845, 0, 0x8000)},
      {B::CHANNEL_HUE, 0, 0x8000 + 21845, sRGB(21845, 65535, 0x8000)},
      // Turned past the end of the circle.
      {B::CHANNEL_HUE, 60000, 0x8000 + 10000, sRGB(4464, 65535, 0x8000)},
  };
  for (const auto& c : kCases) EXPECT_EQ(HSBPointColour(c.channel, c.x, c.y), c.expected) << c.channel << " " << c.x;
  // Drawn as squares, wider on the even points, framed light.
  HsbDlg dialog;
  OpenDrawn(dialog);
  const CTarnholtImage8& canvas = dialog.m_curveBox.m_BmpBase;
  for (int i : {0, 1, 6}) {
    const Point c = Centre(dialog, i);
    const int half = i % 2 ? 3 : 4;
    EXPECT_EQ(canvas.GetPixel(uint32_t(c.x), uint32_t(c.y)), HSBPointColour(B::CHANNEL_SATURATION,
                                                                           dialog.m_curveBox.m_rgPoints[size_t(i)].x,
                                                                           0x8000)) << i;
    EXPECT_EQ(canvas.GetPixel(uint32_t(c.x + half), uint32_t(c.y)), CPixel8(230, 230, 230, 255)) << i;
  }
  dialog.OnCancel();
}

TEST_F(HSBCurveDlgTest, ThePickerMarksTheHueOfTheSample) {
  HsbDlg dialog;
  OpenDrawn(dialog);
  DrawDialog(dialog);
  CTarnholtImage8 unmarked;
  ASSERT_TRUE(unmarked.DuplicateFrom(&dialog.m_BmpBase));
  dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, HsbDlg::kItemPicker, 0, &dialog.m_panelPick);
  EXPECT_TRUE(dialog.m_bPicking);
  EXPECT_TRUE(dialog.m_panelPick.GetItem(HsbDlg::kItemPicker)->bChecked);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_BEFORE);
  EXPECT_EQ(dialog.m_viewBefore.m_cursorDefault, CursorKind::Eyedropper);
  const Point at(12, 2);
  dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, at.x + at.y * 65536, &dialog.m_viewBefore);
  EXPECT_FALSE(dialog.m_bPicking);
  EXPECT_FALSE(dialog.m_panelPick.GetItem(HsbDlg::kItemPicker)->bChecked);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_AFTER);
  EXPECT_EQ(dialog.m_clrPicked, GetSample(&dialog.m_imgOrg, at, 5));
  DrawDialog(dialog);
  CPixel16 hsl = dialog.m_clrPicked;
  CColorSpace::RGBToHSL(&hsl, 1);
  Rect r = dialog.m_curveBox.m_rectInParent;
  DeflateRect(&r, 6, 6, 7, 7);
  const int hx = r.x + int(int64_t(hsl.r) * r.width / 65535);
  const int y0 = dialog.m_curveBox.m_rectInParent.GetBottom() - 1;
  const int y1 = dialog.m_panelPick.m_rectInParent.y - 1;
  const int ym = (y0 + y1 + 12) / 2, xp = dialog.m_panelPick.m_rectInParent.x + 8;
  for (const Point p : {Point(hx, ym - 1), Point((hx + xp) / 2, ym), Point(xp, y1 - 1)}) {
    EXPECT_GT(dialog.m_BmpBase.GetPixel(uint32_t(p.x), uint32_t(p.y)).GetGray2(), 150) << p.x << "," << p.y;
    EXPECT_NE(dialog.m_BmpBase.GetPixel(uint32_t(p.x), uint32_t(p.y)), unmarked.GetPixel(uint32_t(p.x), uint32_t(p.y)));
  }
  // The swatch on the picker's icon.
  CPixel8 shown;
  CColorSpace::PixelToSRGB8(&dialog.m_clrPicked, &shown, 1);
  EXPECT_EQ(dialog.m_panelPick.GetItem(HsbDlg::kItemPicker)->imgIcon.GetPixel(2, 5), CPixel8(shown.r, shown.g, shown.b, 255));
  // A black spot takes the marker away at the next full redraw and keeps the icon.
  CTarnholtImage8 icon;
  ASSERT_TRUE(icon.DuplicateFrom(&dialog.m_panelPick.GetItem(HsbDlg::kItemPicker)->imgIcon));
  dialog.SendMessage(SPM_PICVIEW_STATUS, CSPicView::kStatusClick, 300 + 300 * 65536, &dialog.m_viewBefore);
  DrawDialog(dialog);
  EXPECT_TRUE(std::equal(unmarked.m_pBuffer, unmarked.m_pBuffer + unmarked.m_nTotalPixel, dialog.m_BmpBase.m_pBuffer));
  const CTarnholtImage8& kept = dialog.m_panelPick.GetItem(HsbDlg::kItemPicker)->imgIcon;
  EXPECT_TRUE(std::equal(icon.m_pBuffer, icon.m_pBuffer + icon.m_nTotalPixel, kept.m_pBuffer));
  dialog.OnCancel();
}

TEST_F(HSBCurveDlgTest, OKRecordsTheThreeCurvesIn792Bytes) {
  {
    // Flat curves: every sample of the three is 32768.
    HsbDlg dialog;
    OpenDrawn(dialog);
    dialog.OnOK();
    std::vector<unsigned char> golden(792);
    const uint16_t neutral = 0x8000;
    for (size_t i = 0; i < golden.size(); i += 2) std::memcpy(golden.data() + i, &neutral, 2);
    ExpectOneStep(L"hisHSBCurve", 23, golden);
  }
  m_history.m_rgSteps.clear();
  HsbDlg dialog;
  OpenDrawn(dialog);
  Drag(dialog, 0, dialog.m_curveBox.m_rcCurve.y + 20);
  dialog.OnOK();
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const std::vector<unsigned char>& block = m_history.m_rgSteps[0].rgParam;
  ASSERT_EQ(block.size(), 792u);
  CScratch<unsigned short> tables;
  ASSERT_TRUE(CHSBCurve::ParamFromStored(block.data(), block.size(), tables));
  EXPECT_EQ(CHSBCurve::StoredBytes(tables.get()), block);
  // The saturation curve at hue 0 is the second block's first sample.
  uint16_t first;
  std::memcpy(&first, block.data() + 264, 2);
  EXPECT_EQ(first, dialog.m_pCurves[CURVE_ENTRIES]);
  EXPECT_GT(first, 0x8000);
}

}  // namespace
