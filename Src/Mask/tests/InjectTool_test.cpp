// The keep/drop seed tool on small and thin documents: disc sizes by the image's longer side,
// clipping at the border, the hover test and its cursors, the first click creating the map,
// the source restored under a disc, the right-click take-back of this entry's marks only, and
// the automatic-apply item and setting.
#include <algorithm>

#include "GlobalData.h"
#include "InjectTool.h"
#include "MaskToolTestSupport.h"

namespace {
CPixel16 Source(uint32_t x, uint32_t y) { return CPixel16(uint16_t(x * 7), uint16_t(y * 11), 3000, 50000); }

class InjectToolTest : public MaskToolTest {
 protected:
  // A w x h document with the keep/drop maps, none holding data, and the tool entered on a side.
  void Enter(uint32_t w, uint32_t h, int side) {
    Make(w, h, Source, 300, 260);
    ASSERT_TRUE(doc.PrepareMask(3));
    tool.m_nChannel = side;
    ASSERT_TRUE(tool.Create(1013, nullptr, L"Seed"));
    ASSERT_TRUE(Select(&tool));
    // The working image differs from the source everywhere, so a restore shows.
    for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) doc.m_Image.m_pBuffer[i] = CPixel16(1, 2, 3, 4);
  }
  CChannel8& Map(int k) { return *doc.m_rgpChannels[size_t(k)]; }
  // The tool's point (display-area coordinates) over a document pixel; at a zoom below 100 % the
  // tool's centre is read back from its list.
  Point T(Point q) const { return view.SrcToClient(q) - view.GetRectShow().GetTopLeft(); }
  // Hover and click at a document pixel.
  bool Click(Point q, bool left = true) {
    const Point v = T(q);
    tool.OnMouseMove(mouse, false, v, v);
    return tool.OnButtonDown(left, v, mouse);
  }
  int Count(int k, uint8_t value) {
    const CChannel8& c = Map(k);
    return int(std::count(c.m_pBuffer, c.m_pBuffer + c.m_nTotalPixel, value));
  }

  CInjectTool tool;
};

struct DiscCase {
  uint32_t w, h;
  Point at;
  int marked;
};

class InjectDiscTest : public InjectToolTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(InjectDiscTest, TheDiscRadiusIsTheReductionFactorAndTheBorderClipsIt) {
  const DiscCase& c = GetParam();
  Enter(c.w, c.h, 0);
  ASSERT_TRUE(Click(c.at));
  const Point p = tool.m_rgPoints.back();
  EXPECT_EQ(Count(0, 255), c.marked);
  EXPECT_EQ(Map(0).Get(uint32_t(p.x), uint32_t(p.y)), 255);
  // Marked pixels show the source again, colour and alpha; the rest stays as it was.
  EXPECT_EQ(doc.m_Image.GetPixel(uint32_t(p.x), uint32_t(p.y)), doc.m_OrgImage.GetPixel(uint32_t(p.x), uint32_t(p.y)));
  int restored = 0;
  for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) restored += doc.m_Image.m_pBuffer[i] != CPixel16(1, 2, 3, 4);
  EXPECT_EQ(restored, c.marked);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InjectDiscTest,
                         ::testing::Values(DiscCase{1999, 30, Point(1000, 15), 5}, DiscCase{4000, 30, Point(2000, 15), 13},
                                           // r = 1 at the corner: the centre and two neighbours.
                                           DiscCase{300, 200, Point(0, 0), 3}));

