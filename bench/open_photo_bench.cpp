// Opening a photo as a document, as the edit page does: 24-megapixel (6000 x 4000) PNG and TIFF
// files at 8 and 16 bits, written the way save back writes them (TIFF LZW), and camera-like
// JPEG files of 24 and 45 megapixels (8256 x 5504). libvips ("vips avg" of the same file: its
// loader and one pass over the pixels, with the start of its process) and OpenCV's imread sit
// beside them, and the ratios are printed after the table.
//
// OpenToDrawnPage: the camera JPEGs opened as the main window opens a photo from a double-click,
// up to the first frame drawn: the file read into a new edit page's document, the page added to
// a headless window's tab frame and made current, its first history step recorded, and one
// frame composed with the photo fitted in the view. /file records that step as the photo's own
// file, as the program does; /payload writes the whole document instead, as a document that is
// no file's picture gets. The helper pool has one helper per core of the run (the "helpers"
// counter); ratio X is our time over OpenCV's imread of the same file.
//   taskset -c 2-9 build/bench/open_photo_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/init.h>

#include "BVDoc.h"
#include "BenchEditWindow.h"
#include "BenchFolder.h"
#include "BenchPeer.h"
#include "BenchPool.h"
#include "CPU.h"
#include "ColorSpace.h"
#include "ImageCodec.h"
#include "RatioReporter.h"
#include "StoredFormat.h"
#include "TarnholtImage.h"
#include "WideString.h"

#if defined(VELMORA_HAVE_OPENCV)
#include <opencv2/imgcodecs.hpp>
#endif

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr uint32_t kWidth45 = 8256, kHeight45 = 5504;

// Soft gradients with a little grain in every sample.
const CTarnholtImage16& Photo() {
  static const CTarnholtImage16* photo = [] {
    InitImageCore();
    auto* image = new CTarnholtImage16;
    if (!image->Create(kWidth, kHeight)) std::abort();
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t grain = seed >> 24;
        *image->GetBuffer(x, y) =
            CPixel16(uint16_t(x * 10 + grain), uint16_t(y * 16 + grain), uint16_t((x + y) * 6 + grain), 65535);
      }
    return image;
  }();
  return *photo;
}

// A camera's JPEG at its size: gradients, fine detail and the grain that survives 8 bits, at
// quality 92 with half-resolution chroma (about 2.5 bytes a pixel in the working image's bits).
void CameraPhoto(uint32_t w, uint32_t h, CTarnholtImage16* image) {
  InitImageCore();
  CTarnholtImage8 photo;
  if (!photo.Create(w, h)) std::abort();
  uint32_t seed = 777;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8, detail = int(Detail(x / 3, y / 3) & 15);
      const auto code = [&](uint32_t v) { return uint8_t(std::clamp(int(v % 200) + 20 + grain + detail, 0, 255)); };
      photo.PutPixel(x, y, CPixel8(code(x / 40 + y / 70), code(y / 30 + 40), code((x + y) / 60 + 90), 255));
    }
  if (!image->From8Bit(&photo, 1)) std::abort();
}

const CBenchFolder& Folder() {
  static const CBenchFolder folder;
  return folder;
}

// The photo saved once per case, the files removed at exit.
std::string PhotoFile(const std::string& name) {
  const std::string path = Folder().Path(name);
  if (std::filesystem::exists(path)) return path;
  CTarnholtImage16 photo;
  STORED_FORMAT format;
  int type = IMAGE_TYPE_TIFF;
  if (name.ends_with(".jpg")) {
    type = IMAGE_TYPE_JPEG;
    format.quality = 92;
    if (name.starts_with("camera45"))
      CameraPhoto(kWidth45, kHeight45, &photo);
    else
      CameraPhoto(kWidth, kHeight, &photo);
  } else {
    type = name.ends_with(".png") ? IMAGE_TYPE_PNG : IMAGE_TYPE_TIFF;
    format.bits = name.find("16") != std::string::npos ? 16 : 8;
    if (!photo.DuplicateFrom(&Photo())) std::abort();
  }
  if (!WriteStoredFormat(Utf8ToWide(path).c_str(), type, format, &photo)) std::abort();
  return path;
}

