// The search page in the running program on a real display, in the album's folder frame beside
// the photo list, over a database of photos from three years, two places and a few keywords:
// the branches as the tree draws them, and a month's photos with their thumbnails. Its picture
// is kept when VELMORA_SEARCH_PAGE_PNG names a file.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "HelpLoaderThread.h"
#include "ImageCodec.h"
#include "SAlbumPage.h"
#include "SSearchPage.h"
#include "StartUpTestSupport.h"
#include "support/PhotoRecords.h"

namespace {
class SearchPageDisplayTest : public StartUpTest {
 protected:
  void TearDown() override {
    StartUpTest::TearDown();
    m_pSearch.reset();
    EmptyPhotoDatabase(g_PhotoDB);
  }
  std::unique_ptr<CSSearchPage> m_pSearch;
};

TEST_F(SearchPageDisplayTest, TheTreeShowsDatesPlacesAndTagsAndAMonthListsItsPhotos) {
  EmptyPhotoDatabase(g_PhotoDB);
  const std::string trip = m_home + "/Pictures/Trip/";
  std::filesystem::create_directories(trip);
  const struct {
    unsigned year, month;
    double latitude, longitude;
    const wchar_t* tags;
  } kPhotos[] = {{2015, 12, 46.95, -7.45, L"snow family"}, {2015, 12, 46.96, -7.44, L"snow"},
                 {2015, 12, 46.99, -7.47, L"family"},      {2015, 7, -33.86, -151.21, L"sea sun"},
                 {2016, 3, 0, 0, L"garden"},                {2016, 7, -33.87, -151.2, L"sea"},
                 {2014, 5, 0, 0, L""},                      {2015, 12, 46.95, -7.46, L"family dog"}};
  int n = 0;
  for (const auto& p : kPhotos) {
    const std::string path = trip + "IMG_" + std::to_string(2000 + n++) + ".jpg";
    std::filesystem::copy_file(m_program + "/samples/sample.jpg", path);
    PHOTO_DATA head{};
    head.byImageType = IMAGE_TYPE_JPEG;
    head.wWidth = 640;
    head.wHeight = 480;
    head.SetDate(PackedPhotoDate(p.year, p.month, 10, true));
    head.dLatitude = p.latitude;
    head.dLongitude = p.longitude;
    ASSERT_TRUE(g_PhotoDB.PushBack(PhotoRecord(head, Utf8ToWide(path), p.tags).data()));
  }
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  CSAlbumPage* page = m_pWnd->m_pAlbumPage;
  ASSERT_TRUE(page);

  m_pSearch = std::make_unique<CSSearchPage>();
  CSSearchPage& search = *m_pSearch;
  search.SetName(L"Search");
  search.SetPhotoList(&page->m_PhotoList);
  page->m_PhotoList.SetSearchPage(&search);
  ASSERT_GE(page->m_FolderFrame.AddPage(&search), 0);
  ASSERT_TRUE(page->m_FolderFrame.SetCurPage(&search, true));
  EXPECT_FALSE(search.m_Progress.IsVisible(false));

  ASSERT_EQ(search.m_pTimeRoot->m_rgpChildren.size(), 3u);
  CTreeNode* const year = search.m_pTimeRoot->m_rgpChildren[1];
  {
    // The render thread draws the rows by these flags, as the tree's own expand does.
    CSpriteLock lock(&search.m_Tree);
    for (CSearchNode* branch : {search.m_pTimeRoot, search.m_pGPSRoot, search.m_pTagRoot}) branch->m_bExpanded = true;
    year->m_bExpanded = true;
    search.m_pGPSRoot->m_rgpChildren[0]->m_bExpanded = true;
  }
  search.RefreshTree();
  CTreeNode* const december = year->m_rgpChildren.back();
  EXPECT_STREQ(december->m_strName.c_str(), Str(L"Dec"));
  search.m_Tree.SelectItem(december, true);
  ASSERT_TRUE(Pump([&] { return search.m_pCurNode == december && page->m_PhotoList.GetItemCount() == 4; }));
  EXPECT_EQ(search.m_pCurNode->m_nFound, 4u);
  EXPECT_TRUE(search.m_ToolPanel.GetItem(CSSearchPage::kRefresh)->bEnabled);
  EXPECT_FALSE(search.m_ToolPanel.GetItem(CSSearchPage::kNamePlace)->bEnabled);
  // The thumbnails load from the files the records name, on loaders at the lowest priority: on
  // a busy machine they wait behind everything else, so the bound is Pump's own.
  ASSERT_TRUE(Pump([&] {
    CHelpLoaderLocks loaders;
    for (int i = 0; i < page->m_PhotoList.GetItemCount(); ++i) {
      if (!page->m_PhotoList.GetPhotoItem(i)->m_bmp.m_pBuffer) return false;
    }
    return true;
  }));

  if (const char* shot = std::getenv("VELMORA_SEARCH_PAGE_PNG")) {
    EXPECT_TRUE(SaveSettledScreen(
        shot, ScreenGeometry(m_pWnd, page->ClientToTop(Rect(0, 0, page->m_rectInParent.width, page->m_rectInParent.height)))));
  }
}
}  // namespace
