/*
 * Drives a panel of items by calling its mouse handlers directly and checks what it does in two
 * ways: the messages it posts to its parent, and the pixels or item state found after a frame.
 * Posted messages stay queued until the test delivers them, while highlights and backgrounds
 * change only when the clock renders the parent. A test therefore sends its input first, renders
 * next and reads pixels last. The last test needs no panel and draws text straight into a picture.
 */
#include "PanelSprite.h"

#include "WidgetTestSupport.h"

namespace {

// The three items sit side by side and fill the 300 x 60 panel, so x picks the item: 20 is item 7,
// 150 is item 8 and 250 is the label 9. A point with y = 90 lies below the panel.
class PanelTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(panel.Create(&parent, nullptr, 50, Rect(10, 10, 300, 60), 2));
    Adopt(&panel);
    ASSERT_TRUE(panel.AddItem(7, Rect(0, 0, 100, 60), 1, L"Open", L"Open a photo", nullptr));
    ASSERT_TRUE(panel.AddItem(8, Rect(100, 0, 100, 60), 1, L"Save", nullptr, nullptr));
    ASSERT_TRUE(panel.AddItem(9, Rect(200, 0, 100, 60), CPanelSprite::ITEM_LABEL, L"Label", nullptr, nullptr));
  }
  void Move(int x, int y) { panel.OnMouseMove(Point(x, y), mouse); }
  void Down(int x, int y) { panel.OnLButtonDown(Point(x, y), mouse); }
  void Up(int x, int y) { panel.OnLButtonUp(Point(x, y), mouse); }
  // The panel's messages to its parent so far, as "message:wParam".
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const SPRITE_MES& m : wnd.Posted()) {
      if (m.pTarget == &parent && m.pSender == &panel) out.push_back(std::to_string(m.nMsg) + ":" + std::to_string(m.wParam));
    }
    return out;
  }
  // The expected background: the grey of palette entry 5 blended towards entry 6, in 256ths. 0
  // gives the plain grey and 256 the full accent. With a grey of 100 and a channel of 200, light
  // 128 gives (100 * 128 + 128 * 200) >> 8 = 150.
  CPixel8 Accent(int light) const {
    const CPixel8 a = g_App.m_Skin.m_Palette[6];
    const int M = g_App.m_Skin.m_Palette[5].GetGray2();
    auto mix = [&](int c) { return uint8_t((M * (256 - light) + light * c) >> 8); };
    return CPixel8(mix(a.r), mix(a.g), mix(a.b), 255);
  }

  CPanelSprite panel;
};

TEST_F(PanelTest, APressAClickAndADoubleClickReachTheParentInOrder) {
  Move(20, 30);
  Down(20, 30);
  Up(25, 33);
  Down(25, 33);
  panel.OnLButtonDbClk(Point(25, 33), mouse);
  Up(25, 33);
  // 97 is the press, 96 the click on release and 103 the double click. The release after a double
  // click still counts as a click, so 96 comes last.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"97:7", "96:7", "97:7", "103:7", "96:7"}));
  const auto press = wnd.PostedTo(&parent, SPM_PANEL_ITEM_PRESS);
  EXPECT_EQ(press[0].lParam, reinterpret_cast<long long>(panel.GetItem(7).get()));
  const auto clicks = wnd.PostedTo(&parent, SPM_PANEL_ITEM_CLICKED);
  // A click packs the point of release, not of the press: x in the low 16 bits and y above them,
  // so (25, 33) gives 2162713.
  EXPECT_EQ(clicks[0].lParam, 25 + 33 * 65536);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

TEST_F(PanelTest, APressEndedElsewhereClicksNothing) {
  // Leaving the item ends the press for good: in the third case the release is back over item 7
  // and still no click comes. The capture case must stay last, because the check after the loop
  // reads the newest press message.
  const struct {
    const char* what;
    std::function<void()> after;
    std::vector<std::string> messages;
  } kCases[] = {
      {"released over another item", [&] { Move(150, 30); Up(150, 30); }, {"97:7"}},
      {"released outside the panel", [&] { Move(150, 90); Up(150, 90); }, {"97:7", "97:7"}},
      {"moved over empty space", [&] {
         panel.ShowItem(8, false);
         Move(150, 30);
         Up(20, 30);
       }, {"97:7"}},
      {"a disabled item's press only", [&] {
         panel.EnableItem(7, 0);
         Up(20, 30);
       }, {"97:7"}},
      {"the capture taken away", [&] { panel.OnLossMouseCapture(); Up(20, 30); }, {"97:7", "97:7"}},
  };
  for (const auto& c : kCases) {
    PanelTest::TearDown();
    wnd.DeliverAll();
    // Messages from earlier cases may still be listed, so only those after this count are
    // compared.
    const size_t before = Messages().size();
    // Earlier cases hide item 8 and disable item 7, so both are restored before the next press.
    panel.ShowItem(8, true);
    panel.EnableItem(7, 1);
    Move(20, 30);
    Down(20, 30);
    c.after();
    const std::vector<std::string> all = Messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.messages) << c.what;
    EXPECT_EQ(panel.m_nPressed, -1) << c.what;
  }
  // A press lost with the capture is reported with no item address.
  EXPECT_EQ(wnd.PostedTo(&parent, SPM_PANEL_ITEM_PRESS).back().lParam, 0);
}

