// The album's photo list in the running program on a real display: thumbnails over the faint
// camera in the corner, the EXIF tip of the photo under the pointer above its EXIF mark, and
// the context menu of a right click. Its pictures are kept when VELMORA_PHOTO_LIST_TIP_PNG and
// VELMORA_PHOTO_LIST_MENU_PNG name files.
#include <chrono>
#include <cstdlib>

#include "HelpLoaderThread.h"
#include "SAlbumPage.h"
#include "STip.h"
#include "StartUpTestSupport.h"

namespace {
using namespace std::chrono_literals;

TEST_F(StartUpTest, ThePhotoListShowsAnExifTipAndItsContextMenu) {
  const std::string folder = m_home + "/Pictures/Walk/";
  fs::create_directories(folder + "Rain");
  const std::string sample = m_program + "/samples/sample.jpg";
  const char* const kNames[] = {"bridge.jpg", "field.jpg", "lake.jpg", "path.jpg", "trees.jpg"};
  for (int i = 0; i < 5; ++i) {
    const std::string to = folder + kNames[i];
    if (!RunTool("convert '" + sample + "' -modulate 100,100," + std::to_string(30 + 35 * i) + " '" + to + "'")) {
      fs::copy_file(sample, to);
    }
  }
  // Camera data for the tip where exiftool is there; the tip shows the name and size without.
  const bool camera = RunTool("exiftool -overwrite_original -ExposureTime=1/250 -FNumber=5.6 -ISO=200 -Flash=1 "
                              "'-CreateDate=2024:06:01 10:20:30' '" + folder + "lake.jpg'");
  CSAlbumPage* page = StartInAlbum(folder);
  ASSERT_TRUE(page);
  CSAlbumPhotoList& list = page->m_PhotoList;
  // "..", "Rain" and the photos, once the tree's selection has arrived.
  ASSERT_TRUE(Pump([&] { return list.GetItemCount() == 7; }));
  int lake = -1;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    if (std::wstring(list.GetPhotoItem(i)->m_szText) == L"lake") lake = i;
  }
  ASSERT_GE(lake, 0);
  CPhotoItem* item = list.GetPhotoItem(lake);
  ASSERT_TRUE(Pump([&] {
    CHelpLoaderLocks loaders;
    return item->m_bmp.m_pBuffer && item->m_ExifInfo.m_wWidth != 0 && !item->m_rcExif.IsEmpty();
  }));
  if (camera) {
    CHelpLoaderLocks loaders;
    EXPECT_EQ(item->m_ExifInfo.m_nISO.value, 200);
  }

  // Over the photo the tip rises above its EXIF mark.
  Rect cell = item->GetItemRect();
  cell.Offset(-list.m_ptOrigin.x, -list.m_ptOrigin.y);
  const Point centre = list.ClientToTop(Point(cell.x + cell.width / 2, cell.y + cell.height / 2));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre)));
  auto* tip = dynamic_cast<CSTip*>(m_pWnd->GetTipSprite());
  ASSERT_TRUE(tip);
  ASSERT_TRUE(Pump([&] { return tip->IsVisible(false); }));
  EXPECT_NE(std::wstring(tip->m_szText).find(L"lake\r\n"), std::wstring::npos);
  if (camera) {
    EXPECT_NE(std::wstring(tip->m_szText).find(L"1/250 ISO 200"), std::wstring::npos);
  }
  EXPECT_LT(tip->m_rectInParent.y, list.ClientToTop(Point(item->m_rcExif.x, item->m_rcExif.y)).y);
  const Rect shot = page->ClientToTop(Rect(0, 0, page->m_rectInParent.width, page->m_rectInParent.height));
  if (const char* path = std::getenv("VELMORA_PHOTO_LIST_TIP_PNG")) {
    EXPECT_TRUE(SaveSettledScreen(path, ScreenGeometry(m_pWnd, shot)));
  }

  // A right click on it selects it and opens the menu of album commands beside the pointer.
  ASSERT_TRUE(RunTool("xdotool click 3"));
  ASSERT_TRUE(Pump([&] { return list.m_Menu.IsVisible(false); }));
  EXPECT_TRUE(item->m_bSelected);
  EXPECT_FALSE(tip->IsVisible(false));
  if (const char* path = std::getenv("VELMORA_PHOTO_LIST_MENU_PNG")) {
    EXPECT_TRUE(SaveSettledScreen(path, ScreenGeometry(m_pWnd, shot)));
  }
  ASSERT_TRUE(RunTool("xdotool key Escape"));
  EXPECT_TRUE(Pump([&] { return !list.m_Menu.IsVisible(false); }));
}
}  // namespace
