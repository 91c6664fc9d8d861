/*
 * Runs two thumbnail loader threads against a fake window and checks what reaches a list sprite. A
 * test queues a request with HelpLoad on one loader, which fills the item's thumbnail and posts
 * SPM_THUMB_LOADED; the fake window keeps these messages. Because the work happens on other
 * threads, a test calls Drain, which queues a sentinel request and waits for its message, before
 * judging results, and holds CHelpLoaderLocks while it reads thumbnails. Subclasses override
 * MakeThumb to stop or fail a decode at a chosen moment. Folder pictures and slot pasting are
 * tested by direct calls on the test's own thread.
 */
#include "HelpLoaderThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Application.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "RenderWindowHooks.h"
#include "MessageSprite.h"
#include "WaitUntil.h"
#include "support/JpegFixtures.h"

namespace fs = std::filesystem;
using testfiles::CTempFile;

namespace {
using namespace std::chrono_literals;

// A list item as the photo list keeps it: registered, with a thumbnail and photo data.
struct CItem {
  // A request carries this id beside the raw thumbnail pointer. The destructor's body runs before
  // the members go, so the id is already invalid when the pixel buffer is freed.
  CItem() : nID(g_MemID.RegisterMemory(this)) {}
  ~CItem() { g_MemID.InvalidMemory(nID); }
  uint32_t nID;
  CTarnholtImage8 thumb;
  CMetaData::EXIF_INFO exif;
};

// Dropped as the list drops it: under both loader locks.
void DestroyItem(std::unique_ptr<CItem>& item) {
  CHelpLoaderLocks locks;
  item.reset();
}

// Gives each small index its own opaque colour: 0 is (40, 200, 0), 1 is (100, 150, 30), 2 is (160,
// 100, 60). Keep i between 0 and 3, since 4 would make red 280 and wrap in uint8_t.
CPixel8 Solid(int i) { return CPixel8(uint8_t(40 + 60 * i), uint8_t(200 - 50 * i), uint8_t(30 * i), 255); }

void SavePicture(const fs::path& path, uint32_t w, uint32_t h, CPixel8 colour) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(w, h));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, colour);
  ASSERT_TRUE(image.SaveToFile(Utf8ToWide(path.string()).c_str(), true));
}

