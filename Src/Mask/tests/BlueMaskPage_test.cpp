// The chroma-key page: a pick on a green screen keys the object and restarts the history,
// picks outside the photo, one key colour at a time, the record as the panel sets it, the
// batch and apply buttons, the grey warning, and the picker on the page.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <cstring>

#include "BlueMaskTestSupport.h"
#include "ColorSpace.h"
#include "MaskDesatTool.h"

namespace {

TEST_F(BlueMaskPageTest, CreationAddsThePanelWithItsButtonsDisabled) {
  Open();
  EXPECT_TRUE(Page().m_nClassID & SPRITE_KIND_MASK_PAGE);
  EXPECT_FALSE(Page().m_nClassID & SPRITE_KIND_KEEPDROP_PAGE);
  EXPECT_TRUE(Page().m_Doc.m_rgpChannels.empty());
  EXPECT_EQ(Page().m_View.m_pKeepDrop, nullptr);
  EXPECT_EQ(Page().m_Frames.FindPage(&Page().m_ParamPage), 0);
  EXPECT_FALSE(Page().m_btnReturn.m_bEnable);
  EXPECT_FALSE(Page().m_ParamPage.m_btnApply.m_bEnable);
  EXPECT_FALSE(Page().m_ParamPage.m_btnBatch.m_bEnable);
  EXPECT_EQ(Page().m_ParamPage.m_sldEdge.GetValue(), 2);
  // Space and a change of settings do nothing before a pick.
  KeyDown(WXK_SPACE);
  Page().EnableMatting();
  EXPECT_FALSE(Page().m_ParamPage.m_btnApply.m_bEnable);
  wnd.DeliverAll();
  EXPECT_EQ(Ends(), 0u);
}

TEST_F(BlueMaskPageTest, APickOnTheBackdropKeysTheObjectAndRestartsTheHistory) {
  Open();
  Page().m_Doc.m_Image.GetBuffer(40, 40)->a = 7;
  ASSERT_TRUE(Page().m_History.Backup(2, L"paint", 0, nullptr));
  ASSERT_EQ(Kinds(), "4 2 ");
  Pick(Point(5, 5));
  DeliverEnds(1);
  EXPECT_TRUE(m_rgBoxes.empty());
  ASSERT_EQ(Page().m_rgSamples.size(), 1u);
  EXPECT_EQ(Page().m_rgSamples[0].pt, Point(5, 5));
  uint64_t backdrop = 0, object = 0;
  int nBack = 0, nObject = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const double truth = TrueAlpha(x, y);
      if (truth == 0 && std::hypot(x - kCentre, y - kCentre) > kRadius + 4) {
        backdrop += Alpha(x, y);
        ++nBack;
      } else if (truth == 1 && std::hypot(x - kCentre, y - kCentre) < kRadius - 3) {
        object += Alpha(x, y);
        ++nObject;
      }
    }
  }
  EXPECT_LT(double(backdrop) / nBack, 1500);
  EXPECT_GT(double(object) / nObject, 64000);
  EXPECT_EQ(Kinds(), "0 ");
  EXPECT_TRUE(Page().m_ParamPage.m_btnBatch.m_bEnable);
  EXPECT_TRUE(Page().m_btnReturn.m_bEnable);
  EXPECT_TRUE(Page().m_btnReturn.IsChecked());
  // The apply button waits for a change of settings; Space with it.
  EXPECT_FALSE(Page().m_ParamPage.m_btnApply.m_bEnable);
  KeyDown(WXK_SPACE);
  wnd.DeliverAll();
  EXPECT_EQ(Ends(), 1u);
  Page().EnableMatting();
  ASSERT_TRUE(Page().m_ParamPage.m_btnApply.m_bEnable);
  KeyDown(WXK_SPACE);
  wnd.DeliverAll();
  EXPECT_FALSE(Page().m_ParamPage.m_btnApply.m_bEnable);
  // While the run is under way; a fast run may already have ended and been delivered.
  if (Ends() < 2) {
    EXPECT_FALSE(Page().m_ParamPage.m_btnBatch.m_bEnable);
  }
  DeliverEnds(2);
  EXPECT_TRUE(Page().m_ParamPage.m_btnBatch.m_bEnable);
  EXPECT_EQ(Kinds(), "0 ");
}