TEST_F(PanelTest, TheHandShowsOverEnabledItemsThatAreNoLabels) {
  const struct {
    Point at;
    bool hand;
  } kCases[] = {{Point(20, 30), true}, {Point(250, 30), false}, {Point(120, 30), false}};
  panel.EnableItem(8, 0);
  for (const auto& c : kCases) {
    // Reset each time, or a hand left by the case before would hide a missing change.
    wnd.SetCursorKind(CursorKind::Arrow);
    EXPECT_TRUE(panel.OnSetCursor(c.at));
    EXPECT_EQ(wnd.GetCursorKind() == CursorKind::Hand, c.hand) << c.at.x;
  }
}

TEST_F(PanelTest, TheHighlightBuildsUpInFourFramesAndThenAsksForTheTip) {
  Move(20, 30);
  for (int frame = 1; frame <= 4; ++frame) {
    clock.Advance(50);
    clock.Render(parent);
    // Each frame adds 32, giving 32, 64, 96 and 128, where a hovered item stops.
    EXPECT_EQ(panel.GetItem(7)->nHoverLevel, std::min(32 * frame, 128));
  }
  EXPECT_EQ(At(panel, 2, 2), Accent(128));
  // The panel posts this message to itself, once, when the highlight is full. It has no effect
  // until delivered below.
  ASSERT_EQ(wnd.PostedTo(&panel, 20102).size(), 1u);
  wnd.DeliverAll();
  EXPECT_TRUE(wnd.GetTipSprite() == nullptr || wnd.GetTipSprite()->IsVisible(false));
  Move(150, 90);
  for (int frame = 0; frame < 4; ++frame) clock.Render(parent);
  EXPECT_EQ(panel.GetItem(7)->nHoverLevel, 0);
}

TEST_F(PanelTest, CheckedPressedDisabledAndLabelItemsShowTheirBackgrounds) {
  panel.CheckItem(8, true);
  Move(20, 30);
  Down(20, 30);
  clock.Render(parent);
  // Pressed shows the full accent, checked three quarters of it (192 of 256). The samples lie two
  // pixels inside each item's corner, away from the caption.
  EXPECT_EQ(At(panel, 2, 2), Accent(256));
  EXPECT_EQ(At(panel, 102, 2), Accent(192));
  // The label shows the panel's own grey.
  EXPECT_EQ(At(panel, 202, 2), Accent(0));
  Up(20, 30);
  panel.EnableItem(8, 0);
  panel.CheckItem(8, false);
  clock.Render(parent);
  EXPECT_EQ(At(panel, 102, 2), Accent(0));
}

TEST_F(PanelTest, ACaptionTooWideIsWrappedSmallerAndOneTooTallIsNotDrawn) {
  CTarnholtImage8 single;
  ASSERT_TRUE(g_App.m_ImageRes.StringToBitmap(L"Brightness", &single));
  ASSERT_TRUE(panel.AddItem(20, Rect(0, 0, 60, 60), 1, L"Brightness and contrast", nullptr, nullptr));
  // Taller than one line of text proves the wrap, and at most 50 wide keeps the caption narrower
  // than its 60 pixel item.
  EXPECT_GT(panel.GetItem(20)->imgText.m_nHeight, single.m_nHeight);
  EXPECT_LE(int(panel.GetItem(20)->imgText.m_nWidth), 50);
  CPanelSprite thin;
  ASSERT_TRUE(thin.Create(&parent, nullptr, 51, Rect(0, 100, 200, 8), 2));
  Adopt(&thin);
  ASSERT_TRUE(thin.AddItem(1, Rect(0, 0, 200, 8), 1, L"Tall", nullptr, nullptr));
  thin.SetBackground(0);
  clock.Render(parent);
  // Eight rows are too few for the caption, so every pixel must keep the plain grey.
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 200; ++x) EXPECT_EQ(At(thin, int(x), int(y)), Accent(0));
  }
}

