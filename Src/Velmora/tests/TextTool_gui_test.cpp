// The text tool in the running program on a real display, started in the normal mode so that
// its font thread lists the installed faces: a centred, underlined two-line text on the sample
// photo with its caret and confirm box, then the font menu over it (VELMORA_TEXT_SHOT and
// VELMORA_FONT_MENU_SHOT name the files the screenshots are kept in).
#include "GlobalData.h"
#include "TextTool.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, ACentredUnderlinedTextWithItsCaretConfirmBoxAndFontMenu) {
  for (const auto& [key, value] : std::vector<std::pair<const wchar_t*, int>>{
           {L"Size", 48}, {L"Alignment", 1}, {L"Underline", 1}, {L"R", 65535}, {L"G", 52000}, {L"B", 9000}}) {
    ASSERT_TRUE(g_Data.WriteProfileInt(L"TextTool", key, value, true));
  }
  ASSERT_TRUE(Start(0, m_program + "/samples/sample.jpg", true) && LogHas("Tools Init OK"));
  const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  ASSERT_TRUE(Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));

  CTextTool& tool = g_Tools.m_TextTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  MouseEvent e;
  tool.OnButtonDown(true, tool.LogicToScreen(Point(canvas.width / 5, canvas.height / 3)), e);
  ASSERT_TRUE(tool.m_pTextLayer);
  for (wchar_t c : std::wstring(L"Summer by the sea\nJuly")) c == L'\n' ? tool.AddChar(13) : tool.AddChar(c);
  tool.m_nPos = 4;
  tool.SetRedrawFlag();
  // The render step places the text and its box, under the view's lock.
  ASSERT_TRUE(Pump([&] {
    CViewLock lock(&tool);
    return !tool.m_rcConfirm.IsEmpty();
  }));
  ASSERT_EQ(tool.m_rgLines.size(), 2u);
  // The second line is centred under the first.
  int first, second;
  {
    CViewLock lock(&tool);
    first = tool.m_rgpChars[0]->rect.x;
    second = tool.m_rgpChars[tool.m_rgLines[1].nFirst]->rect.x;
  }
  EXPECT_GT(second, first);
  ASSERT_TRUE(Shoot("VELMORA_TEXT_SHOT"));

  tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(
      new SPRITE_MES{&tool.m_Panel, nullptr, SPM_PANEL_ITEM_CLICKED, CTextTool::ID_FONT, 0, 0}));
  EXPECT_FALSE(tool.m_rgpFonts.empty());
  EXPECT_GT(tool.m_menuFont.GetItemCount(), 0u);
  ASSERT_TRUE(Pump([&] { return tool.m_menuFont.IsVisible(true); }));
  ASSERT_TRUE(Shoot("VELMORA_FONT_MENU_SHOT"));
  tool.m_menuFont.CancelMenu(false);
  Pause(std::chrono::milliseconds(300));
  EXPECT_EQ(LeaveAnsweringNo(page), std::vector<std::wstring>{Str(L"textConfirm")});
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 1);
}

}  // namespace
