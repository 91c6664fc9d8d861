// The paint brush in the running program on a real display: a stroke dragged with the X pointer
// over the sample photo, recorded as one step, and the brush outline where the pointer rests
// (VELMORA_PAINT_SHOT names the file the screenshot is kept in).
#include "FreePaintTool.h"

#include <string>
#include <utility>
#include <vector>

#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, AStrokeDraggedWithThePointerPaintsAndLeavesTheOutline) {
  ChooseRedBrush();
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);

  CFreePaintTool& tool = g_Tools.m_FreePaintTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  const size_t steps = page->m_History.m_rgSteps.size();
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, 0.2, 0.3)));
  Settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bPainting; }));
  for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.35, 0.45}, {0.5, 0.4}, {0.65, 0.55}}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, fx, fy)));
    Settle();
  }
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bPainting; }));
  // The pointer rests beside the stroke, where the outline shows.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, 0.7, 0.3)));
  Settle();
  ASSERT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_EQ(page->m_History.m_rgSteps.back().nKind, 16);
  // The middle of the stroke is red now.
  const CPixel16 painted = page->m_Doc.GetCurImage()->GetPixel(uint32_t(canvas.width * 0.35), uint32_t(canvas.height * 0.45));
  EXPECT_GT(painted.r, 50000);
  EXPECT_LT(painted.g, 10000);
  ASSERT_TRUE(Pump([&] { return tool.m_Outline.m_Image.m_pBuffer != nullptr && tool.m_ptCursor.x > 0; }));
  ASSERT_TRUE(Shoot("VELMORA_PAINT_SHOT"));
  page->m_ToolPage.SelectTool(nullptr);
}
}  // namespace
