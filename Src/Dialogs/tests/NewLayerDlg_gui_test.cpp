// The new-layer dialog in the real window: its colour button opens the picker, a swatch there
// and Enter bring the colour back into the dialog's swatch, and Enter takes the name and fill.
#include "NewLayerDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "DialogWindowTest.h"

namespace {

class NewLayerDlgGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    InitImageCore();
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  }
  CDialogSprite& Top() { return *static_cast<CDialogSprite*>(m_pWnd->GetPopups().back()); }
};

TEST_F(NewLayerDlgGuiTest, ASwatchChosenInThePickerFillsTheLayer) {
  CNewLayerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NEWLAYER", Rect()));
  dialog.m_strName = L"Layer 2";
  const char* out = std::getenv("VELMORA_NEWLAYER_PNG");
  const std::string path = out ? std::string(out)
                               : (std::filesystem::path(::testing::TempDir()) / "new-layer.png").string();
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
          EXPECT_TRUE(Grab(dialog.ClientToTop(frame), (std::filesystem::path(::testing::TempDir()) / "swatch.png").string(),
                           &swatch));
          shown = dialog.m_rectInParent;
          EXPECT_TRUE(Grab(Rect(shown.x - 20, shown.y - 20, shown.width + 40, shown.height + 40), path, &shot));
          Keys("Return");
        });
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_STREQ(dialog.m_strName.c_str(), L"Layer 2");
  const CPixel16 blue(32767, 32767, 65535, 65535);
  EXPECT_EQ(dialog.m_pxFill, blue);
  CPixel8 expected;
  CColorSpace::PixelToSRGB8(&blue, &expected, 1);
  ASSERT_GT(swatch.m_nTotalPixel, 0u);
  const CPixel8 middle = swatch.GetPixel(swatch.m_nWidth / 2, swatch.m_nHeight / 2);
  EXPECT_NEAR(middle.r, expected.r, 2);
  EXPECT_NEAR(middle.g, expected.g, 2);
  EXPECT_NEAR(middle.b, expected.b, 2);
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 40));
}

}  // namespace
