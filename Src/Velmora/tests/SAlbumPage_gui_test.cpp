// The album page in the running program on a real display: folders beside the thumbnails of a
// folder of photos under the toolbar; a double-click on a photo pops the full-size preview out
// of its thumbnail while the render thread keeps composing through the photo's decode, and
// Escape closes it. Its pictures are kept when VELMORA_ALBUM_PAGE_PNG and
// VELMORA_ALBUM_PREVIEW_PNG name files.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ImageCodec.h"
#include "SAlbumPage.h"
#include "StartUpTestSupport.h"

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
  EXPECT_TRUE(SaveScreenRegion(wnd, r, shot));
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
    for (int i = 0; i < list.GetItemCount(); ++i) {
      const CPhotoItem* item = list.GetPhotoItem(i);
      if (!item->IsFolder() && !item->m_bmp.m_pBuffer) return false;
    }
    return true;
  }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  Pump([] { return false; }, 800ms);
  // The folder frame on the left, the toolbar above the list on the right.
  EXPECT_EQ(page->m_FolderFrame.m_rectInParent.x, 0);
  EXPECT_EQ(page->m_ToolBar.m_rectInParent.x, CSAlbumPage::kLeftWidth);
  EXPECT_EQ(page->m_PhotoList.m_rectInParent.y, CSAlbumPage::kToolBarHeight);
  Shoot(m_pWnd, *page, "VELMORA_ALBUM_PAGE_PNG");

  CFrameCounter counter;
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
  Pump([] { return false; }, 800ms);
  Shoot(m_pWnd, *page, "VELMORA_ALBUM_PREVIEW_PNG");

  ASSERT_TRUE(RunTool("xdotool key Escape"));
  EXPECT_TRUE(Pump([&] { return !preview.IsVisible(false); }));
}
}  // namespace