// Both loaders running for a fake window, a list sprite to tell, and a skin folder with a
// 200 x 200 grey folder picture.
class HelpLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters in place, so the pattern must be
    // writable and m_Root is set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "loader-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern;
    fs::create_directories(m_Root / "skin");
    SavePicture(m_Root / "skin" / "folderthumb.png", 200, 200, kFolderGrey);
    // The skin path is global state shared with other tests. The whole array is saved, and
    // TearDown writes the same number of elements back.
    std::wmemcpy(m_szOldSkin, g_App.m_Skin.m_szSkinPath, std::size(m_szOldSkin));
    const std::wstring skin = Utf8ToWide((m_Root / "skin").string()) + L"/";
    std::wmemcpy(g_App.m_Skin.m_szSkinPath, skin.c_str(), skin.size() + 1);
    ASSERT_TRUE(m_List.Create(nullptr, &m_Wnd, 7, Rect(0, 0, 16, 16), 10));
    SavePicture(m_Root / "sentinel.png", 8, 8, Solid(0));
  }
  void TearDown() override {
    // The loaders end before the list is freed, because their queued tasks still point at it. A
    // pointer is null in tests that never call Start, and a loader that a test has already ended
    // only needs its object deleted.
    for (CHelpLoaderThread* loader : {m_pFirst, m_pSecond}) {
      if (!loader) continue;
      if (loader->IsAlive()) loader->Delete();
      delete loader;
    }
    m_List.Free(false);
    std::wmemcpy(g_App.m_Skin.m_szSkinPath, m_szOldSkin, std::size(m_szOldSkin));
    // With an error code, remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(m_Root, ec);
  }

  void Start(CHelpLoaderThread* first, CHelpLoaderThread* second) {
    // Both pointers are stored before anything can fail, so TearDown deletes the loaders even when
    // an ASSERT leaves this method early.
    m_pFirst = first;
    m_pSecond = second;
    for (CHelpLoaderThread* loader : {first, second}) {
      ASSERT_EQ(loader->Create(), wxTHREAD_NO_ERROR);
      ASSERT_EQ(loader->Run(), wxTHREAD_NO_ERROR);
    }
  }
  void StartPlain() { Start(new CHelpLoaderThread(0), new CHelpLoaderThread(1)); }

  std::vector<SPRITE_MES> Messages() const { return m_Wnd.PostedTo(&m_List, SPM_THUMB_LOADED); }
  bool HasMessage(uint32_t wParam) const {
    for (const SPRITE_MES& m : Messages())
      if (m.wParam == wParam) return true;
    return false;
  }
  // Every request queued on the loader before this one has been served once it returns.
  void Drain(CHelpLoaderThread* loader) {
    // Each drain has its own mark, 1000000, then 1000001 and so on, so the message of an earlier
    // drain cannot end this wait.
    const uint32_t mark = kSentinel + m_nSentinels++;
    auto item = std::make_unique<CItem>();
    // The fixture keeps the sentinel items because the loader writes through a pointer to their
    // thumbnails. The vector holds unique_ptrs, so its growth moves the pointers and leaves the
    // items where they are.
    m_rgSentinel.push_back(std::move(item));
    ASSERT_TRUE(loader->HelpLoad(m_rgSentinel.back()->nID, &m_rgSentinel.back()->thumb, HELP_LOAD_TASK::kQuick,
                                 Utf8ToWide((m_Root / "sentinel.png").string()).c_str(), &m_List, mark, nullptr));
    // The sentinel picture must be readable: a file that fails to decode posts no message, and
    // this wait would not succeed.
    ASSERT_TRUE(WaitUntil([&] { return HasMessage(mark); }));
  }
  // A loader puts its own address in lParam, which is how tests tell the two loaders' messages
  // apart.
  long long Address(const CHelpLoaderThread* loader) const {
    return static_cast<long long>(reinterpret_cast<intptr_t>(loader));
  }
  // Messages other than the drains'.
  std::vector<SPRITE_MES> Results() const {
    // A test's own wParam must stay below kSentinel. So must item ids, because the second pass
    // posts the item's id as wParam.
    std::vector<SPRITE_MES> out;
    for (const SPRITE_MES& m : Messages())
      if (m.wParam < kSentinel) out.push_back(m);
    return out;
  }

  static constexpr uint32_t kSentinel = 1000000;
  static constexpr CPixel8 kFolderGrey{128, 128, 128, 255};
  CFakeRenderWindow m_Wnd;
  CMessageSprite m_List;
  CHelpLoaderThread* m_pFirst = nullptr;
  CHelpLoaderThread* m_pSecond = nullptr;
  std::vector<std::unique_ptr<CItem>> m_rgSentinel;
  uint32_t m_nSentinels = 0;
  fs::path m_Root;
  wchar_t m_szOldSkin[512];
};

// A 300 x 100 JPEG whose EXIF block holds a 160 x 120 thumbnail: the two passes give
// thumbnails of different shapes.
CTempFile JpegWithExifThumbnail(const std::string& name) {
  // The shapes are 4:3 for the embedded thumbnail and 3:1 for the picture. Fitted to 200 wide they
  // become 200 x 150 and 200 x 66, so the height shows which pass made a thumbnail.
  ExifData* exif = testfiles::ExifWithThumbnail(testfiles::JpegBytes(160, 120, testfiles::Gradient(160, 120), 90),
                                                EXIF_BYTE_ORDER_INTEL);
  CTempFile file = testfiles::JpegFileWithExif(name, testfiles::JpegBytes(300, 100, testfiles::Gradient(300, 100), 90),
                                               exif);
  exif_data_unref(exif);
  return file;
}

