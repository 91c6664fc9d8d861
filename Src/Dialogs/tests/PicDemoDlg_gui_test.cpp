// The demonstration picture dialog in the real window: the shipped free crop picture, closed
// by Enter, Escape or the close button, and its picture under docs/.
#include "PicDemoDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/DialogWindowFixture.h"

namespace {

// The tests hand their input to Later or When first and then call Show, which comes back only with
// the dialog's result, so the input must be arranged before the call. The steps reach the running
// dialog through the window's last popup, and Shown gives null when there is no popup or it has
// another type.
class PicDemoDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    m_strPicture = g_App.m_ImageRes.GetSkinPath(L"freecropdemo.jpg");
  }
  // The dialog ShowPicDemo is running.
  CDialogSprite* Shown() const {
    const auto& popups = m_pWnd->GetPopups();
    return popups.empty() ? nullptr : dynamic_cast<CDialogSprite*>(popups.back());
  }
  int Show() { return ShowPicDemo(m_strPicture.c_str(), Str(L"demonstration"), false, nullptr); }

  std::wstring m_strPicture;
};

TEST_F(PicDemoDlgGuiTest, EnterConfirmsAndEscapeOrTheCloseButtonCancel) {
  for (const auto& [key, result] : {std::pair{"Return", 5100}, std::pair{"Escape", 5101}}) {
    // The closure keeps its own copy of the key as a string, since the step runs during Show
    // below.
    Later([key = std::string(key)] { Keys(key); });
    EXPECT_EQ(Show(), result) << key;
  }
  Later([&] {
    ASSERT_NE(Shown(), nullptr);
    Click(Shown()->m_btnClose);
  });
  EXPECT_EQ(Show(), 5101);
  EXPECT_EQ(Shown(), nullptr);
}

TEST_F(PicDemoDlgGuiTest, TheDialogOnTheScreen) {
  const char* out = std::getenv("VELMORA_DEMO_PNG");
  const std::filesystem::path path = out ? std::filesystem::path(out)
                                         : std::filesystem::path(::testing::TempDir()) / "demo-picture.png";
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  Rect shown;
  CTarnholtImage8 shot;
  When(
      [&] {
        // The rectangle is read only once the dialog is up, because the grab is cut around it.
        if (!Shown() || !Up(*Shown())) return false;
        shown = Shown()->m_rectInParent;
        return GrabSettled(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path.string(), &shot);
      },
      [&] { Keys("Return"); });
  EXPECT_EQ(Show(), 5100);
  EXPECT_EQ(shown.width, 420);
  EXPECT_EQ(shown.height, 380);
  // The grab adds 30 pixels on both sides: 420 + 60 = 480.
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 60));
}

}  // namespace
