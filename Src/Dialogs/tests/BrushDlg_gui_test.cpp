// The brush dialog in the real window, reached as the tools reach it, through SetBrush: the
// wheel on the size slider grows the disc on the screen, Enter takes the new size, Escape
// keeps the brush.
#include "BrushDlg.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "DialogWindowTest.h"
#include "RenderWindowHooks.h"
#include "SliderSprite.h"
#include "WideString.h"

namespace {

class BrushDlgGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    InstallBrushDialog();
    // Out of the dialog's way, so no hover shows in the pictures.
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    m_brush.m_nSize = 20;
    m_brush.m_nSoftness = 0;
    m_brush.m_nOpacity = 100;
    m_brush.UpdateBrush();
  }
  void TearDown() override {
    SetBrushDialogRunner(nullptr);
    SetBrushLabelPainter(nullptr);
    DialogWindowTest::TearDown();
  }

  CBrushDlg& Shown() { return *static_cast<CBrushDlg*>(m_pWnd->GetPopups().back()); }
  // Pixels of the preview that show the tip rather than the black behind it; none while the
  // preview has no black yet (a slow build grabs the window before the preview is drawn).
  int DiscPixels(const std::string& name) {
    CBrushDlg& d = Shown();
    CTarnholtImage8 shot;
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    EXPECT_TRUE(Grab(d.ClientToTop(d.m_rectPreview), path, &shot));
    int tip = 0, black = 0;
    for (uint32_t i = 0; i < shot.m_nTotalPixel; ++i) {
      tip += shot.m_pBuffer[i].g > 128;
      black += shot.m_pBuffer[i].g < 32;
    }
    return black > 0 ? tip : 0;
  }
  // Wheel steps down over the size slider's track, which move it up without taking the focus
  // from OK.
  void WheelOnSizeSlider(int steps) {
    CSliderSprite* slider = Shown().m_pSizeSlider;
    const Point on = slider->ClientToTop(Point(60, CSliderSprite::kHeight / 2));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, on) + " click --repeat " +
                        std::to_string(steps) + " --delay 30 5"));
  }

  CPaintBrush m_brush;
};

TEST_F(BrushDlgGuiTest, TheSizeSliderGrowsTheDiscAndEnterTakesTheNewSize) {
  int before = 0, after = 0, shownSize = 0;
  // Each picture once the screen shows the disc it looks for, the size read once the slider
  // has taken every wheel step.
  When([&] { return Up(Shown()) && (before = DiscPixels("brush-before.png")) > 200; }, [&] {
    WheelOnSizeSlider(8);
    const CSliderSprite* slider = Shown().m_pSizeSlider;
    When([slider] { return int(slider->GetValue()) == 20 + 8 * slider->Step(); }, [&, slider] {
      shownSize = int(slider->GetValue());
      When([&] { return (after = DiscPixels("brush-after.png")) > before * 2; }, [] { Keys("Return"); });
    });
  });
  EXPECT_TRUE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_GT(shownSize, 20);
  EXPECT_EQ(m_brush.m_nSize, shownSize);
  m_brush.UpdateBrush();
  EXPECT_EQ(m_brush.m_Mask.m_nWidth, uint32_t(shownSize + 1));
  // The disc's area grows with the square of its size.
  EXPECT_GT(before, 200);
  EXPECT_GT(after, before * 2);
}

TEST_F(BrushDlgGuiTest, EscapeLeavesTheBrushAsItWas) {
  const std::vector<uint8_t> mask(m_brush.m_Mask.m_pBuffer, m_brush.m_Mask.m_pBuffer + m_brush.m_Mask.m_nBufferSize);
  Later([&] {
    WheelOnSizeSlider(5);
    Later([] { Keys("Escape"); });
  });
  EXPECT_FALSE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_EQ(m_brush.m_nSize, 20);
  EXPECT_EQ(std::vector<uint8_t>(m_brush.m_Mask.m_pBuffer, m_brush.m_Mask.m_pBuffer + m_brush.m_Mask.m_nBufferSize),
            mask);
}

TEST_F(BrushDlgGuiTest, TheDialogOnTheScreen) {
  const char* out = std::getenv("VELMORA_BRUSHDIALOG_PNG");
  const std::string path = out ? std::string(out)
                               : (std::filesystem::path(::testing::TempDir()) / "brush-dialog.png").string();
  m_brush.m_nSize = 200;
  m_brush.m_nSoftness = 40;
  m_brush.m_nOpacity = 80;
  Rect shown;
  CTarnholtImage8 shot;
  Later([&] {
    shown = Shown().m_rectInParent;
    EXPECT_TRUE(Grab(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path, &shot));
    Keys("Escape");
  });
  EXPECT_FALSE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 60));
}
}  // namespace