TEST_F(PanelTest, SideBySideWithoutRoomDrawsTheCaptionAlone) {
  CTarnholtImage8 icon;
  ASSERT_TRUE(icon.Create(40, 40));
  for (uint32_t i = 0; i < icon.m_nTotalPixel; ++i) icon.m_pBuffer[i] = CPixel8(255, 0, 0, 255);
  CPanelSprite strip;
  ASSERT_TRUE(strip.Create(&parent, nullptr, 52, Rect(0, 100, 140, 44), 2));
  Adopt(&strip);
  strip.SetAlign(CPanelSprite::ALIGN_SIDE_BY_SIDE);
  ASSERT_TRUE(strip.AddItem(1, Rect(0, 0, 70, 44), 1, L"Crop", nullptr, &icon));
  ASSERT_TRUE(strip.AddItem(2, Rect(70, 0, 70, 44), 1, nullptr, nullptr, &icon));
  clock.Render(parent);
  // The captioned item's middle shows no red; the icon-only one is centred.
  EXPECT_NE(At(strip, 35, 22).r, 255);
  // Centred, the 40 pixel icon covers columns 15 to 54 of the 70 pixel item: column 35 is red and
  // column 14, just left of the icon, is not.
  EXPECT_GT(At(strip, 70 + 35, 22).r, 200);
  EXPECT_LT(At(strip, 70 + 14, 22).r, 200);
}

TEST_F(PanelTest, AMetroItemIsATileOnePixelInsideTheItem) {
  CMetroPanel metro;
  ASSERT_TRUE(metro.Create(&parent, nullptr, 53, Rect(0, 100, 80, 60), 2));
  Adopt(&metro);
  CTarnholtImage8 icon;
  ASSERT_TRUE(icon.Create(16, 16));
  ASSERT_TRUE(metro.AddMetroItem(3, Rect(0, 0, 80, 60), 1, &icon, L"tip"));
  // The stored icon is the whole tile, 80 - 2 by 60 - 2, and not the 16 x 16 picture passed in.
  EXPECT_EQ(metro.GetItem(3)->imgIcon.m_nWidth, 78u);
  EXPECT_EQ(metro.GetItem(3)->imgIcon.m_nHeight, 58u);
  EXPECT_STREQ(metro.GetItem(3)->szTip, L"tip");
}

TEST_F(PanelTest, TextOnAButtonLandsWhereItsAlignmentSays) {
  CTarnholtImage8 text;
  // Rendered alone at the same size to learn the text's width and height, from which the expected
  // places are worked out.
  ASSERT_TRUE(g_App.m_ImageRes.StringToBitmap(L"Layer", &text, nullptr, 12, 100));
  const int tw = int(text.m_nWidth), th = int(text.m_nHeight);
  const Rect box(10, 5, 100, 40);
  for (int h = 0; h < 3; ++h) {
    for (int v = 0; v < 3; ++v) {
      CTarnholtImage8 image;
      ASSERT_TRUE(image.Create(120, 50));
      std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8());
      ASSERT_TRUE(toolPutTextOnButton(&image, L"Layer", 12, box, CPixel8(255, 255, 255, 255), h, v));
      // Start values beyond either end, so the first inked pixel replaces them all.
      int left = 999, right = -1, top = 999, bottom = -1;
      for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 120; ++x) {
          if (image.GetPixel(uint32_t(x), uint32_t(y)).a == 0) continue;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
      // For h and v, 0 is the near edge, 1 the middle and 2 the far edge. A text 30 wide, centred,
      // starts at 10 + (100 - 30) / 2 = 45.
      const int x0 = h == 0 ? box.x : h == 1 ? box.x + (box.width - tw) / 2 : box.LastCol() - tw;
      const int y0 = v == 0 ? box.y : v == 1 ? box.y + (box.height - th) / 2 : box.LastRow() - th;
      // The ink lies inside the text bitmap's place, within the box.
      EXPECT_GE(left, std::max(x0, box.x)) << h << v;
      EXPECT_LE(right, x0 + tw - 1) << h << v;
      EXPECT_GE(top, std::max(y0, box.y)) << h << v;
      EXPECT_LE(bottom, y0 + th - 1) << h << v;
      // Allows up to three empty columns at the text's right edge. This also fails when nothing
      // was drawn, since right is then still -1, which the upper limits above would accept.
      EXPECT_LE(x0 + tw - 1 - right, 3) << h << v;
    }
  }
}

}  // namespace
