#include "PopupSprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakeFrameClock.h"
#include "WindowTestSprites.h"

namespace {
// The opacities of the frames that change it, until a frame changes nothing.
std::vector<int> FadeUntilSettled(CFakeFrameClock& clock, CMoveOverSprite& control) {
  std::vector<int> alphas;
  for (int frame = 0; frame < 30 && clock.Render(control); ++frame) alphas.push_back(control.m_nAlpha);
  return alphas;
}
}  // namespace

class PopupSpriteInWindow : public CWindowTest {};

TEST(MoveOverSprite, EachFrameClosesAThirdOfTheWayAndThenStops) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  CMoveOverSprite control;
  ASSERT_TRUE(control.Create(nullptr, &wnd, 1, Rect(0, 0, 40, 20), 1));
  struct Phase {
    bool hover;
    std::vector<int> alphas;
  };
  const Phase phases[] = {
      // Never drawn at 0: the first frame takes the normal opacity.
      {false, {192}},
      // Truncation leaves the rise two short of 255.
      {true, {213, 227, 236, 242, 246, 249, 251, 252, 253}},
      {false, {232, 218, 209, 203, 199, 196, 194, 193, 192}},
  };
  for (const Phase& phase : phases) {
    control.m_bHover = phase.hover;
    EXPECT_EQ(FadeUntilSettled(clock, control), phase.alphas) << "hover " << phase.hover;
  }
}

TEST_F(PopupSpriteInWindow, AHoverControlHoldsTheCaptureUntilThePointerLeavesIt) {
  CMoveOverSprite left, right;
  for (auto [control, x] : {std::pair{&left, 0}, std::pair{&right, 50}}) {
    ASSERT_TRUE(control->Create(nullptr, &m_Wnd, 0, Rect(x, 0, 50, 20), 1));
    m_Wnd.AddTopSprite(control);
  }
  m_Wnd.SortChildByZOrder();
  MouseEvent over = Mouse(Point(10, 10));
  m_Wnd.OnMouseMove(over);
  EXPECT_TRUE(left.m_bHover);
  EXPECT_EQ(m_Wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{&left});
  // Onto the neighbour: the capture holder hears the move outside itself and lets go; the
  // neighbour hears the next move.
  MouseEvent onto = Mouse(Point(60, 10));
  m_Wnd.OnMouseMove(onto);
  EXPECT_FALSE(left.m_bHover);
  EXPECT_FALSE(right.m_bHover);
  EXPECT_TRUE(m_Wnd.GetMouseCaptures().empty());
  EXPECT_FALSE(m_Wnd.HoldsToolkitCapture());
  m_Wnd.OnMouseMove(onto);
  EXPECT_TRUE(right.m_bHover);
  EXPECT_EQ(m_Wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{&right});
}

TEST_F(PopupSpriteInWindow, ShowMeHidesTheTipAlsoWhenThePopupIsShownAlready) {
  CPopupSprite popup;
  EXPECT_EQ(popup.m_nClassID, 0xBu);
  ASSERT_TRUE(popup.Create(nullptr, &m_Wnd, 0, Rect(0, 0, 50, 50), 160));
  for (int round = 0; round < 2; ++round) {
    m_Wnd.ShowTipAt(10, 10, L"tip", false, false, false);
    ASSERT_TRUE(Tip().IsVisible(false));
    popup.ShowMe();
    EXPECT_FALSE(Tip().IsVisible(false)) << round;
    EXPECT_TRUE(popup.IsVisible(false));
  }
}