// One request on the first loader leads to work on both. The quick pass answers with the caller's
// wParam, 77, and the precise pass on the second loader answers with the item's id.
TEST_F(HelpLoaderTest, AJpegWithAnExifThumbnailGetsAQuickThenAPrecisePass) {
  StartPlain();
  const CTempFile jpeg = JpegWithExifThumbnail("two_passes.jpg");
  auto item = std::make_unique<CItem>();
  ASSERT_TRUE(m_pFirst->HelpLoad(item->nID, &item->thumb, HELP_LOAD_TASK::kQuick, jpeg.Wide().c_str(), &m_List, 77,
                                 &item->exif));
  ASSERT_TRUE(WaitUntil([&] { return Results().size() == 2; }));
  // The wait above ends as soon as two messages are there; draining the second loader gives a
  // surplus third one time to show up.
  Drain(m_pSecond);
  const std::vector<SPRITE_MES> got = Results();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lParam, Address(m_pFirst));
  EXPECT_EQ(got[0].wParam, 77u);
  EXPECT_EQ(got[1].lParam, Address(m_pSecond));
  EXPECT_EQ(got[1].wParam, item->nID);
  EXPECT_EQ(got[0].pSender, &m_List);
  // The precise thumbnail has the picture's own shape, not the embedded one's.
  CHelpLoaderLocks locks;
  // 300 x 100 is scaled by 200 / 300, and the height of 66.67 is cut to 66.
  EXPECT_EQ(item->thumb.m_nWidth, 200u);
  EXPECT_EQ(item->thumb.m_nHeight, 66u);
  // The photo data came with the first pass.
  EXPECT_EQ(item->exif.m_wWidth, 300u);
  EXPECT_EQ(item->exif.m_wHeight, 100u);
}

TEST_F(HelpLoaderTest, OtherFilesGetOneMessageAndAServedItemIsNotLoadedAgain) {
  StartPlain();
  const CTempFile jpeg("plain.jpg", testfiles::JpegBytes(300, 100, testfiles::Gradient(300, 100), 90));
  SavePicture(m_Root / "picture.png", 50, 100, Solid(1));
  SavePicture(m_Root / "picture.tga", 40, 40, Solid(2));
  const std::wstring paths[] = {jpeg.Wide(), Utf8ToWide((m_Root / "picture.png").string()),
                                Utf8ToWide((m_Root / "picture.tga").string())};
  std::vector<std::unique_ptr<CItem>> items;
  for (uint32_t i = 0; i < 3; ++i) {
    items.push_back(std::make_unique<CItem>());
    // Asked twice before the first is served: the second finds the thumbnail made.
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_TRUE(m_pFirst->HelpLoad(items[i]->nID, &items[i]->thumb, HELP_LOAD_TASK::kQuick, paths[i].c_str(), &m_List,
                                     i, nullptr));
    }
  }
  // The first loader is drained before the second, since it is the one that can hand work on. In
  // the other order, a late precise pass could be missed.
  Drain(m_pFirst);
  Drain(m_pSecond);
  const std::vector<SPRITE_MES> got = Results();
  ASSERT_EQ(got.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // One loader serves its queue in order, so the messages arrive in the order of the requests,
    // and the six requests give only three.
    EXPECT_EQ(got[i].wParam, i);
    EXPECT_EQ(got[i].lParam, Address(m_pFirst));
  }
  CHelpLoaderLocks locks;
  EXPECT_EQ(items[0]->thumb.m_nWidth, 200u);
  // A small PNG keeps its size; a TGA is enlarged.
  EXPECT_EQ(items[1]->thumb.m_nWidth, 50u);
  EXPECT_EQ(items[1]->thumb.m_nHeight, 100u);
  EXPECT_EQ(items[2]->thumb.m_nWidth, 200u);
}

