// The crop tool in the running program on a real display: a turned box over the sample photo
// with its veil, thirds, golden-section marks, handles and OK button (VELMORA_CROP_SHOT names
// the file the screenshot is kept in).
#include <cstdlib>

#include "CropTool.h"
#include "SEditPage.h"
#include "StartUpTestSupport.h"
#include "ToolManagement.h"

namespace {

TEST_F(StartUpTest, ATurnedCropBoxShowsItsVeilGuidesAndOKButton) {
  const std::string sample = m_program + "/samples/sample.jpg";
  ASSERT_TRUE(Start(10, sample, true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  ASSERT_TRUE(Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; }));
  // Away from the view, so that no handle is lit.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));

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
  Pump([] { return false; }, std::chrono::milliseconds(800));
  const Point centre = tool.LogicToScreen(tool.m_ptCenter);
  EXPECT_EQ(tool.m_rectOK, Rect(centre.x - 12, centre.y - 12, 24, 24));
  if (const char* shot = std::getenv("VELMORA_CROP_SHOT")) {
    ASSERT_TRUE(RunTool(std::string("import -window root ") + shot));
  }
  // Leaving asks whether to crop; No keeps the photo.
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
    asked.push_back(text);
    return 5104;
  };
  page->m_ToolPage.SelectTool(nullptr);
  EXPECT_EQ(asked, std::vector<std::wstring>{g_App.m_StringTab.Str(L"Cropwarning")});
  EXPECT_EQ(page->m_Doc.m_sizeCavas, canvas);
}
}  // namespace
