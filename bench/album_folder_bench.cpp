// Opening a folder of 2,000 generated 24-megapixel camera JPEGs (each with a 160-pixel EXIF
// thumbnail) in the album's photo list at 1920 x 1080, with both thumbnail loaders running:
// how soon the first screen shows its thumbnails, how soon every photo has one when the list is
// paged down a screen at a time as each screen completes, and how soon every thumbnail has
// been decoded from the pixels. vipsthumbnail (libvips-tools), when installed, makes size-200
// thumbnails of the first screen's files and of all of them in the same run.
//   build/bench/album_folder_bench
// The files are one encoded picture under 2,000 names (hard links), so the folder takes one
// photo's room; VELMORA_BENCH_PHOTOS sets another count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "Application.h"
#include "BenchFolder.h"
#include "CameraJpeg.h"
#include "CodecPicture.h"
#include "FakeRenderWindow.h"
#include "HelpLoaderThread.h"
#include "RenderWindowHooks.h"
#include "RunCommand.h"
#include "SAlbumPage.h"
#include "STabFrame.h"

namespace fs = std::filesystem;

namespace {
constexpr Rect kWindow{0, 0, 1920 + CSAlbumPage::kLeftWidth, 1080 + CSAlbumPage::kToolBarHeight};
// Far beyond what listing the folder takes.
constexpr double kListingLimitMs = 60000;

int PhotoCount() {
  const char* count = std::getenv("VELMORA_BENCH_PHOTOS");
  return count && std::atoi(count) > 0 ? std::atoi(count) : 2000;
}

// The folder of photos, made once and removed at exit. The album lists folders under the home
// folder, so the run's own folder is its home (and holds the program's data too).
class CAlbumFolder {
 public:
  static CAlbumFolder& Get() {
    static CAlbumFolder folder;
    return folder;
  }
  const std::string& Path() const { return m_album; }
  const std::vector<std::string>& Files() const { return m_files; }

 private:
  CAlbumFolder() {
    if (!m_root.Ready()) std::abort();
    setenv("HOME", m_root.Root().c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    const std::string master = m_root.Path("master.jpg");
    CxImage picture;
    MakeCodecPicture(picture);
    if (!picture.Save(master.c_str(), CXIMAGE_FORMAT_JPG)) std::abort();
    CTarnholtImage8 thumb;
    bool embedded = false;
    unsigned short h = 0, w = 0;
    if (!CImageCodec::LoadThumb(Utf8ToWide(master).c_str(), 160, &thumb, true, &embedded, &h, &w) ||
        !AddExifThumbnail(master, EncodeJpeg(thumb, 85))) {
      std::abort();
    }
    m_album = m_root.Path("album/");
    fs::create_directory(m_album);
    char name[32];
    for (int i = 0; i < PhotoCount(); ++i) {
      std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
      m_files.push_back(m_album + name);
      fs::create_hard_link(master, m_files.back());
    }
  }

  CBenchFolder m_root;
  std::string m_album;
  std::vector<std::string> m_files;
};

// The album page in a tab frame of a fake window whose loaders are the program's.
struct ALBUM {
  CFakeRenderWindow wnd;
  CSTabFrame frame;
  CSAlbumPage page{L"Album"};
  bool ready = false;