// A first loader that stops after each decode until the test lets it go on.
class CGatedLoader : public CHelpLoaderThread {
 public:
  CGatedLoader() : CHelpLoaderThread(0) {}
  // Returns at once if the decode is already done. The flag is never cleared, so only the first
  // decode can be waited for.
  void WaitDecoded() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bDecoded; });
  }
  // Holds the loader thread's value only after WaitDecoded has returned; before that it is the
  // initial 0.
  int Niceness() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nNice;
  }
  // The flag stays set, so later decodes, such as a drain's sentinel, pass straight through. A
  // test must get here before TearDown, because Delete waits for the thread and the thread waits
  // in MakeThumb.
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReleased = true;
    m_cv.notify_all();
  }

 protected:
  // The real decode runs first, without the mutex. The thread then stops with a finished picture
  // that has not yet been stored in the item, which is the moment the test needs.
  bool MakeThumb(HELP_LOAD_TASK& task, bool precise, CTarnholtImage8* out, bool* usedExifThumb) override {
    const bool made = CHelpLoaderThread::MakeThumb(task, precise, out, usedExifThumb);
    std::unique_lock<std::mutex> lock(m_mutex);
    // On Linux the nice value belongs to the single thread, so it has to be read here, on the
    // loader's own thread, by its thread id.
    m_nNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    m_bDecoded = true;
    m_cv.notify_all();
    // Waiting gives up the mutex, so the test thread can enter WaitDecoded, Niceness and Release
    // meanwhile.
    m_cv.wait(lock, [this] { return m_bReleased; });
    return made;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bDecoded = false;
  bool m_bReleased = false;
  int m_nNice = 0;
};

TEST_F(HelpLoaderTest, AnItemDestroyedDuringItsDecodeGetsNoWriteAndNoMessage) {
  auto* gated = new CGatedLoader;
  Start(gated, new CHelpLoaderThread(1));
  const CTempFile jpeg = JpegWithExifThumbnail("destroyed.jpg");
  auto item = std::make_unique<CItem>();
  // The id is copied because the item can no longer be read once it is destroyed.
  const uint32_t id = item->nID;
  ASSERT_TRUE(m_pFirst->HelpLoad(id, &item->thumb, HELP_LOAD_TASK::kQuick, jpeg.Wide().c_str(), &m_List, 5,
                                 &item->exif));
  gated->WaitDecoded();
  // Loaders run at the lowest priority.
  EXPECT_EQ(gated->Niceness(), 19);
  // Freed memory: a write into it is a heap use after free under AddressSanitizer.
  DestroyItem(item);
  gated->Release();
  Drain(m_pFirst);
  Drain(m_pSecond);
  EXPECT_TRUE(Results().empty());
  EXPECT_FALSE(g_MemID.IsMemValid(id));
}

