// The tool bar: the tool limit, the layout with gaps, rows against columns, the click relay.
#include "SButton.h"
#include "SToolBar.h"
#include "WidgetTestSupport.h"

namespace {
class ToolBarTest : public WidgetTest {
 protected:
  // Add the tools before calling this. The tests read button positions only after a MoveSprite,
  // which lays the buttons out.
  void Make(CSToolBar& bar, Rect rect, unsigned id = 3) {
    ASSERT_TRUE(bar.Create(&parent, nullptr, id, rect, 2, L"picviewtool.png"));
    Adopt(&bar);
  }
};

TEST_F(ToolBarTest, ToolsBeyondThirtyTwoAreIgnored) {
  CSToolBar bar;
  for (int i = 0; i < 33; ++i) bar.AddItem(i % 5, nullptr, nullptr, false, false);
  EXPECT_EQ(bar.m_rgItems.size(), 32u);
  CSToolBar texts;
  texts.AddItem(0, L"fifteen letters", nullptr, false, false);
  // Fifteen characters are already too many: the first 13 stay and two dots follow.
  EXPECT_STREQ(texts.m_rgItems[0].m_szText, L"fifteen lette..");
}

TEST_F(ToolBarTest, LayoutInARowWithAGapAndInAColumn) {
  CSToolBar bar;
  bar.AddItem(0, nullptr, L"zoom in", false, false);
  bar.AddItem(1, nullptr, nullptr, false, true);
  bar.AddItem(3, nullptr, nullptr, true, false);
  Make(bar, Rect(0, 0, 200, 28));
  bar.MoveSprite(0, 0, 200, 28);
  // Squares of the bar's height, 28, with a gap of 10 before the tool whose last flag is set: 0,
  // then 28 + 10 = 38, then 38 + 28 = 66. The total is 66 + 28 = 94.
  const int rowX[] = {0, 38, 66};
  for (int i = 0; i < 3; ++i) {
    const Rect r = bar.m_rgItems[size_t(i)].m_pButton->m_rectInParent;
    EXPECT_EQ(r, Rect(rowX[i], 0, 28, 28)) << i;
  }
  EXPECT_EQ(bar.m_nTotalSize, 94);
  EXPECT_EQ(bar.GetTotalSize(28), 94);
  // A button's id is its tool's image index plus one, not its place in the bar: the third tool has
  // index 3 and so id 4.
  EXPECT_EQ(bar.m_rgItems[0].m_pButton->m_nID, 1u);
  EXPECT_EQ(bar.m_rgItems[2].m_pButton->m_nID, 4u);
  // As wide as high: a column of squares of the width.
  bar.MoveSprite(0, 0, 30, 30);
  // The second square starts at 30 + 10 = 40, and the total is 3 * 30 + 10 = 100.
  EXPECT_EQ(bar.m_rgItems[1].m_pButton->m_rectInParent, Rect(0, 40, 30, 30));
  EXPECT_EQ(bar.m_nTotalSize, 100);
}

TEST_F(ToolBarTest, AClickReachesTheParentAsBarAndToolInOneNumber) {
  CSToolBar bar;
  bar.AddItem(0, nullptr, nullptr, false, false);
  bar.AddItem(4, nullptr, nullptr, false, false);
  Make(bar, Rect(0, 0, 60, 28), 7);
  bar.MoveSprite(0, 0, 60, 28);
  bar.m_rgItems[1].m_pButton->Click();
  wnd.DeliverAll();
  const auto sent = Sent(SPM_BTNCLICKED);
  ASSERT_EQ(sent.size(), 1u);
  // The low 16 bits hold the button's id, 4 + 1, and the bits above them the bar's id, 7. A parent
  // with several bars can thus tell them apart.
  EXPECT_EQ(sent[0].wParam, 5u + 65536u * 7u);
  EXPECT_EQ(sent[0].pSender, &bar);
  EXPECT_EQ(int(sent[0].wParam % 65536) - 1, 4);
}

TEST_F(ToolBarTest, AMissingStripFailsCreation) {
  CSToolBar bar;
  bar.AddItem(0, nullptr, nullptr, false, false);
  // Calls Create directly because Make asserts that creation succeeds.
  EXPECT_FALSE(bar.Create(&parent, nullptr, 1, Rect(0, 0, 60, 28), 2, L"no-such-strip.png"));
}
}  // namespace
