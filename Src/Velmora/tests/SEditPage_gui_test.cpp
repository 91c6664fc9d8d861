// Edit pages in the running program on a real display: two photos in two pages, a tab switch
// that swaps the hidden page's document out and back, and the question when a changed page is
// closed.
#include <cstdlib>

#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {

TEST_F(StartUpTest, TwoPhotosSwapAsTheTabsSwitchAndAChangedPageAsksBeforeItCloses) {
  const std::string sample = m_program + "/samples/sample.jpg";
  ASSERT_TRUE(Start(10, sample, true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  // The same photo under another name opens a page of its own.
  const std::string copy = m_program + "/samples/Sample.jpg";
  fs::copy_file(sample, copy);
  m_pWnd->DevelopFile(Utf8ToWide(copy).c_str(), 0, nullptr, 0);
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 2u);
  CSEditPage* first = pages[0];
  CSEditPage* second = pages[1];
  ASSERT_EQ(frame.GetCurPage(), second);
  ASSERT_TRUE(Pump([&] { return second->m_View.m_BmpView.m_pBuffer != nullptr; }));

  // The hidden page keeps only its history; showing it brings its layers back.
  EXPECT_EQ(first->m_Doc.GetLayerCount(), 0);
  EXPECT_EQ(second->m_Doc.GetLayerCount(), 1);
  ASSERT_TRUE(frame.SetCurPage(first, false));
  EXPECT_EQ(first->m_Doc.GetLayerCount(), 1);
  EXPECT_EQ(second->m_Doc.GetLayerCount(), 0);
  ASSERT_TRUE(Pump([&] { return first->m_View.m_BmpView.m_pBuffer != nullptr; }));
  // A look at the page as the user sees it, kept when VELMORA_SCREENSHOT names a file.
  if (const char* shot = std::getenv("VELMORA_SCREENSHOT")) {
    Pump([] { return false; }, std::chrono::milliseconds(1500));
    RunTool(std::string("import -window root ") + shot);
  }

  // A change, then closing: the question comes, and No closes the page.
  *first->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0) = CPixel16(0, 0, 0, 65535);
  ASSERT_TRUE(first->m_History.Backup(12, 0, L"edit", false, 0, nullptr, 0));
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
    asked.push_back(text);
    return 5104;
  };
  EXPECT_TRUE(m_pWnd->OnClosePage(first));
  EXPECT_EQ(asked, std::vector<std::wstring>{g_App.m_StringTab.Str(L"onclosesave")});
  EXPECT_EQ(m_pWnd->EditPages(), std::vector<CSEditPage*>{second});

  // The unchanged page closes without a question.
  asked.clear();
  EXPECT_TRUE(m_pWnd->OnClosePage(second));
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(m_pWnd->EditPages().empty());
}
}  // namespace