// The algorithm thread is idle before a run's end reaches the page; a pick in between must
// not start a run into the images the ended one still holds: the end restarts with it.
TEST_F(BlueMaskPageTest, APickBeforeTheLastRunsEndArrivesRunsAfterIt) {
  Open();
  // The pick's handler alone: delivering what it posts could deliver the run's end as well.
  Page().OnPickColor(Point(5, 5));
  ASSERT_TRUE(WaitUntil([&] { return Ends() == 1; }));
  Page().OnPickColor(Point(58, 3));
  g_AThread->WaitWhileBusy();
  EXPECT_EQ(Ends(), 1u);
  // The first run's end drops its result and starts the second.
  wnd.DeliverAll();
  DeliverEnds(2);
  EXPECT_EQ(Ends(), 2u);
  EXPECT_TRUE(m_rgBoxes.empty());
  ASSERT_EQ(Page().m_rgSamples.size(), 1u);
  EXPECT_EQ(Page().m_Param.m_Keys[0], Page().m_rgSamples[0].color);
  EXPECT_EQ(Page().m_rgSamples[0].pt, Point(58, 3));
  EXPECT_LT(Alpha(2, 2), 1500);
  EXPECT_GT(Alpha(32, 32), 64000);
  EXPECT_EQ(Kinds(), "0 ");
}

TEST_F(BlueMaskPageTest, PicksOutsideThePhotoAreIgnored) {
  Open();
  for (const Point pt : {Point(-1, 5), Point(5, -1), Point(int(kSide), 5), Point(int(kSide) + 1, 20),
                         Point(20, int(kSide) + 1), Point(-2, -2)}) {
    SCOPED_TRACE(testing::Message() << pt.x << "," << pt.y);
    Pick(pt);
    EXPECT_TRUE(Page().m_rgSamples.empty());
  }
  EXPECT_EQ(Ends(), 0u);
  EXPECT_EQ(Page().m_Param.m_nKeys, 0);
}

TEST_F(BlueMaskPageTest, ASecondPickReplacesTheFirst) {
  Open();
  Pick(Point(5, 5));
  DeliverEnds(1);
  Pick(Point(58, 3));
  DeliverEnds(2);
  ASSERT_EQ(Page().m_rgSamples.size(), 1u);
  EXPECT_EQ(Page().m_rgSamples[0].pt, Point(58, 3));
  EXPECT_EQ(Page().m_Param.m_nKeys, 1);
  EXPECT_EQ(Page().m_Param.m_Keys[0], Page().m_rgSamples[0].color);
  EXPECT_EQ(Page().m_Param.m_Keys[1], CPixel16(0, 0, 0, 0));
}

TEST_F(BlueMaskPageTest, TheRecordFollowsThePanel) {
  Open();
  CBlueMaskParamPage& panel = Page().m_ParamPage;
  const struct {
    const char* name;
    int left, right;
    double edge, reflection, feather;
    uint16_t hueLeft, hueRight;
    uint8_t edgeByte, reflectionByte, featherByte;
  } kCases[] = {
      {"the panel's start", 5000, 3333, 2, 0, 0, 5000, 3333, 2, 0, 0},
      {"values inside the ranges", 1234, 4321, 3, 40, 5, 1234, 4321, 3, 40, 5},
      {"the ranges' ends", 500, 10000, 8, 100, 8, 500, 10000, 8, 100, 8},
      {"sliders hold their ranges", 500, 10000, 12, 150, -3, 500, 10000, 8, 100, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    panel.m_HueRange.m_nLeftValue = c.left;
    panel.m_HueRange.m_nRightValue = c.right;
    panel.m_sldEdge.SetValue(c.edge, false);
    panel.m_sldReflection.SetValue(c.reflection, false);
    panel.m_sldFeather.SetValue(c.feather, false);
    const size_t before = Ends();
    Pick(Point(5, 5));
    DeliverEnds(before + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Page().m_Param);
    CPixel16 key;
    std::memcpy(&key, bytes + 8, sizeof key);
    EXPECT_EQ(key, Page().m_rgSamples[0].color);
    EXPECT_EQ(bytes[88], 1);
    uint16_t left, right;
    std::memcpy(&left, bytes + 90, 2);
    std::memcpy(&right, bytes + 92, 2);
    EXPECT_EQ(left, c.hueLeft);
    EXPECT_EQ(right, c.hueRight);
    EXPECT_EQ(bytes[94], 0);
    EXPECT_EQ(bytes[95], c.edgeByte);
    EXPECT_EQ(bytes[96], c.reflectionByte);
    EXPECT_EQ(bytes[97], c.featherByte);
  }
}

TEST_F(BlueMaskPageTest, AGreyPickWarnsOncePerPage) {
  Screen(kGrey);
  Open();
  Pick(Point(5, 5));
  DeliverEnds(1);
  EXPECT_TRUE(IsBadChromakeyColor(Page().m_rgSamples[0].color));
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"badchromakeycolor"));
  // Still a result.
  EXPECT_EQ(Kinds(), "0 ");
  EXPECT_TRUE(Page().m_btnReturn.m_bEnable);
  Pick(Point(58, 4));
  DeliverEnds(2);
  EXPECT_EQ(m_rgBoxes.size(), 1u);
}

