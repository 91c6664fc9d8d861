/*
 * Drives the about box through a test window and a hand-moved clock. A callback runs on each pass
 * of the box's modal loop, so a test can act on the open box while ShowAboutBox is still waiting.
 * One test renders the box without the loop and compares its pixels with the source pictures. The
 * skin path is global state shared by the tests, so the fixture saves and restores it around each
 * one.
 */
#include "AboutSprite.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <functional>

#include "DialogTestSupport.h"
#include "MemIDList.h"
#include "WideString.h"

namespace {

class AboutSpriteTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::wcscpy(m_szSkin, g_App.m_Skin.m_szSkinPath);
  }
  void TearDown() override {
    std::wcscpy(g_App.m_Skin.m_szSkinPath, m_szSkin);
    DialogTest::TearDown();
  }
  wchar_t m_szSkin[512] = {};
};

TEST_F(AboutSpriteTest, InputCountsOnlyAfterTheGuard) {
  const struct {
    const char* what;
    std::function<void(CAboutSprite&)> act;
  } kInputs[] = {
      {"left click", [](CAboutSprite& a) { MouseEvent e; a.OnLButtonDown(Point(10, 10), e); }},
      {"right click", [](CAboutSprite& a) { MouseEvent e; a.OnRButtonDown(Point(10, 10), e); }},
      {"character", [](CAboutSprite& a) { KeyEvent k; k.keyCode = 'a'; a.OnChar(k); }},
      {"key", [](CAboutSprite& a) { KeyEvent k; k.keyCode = 13; a.OnKeyDown(k); }},
  };
  // Both passes send the same input. The first arrives at 150 and must be ignored, the second at
  // 250 in total and must close the box.
  for (const auto& input : kInputs) {
    SCOPED_TRACE(input.what);
    int pass = 0;
    bool closedEarly = true;
    CAboutSprite* shown = nullptr;
    wnd.m_fnModalPass = [&] {
      auto& about = *static_cast<CAboutSprite*>(wnd.GetPopups().back());
      shown = &about;
      if (pass == 0) {
        clock.Advance(150);
        input.act(about);
        // Read inside the pass, because the box is gone by the time ShowAboutBox returns.
        closedEarly = about.m_bClose;
      } else if (pass == 1) {
        clock.Advance(100);
        input.act(about);
      }
      ++pass;
    };
    EXPECT_TRUE(ShowAboutBox());
    wnd.m_fnModalPass = nullptr;
    EXPECT_FALSE(closedEarly);
    EXPECT_EQ(pass, 2);
    EXPECT_TRUE(wnd.GetPopups().empty());
    // By now shown is only an address to look up and must not be dereferenced.
    EXPECT_FALSE(g_MemID.IsMemValid(static_cast<const void*>(shown)));
  }
}

TEST_F(AboutSpriteTest, TheBoxIsThePictureCentredWithItsTextEndingAtTheRight) {
  CAboutSprite about;
  ASSERT_TRUE(about.Create(nullptr, &wnd, CAboutSprite::kID, Rect(), CAboutSprite::kZOrder));
  const int w = int(about.m_imgAbout.m_nWidth), h = int(about.m_imgAbout.m_nHeight);
  EXPECT_GE(w, 530);
  EXPECT_GE(h, 285);
  // Whole-number halves in a 1200 by 800 parent: a 530 by 285 picture would start at 335, 257.
  EXPECT_EQ(about.m_rectInParent, Rect((1200 - w) / 2, (800 - h) / 2, w, h));
  ASSERT_TRUE(clock.Render(about));
  const Rect text(CAboutSprite::kTextRight - int(about.m_imgText.m_nWidth), CAboutSprite::kTextTop,
                  int(about.m_imgText.m_nWidth), int(about.m_imgText.m_nHeight));
  int inked = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const CPixel8 got = about.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y));
      if (!text.Contains(x, y)) {
        ASSERT_EQ(got, about.m_imgAbout.GetPixel(uint32_t(x), uint32_t(y))) << x << "," << y;
      } else {
        const int ink = about.m_imgText.GetPixel(uint32_t(x - text.x), uint32_t(y - text.y)).a;
        // Only fully opaque ink has the exact text colour; partly transparent edge pixels blend
        // with the picture.
        if (ink == 255) {
          EXPECT_EQ(CPixel8(got.r, got.g, got.b, 255), CPixel8(220, 220, 220, 255)) << x << "," << y;
        }
        inked += ink != 0 && got != about.m_imgAbout.GetPixel(uint32_t(x), uint32_t(y));
      }
    }
  }
  EXPECT_GT(inked, 20);
  // The line ends with the program's version.
  const size_t version = about.m_strText.rfind(L"Version ");
  ASSERT_NE(version, std::wstring::npos) << WideToUtf8(about.m_strText);
  // "Version " is 8 characters long. If nothing follows it, index 0 is read instead of one past
  // the end.
  EXPECT_TRUE(std::iswdigit(about.m_strText[version + 8 < about.m_strText.size() ? version + 8 : 0]));
}

TEST_F(AboutSpriteTest, WithoutThePictureNoBoxAppears) {
  std::wcscpy(g_App.m_Skin.m_szSkinPath, L"/nonexistent-velmora-skin/");
  bool ran = false;
  // The flag stays false only if the modal loop never ran a pass.
  wnd.m_fnModalPass = [&] { ran = true; };
  EXPECT_FALSE(ShowAboutBox());
  wnd.m_fnModalPass = nullptr;
  EXPECT_FALSE(ran);
  EXPECT_TRUE(wnd.GetPopups().empty());
}

}  // namespace
