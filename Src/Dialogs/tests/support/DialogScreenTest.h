#pragma once
// What the display tests of the small dialogs share: the real window with the colour tables
// built and the pointer out of the way, so that no hover shows, and the dialog's picture with
// a margin written where an environment variable says (docs/ when shots are made for it),
// else to the test's temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ColorSpace.h"
#include "DialogWindowTest.h"

class DialogScreenTest : public DialogWindowTest {
 protected:
  static constexpr int kShotMargin = 20;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    InitImageCore();
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  }
  static std::string TempPath(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) / name).string();
  }
  // The sprite and the margin around it, into the file env names or else into name.
  bool Shoot(const CSprite& sprite, const char* env, const std::string& name, CTarnholtImage8* out) {
    const char* given = std::getenv(env);
    Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    r.Inflate(kShotMargin, kShotMargin);
    return Grab(r, given ? std::string(given) : TempPath(name), out);
  }
  // The middle of a grab shows the linear colour in sRGB, within what the screen rounds.
  static void ExpectMiddleShows(const CTarnholtImage8& grab, CPixel16 colour) {
    CPixel8 expected;
    CColorSpace::PixelToSRGB8(&colour, &expected, 1);
    ASSERT_GT(grab.m_nTotalPixel, 0u);
    const CPixel8 middle = grab.GetPixel(grab.m_nWidth / 2, grab.m_nHeight / 2);
    EXPECT_NEAR(middle.r, expected.r, 2);
    EXPECT_NEAR(middle.g, expected.g, 2);
    EXPECT_NEAR(middle.b, expected.b, 2);
  }
};
