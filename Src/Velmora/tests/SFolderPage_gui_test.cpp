// The folder page in the running program on a real display: the tree opened down to a folder
// of photos, its neighbours with their photo counts on their icons (7, 42 and "+" for 150),
// the breadcrumb of the folder and the buttons. Its picture is kept when
// VELMORA_FOLDER_PAGE_PNG names a file.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "SAlbumPage.h"
#include "StartUpTestSupport.h"

namespace {
using namespace std::chrono_literals;

// The tree's drawn pixels over a row's folder icon, where its count goes.
std::vector<uint32_t> IconPixels(CSFolderTree& tree, int row) {
  CSpriteLock lock(&tree);
  if (!tree.m_BmpBase.m_pBuffer) return {};  // not drawn yet
  const TREE_ITEM_FLAT& item = tree.m_rgItems[size_t(row)];
  const int top = tree.GetItemYPos(row);
  std::vector<uint32_t> pixels;
  for (int y = top + 5; y < top + 16; ++y) {
    for (int x = item.nIconX; x < item.nIconX + 16; ++x) {
      const CPixel8 p = tree.m_BmpBase.GetPixelSafe(x, y);
      pixels.push_back(uint32_t(p.r) << 24 | uint32_t(p.g) << 16 | uint32_t(p.b) << 8 | p.a);
    }
  }
  return pixels;
}

TEST_F(StartUpTest, TheFolderPageShowsTheTreeWithPhotoCountsTheBreadcrumbAndTheButtons) {
  const std::string pictures = m_home + "/Pictures/";
  const std::string sample = m_program + "/samples/sample.jpg";
  const struct {
    const char* name;
    int photos;
  } kFolders[] = {{"Beach", 7}, {"Birthday", 42}, {"Garden", 150}, {"Letters", 0}};
  for (const auto& f : kFolders) {
    fs::create_directories(pictures + f.name);
    for (int i = 0; i < f.photos; ++i) {
      const std::string photo = pictures + f.name + "/IMG_" + std::to_string(100 + i) + ".jpg";
      if (f.photos < 10) {
        fs::copy_file(sample, photo);
      } else {
        std::ofstream(photo) << "x";
      }
    }
  }
  std::ofstream(pictures + "Letters/letter.txt") << "x";
  ASSERT_TRUE(Start(0));
  // The folder tree is built in the second stage of the start.
  ASSERT_TRUE(LogHas("Tools Init OK"));
  CSAlbumPage* page = m_pWnd->m_pAlbumPage;
  ASSERT_TRUE(page);
  CSFolderPage& folders = page->m_FolderPage;
  ASSERT_TRUE(folders.GotoPathAsString(wxString::FromUTF8(pictures + "Beach/")));
  ASSERT_TRUE(Pump([&] { return folders.m_Tag.IsVisible(false) && page->m_PhotoList.GetItemCount() == 8; }));
  // Home, Pictures, Beach.
  EXPECT_EQ(folders.m_Tag.m_rgTags.size(), 3u);
  // The start went to the stored album folder, Pictures, first.
  EXPECT_EQ(folders.m_rgHistory.size(), 2u);
  EXPECT_TRUE(folders.m_btnBack.IsEnable());
  EXPECT_FALSE(folders.m_btnForward.IsEnable());
  EXPECT_TRUE(folders.m_btnUp.IsEnable());
  EXPECT_TRUE(folders.m_btnFav.IsEnable());

  const auto row = [&](const char* name) {
    for (int i = 0; i < folders.m_Tree.GetRowCount(); ++i) {
      if (std::wcscmp(folders.m_Tree.m_rgItems[size_t(i)].pNode->m_strName.c_str(), Utf8ToWide(name).c_str()) == 0)
        return i;
    }
    return -1;
  };
  for (const auto& f : kFolders) ASSERT_GE(row(f.name), 0) << f.name;
  // Each count draws its own digits over the same folder icon; a folder without photos has none.
  // Until the render thread has drawn them.
  std::vector<uint32_t> seven, fortyTwo, plus;
  Pump([&] {
    seven = IconPixels(folders.m_Tree, row("Beach"));
    fortyTwo = IconPixels(folders.m_Tree, row("Birthday"));
    plus = IconPixels(folders.m_Tree, row("Garden"));
    return seven != fortyTwo && seven != plus && fortyTwo != plus;
  });
  EXPECT_NE(seven, fortyTwo);
  EXPECT_NE(seven, plus);
  EXPECT_NE(fortyTwo, plus);

  if (const char* shot = std::getenv("VELMORA_FOLDER_PAGE_PNG")) {
    const CSprite& frame = page->m_FolderFrame;
    EXPECT_TRUE(SaveScreenRegion(m_pWnd, frame.ClientToTop(Rect(0, 0, frame.m_rectInParent.width, frame.m_rectInParent.height)), shot));
  }
}
}  // namespace
