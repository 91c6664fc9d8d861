// The Windows front end's lossless quarter turn of a 24-megapixel camera JPEG (EXIF block with
// a thumbnail), through the platform layer's JPEG save, beside
// "jpegtran -perfect -rotate 90 -copy all" of the same file when libjpeg-turbo-progs is
// installed. Both read the photo and write the turned file; ours also turns the thumbnail and
// replaces the photo through a private work copy.
//   build/bench/windows_rotation_bench
#include <benchmark/benchmark.h>
#include <libexif/exif-data.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CodecPicture.h"
#include "CxImage.h"
#include "ExifWriter.h"
#include "ImageCodec.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "TarnholtImage.h"
#include "WideString.h"
#include "WindowsImageCodec.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = fs::temp_directory_path() / ("velmora_rotation_bench_" + std::to_string(getpid()));
  return folder;
}

// The camera photo, written once: 6000 x 4000 in whole 4:2:0 blocks, with a 160 x 120 thumbnail.
const std::string& Photo() {
  static std::string path;
  if (!path.empty()) return path;
  fs::create_directories(Folder());
  setenv("XDG_CACHE_HOME", (Folder() / "cache").c_str(), 1);
  path = (Folder() / "photo.jpg").string();
  CxImage picture;
  MakeCodecPicture(picture);
  picture.SetJpegQuality(90);
  CTarnholtImage8 small, thumb;
  unsigned char* thumbBytes = nullptr;
  unsigned int thumbSize = 0;
  if (!picture.Save(path.c_str(), CXIMAGE_FORMAT_JPG) || !small.ImgToBmp(&picture) ||
      !CImageCodec::Resample(&small, &thumb, 160, 120, true) ||
      !CImageCodec().SaveJpegFileMem(&thumbBytes, &thumbSize, &thumb, 90))
    std::abort();
  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
  const uint16_t orientation = 6;
  SetPropertyItem(exif, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, &orientation, false, nullptr);
  SetPropertyItem(exif, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, L"Velmora", false, nullptr);
  exif->data = thumbBytes;
  exif->size = thumbSize;
  if (!WriteExifToJpeg(Utf8ToWide(path).c_str(), exif)) std::abort();
  exif_data_unref(exif);
  return path;
}

void BM_WindowsLosslessRotate90(benchmark::State& state) {
  const std::string target = (Folder() / "turned.jpg").string();
  const std::wstring wide = Utf8ToWide(target);
  for (auto _ : state) {
    fs::copy_file(Photo(), target, fs::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    if (!win::CImageCodec::LosslessJPGTransform(wide.c_str(), 1)) return state.SkipWithError("the turn failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_JpegtranRotate90(benchmark::State& state) {
  const std::string out = (Folder() / "jpegtran.jpg").string();
  for (auto _ : state) {
    const double seconds =
        RunSeconds({"jpegtran", "-perfect", "-rotate", "90", "-copy", "all", "-outfile", out, Photo()});
    if (seconds < 0) return state.SkipWithError("jpegtran did not run");
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_WindowsLosslessRotate90)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_JpegtranRotate90)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_WindowsLosslessRotate90", "BM_JpegtranRotate90"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  fs::remove_all(Folder());
  return 0;
}
