// The album page in the running program on a real display: folders beside the thumbnails of a
// folder of photos under the toolbar; a double-click on a photo pops the full-size preview out
// of its thumbnail while the render thread keeps composing through the photo's decode, and
// Escape closes it. The search tab, clicked, scans the search folder into the photo database
// and lists its photos by date. Its pictures are kept when VELMORA_ALBUM_PAGE_PNG,
// VELMORA_ALBUM_PREVIEW_PNG and VELMORA_ALBUM_SEARCH_PNG name files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ImageCodec.h"
#include "GlobalData.h"
#include "HelpLoaderThread.h"
#include "SAlbumPage.h"
#include "StartUpTestSupport.h"
#include "support/PhotoRecords.h"

namespace {
using namespace std::chrono_literals;

// Counts the frames the render thread composes: every frame renders every top-level sprite.
class CFrameCounter : public CSprite {
 public:
  bool RenderBaseLayer(unsigned int) override {
    ++m_nFrames;
    return false;
  }
  std::atomic<int> m_nFrames{0};
};

void Shoot(CRenderWindowFrame* wnd, const CSprite& sprite, const char* variable) {
  const char* shot = std::getenv(variable);
  if (!shot) return;
  const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
  EXPECT_TRUE(SaveSettledScreen(shot, ScreenGeometry(wnd, r)));
}

TEST_F(StartUpTest, TheAlbumShowsAFolderAndADoubleClickedPhotoFullSize) {
  const std::string folder = m_home + "/Pictures/Holiday/";
  fs::create_directories(folder + "Beach");
  const std::string sample = m_program + "/samples/sample.jpg";
  const char* const kNames[] = {"harbour.jpg", "hills.jpg", "market.jpg", "tower.jpg"};
  for (int i = 0; i < 4; ++i) {
    const std::string to = folder + kNames[i];
    // Tinted copies where ImageMagick is there, plain ones otherwise.
    if (!RunTool("convert '" + sample + "' -modulate 100,100," + std::to_string(40 + 45 * i) + " '" + to + "'")) {
      fs::copy_file(sample, to);
    }
  }
  CSAlbumPage* page = StartInAlbum(folder);
  ASSERT_TRUE(page);
  CSAlbumPhotoList& list = page->m_PhotoList;
  // "..", "Beach" and the photos, once the tree's selection has arrived.
  ASSERT_TRUE(Pump([&] { return list.GetItemCount() == 6; }));
  ASSERT_TRUE(Pump([&] {
    CHelpLoaderLocks loaders;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      const CPhotoItem* item = list.GetPhotoItem(i);
      if (!item->IsFolder() && !item->m_bmp.m_pBuffer) return false;
    }
    return true;
  }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  // The folder frame on the left, the toolbar above the list on the right.
  EXPECT_EQ(page->m_FolderFrame.m_rectInParent.x, 0);
  EXPECT_EQ(page->m_ToolBar.m_rectInParent.x, CSAlbumPage::kLeftWidth);
  EXPECT_EQ(page->m_PhotoList.m_rectInParent.y, CSAlbumPage::kToolBarHeight);
  Shoot(m_pWnd, *page, "VELMORA_ALBUM_PAGE_PNG");

  // On the heap, as every sprite the render thread reaches: deleting it takes it out of the
  // window before its own part goes.
  const auto owned = std::make_unique<CFrameCounter>();
  CFrameCounter& counter = *owned;
  ASSERT_TRUE(counter.Create(nullptr, m_pWnd, 0xABC, Rect(0, 0, 1, 1), 0));
  m_pWnd->AddTopSprite(&counter);
  // The decode is held back until the render thread has composed more frames meanwhile: the
  // sprite lock must be free while a photo decodes.
  int framesDuringDecode = -1;
  const auto saved = CSAlbumPreview::PreviewDecoder();
  CSAlbumPreview::PreviewDecoder() = [&](const wchar_t* path, CTarnholtImage8* image) {
    const int before = counter.m_nFrames;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (counter.m_nFrames < before + 3 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(10ms);
    }
    framesDuringDecode = counter.m_nFrames - before;
    return CImageCodec::LoadImagePreview(path, image);
  };
  int photo = -1;
  for (int i = 0; i < list.GetItemCount() && photo < 0; ++i) {
    if (!list.GetPhotoItem(i)->IsFolder()) photo = i;
  }
  ASSERT_GE(photo, 0);
  const CPhotoItem* item = list.GetPhotoItem(photo);
  Rect cell = item->GetItemRect();
  cell.Offset(-list.m_ptOrigin.x, -list.m_ptOrigin.y);
  const Point centre = list.ClientToTop(Point(cell.x + cell.width / 2, cell.y + cell.height / 2));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " click --repeat 2 --delay 80 1"));
  CSAlbumPreview& preview = page->m_Preview;
  EXPECT_TRUE(Pump([&] { return preview.IsVisible(false) && preview.IsInteractive(); }));
  CSAlbumPreview::PreviewDecoder() = saved;
  EXPECT_GE(framesDuringDecode, 3);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  EXPECT_EQ(preview.GetItems().size(), 4u);
  EXPECT_TRUE(preview.HasBitmap());
  Shoot(m_pWnd, *page, "VELMORA_ALBUM_PREVIEW_PNG");

  ASSERT_TRUE(RunTool("xdotool key Escape"));
  EXPECT_TRUE(Pump([&] { return !preview.IsVisible(false); }));
}

