// Print preparation of a batch: 20 photos of 12 megapixels at 4 x 6 and 5 x 7 inches, each
// cropped to the print's shape around the centre and resized to 300 pixels per inch, beside
// ImageMagick doing the same per task in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "PrintPrepare.h"
#include "WideString.h"

namespace {
constexpr int kPhotos = 20;
constexpr uint32_t kWidth = 4000, kHeight = 3000;
// The print sizes in pixels at 300 per inch: 6 x 4 and 7 x 5 inches.
constexpr int kSizes[2][2] = {{1800, 1200}, {2100, 1500}};

// The photos and their cache files, in a private folder removed at exit.
class CBatch {
 public:
  static CBatch& Get() {
    static CBatch batch;
    return batch;
  }
  bool Ready() const { return m_ready; }
  const std::vector<std::wstring>& Photos() const { return m_photos; }
  std::string Folder() const { return m_folder; }

 private:
  CBatch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-print-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    CTarnholtImage8 photo;
    if (!photo.Create(kWidth, kHeight)) return;
    for (int i = 0; i < kPhotos; ++i) {
      // Smooth light with fine detail, shifted per photo so that no two files are alike.
      for (uint32_t y = 0; y < kHeight; ++y) {
        CPixel8* row = photo.GetBuffer(0, y);
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint32_t d = Detail(x + uint32_t(i) * 17, y) & 31;
          row[x] = CPixel8(uint8_t((x >> 4) + d), uint8_t((y >> 4) + d), uint8_t(((x + y) >> 5) + i * 5), 255);
        }
      }
      m_photos.push_back(Utf8ToWide(m_folder + "/photo" + std::to_string(i) + ".jpg"));
      if (!photo.SaveToFile(m_photos.back().c_str(), false)) return;
    }
    m_ready = true;
  }
  ~CBatch() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  bool m_ready = false;
  std::string m_folder;
  std::vector<std::wstring> m_photos;
};

// Every photo at both sizes, photo by photo, as the batch print dialog builds the tasks.
void FillTasks(CPrintPrepare& prepare, const CBatch& batch) {
  prepare.m_rgPrintTasks.clear();
  for (int i = 0; i < kPhotos; ++i) {
    for (int s = 0; s < 2; ++s) {
      CPrintPrepare::PRINT_TASK task;
      task.m_pszSource = batch.Photos()[size_t(i)].c_str();
      const std::wstring cache = Utf8ToWide(batch.Folder() + "/prt" + std::to_string(i * 3 + s + 1));
      std::wcsncpy(task.m_szCacheFile, cache.c_str(), std::size(task.m_szCacheFile) - 1);
      task.m_nWidth = kSizes[s][0];
      task.m_nHeight = kSizes[s][1];
      task.m_nFitMode = 0;
      task.m_nSourceID = i;
      prepare.m_rgPrintTasks.push_back(task);
    }
  }
}

// ImageMagick's time for all the tasks, each a process of its own, measured once.
double ConvertAllSeconds(const CBatch& batch) {
  static const double s_seconds = [&] {
    double total = 0;
    for (int i = 0; i < kPhotos; ++i) {
      for (const auto& size : kSizes) {
        const std::string geometry = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        const double s = RunSeconds({"convert", WideToUtf8(batch.Photos()[size_t(i)]), "-resize", geometry + "^",
                                     "-gravity", "center", "-extent", geometry, batch.Folder() + "/out.ppm"});
        if (s < 0) return -1.0;
        total += s;
      }
    }
    return total;
  }();
  return s_seconds;
}

void BM_PrepareBatch(benchmark::State& state) {
  CBatch& batch = CBatch::Get();
  if (!batch.Ready()) {
    state.SkipWithError("the photos could not be written");
    return;
  }
  PoolScope pool(int(state.range(0)));
  CPrintPrepare prepare;
  FillTasks(prepare, batch);
  const int nTasks = int(prepare.m_rgPrintTasks.size());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!prepare.RunSynchronously(nullptr, nullptr, nullptr)) state.SkipWithError("a task failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perTask = total / double(state.iterations()) / nTasks;
  state.counters["tasks"] = nTasks;
  state.counters["decodes"] = prepare.m_nSourcesLoaded;
  state.counters["ms_per_task"] = perTask * 1000;
  const double convert = ConvertAllSeconds(batch);
  if (convert < 0) {
    state.SetLabel("ImageMagick's convert not installed");
    return;
  }
  state.counters["convert_ms_per_task"] = convert / nTasks * 1000;
  state.counters["ours/convert"] = perTask / (convert / nTasks);
}
}  // namespace

BENCHMARK(BM_PrepareBatch)
    ->Arg(0)
    ->Arg(-1)  // one helper per processor
    ->ArgName("helpers")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  InitImageCore();
  return RunPoolBenchmarks(argc, argv);
}
