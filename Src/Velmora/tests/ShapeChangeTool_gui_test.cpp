// The warp tool in the running program on a real display: a drag with the X pointer over the
// sample photo pushes the picture along while the button is still held, under the brush
// outline, and leaving the tool records one step (VELMORA_WARP_SHOT names the file the
// screenshot of the drag in progress is kept in).
#include "ShapeChangeTool.h"

#include <string>
#include <utility>
#include <vector>

#include "Application.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, AWarpDraggedWithThePointerFollowsLiveUnderTheOutline) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CShapeChangeTool& tool = g_Tools.m_ShapeChangeTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  // A brush a third of the entering one, so that the push shows as a bulge.
  for (int i = 0; i < 3; ++i) tool.ShortCutChangeBrush(-1, 0, 0);
  tool.OnBrushChanged();
  const size_t steps = page->m_History.m_rgSteps.size();
  const std::vector<CPixel16> before(page->m_Doc.GetCurImage()->m_pBuffer,
                                     page->m_Doc.GetCurImage()->m_pBuffer + page->m_Doc.GetCurImage()->m_nTotalPixel);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, 0.35, 0.5)));
  Settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bDragging; }));
  for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.4, 0.5}, {0.45, 0.48}, {0.5, 0.47}}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, fx, fy)));
    Settle();
  }
  // The picture follows before the button is let go.
  ASSERT_TRUE(Pump([&] { return tool.m_bChanged && !tool.m_bRunning && !tool.m_bPending; }));
  const CTarnholtImage16& image = *page->m_Doc.GetCurImage();
  EXPECT_NE(std::vector<CPixel16>(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel), before);
  ASSERT_TRUE(Pump([&] { return tool.m_Outline.m_Image.m_pBuffer != nullptr && tool.m_ptCursor.x > 0; }));
  ASSERT_TRUE(Shoot("VELMORA_WARP_SHOT"));
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bDragging; }));
  page->m_ToolPage.SelectTool(nullptr);
  ASSERT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisShape"));
}
}  // namespace
