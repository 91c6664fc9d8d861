// The about box in the real window: it shows the picture with its text line and goes with a
// click once it has been up a moment.
#include "AboutSprite.h"

#include <gtest/gtest.h>

#include "support/DialogScreenTest.h"

namespace {

class AboutSpriteGuiTest : public DialogScreenTest {};

TEST_F(AboutSpriteGuiTest, AClickClosesTheBox) {
  CTarnholtImage8 shot;
  Rect shown;
  Later([&] {
    CPopupSprite& about = *m_pWnd->GetPopups().back();
    shown = about.m_rectInParent;
    EXPECT_TRUE(Shoot(about, "VELMORA_ABOUT_PNG", "about-box.png", &shot));
    Click(about);
  });
  EXPECT_TRUE(ShowAboutBox());
  EXPECT_TRUE(m_pWnd->GetPopups().empty());
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 2 * kShotMargin));
}

}  // namespace
