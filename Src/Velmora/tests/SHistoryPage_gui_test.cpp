// The history page in the running program on a real display: a photo with three adjustments
// lists them under its opening, the undone one greyed, with the batch button on offer; its
// picture is kept when VELMORA_HISTORY_PAGE_PNG names a file.
#include <cstdlib>

#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {

TEST_F(StartUpTest, APhotoWithThreeAdjustmentsShowsThemInTheHistoryPage) {
  const std::string sample = m_program + "/samples/sample.jpg";
  ASSERT_TRUE(Start(10, sample, true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  ASSERT_TRUE(Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; }));

  // Three adjustments as their dialogs record them: a change of the photo, then its step.
  const struct {
    const wchar_t* label;
    uint16_t kind;
  } kSteps[] = {{L"Auto level", 13}, {L"Mirror", 4}, {L"Rotate right", 2}};
  CTarnholtImage16& image = page->m_Doc.GetLayer(0)->m_Bmp;
  for (const auto& step : kSteps) {
    for (uint32_t x = 0; x < image.m_nWidth; x += 2) *image.GetBuffer(x, step.kind) = CPixel16(65535, 0, 0, 65535);
    const uint8_t linear = 0;
    ASSERT_TRUE(page->m_History.Backup(12, 0, step.label, true, step.kind, &linear, 1));
  }
  page->m_HistoryPage.SendMessage(SPM_PANEL_ITEM_CLICKED, CSHistoryPage::kUndoButton, 0, nullptr);
  page->m_Doc.m_bChanged = true;

  const CSHistoryList& list = page->m_HistoryPage.m_list;
  ASSERT_TRUE(Pump([&] { return list.GetRowCount() == 4 && list.GetCurSelIndex() == 2; }));
  ASSERT_EQ(list.GetRowCount(), 4);
  EXPECT_EQ(std::wstring(list.m_rgItems[3].pNode->m_strName.c_str()), L"Rotate right");
  EXPECT_EQ(list.GetCurSelIndex(), 2);
  EXPECT_EQ(page->m_History.m_nCurStep, 2);
  EXPECT_TRUE(page->m_HistoryPage.m_panel.GetItem(CSHistoryPage::kBatchButton)->bEnabled);
  // The page is on the screen: its list has room for the rows.
  const Rect shown = list.ClientToTop(Rect(0, 0, list.m_rectInParent.width, list.m_rectInParent.height));
  EXPECT_GE(shown.height, 4 * list.m_nItemHeight);
  EXPECT_GT(shown.width, 100);
  if (const char* shot = std::getenv("VELMORA_HISTORY_PAGE_PNG")) {
    // The right-hand frames, from the tool page down to the history page.
    const CSprite& frames = page->m_Frames;
    const Rect r = frames.ClientToTop(Rect(0, 0, frames.m_rectInParent.width, frames.m_rectInParent.height));
    EXPECT_TRUE(SaveSettledScreen(shot, ScreenGeometry(m_pWnd, r)));
  }
}

}  // namespace
