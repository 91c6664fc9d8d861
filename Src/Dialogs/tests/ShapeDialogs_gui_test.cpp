// The sharpen and the lens blur in the real window over the sample photo: the sensor preset
// sharpens the photo, and in the tunnel mode a real click in the depth picture moves the
// tunnel's centre there and previews. The pictures go to the folder VELMORA_SHARPEN_DOCS names.
#include <gtest/gtest.h>

#include <string>

#include "LensBlurDlg.h"
#include "SharpenDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

// Runs two photo dialogs inside their own modal loops and checks what each leaves in the history.
// Steps are queued with Later before DoModal blocks, and the When calls hold back the closing
// button until the settings have changed and the preview has been shown. The shot flag records
// that this closing step was reached. OK has to leave one history step, Cancel none.
class ShapeDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // photo would be set up over an unfinished window.
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  bool Shown(const CSprite& dialog, const std::string& name) {
    return PreviewShown(dialog, "VELMORA_SHARPEN_DOCS", name, &m_shot);
  }
  CTarnholtImage8 m_shot;

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(ShapeDialogsGuiTest, TheSharpenWithTheSensorPreset) {
  CSharpenDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SHARPEN", Rect()));
  bool shot = false;
  Later([&] {
    dialog.SendMessage(SPM_MENU_COMMAND, CSharpenDlg::kPresetCCD, 0, nullptr);
    When([&] { return dialog.m_param.m_nAmount == 40 && Shown(dialog, "sharpen-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CSharpenDlg::kStepKind);
  // 40 bytes of parameters and 264 bytes of compressed curve.
  EXPECT_EQ(m_history.m_rgSteps[0].rgParam.size(), 304u);
}

TEST_F(ShapeDialogsGuiTest, ARealClickPlacesTheTunnel) {
  CLensBlurDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_LENBLUR", Rect()));
  bool shot = false;
  Point clicked;
  Later([&] {
    dialog.SendMessage(SPM_MENU_COMMAND, CLensBlurDlg::kDepthCommandFirst + DEPTH_TUNNEL, 0, nullptr);
    dialog.m_focus->SetValue(100, true);
    // The preview begun by the slider has to end first, so that the click meets an idle thread.
    When([&] { return !m_pThread->IsBusy(); }, [&] {
      const Rect r = dialog.m_rectDepth;
      // About (300, 400) on the tunnel's scale of 1000 per side, well away from the (500, 500) the
      // wait below compares with.
      clicked = Point(r.x + r.width * 3 / 10, r.y + r.height * 2 / 5);
      ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, dialog.ClientToTop(clicked)) + " click 1"));
      When([&] { return dialog.m_ptTunnel != Point(500, 500) && Shown(dialog, "lens-blur-tunnel-dialog.png"); },
           [&] {
             shot = true;
             dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
           });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_TRUE(shot);
  const Rect r = dialog.m_rectDepth;
  EXPECT_EQ(dialog.m_ptTunnel, Point((clicked.x - r.x) * 1000 / r.width, (clicked.y - r.y) * 1000 / r.height));
  EXPECT_EQ(dialog.m_param.m_pDepth, &dialog.m_chnDepth);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

}  // namespace
