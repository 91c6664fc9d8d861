// Vertical frames: folding by priority, unfolding by click, the title bars' press rules.
#include "SVerticalFrames.h"

#include <memory>
#include <string>

#include "WidgetTestSupport.h"

namespace {
class VerticalFramesTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(frames.Create(&parent, nullptr, 5, Rect(0, 0, 200, 600), 2));
    Adopt(&frames);
  }
  // (priority, height) pairs added in order, named A, B, ...
  void Add(std::initializer_list<std::pair<int, int>> specs) {
    for (const auto& [priority, height] : specs) {
      const std::wstring name(1, wchar_t(L'A' + pages.size()));
      pages.push_back(std::make_unique<CSTabPage>(name.c_str()));
      ASSERT_EQ(frames.AddPage(pages.back().get(), priority, height), int(pages.size()) - 1);
    }
  }
  // The unfolded pages by name.
  std::string Unfolded() const {
    std::string names;
    for (const auto& head : frames.m_rgPages) {
      if (head.bShow) names += char(head.pPage->GetName()[0]);
    }
    return names;
  }
  void Click(int index) {
    const Point title(20, frames.m_rgPages[size_t(index)].nTitleY + 10);
    frames.OnMouseMove(title, mouse);
    frames.OnLButtonDown(title, mouse);
    frames.OnLButtonUp(title, mouse);
  }

  CSVerticalFrames frames;
  std::vector<std::unique_ptr<CSTabPage>> pages;
};

TEST_F(VerticalFramesTest, PagesFoldByPriorityAndNeverWhileTheyFit) {
  // 600 - 16 - 80 = 504: 90 + 200 + 120 take 410 and the 180 of D is not below the 94 left.
  Add({{5, 90}, {3, 200}, {2, 120}, {4, 180}});
  EXPECT_EQ(Unfolded(), "ABC");
  // The layout: titles every 20 pixels plus the unfolded contents.
  EXPECT_EQ(frames.m_rgPages[1].nTitleY, 8 + 20 + 90);
  EXPECT_EQ(pages[1]->m_rectInParent, Rect(8, 8 + 20 + 90 + 20, 184, 200));
  EXPECT_FALSE(pages[3]->IsVisible(false));
  EXPECT_EQ(frames.AddPage(pages[0].get(), 1, 1), 0);
  // Shrinking folds the lowest priority first; growing unfolds by priority.
  frames.MoveSprite(0, 0, 200, 400);  // 304 for contents
  EXPECT_EQ(Unfolded(), "AB");
  frames.MoveSprite(0, 0, 200, 700);  // 604: 290, then D (180) and C (120) fit below 314
  EXPECT_EQ(Unfolded(), "ABCD");
}

TEST_F(VerticalFramesTest, FixedPrioritiesStayAndAnExactFitIsNotEnough) {
  Add({{1000, 300}, {2, 100}});
  // 600 - 16 - 40 = 544 left 244 after A; B fits.
  EXPECT_EQ(Unfolded(), "AB");
  frames.MoveSprite(0, 0, 200, 200);
  EXPECT_EQ(Unfolded(), "A");
  // Exactly the room left is not enough: 100 + 16 + 40 + 300 = 456.
  frames.MoveSprite(0, 0, 200, 456);
  EXPECT_EQ(Unfolded(), "A");
  frames.MoveSprite(0, 0, 200, 457);
  EXPECT_EQ(Unfolded(), "AB");
}

TEST_F(VerticalFramesTest, TitleClicksFoldAndUnfold) {
  Add({{5, 90}, {3, 200}, {2, 120}, {4, 180}});
  // Unfolding D folds the lowest priorities until it fits: C (2) is enough.
  Click(3);
  EXPECT_EQ(Unfolded(), "ABD");
  // Folding A leaves its room empty.
  Click(0);
  EXPECT_EQ(Unfolded(), "BD");
  EXPECT_EQ(frames.m_rgPages[1].nTitleY, 28);
  EXPECT_EQ(pages[1]->m_rectInParent.y, 48);
  // Press on one title and release on another: nothing.
  const Point a(20, frames.m_rgPages[0].nTitleY + 10), b(20, frames.m_rgPages[2].nTitleY + 10);
  frames.OnMouseMove(a, mouse);
  frames.OnLButtonDown(a, mouse);
  frames.OnMouseMove(b, mouse);
  frames.OnLButtonUp(b, mouse);
  EXPECT_EQ(Unfolded(), "BD");
  // Moving off the titles drops the press.
  frames.OnMouseMove(a, mouse);
  frames.OnLButtonDown(a, mouse);
  frames.OnMouseMove(Point(3, 3), mouse);
  EXPECT_EQ(frames.m_nPressTitle, -1);
  EXPECT_EQ(frames.m_nHoverTitle, CSVerticalFrames::kOverNoTitle);
  frames.OnMouseMove(a, mouse);
  frames.OnLButtonUp(a, mouse);
  EXPECT_EQ(Unfolded(), "BD");
  // Outside the frame nothing is hovered.
  frames.OnMouseMove(Point(500, 5), mouse);
  EXPECT_EQ(frames.m_nHoverTitle, CSVerticalFrames::kOutside);
}

TEST_F(VerticalFramesTest, APageTooTallStaysFoldedAndTheRestIsLaidOut) {
  Add({{5, 200}, {3, 200}, {2, 700}});
  EXPECT_EQ(Unfolded(), "AB");
  Click(2);
  // Everything foldable was folded for C, which still does not fit.
  EXPECT_EQ(Unfolded(), "");
  for (const auto& p : pages) EXPECT_FALSE(p->IsVisible(false));
  EXPECT_EQ(frames.m_rgPages[2].nTitleY, 48);
}

TEST_F(VerticalFramesTest, TitleBarsShadeByHoverAndPress) {
  Add({{5, 90}});
  clock.Render(parent);
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  const CPixel8 top = At(frames, 50, 8), bar = At(frames, 50, 9);
  EXPECT_EQ(top.r, palette[5].r);
  EXPECT_EQ(bar.r, palette[2].r);
  EXPECT_EQ(bar.a, 200);
  frames.OnMouseMove(Point(20, 12), mouse);
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
  clock.Render(parent);
  EXPECT_EQ(At(frames, 12, 9).a, 230);
  frames.OnLButtonDown(Point(20, 12), mouse);
  clock.Render(parent);
  EXPECT_EQ(At(frames, 12, 9).a, 255);
}
}  // namespace
