#pragma once
// What the widget tests share: a fake window with the shipped skin loaded into g_App, a frame
// clock, an interactive parent that widgets report to, and small pixel helpers.
#include <gtest/gtest.h>

#include "Application.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MessageSprite.h"
#include "WideString.h"

// A plain interactive sprite: a parent that messages may be posted to.
class CWidgetParent : public CMessageSprite {};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()));
    ASSERT_TRUE(parent.Create(nullptr, &wnd, 1, Rect(0, 0, 400, 300), 1));
    wnd.AddTopSprite(&parent);
  }
  // Makes the widget the parent's child.
  void Adopt(CSprite* child) { parent.m_rgpChild.push_back(child); }
  std::vector<SPRITE_MES> Sent(unsigned int msg) const { return wnd.PostedTo(&parent, msg); }
  static CPixel8 At(const CSprite& s, int x, int y) { return s.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)); }

  CFakeRenderWindow wnd;
  CFakeFrameClock clock{wnd};
  CWidgetParent parent;
  MouseEvent mouse;
};
