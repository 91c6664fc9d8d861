#include "ColorPickerDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <functional>

#include "ColorSpace.h"
#include "DialogTestSupport.h"

namespace {

// The shipped layout: 248 pixels wide, the rule's top at 244 + 30.
constexpr Point kCenter(104, 127);
constexpr int kRadius = 84;
constexpr Rect kBar(208, 40, 20, 214);

CPixel8 SRGB8(CPixel16 colour) {
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&colour, &out, 1);
  return CPixel8(out.r, out.g, out.b, 255);
}
CPixel16 FromHSL(uint16_t hue, uint16_t sat, uint16_t light) {
  CPixel16 p(hue, sat, light);
  CColorSpace::HSLToRGB(&p, 1);
  return p;
}

class ColorPickerDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitImageCore();
  }
  // A dialog made and initialised as DoModal would before showing it.
  void Open(CColorPickerDlg& dialog, CPixel16 start) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_COLOR", Rect()));
    dialog.m_pxColor = start;
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  // TarnholtPickAColor with answer(dialog) run on every pass of its loop.
  CPixel16 Pick(CPixel16 start, const std::function<void(CColorPickerDlg&)>& answer) {
    wnd.m_fnModalPass = [&] { answer(*static_cast<CColorPickerDlg*>(wnd.GetPopups().back())); };
    const CPixel16 result = TarnholtPickAColor(start);
    wnd.m_fnModalPass = nullptr;
    return result;
  }
  static void ClickAt(CColorPickerDlg& dialog, Point pt) {
    MouseEvent event;
    event.leftDown = true;
    dialog.OnLButtonDown(pt, event);
  }
};

TEST(ColorPickerGeometryTest, TheShippedLayoutPlacesTheDrawnParts) {
  const COLOR_PICKER_GEOMETRY g = ColorPickerGeometry(248, 274);
  EXPECT_EQ(g.ptCenter, kCenter);
  EXPECT_EQ(g.nRadius, kRadius);
  EXPECT_EQ(g.rcBright, kBar);
  EXPECT_EQ(g.rcColor, Rect(10, 282, 30, 30));
  EXPECT_EQ(g.rcSwatches, Rect(40, 234, 128, 32));
}

TEST(ColorPickerPickTest, HueAndSaturationOfClicksAndDrawnPoints) {
  const struct {
    int dx, dy;  // from the centre, upwards positive
    bool click, on;
    uint16_t hue, sat;
  } kCases[] = {
      {0, 0, true, true, 49153, 0},  // the centre: a grey whatever the angle
      {89, 0, true, true, 0, 65535},      // 5 pixels past the rim counts as on it
      {90, 0, true, false, 0, 0},         // 6 pixels past is off
      {0, 89, true, true, 16383, 65535},
      {0, 90, true, false, 0, 0},
      {85, 0, false, false, 0, 0},  // drawing stops at the rim
      {84, 0, false, true, 0, 65535},
      {-50, 0, true, true, 32767, 39008},
      {0, -50, true, true, 49153, 39008},
      // Just below the right-hand axis the hue wraps to the top of its range.
      {50, -1, true, true, 65328, 39016},
      {50, 1, true, true, 208, 39016},
      {-3, -4, true, true, 42439, 3900},
  };
  for (const auto& c : kCases) {
    uint16_t hue = 1, sat = 1;
    const bool on = GetHueAndSat(kCenter, kRadius, Point(kCenter.x + c.dx, kCenter.y - c.dy), c.click, &hue, &sat);
    EXPECT_EQ(on, c.on) << c.dx << "," << c.dy;
    if (!c.on || !on) continue;
    EXPECT_EQ(hue, c.hue) << c.dx << "," << c.dy;
    EXPECT_EQ(sat, c.sat) << c.dx << "," << c.dy;
  }
}

TEST(ColorPickerPickTest, TheBarReachesFivePixelsAndClampsItsLightness) {
  const struct {
    int x, y;
    bool on;
    uint16_t light;
  } kCases[] = {
      {210, 35, true, 0},      // above the top, within the margin
      {210, 34, false, 0},
      {203, 100, true, 18238},  // left of the bar, within the margin
      {202, 100, false, 0},
      {210, 41, true, 0},
      {210, 253, true, 65535},
      {232, 258, true, 65535},  // below the bottom: clamped
      {233, 258, false, 0},
      {210, 259, false, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsOnLightnessBar(kBar, Point(c.x, c.y)), c.on) << c.x << "," << c.y;
    if (c.on) {
      EXPECT_EQ(LightnessOfBarClick(kBar, c.y), c.light) << c.x << "," << c.y;
    }
  }
  // Drawn rows run from dark at the top to nearly white at the last painted row.
  EXPECT_EQ(LightnessOfBarRow(kBar, 41), 0);
  EXPECT_EQ(LightnessOfBarRow(kBar, 251), 64916);
}

