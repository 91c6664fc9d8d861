// The focus marker: its mark, its fade to faint, and how it goes with its control.
#include "SFocusIndicate.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "Application.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {
class CFocusable : public CMessageSprite {
 public:
  bool AcceptFocus() override { return true; }
};

class FocusIndicateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    // The hook is set before the window is created, so whenever the window asks for its marker it
    // gets a CSFocusIndicate. The static_cast in Marker() relies on that.
    RenderWindowHooks().MakeFocusIndicate = [] { return new CSFocusIndicate; };
    ASSERT_TRUE(wnd.Create());
    wnd.SetClientSizeCache(Size(800, 600));
  }
  void TearDown() override {
    // The hooks are global, so the maker is taken out again and a later test does not get this
    // marker.
    RenderWindowHooks().MakeFocusIndicate = nullptr;
    g_App.m_Cursors.Free();
  }
  CSFocusIndicate& Marker() { return *static_cast<CSFocusIndicate*>(wnd.GetFocusIndicateSprite()); }
  void Make(CFocusable& control, Rect rect) {
    ASSERT_TRUE(control.Create(nullptr, &wnd, 1, rect, 50));
    wnd.AddTopSprite(&control);
  }
  // Whether the marker's canvas holds anything but transparent pixels.
  bool Marked() {
    const CTarnholtImage8& canvas = Marker().m_BmpBase;
    for (uint32_t i = 0; i < canvas.m_nTotalPixel; ++i) {
      if (canvas.m_pBuffer[i].a != 0) return true;
    }
    return false;
  }

  CFakeRenderWindow wnd;
  // Declared after wnd because it is built from it. It is therefore also destroyed before it.
  CFakeFrameClock clock{wnd};
};

TEST_F(FocusIndicateTest, AfterTabTheMarkerFadesToFaintInNineteenFrames) {
  CFocusable control;
  Make(control, Rect(100, 80, 120, 60));
  wnd.Focus(&control, true);
  EXPECT_TRUE(Marker().IsVisible(false));
  EXPECT_EQ(Marker().m_nAlpha, 255);
  EXPECT_EQ(Marker().m_rectInParent, Rect(100, 80, 120, 60));
  std::vector<int> alphas;
  // Alpha drops by 12 a frame from 255: after 18 frames it is 255 - 216 = 39, and the 19th would
  // give 27, so it stops at the floor of 32. Two more frames show that it stays there.
  for (int frame = 0; frame < 21; ++frame) {
    clock.RunFrames(1);
    alphas.push_back(Marker().m_nAlpha);
  }
  const std::vector<int> expected = {243, 231, 219, 207, 195, 183, 171, 159, 147, 135, 123,
                                     111, 99,  87,  75,  63,  51,  39,  32,  32,  32};
  EXPECT_EQ(alphas, expected);
  // The skin's mark, one pixel in from the corner; nothing elsewhere.
  const CTarnholtImage8& kbd = Marker().m_imgKbd;
  int opaque = 0;
  for (uint32_t y = 0; y < kbd.m_nHeight; ++y) {
    for (uint32_t x = 0; x < kbd.m_nWidth; ++x) {
      // Just the fully opaque pixels of the mark are compared. The count makes sure that the loop
      // compared something at all.
      if (kbd.GetPixel(x, y).a != 255) continue;
      ++opaque;
      EXPECT_EQ(Marker().m_BmpBase.GetPixel(x + 1, y + 1), kbd.GetPixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(opaque, 0);
  EXPECT_EQ(Marker().m_BmpBase.GetPixel(0, 0), CPixel8());
  // The middle of the 120 x 60 control, far from the mark in the corner.
  EXPECT_EQ(Marker().m_BmpBase.GetPixel(60, 30), CPixel8());

  // A click leaves it faint from the start; a move always starts it opaque.
  CFocusable other;
  Make(other, Rect(300, 80, 120, 60));
  wnd.Focus(&other, false);
  EXPECT_EQ(Marker().m_nAlpha, 32);
  Marker().MoveSprite(Rect(300, 80, 120, 60));
  EXPECT_EQ(Marker().m_nAlpha, 255);
}

TEST_F(FocusIndicateTest, AControlOfFortyPixelsGetsNoMark) {
  // A side of 40 in either direction is enough to lose the mark, and 41 x 41 below gets one, so
  // both sides have to exceed 40. The marker sprite is visible in either case; what differs is
  // whether its canvas is painted.
  for (const Rect rect : {Rect(100, 80, 40, 60), Rect(100, 80, 60, 40)}) {
    CFocusable control;
    Make(control, rect);
    wnd.Focus(&control, true);
    clock.RunFrames(1);
    EXPECT_TRUE(Marker().IsVisible(false));
    EXPECT_FALSE(Marked()) << rect.width << " x " << rect.height;
    // The focus is taken away before the control goes out of scope at the end of the pass.
    wnd.Focus(nullptr, true);
  }
  CFocusable control;
  Make(control, Rect(100, 80, 41, 41));
  wnd.Focus(&control, true);
  clock.RunFrames(1);
  EXPECT_TRUE(Marked());
}

TEST_F(FocusIndicateTest, HidingOrDestroyingTheControlHidesTheMarkerOnTheNextFrame) {
  CFocusable control;
  Make(control, Rect(100, 80, 120, 60));
  wnd.Focus(&control, true);
  clock.RunFrames(2);
  control.ShowSprite(false);
  // The marker is not told about the hiding. It finds out when its next frame runs, so right after
  // ShowSprite(false) it is still visible.
  EXPECT_TRUE(Marker().IsVisible(false));
  clock.RunFrames(1);
  EXPECT_FALSE(Marker().IsVisible(false));
  EXPECT_EQ(Marker().m_nAlpha, 0);

  auto* gone = new CFocusable;
  Make(*gone, Rect(300, 80, 120, 60));
  wnd.Focus(gone, true);
  clock.RunFrames(1);
  EXPECT_TRUE(Marker().IsVisible(false));
  // Deleted while it has the focus: the next frame has to notice that the control is gone without
  // reaching into it.
  delete gone;
  clock.RunFrames(1);
  EXPECT_FALSE(Marker().IsVisible(false));
}

TEST(FocusIndicateCreateTest, WithoutItsMarkTheMarkerIsNotMade) {
  CFakeRenderWindow wnd;
  ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
  wchar_t saved[512];
  // The skin belongs to the global application, so its path is put back afterwards. Both copies
  // take 512 characters, which m_szBasicPath has to hold.
  std::wmemcpy(saved, g_App.m_Skin.m_szBasicPath, 512);
  std::wcscpy(g_App.m_Skin.m_szBasicPath, L"/nonexistent/");
  CSFocusIndicate marker;
  EXPECT_FALSE(marker.Create(nullptr, &wnd, CRenderWindow::kTipID, Rect(0, 0, 100, 100), 170));
  std::wmemcpy(g_App.m_Skin.m_szBasicPath, saved, 512);
  // The same object is used again: a failed Create must leave the marker in a state from which a
  // second Create succeeds.
  EXPECT_TRUE(marker.Create(nullptr, &wnd, CRenderWindow::kTipID, Rect(0, 0, 100, 100), 170));
  g_App.m_Cursors.Free();
}
}  // namespace