TEST_F(HelpLoaderTest, AnUnreadableFileGetsTheFailurePictureAndNoMessage) {
  StartPlain();
  const CTempFile broken("broken.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  CItem plain;
  ASSERT_TRUE(
      m_pFirst->HelpLoad(plain.nID, &plain.thumb, HELP_LOAD_TASK::kQuick, broken.Wide().c_str(), &m_List, 1, nullptr));
  // The first request must be served before SetFailImage is called, or it might already get the
  // failure picture.
  Drain(m_pFirst);
  CTarnholtImage8 unknown;
  ASSERT_TRUE(unknown.Create(20, 10));
  std::fill_n(unknown.m_pBuffer, unknown.m_nTotalPixel, Solid(2));
  m_pFirst->SetFailImage(&unknown);
  CItem pictured;
  ASSERT_TRUE(m_pFirst->HelpLoad(pictured.nID, &pictured.thumb, HELP_LOAD_TASK::kQuick, broken.Wide().c_str(), &m_List,
                                 2, nullptr));
  Drain(m_pFirst);
  EXPECT_TRUE(Results().empty());

  CHelpLoaderLocks locks;
  // Without a failure picture: a cleared 200 x 200 square.
  ASSERT_EQ(plain.thumb.m_nWidth, 200u);
  ASSERT_EQ(plain.thumb.m_nHeight, 200u);
  EXPECT_TRUE(std::all_of(plain.thumb.m_pBuffer, plain.thumb.m_pBuffer + plain.thumb.m_nTotalPixel,
                          [](const CPixel8& p) { return p == CPixel8(); }));
  // The failure picture keeps its own 20 x 10 size and is not enlarged to 200.
  EXPECT_EQ(pictured.thumb.m_nWidth, 20u);
  EXPECT_EQ(pictured.thumb.GetPixel(3, 3), Solid(2));
}

// A second loader whose full decodes all fail.
class CFailingPreciseLoader : public CHelpLoaderThread {
 public:
  CFailingPreciseLoader() : CHelpLoaderThread(1) {}

 protected:
  bool MakeThumb(HELP_LOAD_TASK& task, bool precise, CTarnholtImage8* out, bool* usedExifThumb) override {
    // A precise pass fails without touching the output. Quick tasks still reach the real decode,
    // and Drain depends on that for this loader too.
    return !precise && CHelpLoaderThread::MakeThumb(task, precise, out, usedExifThumb);
  }
};

TEST_F(HelpLoaderTest, AFailedPrecisePassKeepsTheQuickThumbnail) {
  Start(new CHelpLoaderThread(0), new CFailingPreciseLoader);
  const CTempFile jpeg = JpegWithExifThumbnail("precise_fails.jpg");
  CItem item;
  ASSERT_TRUE(
      m_pFirst->HelpLoad(item.nID, &item.thumb, HELP_LOAD_TASK::kQuick, jpeg.Wide().c_str(), &m_List, 3, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return !Results().empty(); }));
  Drain(m_pSecond);
  // A failed precise pass posts nothing, so the quick pass's message stays the only one.
  EXPECT_EQ(Results().size(), 1u);
  CHelpLoaderLocks locks;
  // The embedded 160 x 120 thumbnail, fitted.
  EXPECT_EQ(item.thumb.m_nWidth, 200u);
  EXPECT_EQ(item.thumb.m_nHeight, 150u);
}

TEST_F(HelpLoaderTest, FolderPictureSlots) {
  const fs::path folder = m_Root / "album";
  fs::create_directories(folder / "sub");
  for (int i = 0; i < 3; ++i) SavePicture(folder / ("p" + std::to_string(i) + ".png"), 128, 128, Solid(i));
  SavePicture(folder / "panorama.png", 256, 64, CPixel8(255, 0, 255, 255));
  // The hidden file, the subfolder's picture, the raw file and the link are decoys. Any of them
  // taken as a picture would bring in a foreign colour or fill slot 3.
  SavePicture(folder / ".hidden.png", 128, 128, CPixel8(0, 255, 255, 255));
  SavePicture(folder / "sub" / "inner.png", 128, 128, CPixel8(0, 255, 255, 255));
  std::ofstream(folder / "camera.dng") << "not decoded";
  fs::create_symlink(folder / "p0.png", folder / "link.png");

  CHelpLoaderThread loader(0);
  CTarnholtImage8 picture;
  ASSERT_TRUE(loader.LoadFolderThumbnail(Utf8ToWide(folder.string()).c_str(), &picture));
  ASSERT_EQ(picture.m_nWidth, 200u);
  // A point only slot 0 covers, then points where slots 1 and 2 lie on top. The folder's
  // order decides which picture takes which slot; the three take the first three.
  std::set<uint32_t> colours;
  // Going by 64 x 64 thumbnails with corners at (130, 57), (106, 73) and (82, 89), the second
  // point lies in slots 0 and 1 and the third in all three. The later slot must therefore be
  // painted over the earlier one.
  for (const Point p : {Point(190, 60), Point(166, 76), Point(142, 92)}) {
    const CPixel8 c = picture.GetPixel(uint32_t(p.x), uint32_t(p.y));
    colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  }
  // These are Solid(0) to Solid(2) packed as RGB: (40, 200, 0) gives 0x28C800. A set makes the
  // check independent of the folder's order.
  EXPECT_EQ(colours, (std::set<uint32_t>{0x28C800, 0x64961E, 0xA0643C}));
  // Slot 3 stays free: the panorama took none, and nothing else was listed.
  EXPECT_EQ(picture.GetPixel(118, 160), kFolderGrey);
  EXPECT_EQ(picture.GetPixel(10, 10), kFolderGrey);

  EXPECT_FALSE(loader.LoadFolderThumbnail(Utf8ToWide((m_Root / "missing").string()).c_str(), &picture));
}

