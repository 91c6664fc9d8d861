// The colour picker in the real window, reached as the tools reach it: a click on the disc
// shows the picked colour in the preview, Enter takes it, Escape gives the start back.
#include "ColorPickerDlg.h"

#include <gtest/gtest.h>

#include <string>

#include "support/DialogScreenTest.h"

namespace {

class ColorPickerDlgGuiTest : public DialogScreenTest {
 protected:
  CColorPickerDlg& Shown() { return *static_cast<CColorPickerDlg*>(m_pWnd->GetPopups().back()); }
  void ClickAt(const CSprite& dialog, Point client) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, dialog.ClientToTop(client)) + " click 1"));
  }
};

TEST_F(ColorPickerDlgGuiTest, ADiscClickShowsInThePreviewAndEnterTakesIt) {
  CPixel16 picked;
  CTarnholtImage8 preview, shot;
  Rect shown;
  Later([&] {
    CColorPickerDlg& d = Shown();
    // Left of the centre, two thirds out: a cyan of middle lightness.
    ClickAt(d, Point(d.m_ptCenter.x - 56, d.m_ptCenter.y));
    Later([&] {
      CColorPickerDlg& d = Shown();
      picked = d.m_pxColor;
      shown = d.m_rectInParent;
      EXPECT_TRUE(Grab(d.ClientToTop(d.m_rcColor), TempPath("picker-preview.png"), &preview));
      EXPECT_TRUE(Shoot(d, "VELMORA_COLORPICKER_PNG", "colour-picker.png", &shot));
      Keys("Return");
    });
  });
  const CPixel16 result = TarnholtPickAColor(CPixel16(65535, 0, 0));
  CPixel16 hsl = picked;
  CColorSpace::RGBToHSL(&hsl, 1);
  EXPECT_NEAR(hsl.r, 32767, 2);
  EXPECT_NEAR(hsl.b, 32768, 2);
  EXPECT_EQ(result, CPixel16(picked.r, picked.g, picked.b, 65535));
  // The preview on the screen is the picked colour in sRGB.
  ExpectMiddleShows(preview, picked);
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 2 * kShotMargin));
}

TEST_F(ColorPickerDlgGuiTest, EscapeGivesTheStartBackTransparent) {
  Later([&] {
    CColorPickerDlg& d = Shown();
    ClickAt(d, d.m_ptCenter);
    Later([] { Keys("Escape"); });
  });
  EXPECT_EQ(TarnholtPickAColor(CPixel16(100, 200, 300)), CPixel16(100, 200, 300, 0));
}

}  // namespace
