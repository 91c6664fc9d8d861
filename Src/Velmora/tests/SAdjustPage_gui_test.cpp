// The adjustment column in the running program on a real display: its main-menu button pops
// the main menu, and the menu's close item closes the page (VELMORA_ADJUST_PAGE_DOCS names the
// folder the docs/ picture of the column with its open menu goes to).
#include <cstdlib>
#include <filesystem>

#include "CommandIDs.h"
#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {

TEST_F(StartUpTest, TheMainMenuButtonPopsTheMainMenuWhoseCloseItemClosesThePage) {
  ASSERT_TRUE(Start(10, m_program + "/samples/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  const std::string title = "Velmora adjustment page " + std::to_string(getpid());
  m_pWnd->SetTitle(title);
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  CSAdjustPage& adjust = page->m_AdjustPage;
  ASSERT_TRUE(Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; }));
  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsActivatedWindow(); }));

  const Rect button = adjust.m_Panel.ClientToTop(adjust.m_Panel.GetItem(CSAdjustPage::kMainMenuButton)->rect);
  const Point centre(button.x + button.width / 2, button.y + button.height / 2);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " click 1"));
  CSMenu& menu = adjust.m_EditMenu;
  ASSERT_TRUE(Pump([&] { return !m_pWnd->GetPopups().empty() && m_pWnd->GetPopups().back() == &menu; }));
  EXPECT_EQ(menu.m_pOwner, page);
  EXPECT_EQ(menu.GetItemCount(), 13u);

  // Its third entry, the program menu, opened beside it for the picture.
  const int program = 2;
  const Point programItem = menu.ClientToTop(Point(menu.m_rcShow.x + 30, menu.GetItemPos(program) + 10));
  // Once the menu has flown in (it ignores the pointer until then), the pointer moves onto the
  // entry. The render thread animates, so the phase is read under the menu's lock.
  ASSERT_TRUE(Pump([&] {
    CSpriteLock lock(&menu);
    return menu.GetPhase() == CSMenu::kIdle;
  }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, programItem)));
  EXPECT_TRUE(Pump([&] { return menu.m_pSubMenu == &adjust.m_SubMenus[CSAdjustPage::kProgramSub]; }));
  if (const char* out = std::getenv("VELMORA_ADJUST_PAGE_DOCS")) {
    CSMenu& sub = adjust.m_SubMenus[CSAdjustPage::kProgramSub];
    Pump([&] {
      CSpriteLock lock(&sub);
      return sub.GetPhase() == CSMenu::kIdle;
    });
    SaveScreenRegion(m_pWnd, adjust.ClientToTop(Rect(0, -26, 640, 600)),
                     (std::filesystem::path(out) / "adjust-page.png").string());
  }

  // The last entry closes the photo's page.
  const int close = int(menu.GetItemCount()) - 1;
  ASSERT_EQ(menu.GetItem(close)->nID, cmd::kClosePage);
  const Point closeItem = menu.ClientToTop(Point(menu.m_rcShow.x + 30, menu.GetItemPos(close) + 10));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, closeItem)));
  Pause(std::chrono::milliseconds(300));
  ASSERT_TRUE(RunTool("xdotool click 1"));
  EXPECT_TRUE(Pump([&] { return m_pWnd->EditPages().empty(); }, std::chrono::milliseconds(5000)));
}
}  // namespace