TEST(ColorPickerPickTest, OnlyTheLastPixelOfTheRadiusFades) {
  const struct {
    double d;
    int coverage;
  } kCases[] = {{0, 255}, {82.9, 255}, {83, 255}, {83.5, 127}, {83.9, 25}, {84, 0}, {90, 0}};
  for (const auto& c : kCases) EXPECT_EQ(DiscCoverage(c.d, kRadius), c.coverage) << c.d;
}

TEST_F(ColorPickerDlgTest, SwatchIconsAreTheColourInAGreyOutlineWithoutCorners) {
  CTarnholtImage8 icon;
  ASSERT_TRUE(MakeSwatchIcon(CPixel16(65535, 0, 0), &icon));
  ASSERT_EQ(icon.m_nWidth, 12u);
  ASSERT_EQ(icon.m_nHeight, 12u);
  const CPixel8 red = SRGB8(CPixel16(65535, 0, 0)), grey(230, 230, 230, 255);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 12; ++x) {
      const bool edgeX = x == 0 || x == 11, edgeY = y == 0 || y == 11;
      const CPixel8 expected = edgeX && edgeY ? CPixel8() : edgeX || edgeY ? grey : red;
      ASSERT_EQ(icon.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(ColorPickerDlgTest, OKGivesTheColourOpaqueAndCancelGivesTheStartTransparent) {
  const CPixel16 start(1000, 20000, 40000, 123);
  const struct {
    unsigned int button;
    uint16_t alpha;
  } kCases[] = {{CDialogSprite::kIdOK, 65535}, {CDialogSprite::kIdCancel, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Pick(start, [&](CColorPickerDlg& d) { Press(d, c.button); }), CPixel16(1000, 20000, 40000, c.alpha))
        << c.button;
  }
  // A pick before Cancel changes nothing of the answer.
  EXPECT_EQ(Pick(start,
                 [&](CColorPickerDlg& d) {
                   ClickAt(d, kCenter);
                   Press(d, CDialogSprite::kIdCancel);
                 }),
            CPixel16(1000, 20000, 40000, 0));
}

TEST_F(ColorPickerDlgTest, WithoutItsLayoutThePickerGivesTheStartTransparent) {
  std::wcscpy(g_App.m_szAppPath, L"/nonexistent-velmora-folder/");
  bool shown = false;
  EXPECT_EQ(Pick(CPixel16(5, 6, 7), [&](CColorPickerDlg&) { shown = true; }), CPixel16(5, 6, 7, 0));
  EXPECT_FALSE(shown);
}

TEST_F(ColorPickerDlgTest, ADiscPickResetsTheLightnessABarPickKeepsHueAndSaturation) {
  CColorPickerDlg dialog;
  Open(dialog, CPixel16(65535, 0, 0));
  const CPixel16 red = dialog.m_pxHSL;
  ClickAt(dialog, Point(215, 60));
  const uint16_t dark = LightnessOfBarClick(kBar, 60);
  EXPECT_EQ(dialog.m_pxHSL, CPixel16(red.r, red.g, dark));
  EXPECT_EQ(dialog.m_pxColor, FromHSL(red.r, red.g, dark));

  // 5 pixels past the rim at the left: full saturation, and the middle lightness again.
  ClickAt(dialog, Point(kCenter.x - kRadius - 5, kCenter.y));
  EXPECT_EQ(dialog.m_pxHSL, CPixel16(32767, 65535, 32768));
  EXPECT_EQ(dialog.m_pxColor, FromHSL(32767, 65535, 32768));

  ClickAt(dialog, kCenter);
  EXPECT_EQ(dialog.m_pxHSL.g, 0);
  EXPECT_EQ(dialog.m_pxColor, FromHSL(49153, 0, 32768));

  // Off both: the colour stays.
  ClickAt(dialog, Point(kCenter.x, kCenter.y + kRadius + 6));
  EXPECT_EQ(dialog.m_pxHSL.g, 0);
}

TEST_F(ColorPickerDlgTest, SwatchEightIsMiddleGreyWithTheMarkerNearTheCentre) {
  CColorPickerDlg dialog;
  Open(dialog, CPixel16(65535, 0, 0));
  // A press and release on the second row's first item, as the panel hears them.
  const Point onItem(8, 16 + 8);
  MouseEvent event;
  dialog.m_Swatches.OnLButtonDown(onItem, event);
  dialog.m_Swatches.OnLButtonUp(onItem, event);
  wnd.DeliverAll();
  EXPECT_EQ(dialog.m_pxColor, CPixel16(32767, 32767, 32767));
  EXPECT_EQ(dialog.m_pxHSL.g, 0);
  dialog.SetRedrawFlag();
  ASSERT_TRUE(clock.Render(dialog));
  EXPECT_LE(std::abs(dialog.m_ptHueMark.x - kCenter.x), 2);
  EXPECT_LE(std::abs(dialog.m_ptHueMark.y - kCenter.y), 2);
  EXPECT_EQ(dialog.m_nBrightMarkY, 41 + 106);
}

TEST_F(ColorPickerDlgTest, TheRedrawShowsTheDiscTheBarAndThePreviewOpaque) {
  CColorPickerDlg dialog;
  const CPixel16 start(65535, 0, 0);
  Open(dialog, start);
  dialog.SetRedrawFlag();
  ASSERT_TRUE(clock.Render(dialog));
  const CTarnholtImage8& canvas = dialog.m_BmpBase;
  // On the disc, away from the marker: the hue of the point at the middle lightness.
  uint16_t hue, sat;
  const Point onDisc(kCenter.x - 30, kCenter.y + 40);
  ASSERT_TRUE(GetHueAndSat(kCenter, kRadius, onDisc, false, &hue, &sat));
  EXPECT_EQ(canvas.GetPixel(uint32_t(onDisc.x), uint32_t(onDisc.y)), SRGB8(FromHSL(hue, sat, 32768)));
  // The bar's first painted row is black, its last nearly white, at the colour's hue.
  const CPixel16 hsl = dialog.m_pxHSL;
  EXPECT_EQ(canvas.GetPixel(210, 41), SRGB8(FromHSL(hsl.r, hsl.g, 0)));
  EXPECT_EQ(canvas.GetPixel(224, 251), SRGB8(FromHSL(hsl.r, hsl.g, 64916)));
  // The preview fills its square with the colour.
  for (const Point p : {Point(10, 282), Point(39, 311), Point(25, 300)}) {
    EXPECT_EQ(canvas.GetPixel(uint32_t(p.x), uint32_t(p.y)), SRGB8(start)) << p.x << "," << p.y;
  }
  // The marker of a pure red sits on the rim to the right, and on the bar's middle row.
  EXPECT_EQ(dialog.m_ptHueMark.y, kCenter.y);
  EXPECT_GE(dialog.m_ptHueMark.x, kCenter.x + kRadius - 2);
  EXPECT_LE(std::abs(dialog.m_nBrightMarkY - (41 + 106)), 1);
}

TEST_F(ColorPickerDlgTest, TheSystemPickerAnswersThroughTheSRGBTable) {
  CColorPickerDlg dialog;
  const CPixel16 start(10000, 30000, 50000);
  Open(dialog, start);
  CPixel8 shown;
  RenderWindowHooks().ChooseColour = [&](CPixel8& colour) {
    shown = colour;
    colour = CPixel8(200, 100, 50, colour.a);
    return true;
  };
  Press(dialog, CColorPickerDlg::kSystemPickerID);
  EXPECT_EQ(CPixel8(shown.r, shown.g, shown.b, 255), SRGB8(start));
  const CPixel16 chosen(g_sRGB[200], g_sRGB[100], g_sRGB[50]);
  EXPECT_EQ(dialog.m_pxColor, chosen);
  CPixel16 hsl = chosen;
  CColorSpace::RGBToHSL(&hsl, 1);
  EXPECT_EQ(dialog.m_pxHSL, hsl);

  RenderWindowHooks().ChooseColour = [](CPixel8& colour) {
    colour = CPixel8(1, 2, 3, 255);
    return false;
  };
  Press(dialog, CColorPickerDlg::kSystemPickerID);
  EXPECT_EQ(dialog.m_pxColor, chosen);
}

}  // namespace
