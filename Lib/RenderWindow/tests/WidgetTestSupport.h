#pragma once
// What the widget tests share: a fake window with the shipped skin loaded into g_App, a frame
// clock, an interactive parent that widgets report to, and small pixel helpers.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Application.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MessageSprite.h"
#include "TestPaths.h"
#include "WideString.h"

// A plain interactive sprite: a parent that messages may be posted to.
class CWidgetParent : public CMessageSprite {};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    ASSERT_TRUE(parent.Create(nullptr, &wnd, 1, Rect(0, 0, 400, 300), 1));
    wnd.AddTopSprite(&parent);
  }
  // Makes the widget the parent's child.
  void Adopt(CSprite* child) { parent.m_rgpChild.push_back(child); }
  std::vector<SPRITE_MES> Sent(unsigned int msg) const { return wnd.PostedTo(&parent, msg); }
  static CPixel8 At(const CSprite& s, int x, int y) { return s.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)); }
  // Renders frames frames of a sprite tree, 50 ms apart from a fixed tick, and composes it over
  // black as the window would.
  void Compose(CSprite& root, int frames, CTarnholtImage8* canvas) {
    clock.Set(123450);
    for (int frame = 0; frame < frames; ++frame) {
      clock.Advance(50);
      clock.Render(root);
    }
    const Rect r = root.m_rectInParent;
    ASSERT_TRUE(canvas->Create(uint32_t(r.width), uint32_t(r.height)));
    std::fill_n(canvas->m_pBuffer, canvas->m_nTotalPixel, CPixel8(0, 0, 0, 255));
    root.MergeBlock(canvas, 0, 0, r.width, r.height, true, Rect());
  }
  // Writes a composed picture where the environment variable says (the pictures under docs/
  // are made so), or to a temporary file that goes again.
  static void SavePicture(const CTarnholtImage8& canvas, const char* variable, const char* name) {
    const char* out = std::getenv(variable);
    const std::filesystem::path path = out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir()) / name;
    EXPECT_TRUE(canvas.SaveToFile(Utf8ToWide(path.string()).c_str(), false));
    if (!out) std::filesystem::remove(path);
  }

  CFakeRenderWindow wnd;
  CFakeFrameClock clock{wnd};
  CWidgetParent parent;
  MouseEvent mouse;
};
