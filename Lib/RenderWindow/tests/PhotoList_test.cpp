// Photo list: item names, the three sorts, thumbnails requested from a fake loader thread and
// their answers (stale ones ignored), the refresh through the item cache, the badge cursor, and
// a run of all three threads at once for ThreadSanitizer to watch.
#include "PhotoList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "HelpLoaderThread.h"
#include "MemIDList.h"
#include "RenderThread.h"
#include "WaitUntil.h"
#include "WidgetTestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// The first loader with its pictures made up instead of read: every path gets a 120 x 90
// picture, and the paths asked for are counted.
class CFakeLoader : public CHelpLoaderThread {
 public:
  CFakeLoader() : CHelpLoaderThread(0) {}
  int Requests(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rgCount[path];
  }
  int Total() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int total = 0;
    for (const auto& [path, n] : m_rgCount) total += n;
    return total;
  }

 protected:
  bool MakeThumb(HELP_LOAD_TASK& task, bool, CTarnholtImage8* out, bool* usedExifThumb) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_rgCount[task.m_szFilePath];
    }
    *usedExifThumb = false;
    if (!out->Create(120, 90)) return false;
    std::fill_n(out->m_pBuffer, out->m_nTotalPixel, CPixel8(30, 140, 200, 255));
    return true;
  }

 private:
  std::mutex m_mutex;
  std::map<std::wstring, int> m_rgCount;
};

_SYSTEMTIME Time(int year, int month, int day, int hour = 0, int minute = 0) {
  return _SYSTEMTIME{uint16_t(year), uint16_t(month), 0, uint16_t(day), uint16_t(hour), uint16_t(minute), 0, 0};
}

class PhotoListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(list.Create(&parent, nullptr, 12, Rect(0, 0, 460, 400), 2));
    list.MoveSprite(0, 0, 460, 400);
    Adopt(&list);
    m_Root = fs::path(::testing::TempDir()) / ("photolist_" + std::to_string(getpid()));
    fs::create_directories(m_Root);
  }
  void TearDown() override {
    StopLoader();
    std::error_code ec;
    fs::remove_all(m_Root, ec);
  }
  void StartLoader() {
    m_pLoader = new CFakeLoader;
    ASSERT_EQ(m_pLoader->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(m_pLoader->Run(), wxTHREAD_NO_ERROR);
  }
  void StopLoader() {
    if (!m_pLoader) return;
    if (m_pLoader->IsAlive()) m_pLoader->Delete();
    delete m_pLoader;
    m_pLoader = nullptr;
  }
  std::wstring File(const std::string& name, int age = 0) {
    const fs::path path = m_Root / name;
    std::ofstream(path) << "x";
    // Modification times a whole number of days in the past, so that sorts are known.
    const timespec times[2] = {{time(nullptr) - age * 86400, 0}, {time(nullptr) - age * 86400, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return Utf8ToWide(path.string());
  }
  std::string Order() const {
    std::string order;
    for (int i = 0; i < list.GetItemCount(); ++i) order += WideToUtf8(list.GetItem(i)->m_szText) + ",";
    return order;
  }
  bool Loaded(CPhotoItem* item) {
    CHelpLoaderLocks locks;
    return item->m_bmp.m_pBuffer != nullptr;
  }

  CSPhotoList list;
  CFakeLoader* m_pLoader = nullptr;
  fs::path m_Root;
};

TEST_F(PhotoListTest, ItemsAreNamedAfterTheFileOrFolder) {
  const struct {
    int type;
    const wchar_t* path;
    const wchar_t* text;
  } cases[] = {
      {1, L"/photos/2024/IMG_0001.JPG", L"IMG_0001"},
      {4, L"/photos/a.b.png", L"a.b"},
      {1, L"/photos/.hidden.jpg", L".hidden"},
      {CPhotoItem::kFolder, L"/photos/Trip/", L"Trip"},
      {CPhotoItem::kFolder, L"/photos/Trip/../", L".."},
      {CPhotoItem::kFolder, L"/", L"/"},
  };
  for (const auto& c : cases) {
    CPhotoItem* item = list.AddPhotoItem(c.type, c.path);
    ASSERT_NE(item, nullptr) << WideToUtf8(c.path);
    EXPECT_STREQ(item->m_szText, c.text);
    EXPECT_STREQ(item->m_szPath, c.path);
    EXPECT_EQ(item->m_pDefaultBmp, c.type == CPhotoItem::kFolder ? &list.m_bmpFolder : &list.m_bmpNoThumb);
    EXPECT_TRUE(g_MemID.IsMemValid(item->m_nID));
  }
  // A path that does not fit is refused, never shortened.
  EXPECT_EQ(list.AddPhotoItem(1, (L"/" + std::wstring(1100, L'p') + L".jpg").c_str()), nullptr);
  EXPECT_EQ(list.GetItemCount(), int(std::size(cases)));
  // Freed items leave the registry.
  const uint32_t id = list.GetPhotoItem(0)->m_nID;
  list.ResetList();
  EXPECT_FALSE(g_MemID.IsMemValid(id));
}

TEST_F(PhotoListTest, FoldersComeFirstInEverySort) {
  struct ROW {
    int type;
    const wchar_t* path;
    _SYSTEMTIME digitized, taken, file;
  };
  const ROW rows[] = {
      {1, L"/p/cat.jpg", Time(0, 0, 0), Time(2021, 5, 1), Time(2023, 1, 1)},
      {CPhotoItem::kFolder, L"/p/zoo/", Time(0, 0, 0), Time(0, 0, 0), Time(2020, 1, 1)},
      {1, L"/p/Bird.jpg", Time(2022, 3, 4, 10, 30), Time(2019, 1, 1), Time(2022, 1, 1)},
      {1, L"/p/ant.jpg", Time(0, 0, 0), Time(0, 0, 0), Time(2021, 5, 1)},  // no EXIF dates
      {CPhotoItem::kFolder, L"/p/Album/", Time(0, 0, 0), Time(0, 0, 0), Time(2024, 1, 1)},
      {1, L"/p/dog.jpg", Time(0, 0, 0), Time(0, 0, 0), Time(2024, 6, 1)},
  };
  for (const ROW& r : rows) {
    CPhotoItem* item = list.AddPhotoItem(r.type, r.path);
    ASSERT_NE(item, nullptr);
    item->m_ExifInfo.m_timeDigitized = r.digitized;
    item->m_ExifInfo.m_timeTaken = r.taken;
    item->m_ExifInfo.m_timeFile = r.file;
  }
  const struct {
    int type;
    const char* order;
  } cases[] = {
      {CSPhotoList::kByTime, "Album,zoo,ant,cat,Bird,dog,"},  // ant and cat share a minute: by name
      {CSPhotoList::kByModify, "Album,zoo,dog,cat,Bird,ant,"},
      {CSPhotoList::kByName, "Album,zoo,ant,Bird,cat,dog,"},
  };
  for (const auto& c : cases) {
    list.SetSortType(c.type);
    EXPECT_EQ(Order(), c.order) << c.type;
    EXPECT_EQ(list.GetSortType(), c.type);
  }
  // Sorting lays the cells out at once.
  EXPECT_EQ(list.GetItem(5)->m_ptCur, list.GetItem(5)->m_ptTarget);
  EXPECT_EQ(GetTimeCount(Time(0, 5, 5)), 0u);
  EXPECT_EQ(GetTimeCount(Time(2020, 1, 2, 3, 4)), ((2020u * 365 + 31 + 2) * 1440) + 3 * 60 + 4);
}

TEST_F(PhotoListTest, EachSortKeepsTheOrderOfItsComparisonTiesIncluded) {
  struct ROW {
    int type;
    const wchar_t* path;
    _SYSTEMTIME taken, file;
  };
  // Names equal but for case, a prefix, "_" (between the capitals and the small letters),
  // accents, a folder named as a file, equal and missing times.
  const ROW rows[] = {
      {1, L"/p/b.jpg", Time(0, 0, 0), Time(2024, 1, 3)},
      {1, L"/p/B.png", Time(0, 0, 0), Time(2024, 1, 3)},
      {CPhotoItem::kFolder, L"/p/b/", Time(0, 0, 0), Time(2024, 1, 1)},
      {1, L"/p/a_1.jpg", Time(2020, 2, 2), Time(2024, 1, 2)},
      {1, L"/p/aB.jpg", Time(2020, 2, 2), Time(2024, 1, 2)},
      {1, L"/p/A.jpg", Time(0, 0, 0), Time(2024, 1, 3)},
      {1, L"/p/a.tif", Time(2021, 1, 1), Time(2024, 1, 1)},
      {1, L"/p/\u00c9clair.jpg", Time(0, 0, 0), Time(2024, 1, 2)},
      {1, L"/p/\u00e9clair.tif", Time(0, 0, 0), Time(2024, 1, 2)},
      {1, L"/p/eclair.jpg", Time(0, 0, 0), Time(0, 0, 0)},
      {CPhotoItem::kFolder, L"/p/B/", Time(0, 0, 0), Time(2024, 1, 1)},
      {CPhotoItem::kFolder, L"/p/../", Time(0, 0, 0), Time(0, 0, 0)},
  };
  // Three copies of each: more items than a sort puts in order by insertion, and ties that
  // only the order of adding tells apart.
  std::vector<CListItem*> added;
  for (int copy = 0; copy < 3; ++copy) {
    for (const ROW& r : rows) {
      CPhotoItem* item = list.AddPhotoItem(r.type, r.path);
      ASSERT_NE(item, nullptr);
      item->m_ExifInfo.m_timeTaken = r.taken;
      item->m_ExifInfo.m_timeFile = r.file;
      added.push_back(item);
    }
  }
  const auto places = [&](const std::vector<CListItem*>& items) {
    std::vector<size_t> order;
    for (const CListItem* item : items) order.push_back(size_t(std::find(added.begin(), added.end(), item) - added.begin()));
    return order;
  };
  const struct {
    int type;
    int (*compare)(const CPhotoItem*, const CPhotoItem*);
  } cases[] = {
      {CSPhotoList::kByName, PhotoListSortByName},
      {CSPhotoList::kByTime, PhotoListSortByTime},
      {CSPhotoList::kByModify, PhotoListSortByModify},
  };
  for (const auto& c : cases) {
    // From the order of adding each time.
    list.m_rgpItems = added;
    list.m_nSortType = c.type;
    list.Sort();
    std::vector<CListItem*> expected = added;
    std::stable_sort(expected.begin(), expected.end(), [&](const CListItem* a, const CListItem* b) {
      return c.compare(static_cast<const CPhotoItem*>(a), static_cast<const CPhotoItem*>(b)) < 0;
    });
    EXPECT_EQ(places(list.m_rgpItems), places(expected)) << c.type;
  }
}

TEST_F(PhotoListTest, DrawnCellsAskForTheirThumbnailOnceItIsThere) {
  StartLoader();
  CPhotoItem* photo = list.AddPhotoItem(1, L"/p/photo.jpg");
  CPhotoItem* parentDir = list.AddPhotoItem(CPhotoItem::kFolder, L"/p/../");
  CPhotoItem* hidden = list.AddPhotoItem(1, L"/p/.secret.jpg");
  CPhotoItem* folder = list.AddPhotoItem(CPhotoItem::kFolder, L"/p/sub/");
  list.Sort();
  clock.Render(parent);
  ASSERT_TRUE(WaitUntil([&] { return Loaded(photo) && Loaded(folder); }));
  // The loader's answers name the items.
  ASSERT_TRUE(WaitUntil([&] { return wnd.PostedTo(&list, SPM_THUMB_LOADED).size() == 2; }));
  std::vector<uint64_t> answered;
  for (const SPRITE_MES& m : wnd.PostedTo(&list, SPM_THUMB_LOADED)) answered.push_back(m.wParam);
  EXPECT_EQ(std::count(answered.begin(), answered.end(), photo->m_nID), 1);
  // The answer drops the reduced default picture; the next frame reduces the photo's own.
  EXPECT_NE(photo->m_bmpCache.m_pBuffer, nullptr);
  wnd.DeliverAll();
  EXPECT_EQ(photo->m_bmpCache.m_pBuffer, nullptr);
  clock.Render(parent);
  ASSERT_NE(photo->m_bmpCache.m_pBuffer, nullptr);
  EXPECT_EQ(photo->m_bmpCache.GetPixel(40, 40), CPixel8(30, 140, 200, 255));
  // Later frames ask for nothing more; names with a leading dot are never asked for.
  for (int i = 0; i < 3; ++i) {
    list.SetRedrawFlag();
    clock.Render(parent);
  }
  EXPECT_EQ(m_pLoader->Requests(L"/p/photo.jpg"), 1);
  EXPECT_EQ(m_pLoader->Total(), 2);
  EXPECT_FALSE(Loaded(parentDir));
  EXPECT_FALSE(Loaded(hidden));
  EXPECT_EQ(parentDir->m_bmpCache.m_nWidth, 100u);  // its folder picture, reduced
}

TEST_F(PhotoListTest, AnswersForItemsThatWentAreIgnored) {
  CPhotoItem* old = list.AddPhotoItem(1, L"/p/old.jpg");
  const uint32_t oldID = old->m_nID;
  list.ResetList();
  CPhotoItem* fresh = list.AddPhotoItem(1, L"/p/new.jpg");
  list.CaculateItemSize(true);
  clock.Render(parent);
  ASSERT_NE(fresh->m_bmpCache.m_pBuffer, nullptr);
  // A late answer for the freed item, and one for an item that is not in this list.
  CPhotoItem stranger;
  stranger.m_nID = g_MemID.RegisterMemory(&stranger);
  for (uint32_t id : {oldID, stranger.m_nID}) list.PostMessage(SPM_THUMB_LOADED, id, 0, &list);
  wnd.DeliverAll();
  EXPECT_NE(fresh->m_bmpCache.m_pBuffer, nullptr);
  list.PostMessage(SPM_THUMB_LOADED, fresh->m_nID, 0, &list);
  wnd.DeliverAll();
  EXPECT_EQ(fresh->m_bmpCache.m_pBuffer, nullptr);
  g_MemID.InvalidMemory(stranger.m_nID);
}

TEST_F(PhotoListTest, CachedRefreshKeepsUnchangedItemsAndReloadsChangedFiles) {
  const std::wstring same = File("same.jpg", 3), changed = File("changed.jpg", 3), gone = File("gone.jpg", 3);
  const std::wstring upper = File("Case.jpg", 3), folder = Utf8ToWide((m_Root / "sub").string()) + L"/";
  fs::create_directories(m_Root / "sub");
  for (const std::wstring& path : {same, changed, gone, upper, folder}) {
    ASSERT_TRUE(list.TryAddItemByCache(path == folder ? CPhotoItem::kFolder : 1, path.c_str()));
  }
  // As if loaded: a picture and photo data for each.
  std::map<std::wstring, CPhotoItem*> before;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    CPhotoItem* item = list.GetPhotoItem(i);
    ASSERT_TRUE(item->m_bmp.Create(8, 8));
    item->m_ExifInfo.m_FNumber = RATIONAL{28, 10};
    EXPECT_NE(item->m_ExifInfo.m_timeFile.wYear, 0);
    before[item->m_szPath] = item;
  }
  const uint32_t goneID = before[gone]->m_nID;
  File("changed.jpg", 1);  // written again since
  const std::wstring lower = File("case.jpg", 3);  // another file, whose name differs in case only
  list.CacheCurrentList();
  EXPECT_EQ(list.GetItemCount(), 0);
  for (const std::wstring& path : {folder, lower, changed, upper, same}) {
    ASSERT_TRUE(list.TryAddItemByCache(path == folder ? CPhotoItem::kFolder : 1, path.c_str()));
  }
  list.FreeCache();
  EXPECT_FALSE(g_MemID.IsMemValid(goneID));
  EXPECT_TRUE(list.m_rgpCache.empty());
  ASSERT_EQ(list.GetItemCount(), 5);
  std::map<std::wstring, CPhotoItem*> after;
  for (int i = 0; i < list.GetItemCount(); ++i) after[list.GetPhotoItem(i)->m_szPath] = list.GetPhotoItem(i);
  // The unchanged file is the same item with its picture and data.
  EXPECT_EQ(after[same], before[same]);
  EXPECT_NE(after[same]->m_bmp.m_pBuffer, nullptr);
  EXPECT_EQ(after[same]->m_ExifInfo.m_FNumber.denominator, 10);
  EXPECT_EQ(after[upper], before[upper]);
  EXPECT_EQ(after[folder], before[folder]);
  // The rewritten file keeps its item but loads again, with its new time.
  EXPECT_EQ(after[changed], before[changed]);
  EXPECT_EQ(after[changed]->m_bmp.m_pBuffer, nullptr);
  EXPECT_EQ(after[changed]->m_ExifInfo.m_FNumber.denominator, 0);
  EXPECT_EQ(GetTimeCount(after[changed]->m_ExifInfo.m_timeFile), GetTimeCount(CSPhotoList::GetFileLastModifyTime(changed.c_str())));
  // The name in other case is a new item of its own.
  EXPECT_EQ(before.count(lower), 0u);
  EXPECT_STREQ(after[lower]->m_szText, L"case");
  // Modified newest first: the rewritten file leads the files.
  list.SetSortType(CSPhotoList::kByModify);
  EXPECT_EQ(WideToUtf8(list.GetItem(1)->m_szText), "changed");
}

TEST_F(PhotoListTest, ThePointingHandShowsOverTheBadgeAreaOfEveryPhoto) {
  CPhotoItem* badged = list.AddPhotoItem(1, L"/p/a.jpg");
  CPhotoItem* plain = list.AddPhotoItem(1, L"/p/b.jpg");
  badged->m_ExifInfo.m_ExposureTime = RATIONAL{1, 125};
  ASSERT_TRUE(badged->m_bmp.Create(150, 100));
  std::fill_n(badged->m_bmp.m_pBuffer, badged->m_bmp.m_nTotalPixel, CPixel8(10, 10, 10, 255));
  list.CaculateItemSize(true);
  clock.Render(parent);
  const int bw = int(list.m_bmpExif.m_nWidth), bh = int(list.m_bmpExif.m_nHeight);
  for (CPhotoItem* item : {badged, plain}) {
    const Rect badge = item->m_rcExif;
    ASSERT_FALSE(badge.IsEmpty());
    // Both edges are inside.
    EXPECT_EQ(badge.LastCol(), badge.x + bw);
    EXPECT_EQ(badge.LastRow(), badge.y + bh);
    const struct {
      Point at;
      CursorKind kind;
    } cases[] = {{Point(badge.x + 2, badge.y + 2), CursorKind::Hand},
                 {Point(badge.LastCol(), badge.LastRow()), CursorKind::Hand},
                 {Point(badge.LastCol() + 1, badge.LastRow()), CursorKind::Arrow},
                 {Point(badge.x + 2, badge.LastRow() + 1), CursorKind::Arrow}};
    for (const auto& c : cases) {
      EXPECT_TRUE(list.OnSetCursor(c.at));
      EXPECT_EQ(wnd.GetCursorKind(), c.kind) << c.at.x << "," << c.at.y;
    }
  }
  // The badge is drawn only for the photo with exposure data, and only while badges are on.
  const auto area = [&](const CPhotoItem* item) {
    std::vector<CPixel8> pixels;
    for (int y = 0; y < bh; ++y) {
      for (int x = 0; x < bw; ++x) pixels.push_back(At(list, item->m_rcExif.x + x, item->m_rcExif.y + y));
    }
    return pixels;
  };
  const auto withBadge = area(badged), plainWith = area(plain);
  list.m_bShowExif = false;
  list.SetRedrawFlag();
  clock.Render(parent);
  EXPECT_NE(area(badged), withBadge);
  EXPECT_EQ(area(plain), plainWith);
  // Outside the thumbnail modes there is no badge area.
  list.SetShowMode(CListSprite::kSmallThumbs);
  list.CaculateItemSize(true);
  clock.Render(parent);
  EXPECT_TRUE(badged->m_rcExif.IsEmpty());
}

TEST_F(PhotoListTest, ThreeThreadsKeepTheLockOrder) {
  // The user-interface thread fills, empties and switches the list while a render thread
  // draws it and the loader writes pictures; ThreadSanitizer watches the locks.
  StartLoader();
  std::atomic<bool> stop{false};
  std::thread render([&] {
    while (!stop) {
      {
        CRenderLock lock(&wnd);
        parent.OnRender(GetRenderTick());
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < 12; ++round) {
    if (round % 3 == 0) {
      list.ResetList();
    } else {
      list.CacheCurrentList();
    }
    for (int i = 0; i < 30; ++i) {
      const std::wstring path = L"/p/" + std::to_wstring((round * 7 + i) % 40) + L".jpg";
      if (round % 3 == 0) {
        list.AddPhotoItem(1, path.c_str());
      } else {
        list.TryAddItemByCache(1, path.c_str());
      }
    }
    list.FreeCache();
    list.SetShowMode(round % 2 ? CListSprite::kThumbs : CListSprite::kSmallThumbs);
    list.SetSortType(round % 3);
    std::this_thread::sleep_for(5ms);
    wnd.DeliverQueued();
  }
  stop = true;
  render.join();
  StopLoader();
  wnd.DeliverAll();
  EXPECT_GT(list.GetItemCount(), 0);
}
}  // namespace
