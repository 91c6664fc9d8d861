// The new-layer dialog in the real window: its colour button opens the picker, a swatch there
// and Enter bring the colour back into the dialog's swatch, and Enter takes the name and fill.
#include "NewLayerDlg.h"

#include <gtest/gtest.h>

#include "ColorPickerDlg.h"
#include "support/DialogScreenTest.h"

namespace {

class NewLayerDlgGuiTest : public DialogScreenTest {
 protected:
  CDialogSprite& Top() { return *static_cast<CDialogSprite*>(m_pWnd->GetPopups().back()); }
};

TEST_F(NewLayerDlgGuiTest, ASwatchChosenInThePickerFillsTheLayer) {
  CNewLayerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NEWLAYER", Rect()));
  dialog.m_strName = L"Layer 2";
  CTarnholtImage8 swatch, shot;
  Rect shown;
  Later([&] {
    Click(*dialog.GetDlgItem(CNewLayerDlg::kColorButtonID));
    Later([&] {
      auto& picker = static_cast<CColorPickerDlg&>(Top());
      EXPECT_NE(&picker, static_cast<CDialogSprite*>(&dialog));
      // Swatch 12, a light blue.
      const Rect item = picker.m_Swatches.GetItem(12)->rect;
      ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                          ScreenPoint(m_pWnd, picker.m_Swatches.ClientToTop(Point(item.x + 8, item.y + 8))) +
                          " click 1"));
      Later([&] {
        Keys("Return");
        Later([&] {
          const Rect frame = dialog.GetCtrlInfo(CNewLayerDlg::kSwatchID)->rect;
          EXPECT_TRUE(Grab(dialog.ClientToTop(frame), TempPath("swatch.png"), &swatch));
          shown = dialog.m_rectInParent;
          EXPECT_TRUE(Shoot(dialog, "VELMORA_NEWLAYER_PNG", "new-layer.png", &shot));
          Keys("Return");
        });
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_STREQ(dialog.m_strName.c_str(), L"Layer 2");
  const CPixel16 blue(32767, 32767, 65535, 65535);
  EXPECT_EQ(dialog.m_pxFill, blue);
  ExpectMiddleShows(swatch, blue);
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 2 * kShotMargin));
}

}  // namespace
