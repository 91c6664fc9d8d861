// Album thumbnails (size 200) per second over 200 generated 12-megapixel JPEG files, once
// without and once with an embedded EXIF thumbnail: the quick pass (the embedded thumbnail when
// there is one, else a whole decode) and the precise pass (DC coefficients). vipsthumbnail, when
// installed, makes thumbnails of the same files in the same run, in one process for all of them
// (so its process start counts once), with its own threads and with one. Ours run on one
// thread and on two, as the album's two loader threads do.
//   build/bench/thumbnail_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeer.h"
#include "CameraJpeg.h"
#include "ImageCodec.h"
#include "RunCommand.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

constexpr int kFiles = 200;
constexpr uint32_t kWidth = 4000, kHeight = 3000;
constexpr unsigned kThumbSize = 200;
// Distinct pictures the files cycle through, so the decoder does not see one file 200 times.
constexpr int kPictures = 4;

// The two sets of files in a private folder, made once and removed at exit.
class CPhotoSet {
 public:
  static CPhotoSet& Get() {
    static CPhotoSet set;
    return set;
  }
  bool Ready() const { return m_ready; }
  const std::vector<std::string>& Files(bool embedded) const { return embedded ? m_with : m_without; }

 private:
  CPhotoSet() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-thumbs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    for (int p = 0; p < kPictures; ++p) {
      CTarnholtImage8 image, thumb;
      if (!image.Create(kWidth, kHeight)) return;
      // Soft gradients and a little grain, a different phase per picture.
      uint32_t seed = 12345 + 77 * uint32_t(p);
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          seed = seed * 1664525u + 1013904223u;
          const int grain = int(seed >> 28) - 8;
          const double fx = double(x) / kWidth + 0.3 * p, fy = double(y) / kHeight;
          image.PutPixel(x, y,
                         CPixel8(uint8_t(std::clamp(int(90 + 80 * std::sin(9 * fx + 4 * fy)) + grain, 0, 255)),
                                 uint8_t(std::clamp(int(120 + 90 * std::cos(7 * fy - 3 * fx)) + grain, 0, 255)),
                                 uint8_t(std::clamp(int(140 + 100 * std::sin(13 * fx * fy)) + grain, 0, 255)),
                                 255));
        }
      const std::string plain = EncodeJpeg(image, 90);
      if (plain.empty() || !CImageCodec::BmpToThumb(&image, &thumb, 160)) return;
      const std::string small = EncodeJpeg(thumb, 90);
      for (int i = p; i < kFiles; i += kPictures) {
        const std::string without = m_folder + "/plain_" + std::to_string(i) + ".jpg";
        const std::string with = m_folder + "/exif_" + std::to_string(i) + ".jpg";
        if (!WriteBytes(without, plain) || !WriteBytes(with, plain) || !AddExifThumbnail(with, small)) return;
        m_without.push_back(without);
        m_with.push_back(with);
      }
    }
    m_ready = true;
  }
  ~CPhotoSet() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  bool m_ready = false;
  std::string m_folder;
  std::vector<std::string> m_with, m_without;
};

// vipsthumbnail over the whole set in one process, in seconds (negative when it does not run).
double VipsSeconds(bool embedded, bool oneThread) {
  static std::map<std::pair<bool, bool>, double> measured;
  const auto key = std::pair{embedded, oneThread};
  if (auto it = measured.find(key); it != measured.end()) return it->second;
  const std::vector<std::string>& files = CPhotoSet::Get().Files(embedded);
  const std::string out = std::filesystem::path(files.front()).parent_path().string() + "/vips";
  std::filesystem::create_directory(out);
  std::vector<std::string> args = {"vipsthumbnail", "-s", std::to_string(kThumbSize), "-o", out + "/%s.jpg"};
  if (oneThread) args.push_back("--vips-concurrency=1");
  args.insert(args.end(), files.begin(), files.end());
  double best = -1;
  for (int run = 0; run < 2; ++run) {
    const double s = RunSeconds(args);
    if (s < 0) break;
    best = best < 0 ? s : std::min(best, s);
  }
  return measured[key] = best;
}

// Arguments: whether the files carry an embedded thumbnail, whether the pass is precise, and
// how many threads share the files (the album runs two loaders).
void BM_LoadThumb(benchmark::State& state) {
  CPhotoSet& set = CPhotoSet::Get();
  if (!set.Ready()) {
    state.SkipWithError("could not write the photo set");
    return;
  }
  const bool embedded = state.range(0) != 0, precise = state.range(1) != 0;
  std::vector<std::wstring> paths;
  for (const std::string& f : set.Files(embedded)) paths.push_back(Utf8ToWide(f));
  const int threads = int(state.range(2));
  std::atomic<int> used{0}, failed{0};
  const double seconds = SecondsPerCall(state, [&] {
    used = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (size_t i = size_t(t); i < paths.size(); i += size_t(threads)) {
          CTarnholtImage8 thumb;
          bool fromExif = false;
          if (!CImageCodec::LoadThumb(paths[i].c_str(), kThumbSize, &thumb, precise, &fromExif, nullptr, nullptr))
            ++failed;
          used += fromExif;
        }
      });
    for (std::thread& t : pool) t.join();
  });
  if (failed) state.SkipWithError("thumbnail failed");
  state.counters["thumbs_per_s"] = kFiles / seconds;
  state.counters["embedded_used"] = used.load();
  const double all = VipsSeconds(embedded, false), one = VipsSeconds(embedded, true);
  if (all <= 0 || one <= 0) {
    state.SetLabel("vipsthumbnail not run");
    return;
  }
  state.counters["vips_per_s"] = kFiles / all;
  state.counters["vips1_per_s"] = kFiles / one;
  state.counters["ours/vips"] = seconds / all;
  state.counters["ours/vips1"] = seconds / one;
}

}  // namespace

BENCHMARK(BM_LoadThumb)
    ->ArgNames({"embedded", "precise", "threads"})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 2})
    ->Args({1, 0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
