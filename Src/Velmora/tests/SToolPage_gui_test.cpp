// The tool page and the edit view's panning in the running program on a real display: a click
// on a tool button hosts the tool, and a drag with Space held pans the photo under it instead
// of reaching the tool (VELMORA_TOOL_PAGE_DOCS names the folder the docs/ picture goes to).
#include <cstdlib>
#include <filesystem>

#include <wx/defs.h>

#include "SEditPage.h"
#include "StartUpTestSupport.h"
#include "ToolManagement.h"

namespace {

TEST_F(StartUpTest, AToolButtonHostsItsToolAndASpaceDragPansThePhoto) {
  ASSERT_TRUE(Start(10, m_program + "/samples/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  const std::string title = "Velmora tool page " + std::to_string(getpid());
  m_pWnd->SetTitle(title);
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  CSEditView& view = page->m_View;
  ASSERT_TRUE(Pump([&] { return view.m_BmpView.m_pBuffer != nullptr; }));
  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsActivatedWindow(); }));

  // The rectangle selection's button, column 2 of the first row.
  CPanelSprite& buttons = page->m_ToolPage.m_Panel;
  const Rect cell = buttons.ClientToTop(buttons.GetItem(2)->rect);
  const Point centre(cell.x + cell.width / 2, cell.y + cell.height / 2);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " click 1"));
  ASSERT_TRUE(Pump([&] { return view.GetObject() == &g_Tools.m_RectSelTool; }));
  EXPECT_TRUE(buttons.GetItem(2)->bChecked);
  EXPECT_TRUE(buttons.GetItem(CSToolPage::kNoToolID)->bEnabled);
  // The single-file mode's page is no plug-in page: the crop row is there.
  EXPECT_TRUE(buttons.GetItem(g_Tools.m_CropTool.m_nID));
  if (const char* out = std::getenv("VELMORA_TOOL_PAGE_DOCS")) {
    SaveSettledScreen((std::filesystem::path(out) / "tool-page.png").string(),
                      ScreenGeometry(m_pWnd, page->m_ToolPage.ClientToTop(Rect(0, -26, 220, 124))));
  }

  // At 200 % the photo is larger than the view; Space and a drag up and left move the shown
  // part down and right by half the drag.
  view.SetRatio(2.0);
  view.CaculateRect(Point(0, 0));
  const Rect before = view.GetRectSrc();
  const Rect show = view.ClientToTop(view.GetRectShow());
  const Point from(show.x + show.width / 2, show.y + show.height / 2), to(from.x - 120, from.y - 80);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, from) + " keydown space"));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsKeyDown(WXK_SPACE); }));
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return !m_pWnd->GetMouseCaptures().empty(); }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(from.x - 60, from.y - 40))));
  Pause(std::chrono::milliseconds(100));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, to) + " mouseup 1 keyup space"));
  ASSERT_TRUE(Pump([&] { return view.GetRectSrc().GetTopLeft() == before.GetTopLeft() + Point(60, 40); }, std::chrono::milliseconds(5000)))
      << view.GetRectSrc().x << "," << view.GetRectSrc().y;
  // The tool stays; the drag was the view's.
  EXPECT_EQ(view.GetObject(), &g_Tools.m_RectSelTool);
}
}  // namespace
