// The polygon selection tool in the running program on a real display: an outline in progress
// over the sample photo with its rubber line to the pointer (VELMORA_POLYGON_SHOT names the file
// the screenshot is kept in); Ctrl+Z over an outline clicked with the X pointer.
#include "PolygonSelTool.h"

#include <utility>

#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, APolygonInProgressShowsItsRubberLine) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);

  CPolygonSelTool& tool = g_Tools.m_PolygonSelTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  {
    CViewLock lock(&tool);
    tool.m_rgOutline = {{canvas.width / 5, canvas.height / 4},
                        {canvas.width * 3 / 5, canvas.height / 5},
                        {canvas.width * 4 / 5, canvas.height * 3 / 5}};
    tool.m_ptCurrent = Point(canvas.width * 2 / 5, canvas.height * 4 / 5);
    tool.m_bInProgress = true;
  }
  tool.SetRedrawFlag();
  ASSERT_TRUE(Shoot("VELMORA_POLYGON_SHOT"));
  page->m_ToolPage.SelectTool(nullptr);
  EXPECT_TRUE(tool.m_rgOutline.empty());
}

// Ctrl+Z over an outline being clicked takes the outline away and nothing else; the next
// Ctrl+Z undoes the step before, and the tool stays all along.
TEST_F(SamplePageTest, CtrlZOverAPolygonInProgressDropsTheOutlineAlone) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CBVHistory& history = page->m_History;
  ASSERT_TRUE(RecordAnEdit(page));
  const int step = history.m_nCurStep;

  CPolygonSelTool& tool = g_Tools.m_PolygonSelTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  for (const auto& [fx, fy] : {std::pair{0.2, 0.25}, std::pair{0.6, 0.2}}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, fx, fy)));
    Settle();
    ASSERT_TRUE(RunTool("xdotool click 1"));
    Settle();
  }
  ASSERT_TRUE(Pump([&] { return tool.m_bInProgress; }));

  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bInProgress; }));
  Settle();
  EXPECT_TRUE(tool.m_rgOutline.empty());
  EXPECT_EQ(history.m_nCurStep, step);
  EXPECT_EQ(page->m_View.GetObject(), &tool);

  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(Pump([&] { return history.m_nCurStep == step - 1; }));
  EXPECT_EQ(page->m_View.GetObject(), &tool);
  page->m_ToolPage.SelectTool(nullptr);
}
}  // namespace
