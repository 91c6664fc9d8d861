// The clone stamp in the running program on a real display, used as people use one: a
// Ctrl+click on a marked patch of the sample photo takes it as the source, a drag elsewhere
// paints it there (VELMORA_CLONE_SHOT names the file the screenshot is kept in).
#include "CameraTool.h"

#include <chrono>
#include <string>

#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

const CPixel16 kMark(65535, 0, 65535, 65535);

bool Marked(const CPixel16& p) { return p.r > 60000 && p.g < 5000 && p.b > 60000; }

TEST_F(SamplePageTest, ACtrlClickTakesTheSourceAndADragPaintsItElsewhere) {
  ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSize_CameraTool", 40, true));
  ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSoft_CameraTool", 0, true));
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora clone stamp"));
  CBVDoc& doc = page->m_Doc;
  const Size canvas = doc.m_sizeCavas;
  // A magenta patch, a third of the photo's height on a side, about a fifth in from the left.
  const int side = canvas.height / 3;
  const Point source(canvas.width / 5, canvas.height / 2);
  {
    wxCriticalSectionLocker lock(doc.GetCurLayer()->m_csLayer);
    CTarnholtImage16* image = doc.GetCurImage();
    for (int y = source.y - side / 2; y < source.y + side / 2; ++y)
      for (int x = source.x - side / 2; x < source.x + side / 2; ++x) *image->GetBuffer(uint32_t(x), uint32_t(y)) = kMark;
  }
  doc.SetContentChangedFlag();
  CSEditView& view = page->m_View;
  const auto screen = [&](Point image) { return ScreenPoint(m_pWnd, view.ClientToTop(view.ImageToClient(image))); };
  const Point target(canvas.width * 7 / 10, canvas.height / 2);
  ASSERT_FALSE(Marked(doc.GetCurImage()->GetPixel(uint32_t(target.x), uint32_t(target.y))));

  CCameraTool& tool = g_Tools.m_CameraTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(view.GetObject(), &tool);
  const size_t steps = page->m_History.m_rgSteps.size();
  const auto settle = [] { Pump([] { return false; }, std::chrono::milliseconds(150)); };
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + screen(source)));
  settle();
  ASSERT_TRUE(RunTool("xdotool keydown ctrl"));
  settle();
  ASSERT_TRUE(RunTool("xdotool click 1"));
  settle();
  ASSERT_TRUE(RunTool("xdotool keyup ctrl"));
  settle();
  // The source click paints nothing.
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + screen(target)));
  settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bPainting; }));
  for (const int dy : {side / 8, side / 4, side / 8, 0}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + screen(target + Point(0, dy))));
    settle();
  }
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bPainting; }));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  // The patch is at the destination, in the layer and on the screen once the pointer is away.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + screen(target + Point(side, 0))));
  EXPECT_TRUE(Marked(doc.GetCurImage()->GetPixel(uint32_t(target.x), uint32_t(target.y))));
  ASSERT_TRUE(Pump([&] {
    const wxColour shown = ScreenAt(m_pWnd, view.ClientToTop(view.ImageToClient(target)));
    return shown.IsOk() && shown.Red() > 220 && shown.Green() < 40 && shown.Blue() > 220;
  }));
  ASSERT_TRUE(Shoot("VELMORA_CLONE_SHOT"));
  page->m_ToolPage.SelectTool(nullptr);
}
}  // namespace