TEST_F(HelpLoaderTest, ASmallFolderPictureStaysBare) {
  // Replaces the 200 x 200 picture from SetUp. The folder still loads successfully, but p.png is
  // not pasted onto so small a base.
  SavePicture(m_Root / "skin" / "folderthumb.png", 100, 100, kFolderGrey);
  const fs::path folder = m_Root / "album";
  fs::create_directories(folder);
  SavePicture(folder / "p.png", 128, 128, Solid(1));
  CHelpLoaderThread loader(0);
  CTarnholtImage8 picture;
  ASSERT_TRUE(loader.LoadFolderThumbnail(Utf8ToWide(folder.string()).c_str(), &picture));
  ASSERT_EQ(picture.m_nWidth, 100u);
  EXPECT_TRUE(std::all_of(picture.m_pBuffer, picture.m_pBuffer + picture.m_nTotalPixel,
                          [](const CPixel8& p) { return p == kFolderGrey; }));
}

// Each slot moves its 64 x 64 box by (-24, +16) from slot 0 at (130, 57), so slot 3 starts at (58,
// 105). A smaller thumbnail is centred in its box: 64 x 32 starts at y = 57 + (64 - 32) / 2 = 73.
// One side over 64 or as short as 20 is refused, while slot 5 reports success and draws nothing.
TEST(PasteThumbToTest, Slots) {
  const struct {
    int slot;
    uint32_t w, h;
    bool pasted;
    Point at;  // the thumbnail's top-left corner when pasted
  } cases[] = {
      {0, 64, 64, true, {130, 57}},  {1, 64, 64, true, {106, 73}}, {2, 64, 64, true, {82, 89}},
      {3, 64, 64, true, {58, 105}},  {0, 64, 32, true, {130, 73}}, {0, 32, 64, true, {146, 57}},
      {0, 65, 30, false, {}},        {0, 64, 20, false, {}},       {0, 20, 64, false, {}},
      {5, 64, 64, true, {-1, -1}},
  };
  for (const auto& c : cases) {
    CTarnholtImage8 dest, thumb;
    ASSERT_TRUE(dest.Create(200, 200));
    std::fill_n(dest.m_pBuffer, dest.m_nTotalPixel, CPixel8(0, 0, 0, 255));
    ASSERT_TRUE(thumb.Create(c.w, c.h));
    std::fill_n(thumb.m_pBuffer, thumb.m_nTotalPixel, CPixel8(255, 255, 255, 255));
    EXPECT_EQ(CHelpLoaderThread::PasteThumbTo(c.slot, &thumb, &dest, 64), c.pasted) << c.slot << " " << c.w;
    uint32_t white = 0;
    Point first(-1, -1);
    for (uint32_t y = 0; y < 200; ++y) {
      for (uint32_t x = 0; x < 200; ++x) {
        if (dest.GetPixel(x, y).r != 255) continue;
        // Rows are scanned from the top and each from the left, so the first white pixel is the
        // thumbnail's top-left corner. It stays (-1, -1) when nothing was drawn.
        if (!white++) first = Point(int(x), int(y));
      }
    }
    if (c.pasted) {
      EXPECT_EQ(first, c.at) << c.slot << " " << c.w;
      EXPECT_EQ(white, c.at.x < 0 ? 0u : c.w * c.h);
    } else {
      EXPECT_EQ(white, 0u);
    }
  }
  CTarnholtImage8 small, thumb, empty;
  ASSERT_TRUE(small.Create(197, 200));
  ASSERT_TRUE(thumb.Create(10, 10));
  // A destination 197 wide still counts as success. With the same destination an empty thumbnail
  // is refused, so that check comes first.
  EXPECT_TRUE(CHelpLoaderThread::PasteThumbTo(0, &thumb, &small, 64));
  EXPECT_FALSE(CHelpLoaderThread::PasteThumbTo(0, &empty, &small, 64));
}

