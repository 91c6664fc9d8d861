// The crop tool in the running program on a real display: a turned box over the sample photo
// with its veil, thirds, golden-section marks, handles and OK button (VELMORA_CROP_SHOT names
// the file the screenshot is kept in).
#include "CropTool.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, ATurnedCropBoxShowsItsVeilGuidesAndOKButton) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);

  CCropTool& tool = g_Tools.m_CropTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  tool.m_nState = CCropTool::kStateNewBox;
  ASSERT_TRUE(tool.UpdateCropRect(Point(canvas.width / 5, canvas.height / 5),
                                  Point(canvas.width * 4 / 5, canvas.height * 4 / 5), false, 0, 0, false));
  tool.m_bHaveBox = true;
  tool.m_nState = CCropTool::kStateRotate;
  ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, 0.12, false));
  tool.m_dAngle = 0.12;
  tool.m_nState = CCropTool::kStateNone;
  tool.SetRedrawFlag();
  // The overlay has drawn the box: the OK button has its place on the box's centre.
  ASSERT_TRUE(Pump([&] { return !tool.m_rectOK.IsEmpty(); }));
  const Point centre = tool.LogicToScreen(tool.m_ptCenter);
  EXPECT_EQ(tool.m_rectOK, Rect(centre.x - 12, centre.y - 12, 24, 24));
  ASSERT_TRUE(Shoot("VELMORA_CROP_SHOT"));
  // Leaving asks whether to crop; No keeps the photo.
  EXPECT_EQ(LeaveAnsweringNo(page), std::vector<std::wstring>{g_App.m_StringTab.Str(L"Cropwarning")});
  EXPECT_EQ(page->m_Doc.m_sizeCavas, canvas);
}
}  // namespace