// In the full-size preview an unreadable file shows as such, and the arrow keys step past it.
TEST_F(StartUpTest, ThePreviewShowsAnUnreadableFileAsSuchAndStepsPastIt) {
  const std::string folder = m_home + "/Pictures/Mixed/";
  fs::create_directories(folder);
  fs::copy_file(m_program + "/samples/sample.jpg", folder + "a.jpg");
  WriteAll(folder + "b.jpg", "\xff\xd8\xff\xe0 not a photo after all");
  fs::copy_file(m_program + "/samples/sample.jpg", folder + "c.jpg");
  CSAlbumPage* page = StartInAlbum(folder);
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora unreadable"));
  CSAlbumPhotoList& list = page->m_PhotoList;
  ASSERT_TRUE(Pump([&] { return list.GetItemCount() == 4; }));
  const CPhotoItem* item = list.GetPhotoItem(1);
  ASSERT_FALSE(item->IsFolder());
  Rect cell = item->GetItemRect();
  cell.Offset(-list.m_ptOrigin.x, -list.m_ptOrigin.y);
  const Point centre = list.ClientToTop(Point(cell.x + cell.width / 2, cell.y + cell.height / 2));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, centre) + " click --repeat 2 --delay 80 1"));
  CSAlbumPreview& preview = page->m_Preview;
  ASSERT_TRUE(Pump([&] { return preview.IsVisible(false) && preview.IsInteractive(); }));
  ASSERT_EQ(preview.GetCurIndex(), 0);
  EXPECT_FALSE(preview.m_bUnreadable);
  const struct {
    const char* key;
    int index;
    bool unreadable;
  } steps[] = {{"Right", 1, true}, {"Right", 2, false}, {"Left", 1, true}, {"Left", 0, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.index);
    // A person's pace: the window takes a second press of one key within 100 ms for a bounce.
    Pause(200ms);
    ASSERT_TRUE(RunTool(std::string("xdotool key ") + step.key));
    EXPECT_TRUE(Pump([&] { return preview.GetCurIndex() == step.index; }, 3s));
    EXPECT_EQ(preview.m_bUnreadable, step.unreadable);
    if (step.unreadable) Shoot(m_pWnd, *page, "VELMORA_ALBUM_UNREADABLE_PNG");
  }
  ASSERT_TRUE(RunTool("xdotool key Escape"));
  EXPECT_TRUE(Pump([&] { return !preview.IsVisible(false); }));
}

TEST_F(StartUpTest, TheSearchTabScansTheSearchFolderAndListsItsPhotosByDate) {
  const std::string folder = m_home + "/Pictures/Years/";
  const std::string sample = m_program + "/samples/sample.jpg";
  const char* const kShots[] = {"2021:03:14 09:00:00", "2022:07:02 18:30:00", "2022:07:20 12:00:00",
                                "2023:11:05 08:15:00"};
  for (int i = 0; i < 4; ++i) {
    const std::string to = folder + "shot" + std::to_string(i + 1) + ".jpg";
    fs::create_directories(folder);
    fs::copy_file(sample, to);
    ASSERT_TRUE(RunTool("exiftool -q -overwrite_original '-DateTimeOriginal=" + std::string(kShots[i]) + "' '" + to + "'"));
  }
  // The database holds what earlier tests of this run put in; the scan starts from nothing.
  EmptyPhotoDatabase(g_PhotoDB);
  CSAlbumPage* page = StartInAlbum(folder);
  ASSERT_TRUE(page);
  // The folders chosen already: the first showing scans them.
  _SEARCH_PATH_ path = {};
  std::wcscpy(path.szPath, Utf8ToWide(folder).c_str());
  g_Data.m_vSearchPaths = {path};
  // The frame's second title, clicked.
  CTabFolderFrame& frame = page->m_FolderFrame;
  int left = 0, right = 0;
  frame.GetPageTitlePos(1, &left, &right);
  const Point title = frame.ClientToTop(Point(frame.m_nTitleLeft - frame.m_nScrollShow + (left + right) / 2,
                                              (frame.m_nTitleTop + frame.m_nTitleBottom) / 2));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, title) + " click 1"));
  ASSERT_TRUE(Pump([&] { return page->m_bScanned; }, 60s));
  CSSearchPage& search = page->m_SearchPage;
  std::vector<std::wstring> years;
  CTreeNode* year = nullptr;
  for (CTreeNode* node : search.m_pTimeRoot->m_rgpChildren) {
    years.emplace_back(node->m_strName.c_str());
    if (years.back() == L"2022") year = node;
  }
  std::sort(years.begin(), years.end());
  EXPECT_EQ(years, (std::vector<std::wstring>{L"2021", L"2022", L"2023"}));
  // The year with two photos, its months open, chosen in the tree.
  ASSERT_TRUE(year);
  {
    // The render thread draws the rows by these flags, as the tree's own expand does.
    CSpriteLock lock(&search.m_Tree);
    search.m_pTimeRoot->m_bExpanded = true;
    year->m_bExpanded = true;
  }
  search.RefreshTree();
  search.m_Tree.SelectItem(year, true);
  CSAlbumPhotoList& list = page->m_PhotoList;
  ASSERT_TRUE(Pump([&] {
    if (list.GetItemCount() != 2) return false;
    CHelpLoaderLocks loaders;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      if (!list.GetPhotoItem(i)->m_bmp.m_pBuffer) return false;
    }
    return true;
  }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  Shoot(m_pWnd, *page, "VELMORA_ALBUM_SEARCH_PNG");
  // The pointer off the tree, which holds it while hovered, before the window closes.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 900 700"));
  Pause(300ms);
  g_Data.m_vSearchPaths.clear();
  EmptyPhotoDatabase(g_PhotoDB);
}
}  // namespace