void BM_OpenPhoto(benchmark::State& state, const char* name) {
  const std::wstring path = Utf8ToWide(PhotoFile(name));
  for (auto _ : state) {
    CBVDoc doc;
    if (!doc.LoadFromFlatFile(path.c_str())) state.SkipWithError("the photo could not be opened");
    benchmark::DoNotOptimize(doc.GetCurImage());
  }
  state.counters["threads"] = ProcessorCount();
  state.counters["MB"] = double(std::filesystem::file_size(PhotoFile(name))) / 1e6;
}

// libvips reading the same file, on its own threads: "vips avg" decodes every pixel once.
void BM_Vips(benchmark::State& state, const char* name) {
  const std::string path = PhotoFile(name);
  for (auto _ : state) {
    const double s = RunSeconds({"vips", "avg", path});
    if (s < 0) {
      state.SkipWithError("vips is not installed");
      return;
    }
    state.SetIterationTime(s);
  }
  const double start = RunSeconds({"vips", "--version"});
  if (start >= 0) state.counters["vips_start_ms"] = start * 1000;
}

void BM_OpenToDrawnPage(benchmark::State& state, const char* name, int firstStep) {
  const std::wstring path = Utf8ToWide(PhotoFile(name));
  PoolScope pool(ProcessorCount());
  BENCH_WINDOW window;
  if (!window.bReady) {
    state.SkipWithError("no window");
    return;
  }
  window.wnd.SetClientSizeCache(Size(1400, 900));
  window.wnd.ActivateWindow(true);
  for (auto _ : state) {
    CSEditPage* const page =
        window.Open(L"photo.jpg", [&](CBVDoc& doc) { doc.LoadFromFlatFile(path.c_str()); }, firstStep);
    if (page) {
      window.wnd.ResetUpdate();
      window.wnd.RenderOneTime(0);
    }
    state.PauseTiming();
    if (!page) {
      state.SkipWithError("the photo could not be opened");
      return;
    }
    if (page->m_History.m_rgSteps[0].nType != firstStep) state.SkipWithError("another first step");
    window.Close(page);
    state.ResumeTiming();
  }
  state.counters["helpers"] = ProcessorCount();
}

#if defined(VELMORA_HAVE_OPENCV)
// OpenCV's imread of the same file as it is stored (16 bits stay 16).
void BM_OpenCv(benchmark::State& state, const char* name) {
  const std::string path = PhotoFile(name);
  for (auto _ : state) {
    const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (image.empty()) state.SkipWithError("imread failed");
    benchmark::DoNotOptimize(image.data);
  }
}
#endif

constexpr const char* kCases[] = {"photo8.png", "photo16.png", "photo8.tif", "photo16.tif", "camera24.jpg",
                                  "camera45.jpg"};
// The cases with peers beside them.
constexpr const char* kPeerCases[] = {"photo16.tif", "camera24.jpg", "camera45.jpg"};
constexpr const char* kCameraCases[] = {"camera24.jpg", "camera45.jpg"};

void Register() {
  for (const char* name : kCases)
    benchmark::RegisterBenchmark((std::string("BM_OpenPhoto/") + name).c_str(), BM_OpenPhoto, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const char* name : kCameraCases) {
    for (const auto& [step, first] : {std::pair{"file", int(HIS_HEAD::kPhotoFile)}, {"payload", int(HIS_HEAD::kDocument)}}) {
      benchmark::RegisterBenchmark((std::string("BM_OpenToDrawnPage/") + name + "/" + step).c_str(), BM_OpenToDrawnPage,
                                   name, first)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(5);
    }
  }
  for (const char* name : kPeerCases) {
    benchmark::RegisterBenchmark((std::string("BM_Vips/") + name).c_str(), BM_Vips, name)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
#if defined(VELMORA_HAVE_OPENCV)
    benchmark::RegisterBenchmark((std::string("BM_OpenCv/") + name).c_str(), BM_OpenCv, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}
}  // namespace

int main(int argc, char** argv) {
  // The helper pool's threads are the toolkit's.
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  Register();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* name : kPeerCases)
    for (const char* peer : {"BM_Vips/", "BM_OpenCv/"}) pairs.emplace_back(std::string("BM_OpenPhoto/") + name, peer + std::string(name));
  for (const char* name : kCameraCases)
    pairs.emplace_back(std::string("BM_OpenToDrawnPage/") + name + "/file", std::string("BM_OpenCv/") + name);
  RatioReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
