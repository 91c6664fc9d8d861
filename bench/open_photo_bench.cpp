// Opening a 24-megapixel photo (6000 x 4000) as a document, as the edit page does: PNG and
// TIFF files at 8 and 16 bits, written the way save back writes them (TIFF LZW).
//   build/bench/open_photo_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BVDoc.h"
#include "BenchFolder.h"
#include "ColorSpace.h"
#include "ImageCodec.h"
#include "StoredFormat.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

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

// The photo saved once per format and depth, the files removed at exit.
std::wstring PhotoFile(int type, int bits) {
  static const CBenchFolder folder;
  const std::string name = "photo" + std::to_string(bits) + (type == IMAGE_TYPE_PNG ? ".png" : ".tif");
  const std::wstring path = Utf8ToWide(folder.Path(name));
  if (!std::filesystem::exists(folder.Path(name))) {
    CTarnholtImage16 photo;
    STORED_FORMAT format;
    format.bits = bits;
    if (!photo.DuplicateFrom(&Photo()) || !WriteStoredFormat(path.c_str(), type, format, &photo)) std::abort();
  }
  return path;
}

void BM_OpenPhoto(benchmark::State& state, int type, int bits) {
  const std::wstring path = PhotoFile(type, bits);
  for (auto _ : state) {
    CBVDoc doc;
    if (!doc.LoadFromFlatFile(path.c_str())) state.SkipWithError("the photo could not be opened");
    benchmark::DoNotOptimize(doc.GetCurImage());
  }
}
}  // namespace

BENCHMARK_CAPTURE(BM_OpenPhoto, png8, IMAGE_TYPE_PNG, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPhoto, png16, IMAGE_TYPE_PNG, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPhoto, tiff8, IMAGE_TYPE_TIFF, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPhoto, tiff16, IMAGE_TYPE_TIFF, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
