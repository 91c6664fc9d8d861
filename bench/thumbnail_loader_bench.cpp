// The album's thumbnail loaders over a folder of 12-megapixel photos that carry an EXIF
// thumbnail: how soon every item shows its quick thumbnail (the first loader, from the
// embedded thumbnail), and how long until the second loader has replaced them all with
// thumbnails decoded from the pixels. The quick pass must come well before the precise one.
//   build/bench/thumbnail_loader_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "CameraJpeg.h"
#include "FakeRenderWindow.h"
#include "HelpLoaderThread.h"
#include "ImageCodec.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
// The picture is defined in fractions of its width and height, so this 4:3 size and the 160 x 120
// thumbnail show the same scene.
constexpr uint32_t kWidth = 4000, kHeight = 3000;
constexpr int kPhotos = 16;

// Empty until Photos() has run. main() takes the folder to delete from the first path, so every
// path here must lie directly in that folder.
std::vector<std::wstring> g_Photos;

void Picture(CTarnholtImage8& image, uint32_t w, uint32_t h) {
  if (!image.Create(w, h)) std::abort();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double fx = double(x) / w, fy = double(y) / h;
      // The casts need no clamping: red stays within 20 to 220, green within 30 to 210, and blue
      // below 255 because fx and fy stay below 1.
      image.PutPixel(x, y, CPixel8(uint8_t(120 + 100 * std::sin(9 * fx + 4 * fy)),
                                   uint8_t(120 + 90 * std::cos(7 * fy - 3 * fx)), uint8_t(255 * fx * fy), 255));
    }
}

// The photos, written once: the same picture under several names, each with a 160 x 120
// embedded thumbnail.
const std::vector<std::wstring>& Photos() {
  // A filled list means the files exist, so later calls skip the costly encoding.
  if (!g_Photos.empty()) return g_Photos;
  CTarnholtImage8 big, small;
  Picture(big, kWidth, kHeight);
  Picture(small, 160, 120);
  const std::string jpeg = EncodeJpeg(big, 90), thumb = EncodeJpeg(small, 80);
  if (jpeg.empty() || thumb.empty()) std::abort();
  // The process id keeps two runs at the same time out of each other's folder, which matters
  // because main() removes it whole.
  const fs::path folder = fs::temp_directory_path() / ("velmora_loader_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path file = folder / ("photo" + std::to_string(i) + ".jpg");
    if (!WriteBytes(file.string(), jpeg) || !AddExifThumbnail(file.string(), thumb)) std::abort();
    g_Photos.push_back(Utf8ToWide(file.string()));
  }
  return g_Photos;
}

// A load target known to the loaders by a registered id as well as by a pointer to its thumb. The
// id is withdrawn in the destructor, so it must not outlive the item.
struct CItem {
  CItem() : nID(g_MemID.RegisterMemory(this)) {}
  ~CItem() { g_MemID.InvalidMemory(nID); }
  uint32_t nID;
  CTarnholtImage8 thumb;
};

void BM_QuickThenPreciseThumbnails(benchmark::State& state) {
  const std::vector<std::wstring>& photos = Photos();
  CFakeRenderWindow wnd;
  CMessageSprite list;
  if (!list.Create(nullptr, &wnd, 7, Rect(0, 0, 16, 16), 10)) std::abort();
  auto* first = new CHelpLoaderThread(0);
  auto* second = new CHelpLoaderThread(1);
  for (CHelpLoaderThread* loader : {first, second})
    if (loader->Create() != wxTHREAD_NO_ERROR || loader->Run() != wxTHREAD_NO_ERROR) std::abort();
  // Messages carry their sender's address in lParam, which is how the wait loop tells a quick
  // result from a precise one.
  const long long firstAddress = static_cast<long long>(reinterpret_cast<intptr_t>(first));
  double quickMs = 0, preciseMs = 0;
  // Kept outside the iterations because the message list is read as one growing history;
  // restarting at 0 would count an earlier iteration's messages again.
  size_t seen = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CItem>> items;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < photos.size(); ++i) {
      // Held by unique_ptr so that &thumb stays valid when the vector grows.
      items.push_back(std::make_unique<CItem>());
      // Work is queued on the first loader alone, yet the wait below ends only after one message
      // per photo from another sender.
      first->HelpLoad(items.back()->nID, &items.back()->thumb, HELP_LOAD_TASK::kQuick, photos[i].c_str(), &list,
                      uint32_t(i), nullptr);
    }
    size_t quick = 0, precise = 0;
    while (precise < photos.size()) {
      const std::vector<SPRITE_MES> posted = wnd.PostedTo(&list, SPM_THUMB_LOADED);
      for (; seen < posted.size(); ++seen) {
        // Taken when the message is noticed, not when it was posted, so the 200 microsecond sleep
        // between polls limits the precision.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (posted[seen].lParam == firstAddress) {
          if (++quick == photos.size()) quickMs += ms;
        } else if (++precise == photos.size()) {
          preciseMs += ms;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The loaders were given raw pointers into the items, so the items are destroyed while this
    // object is alive.
    CHelpLoaderLocks locks;
    items.clear();
  }
  for (CHelpLoaderThread* loader : {first, second}) {
    // Delete() ends a joinable wxThread and waits for it, leaving the object to be freed here.
    // Both loaders go before the list that their tasks point to.
    loader->Delete();
    delete loader;
  }
  list.Free(false);
  state.counters["all_quick_ms"] = quickMs / double(state.iterations());
  state.counters["all_precise_ms"] = preciseMs / double(state.iterations());
  state.counters["photos"] = double(photos.size());
}
BENCHMARK(BM_QuickThenPreciseThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the loaders are wxThreads
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // When a filter leaves the benchmark out, no photo was written and there is no folder to remove.
  // The error code keeps a failed removal from throwing.
  if (!g_Photos.empty()) {
    std::error_code ec;
    fs::remove_all(fs::path(WideToUtf8(g_Photos.front())).parent_path(), ec);
  }
  return 0;
}
