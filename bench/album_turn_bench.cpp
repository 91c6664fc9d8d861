// The album's "turn right" over 100 selected 24-megapixel camera JPEGs, each turned without
// loss in place and its thumbnail dropped for reloading, beside
// "jpegtran -rotate 90 -perfect -copy all" over the same 100 files when libjpeg-turbo-progs
// is installed. Both read every photo and write it turned; per_file is the time of one photo.
//   build/bench/album_turn_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CodecPicture.h"
#include "CxImage.h"
#include "PhotoFileOperations.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "SAlbumPhotoList.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
constexpr int kPhotos = 100;

const fs::path& Folder() {
  static const fs::path folder = fs::temp_directory_path() / ("velmora_album_turn_bench_" + std::to_string(getpid()));
  return folder;
}

// The camera photo, written once: 6000 x 4000 in whole 4:2:0 blocks.
const std::string& Photo() {
  static std::string path;
  if (!path.empty()) return path;
  fs::create_directories(Folder());
  setenv("XDG_CACHE_HOME", (Folder() / "cache").c_str(), 1);
  path = (Folder() / "camera.jpg").string();
  CxImage picture;
  MakeCodecPicture(picture);
  picture.SetJpegQuality(90);
  if (!picture.Save(path.c_str(), CXIMAGE_FORMAT_JPG)) std::abort();
  return path;
}

// The 100 photos, fresh from the camera photo.
std::vector<std::string> FreshPhotos() {
  std::vector<std::string> paths;
  for (int i = 0; i < kPhotos; ++i) {
    paths.push_back((Folder() / ("p" + std::to_string(i) + ".jpg")).string());
    fs::copy_file(Photo(), paths.back(), fs::copy_options::overwrite_existing);
  }
  return paths;
}

void BM_AlbumTurnRight(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CSAlbumPhotoList list;
    for (const std::string& path : FreshPhotos()) {
      CPhotoItem* item = list.AddPhotoItem(1, Utf8ToWide(path).c_str());
      if (!item) return state.SkipWithError("the list took no photo");
      item->Select(true);
    }
    CPhotoFileOperations ops(&list);
    const auto start = std::chrono::steady_clock::now();
    ops.LosslessRotate(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["per_file_ms"] = seconds * 1000 / kPhotos;
    state.ResumeTiming();
  }
}

void BM_JpegtranTurnRight(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = 0;
    for (const std::string& path : FreshPhotos()) {
      const double one =
          RunSeconds({"jpegtran", "-rotate", "90", "-perfect", "-copy", "all", "-outfile", path + ".out", path});
      if (one < 0) return state.SkipWithError("jpegtran did not run");
      seconds += one;
    }
    state.SetIterationTime(seconds);
    state.counters["per_file_ms"] = seconds * 1000 / kPhotos;
  }
}

BENCHMARK(BM_AlbumTurnRight)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_JpegtranTurnRight)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_AlbumTurnRight", "BM_JpegtranTurnRight"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  fs::remove_all(Folder());
  return 0;
}