TEST_F(BlueMaskPageTest, ThePickerReportsClicksToThePageAndGivesTheShowModeBack) {
  Open();
  CBlueMaskParamPage& panel = Page().m_ParamPage;
  // The page opens with the picker, its hint in the status line; the button drops it.
  ASSERT_EQ(Page().m_View.m_pTool, &panel.m_ColorPicker);
  EXPECT_STREQ(Page().m_txtStatus.GetText(), Str(L"backgroundpicker"));
  Message(panel, SPM_BTNCLICKED, CBlueMaskParamPage::kPickerID);
  ASSERT_EQ(Page().m_View.m_pTool, nullptr);
  Page().m_View.SetShowMode(CMaskView::MV_SM_MASK);
  Message(panel, SPM_BTNCLICKED, CBlueMaskParamPage::kPickerID);
  ASSERT_EQ(Page().m_View.m_pTool, &panel.m_ColorPicker);
  EXPECT_EQ(panel.m_nSavedShowMode, CMaskView::MV_SM_MASK);
  Page().m_View.SetShowMode(CMaskView::MV_SM_NORMAL);
  // A click on the photo picks there: the pick drops the picker, which gives the mode back.
  const Point at = Page().m_View.SrcToClient(Point(6, 7));
  MouseEvent mouse;
  Page().m_View.OnLButtonDown(at, mouse);
  Page().m_View.OnLButtonUp(at, mouse);
  wnd.DeliverAll();
  ASSERT_EQ(Page().m_rgSamples.size(), 1u);
  EXPECT_EQ(Page().m_rgSamples[0].pt, Point(6, 7));
  EXPECT_EQ(Page().m_View.m_pTool, nullptr);
  EXPECT_EQ(Page().m_View.GetShowMode(), CMaskView::MV_SM_MASK);
  DeliverEnds(1);
}

// End to end on a green screen whose green has spilled onto the disc's rim: a pick keys the
// disc, then the spill brush with its grey target, its spill picked on the rim and stroked
// round it, takes the green out of the fringe.
TEST_F(BlueMaskPageTest, APickKeysTheDiscAndTheSpillBrushTakesTheGreenOffItsRim) {
  Screen(kGreen, 35000);
  Open();
  Pick(Point(5, 5));
  DeliverEnds(1);
  EXPECT_LT(Alpha(2, 2), 1500);
  EXPECT_GT(Alpha(31, 31), 64000);
  const auto fringeSpill = [this] {
    double sum = 0;
    int n = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        if (RimDepth(x, y) < 0.5 || RimDepth(x, y) > kSpillWidth) continue;
        CPixel8 p;
        CColorSpace::PixelToSRGB8(Page().m_Doc.m_Image.GetBuffer(x, y), &p, 1);
        sum += std::max(0, int(p.g) - std::max(int(p.r), int(p.b)));
        ++n;
      }
    }
    return sum / n;
  };
  const double before = fringeSpill();
  CMaskView& view = Page().m_View;
  CMaskDesatTool& brush = Page().m_ToolPage.m_DesatTool;
  ASSERT_TRUE(Page().SelectTool(&brush));
  MouseEvent mouse;
  // The spill picked on the rim, where the key left the object opaque.
  const Point spill = view.SrcToClient(Point(int(kCentre + kRadius - 2.5), int(kCentre)));
  view.OnLButtonDown(spill, mouse);
  view.OnLButtonUp(spill, mouse);
  ASSERT_EQ(brush.m_nMode, CMaskDesatTool::MODE_PAINT);
  const auto rim = [&](int step) {
    const double angle = step * 0.1;
    return view.SrcToClient(Point(int(std::lround(kCentre + (kRadius - 2.5) * std::cos(angle))),
                                  int(std::lround(kCentre + (kRadius - 2.5) * std::sin(angle)))));
  };
  view.OnMouseMove(rim(0), mouse);
  view.OnLButtonDown(rim(0), mouse);
  mouse.leftDown = true;
  for (int step = 1; step <= 64; ++step) view.OnMouseMove(rim(step), mouse);
  mouse.leftDown = false;
  view.OnLButtonUp(rim(64), mouse);
  const double after = fringeSpill();
  EXPECT_GT(before, 1.0);
  EXPECT_LT(after, before * 0.5) << before;
  // Colours only: the mask stays as the key left it.
  EXPECT_GT(Alpha(31, 31), 64000);
  EXPECT_EQ(Kinds(), "0 1 ");
}

}  // namespace