TEST_F(InjectToolTest, TheFirstClickCreatesTheMapUndecidedAndDecidedSpotsRefuse) {
  Enter(300, 200, 1);
  // Without the inside map's object nothing can be marked.
  ASSERT_FALSE(Map(1).m_pBuffer);
  ASSERT_TRUE(Click(Point(100, 100)));
  EXPECT_EQ(Map(1).m_nWidth, 300u);
  EXPECT_EQ(Count(1, 0), 5);
  EXPECT_EQ(Count(1, 255), 300 * 200 - 5);
  EXPECT_FALSE(Map(0).m_pBuffer);
  // The dropped spot is decided now: the cursor says so and a click does nothing.
  const Point p = tool.m_rgPoints.back();
  const Point v = T(p);
  EXPECT_TRUE(tool.OnMouseMove(mouse, false, v, v));
  EXPECT_FALSE(tool.m_bCanInject);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Erase);
  EXPECT_FALSE(tool.OnButtonDown(true, v, mouse));
  EXPECT_EQ(tool.m_rgPoints.size(), 1u);
  // A kept spot refuses both sides too.
  ASSERT_TRUE(Map(0).Create(300, 200));
  std::fill_n(Map(0).m_pBuffer, Map(0).m_nTotalPixel, uint8_t(255));
  const Point w = T(Point(20, 20));
  EXPECT_TRUE(tool.OnMouseMove(mouse, false, w, w));
  EXPECT_FALSE(tool.m_bCanInject);
  std::fill_n(Map(0).m_pBuffer, Map(0).m_nTotalPixel, uint8_t(0));
  EXPECT_TRUE(tool.OnMouseMove(mouse, false, w, w));
  EXPECT_TRUE(tool.m_bCanInject);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Pencil);
}

TEST_F(InjectToolTest, ARightClickTakesBackOnlyTheMarksOfThisEntry) {
  Enter(300, 200, 0);
  ASSERT_TRUE(Click(Point(50, 50)));
  tool.OnLeaveTool();
  ASSERT_TRUE(tool.OnEnterTool());
  ASSERT_TRUE(Click(Point(150, 100)));
  ASSERT_TRUE(Click(Point(250, 150)));
  EXPECT_EQ(Count(0, 255), 15);
  ASSERT_EQ(tool.m_rgPoints.size(), 2u);
  const Point any = Point(10, 190);
  ASSERT_TRUE(Click(any, false));
  ASSERT_TRUE(Click(any, false));
  EXPECT_EQ(Count(0, 255), 5);
  // Nothing left to take back: no pixel changes, the click is still taken.
  EXPECT_TRUE(Click(any, false));
  EXPECT_EQ(Count(0, 255), 5);
  // The working image keeps what the taken-back marks showed.
  EXPECT_EQ(doc.m_Image.GetPixel(150, 100), doc.m_OrgImage.GetPixel(150, 100));
}

TEST_F(InjectToolTest, TheAutoApplyItemIsOfferedOnceBothMapsExistAndItsStateIsKept) {
  g_Data.WriteProfileInt(L"Mask", L"InOutTrimapAutoApply", 7, true);
  Enter(300, 200, 0);
  EXPECT_TRUE(tool.m_bAutoApply);
  const auto item = [&] { return tool.m_Panel.GetItem(CInjectTool::kAutoApplyItem); };
  EXPECT_FALSE(item()->bEnabled);
  ASSERT_TRUE(Click(Point(100, 100)));
  EXPECT_FALSE(item()->bEnabled);
  ASSERT_TRUE(Map(1).Create(300, 200));
  std::fill_n(Map(1).m_pBuffer, Map(1).m_nTotalPixel, uint8_t(255));
  ASSERT_TRUE(Click(Point(200, 100)));
  EXPECT_TRUE(item()->bEnabled);
  wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
  click->nMsg = SPM_PANEL_ITEM_CLICKED;
  click->wParam = CInjectTool::kAutoApplyItem;
  tool.ProcessMessage(click);
  EXPECT_FALSE(tool.m_bAutoApply);
  EXPECT_EQ(item()->imgIcon.GetPixel(10, 10), tool.m_Icons[0]->GetPixel(10, 10));
  tool.OnLeaveTool();
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"InOutTrimapAutoApply", 1, true), 0);
}
}  // namespace
