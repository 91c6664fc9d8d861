// The polygon selection tool in the running program on a real display: an outline in progress
// over the sample photo with its rubber line to the pointer (VELMORA_POLYGON_SHOT names the file
// the screenshot is kept in).
#include "PolygonSelTool.h"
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
}  // namespace
