// The album's noise reduction from a series in the running program on a real display: three
// shots of a synthetic scene moved by a few pixels, the series button's menu, the real alignment
// under its progress box, and the average opening as a new edit page under a name of no file taken from the first shot,
// the shots left as they were. The menu's picture is kept when VELMORA_ALBUM_SERIES_MENU_PNG
// names a file.
#include <chrono>
#include <cstdlib>

#include "../../Algorithm/tests/support/TestScene.h"
#include "DialogSprite.h"
#include "SAlbumPage.h"
#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {
using namespace std::chrono_literals;

TEST_F(StartUpTest, TheSeriesButtonsNoiseReductionOpensTheAverageOfTheShotsAsANewPhoto) {
  const std::string folder = m_home + "/Pictures/Series/";
  fs::create_directories(folder);
  const int kShifts[3][2] = {{4, 0}, {0, 0}, {-3, 2}};
  for (int i = 0; i < 3; ++i) {
    CTarnholtImage8 shot;
    SHAKE_MAP move;
    move.m_dX0 = kShifts[i][0];
    move.m_dY0 = kShifts[i][1];
    CTestScene().Render(shot, 1536, 1024, move);
    ASSERT_TRUE(shot.SaveToFile(Utf8ToWide(folder + "shot" + std::to_string(i) + ".png").c_str(), false));
  }
  const auto size = [&](int i) { return fs::file_size(folder + "shot" + std::to_string(i) + ".png"); };
  const uintmax_t sizes[3] = {size(0), size(1), size(2)};
  CSAlbumPage* page = StartInAlbum(folder);
  ASSERT_TRUE(page);
  CSAlbumPhotoList& list = page->m_PhotoList;
  ASSERT_TRUE(Pump([&] { return list.GetItemCount() == 4; }));  // ".." and the shots
  list.SelectAll();  // the parent folder too, which the merges pass over

  // The series button opens the menu of the three merges.
  const Point button = page->m_ToolBar.ClientToTop(Point(CSAlbumPage::kMultiMenuX + 35, 35));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, button) + " click 1"));
  ASSERT_TRUE(Pump([&] { return page->m_MultiMenu.IsVisible(false); }));
  if (const char* path = std::getenv("VELMORA_ALBUM_SERIES_MENU_PNG")) {
    EXPECT_TRUE(
        SaveSettledScreen(path, ScreenGeometry(m_pWnd, page->ClientToTop(Rect(0, 0, page->m_rectInParent.width, 360)))));
  }
  ASSERT_TRUE(RunTool("xdotool key Escape"));
  ASSERT_TRUE(Pump([&] { return !page->m_MultiMenu.IsVisible(false); }));

  // Its first choice, as the menu sends it: the shots are aligned to the middle one and averaged.
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    boxes.push_back(text);
    return CDialogSprite::kIdOK;
  };
  page->SendMessage(SPM_MENU_COMMAND, 2001, 0, nullptr);
  EXPECT_EQ(boxes, std::vector<std::wstring>{Str(L"Sharpensuggest")});
  const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  const CBVDoc& doc = pages[0]->m_Doc;
  const std::string name = folder + "shot0(" + WideToUtf8(Str(L"merge")) + ").png";
  EXPECT_EQ(std::wstring(doc.m_szFileName), Utf8ToWide(name));
  EXPECT_FALSE(fs::exists(name));
  ASSERT_EQ(doc.GetLayerCount(), 1);
  EXPECT_EQ(doc.m_rgpLayers[0]->m_Bmp.m_nWidth, 1536u);
  EXPECT_EQ(doc.m_rgpLayers[0]->m_Bmp.m_nHeight, 1024u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(size(i), sizes[i]) << i;
}
}  // namespace
