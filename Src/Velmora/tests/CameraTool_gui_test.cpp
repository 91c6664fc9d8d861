// The clone stamp in the running program on a real display, used as people use one: a
// Ctrl+click on a marked patch of the sample photo takes it as the source, a drag elsewhere
// paints it there, and a later Ctrl+click takes another source (VELMORA_CLONE_SHOT names the
// file the screenshot is kept in).
#include "CameraTool.h"

#include <chrono>
#include <cstdlib>
#include <utility>
#include <string>

#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

const CPixel16 kMagenta(65535, 0, 65535, 65535), kGreen(0, 65535, 0, 65535);

bool IsColour(const CPixel16& p, const CPixel16& want) {
  return std::abs(p.r - want.r) < 3000 && std::abs(p.g - want.g) < 3000 && std::abs(p.b - want.b) < 3000;
}

TEST_F(SamplePageTest, ACtrlClickTakesTheSourceAndADragPaintsItElsewhere) {
  ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSize_CameraTool", 40, true));
  ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSoft_CameraTool", 0, true));
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora clone stamp"));
  CBVDoc& doc = page->m_Doc;
  const Size canvas = doc.m_sizeCavas;
  // Two marked patches a quarter of the photo's height on a side, at the left: magenta above,
  // green below.
  const int side = canvas.height / 4;
  const Point magenta(canvas.width / 5, canvas.height * 3 / 10), green(canvas.width / 5, canvas.height * 7 / 10);
  {
    wxCriticalSectionLocker lock(doc.GetCurLayer()->m_csLayer);
    CTarnholtImage16* image = doc.GetCurImage();
    for (const auto& [centre, colour] : {std::pair{magenta, kMagenta}, std::pair{green, kGreen}}) {
      for (int y = centre.y - side / 2; y < centre.y + side / 2; ++y)
        for (int x = centre.x - side / 2; x < centre.x + side / 2; ++x)
          *image->GetBuffer(uint32_t(x), uint32_t(y)) = colour;
    }
  }
  doc.SetContentChangedFlag();
  CSEditView& view = page->m_View;
  const auto screen = [&](Point image) { return ScreenPoint(m_pWnd, view.ClientToTop(view.ImageToClient(image))); };
  const auto pixel = [&](Point image) { return doc.GetCurImage()->GetPixel(uint32_t(image.x), uint32_t(image.y)); };
  CCameraTool& tool = g_Tools.m_CameraTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(view.GetObject(), &tool);
  const auto settle = [] { Pause(std::chrono::milliseconds(150)); };
  const auto ctrlClick = [&](Point at) {
    return RunTool("xdotool mousemove --sync " + screen(at)) && (settle(), RunTool("xdotool keydown ctrl")) &&
           (settle(), RunTool("xdotool click 1")) && (settle(), RunTool("xdotool keyup ctrl")) && (settle(), true);
  };
  const auto drag = [&](Point at) {
    if (!RunTool("xdotool mousemove --sync " + screen(at))) return false;
    settle();
    if (!RunTool("xdotool mousedown 1") || !Pump([&] { return tool.m_bPainting; })) return false;
    for (const int dy : {side / 8, side / 4, side / 8, 0}) {
      if (!RunTool("xdotool mousemove --sync " + screen(at + Point(0, dy)))) return false;
      settle();
    }
    return RunTool("xdotool mouseup 1") && Pump([&] { return !tool.m_bPainting; });
  };
  // Each Ctrl+click takes its patch as the source and paints nothing; each drag then paints
  // that patch where it goes.
  const size_t steps = page->m_History.m_rgSteps.size();
  const Point first(canvas.width * 7 / 10, canvas.height * 3 / 10), second(canvas.width * 7 / 10, canvas.height * 7 / 10);
  ASSERT_FALSE(IsColour(pixel(first), kMagenta));
  ASSERT_TRUE(ctrlClick(magenta));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
  ASSERT_TRUE(drag(first));
  EXPECT_TRUE(IsColour(pixel(first), kMagenta));
  ASSERT_TRUE(ctrlClick(green));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_TRUE(IsColour(pixel(green), kGreen));
  ASSERT_TRUE(drag(second));
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 2);
  EXPECT_TRUE(IsColour(pixel(second), kGreen));
  // And it shows, once the pointer is away.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + screen(second + Point(side, 0))));
  ASSERT_TRUE(Pump([&] {
    const wxColour shown = ScreenAt(m_pWnd, view.ClientToTop(view.ImageToClient(second)));
    return shown.IsOk() && shown.Red() < 40 && shown.Green() > 220 && shown.Blue() < 40;
  }));
  ASSERT_TRUE(Shoot("VELMORA_CLONE_SHOT"));
  page->m_ToolPage.SelectTool(nullptr);
}
}  // namespace
