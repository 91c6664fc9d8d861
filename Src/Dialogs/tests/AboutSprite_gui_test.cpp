// The about box in the real window: it shows the picture with its text line and goes with a
// click once it has been up a moment.
#include "AboutSprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DialogWindowTest.h"

namespace {

class AboutSpriteGuiTest : public DialogWindowTest {};

TEST_F(AboutSpriteGuiTest, AClickClosesTheBox) {
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  const char* out = std::getenv("VELMORA_ABOUT_PNG");
  const std::string path = out ? std::string(out) : (std::filesystem::path(::testing::TempDir()) / "about.png").string();
  CTarnholtImage8 shot;
  Rect shown;
  Later([&] {
    CPopupSprite& about = *m_pWnd->GetPopups().back();
    shown = about.m_rectInParent;
    EXPECT_TRUE(Grab(Rect(shown.x - 20, shown.y - 20, shown.width + 40, shown.height + 40), path, &shot));
    Click(about);
  });
  EXPECT_TRUE(ShowAboutBox());
  EXPECT_TRUE(m_pWnd->GetPopups().empty());
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 40));
}

}  // namespace