TEST_F(HelpLoaderTest, AskedToEndEachLoaderEndsAfterTheTaskInHand) {
  StartPlain();
  EXPECT_EQ(g_pHelpLoader.load(), m_pFirst);
  EXPECT_EQ(g_pHelpLoader2.load(), m_pSecond);
  SavePicture(m_Root / "p.png", 64, 64, Solid(1));
  std::vector<std::unique_ptr<CItem>> items;
  // Fifty requests are meant to outlast the time until Delete, so that some are still queued when
  // the loader is told to end.
  for (int i = 0; i < 50; ++i) {
    items.push_back(std::make_unique<CItem>());
    ASSERT_TRUE(m_pFirst->HelpLoad(items.back()->nID, &items.back()->thumb, HELP_LOAD_TASK::kQuick,
                                   Utf8ToWide((m_Root / "p.png").string()).c_str(), &m_List, i, nullptr));
  }
  // Delete returns once the thread has ended: what was still queued is dropped.
  for (CHelpLoaderThread* loader : {m_pFirst, m_pSecond}) {
    EXPECT_EQ(loader->Delete(), wxTHREAD_NO_ERROR);
    EXPECT_FALSE(loader->IsAlive());
  }
  EXPECT_EQ(g_pHelpLoader.load(), nullptr);
  EXPECT_EQ(g_pHelpLoader2.load(), nullptr);
  EXPECT_TRUE(m_Wnd.Threads().empty());
  EXPECT_LT(Results().size(), 50u);
  // Refused kinds and paths that do not fit queue nothing.
  CItem item;
  // Both loaders have ended by now, so only the return value of these calls is checked.
  EXPECT_FALSE(m_pFirst->HelpLoad(item.nID, &item.thumb, 4, L"/x.jpg", &m_List, 0, nullptr));
  EXPECT_FALSE(m_pFirst->HelpLoad(item.nID, &item.thumb, HELP_LOAD_TASK::kQuick, std::wstring(1024, L'a').c_str(),
                                  &m_List, 0, nullptr));
}

TEST(HelpLoaderWindowTest, TheWindowStartsBothLoadersAndItsCloseEndsThem) {
  const CRenderWindowHooks saved = RenderWindowHooks();
  InstallApplicationHooks();
  const auto makeLoader = RenderWindowHooks().MakeLoader;
  // Installing the application's hooks replaces the global set. Only its MakeLoader is kept and
  // the rest is put back, so the window starts real loaders while its other hooks stay as they
  // were.
  RenderWindowHooks() = saved;
  RenderWindowHooks().MakeLoader = makeLoader;
  {
    CFakeRenderWindow wnd;
    ASSERT_TRUE(wnd.Create());
    EXPECT_NE(g_pHelpLoader.load(), nullptr);
    EXPECT_NE(g_pHelpLoader2.load(), nullptr);
    // Registered before they run: a close right away still ends them.
    EXPECT_EQ(wnd.Threads().size(), 2u);
    // The checks follow without any waiting, so the close must not return before both threads have
    // ended.
    wnd.CloseWindow();
    EXPECT_EQ(g_pHelpLoader.load(), nullptr);
    EXPECT_EQ(g_pHelpLoader2.load(), nullptr);
    EXPECT_TRUE(wnd.Threads().empty());
  }
  RenderWindowHooks() = saved;
}

}  // namespace