  ALBUM() {
    RenderWindowHooks().MakeLoader = [](int index) -> wxThread* { return new CHelpLoaderThread(index); };
    if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()) || !wnd.Create()) return;
    wnd.ActivateWindow(true);
    wnd.SetClientSizeCache(Size(kWindow.width, kWindow.height));
    if (!frame.Create(nullptr, &wnd, 1, kWindow, 2)) return;
    wnd.AddTopSprite(&frame);
    frame.MoveSprite(kWindow);
    if (frame.AddPage(&page) < 0) return;
    page.MoveSprite(0, 0, kWindow.width, kWindow.height);
    // The folder tree, as the main window's second start-up stage makes it.
    if (!page.m_FolderPage.Init()) return;
    wnd.DeliverAll();
    page.m_PhotoList.DisablePosAnimation();
    ready = true;
  }
  ~ALBUM() {
    wnd.EndRegisteredThreads();
    frame.Free(true);
  }
  // One frame of the list, then the loaders' answers.
  void Frame(unsigned int tick) {
    {
      CRenderLock lock(&wnd);
      page.m_PhotoList.OnRender(tick);
    }
    wnd.DeliverAll();
  }
  // The photos from first on that show a thumbnail, up to count of them.
  bool HaveThumbnails(int first, int count) {
    CSAlbumPhotoList& list = page.m_PhotoList;
    CHelpLoaderLocks loaders;
    for (int i = first; i < std::min(first + count, list.GetItemCount()); ++i) {
      if (!list.GetPhotoItem(i)->m_bmp.m_pBuffer) return false;
    }
    return true;
  }
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// vipsthumbnail over the first count files in one process, in milliseconds; one run, as ours
// is one, and long enough to be steady.
double VipsMs(int count) {
  const CAlbumFolder& folder = CAlbumFolder::Get();
  const std::string out = folder.Path() + "../vips";
  fs::create_directories(out);
  std::vector<std::string> args = {"vipsthumbnail", "-s", "200", "-o", out + "/%s.jpg"};
  const auto files = folder.Files().begin();
  args.insert(args.end(), files, files + std::min<ptrdiff_t>(count, ptrdiff_t(folder.Files().size())));
  const double s = RunSeconds(args);
  return s < 0 ? -1 : s * 1000;
}

void BM_OpenAFolderOfCameraPhotos(benchmark::State& state) {
  const CAlbumFolder& folder = CAlbumFolder::Get();
  double firstMs = 0, allMs = 0, preciseMs = 0;
  int screen = 0;
  for (auto _ : state) {
    ALBUM album;
    if (!album.ready) {
      state.SkipWithError("no album");
      return;
    }
    CSAlbumPhotoList& list = album.page.m_PhotoList;
    const CHelpLoaderThread* const second = g_pHelpLoader2.load();
    const long long secondAddress = static_cast<long long>(reinterpret_cast<intptr_t>(second));
    unsigned int tick = 1000;
    const auto start = std::chrono::steady_clock::now();
    // The list fills as the listing's messages arrive; its ".." comes first.
    const int photos = int(folder.Files().size());
    bool listed = album.page.m_FolderPage.GotoPathAsString(wxString::FromUTF8(folder.Path()));
    while (listed && list.GetItemCount() < photos + 1) {
      album.Frame(tick += 16);
      listed = Since(start) < kListingLimitMs;
    }
    if (!listed) {
      state.SkipWithError("the folder did not list");
      return;
    }
    const int rows = list.m_rectInParent.height / list.m_sizeItem.height;
    screen = list.m_nColumns * std::max(rows, 1);
    size_t precise = 0, seen = 0;
    for (int top = 1; top < list.GetItemCount();) {
      album.Frame(tick += 16);
      if (!album.HaveThumbnails(top, screen)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (top == 1) firstMs += Since(start);
      top += screen;
      CSpriteLock lock(&list);
      list.m_ptOrigin.y = ((top - 1) / list.m_nColumns) * list.m_sizeItem.height;
      list.UpdateScrollBar();
      list.SetRedrawFlag();
    }
    allMs += Since(start);
    while (precise < size_t(photos)) {
      const std::vector<SPRITE_MES> posted = album.wnd.PostedTo(&list, SPM_THUMB_LOADED);
      for (; seen < posted.size(); ++seen) precise += posted[seen].lParam == secondAddress;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    preciseMs += Since(start);
  }
  const double n = double(state.iterations());
  state.counters["photos"] = double(folder.Files().size());
  state.counters["screen_photos"] = screen;
  state.counters["first_screen_ms"] = firstMs / n;
  state.counters["all_ms"] = allMs / n;
  state.counters["all_from_pixels_ms"] = preciseMs / n;
  const double vipsFirst = VipsMs(screen), vipsAll = VipsMs(int(folder.Files().size()));
  if (vipsFirst < 0 || vipsAll < 0) {
    state.SetLabel("vipsthumbnail not run");
    return;
  }
  state.counters["vips_first_screen_ms"] = vipsFirst;
  state.counters["vips_all_ms"] = vipsAll;
  state.counters["ours_from_pixels/vips_all"] = preciseMs / n / vipsAll;
}
BENCHMARK(BM_OpenAFolderOfCameraPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the loaders are wxThreads
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
