// Decoding a 24-megapixel PNG and TIFF (LZW with the horizontal predictor, as the program
// writes them) through the codec layer, beside a plain read of the same file by libpng and
// libtiff themselves into one buffer. The ratios are printed after the table.
//   build/bench/png_bench
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CodecPicture.h"
#include "CxImage.h"
#include "RatioReporter.h"

namespace {
// The test picture, saved once per format.
class CTestFiles {
 public:
  static CTestFiles& Get() {
    static CTestFiles files;
    return files;
  }
  ~CTestFiles() {
    for (const std::string& path : {m_png, m_tif}) std::remove(path.c_str());
  }
  const std::string& Png() const { return m_png; }
  const std::string& Tif() const { return m_tif; }

 private:
  CTestFiles() {
    CxImage image;
    MakeCodecPicture(image);
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("velmora_png_bench_" + std::to_string(getpid()))).string();
    m_png = stem + ".png";
    m_tif = stem + ".tif";
    if (!image.Save(m_png.c_str(), CXIMAGE_FORMAT_PNG) || !image.Save(m_tif.c_str(), CXIMAGE_FORMAT_TIF))
      std::abort();
  }

  std::string m_png, m_tif;
};

void BM_DecodePng(benchmark::State& state) {
  const std::string& file = CTestFiles::Get().Png();
  for (auto _ : state) {
    CxImage image;
    if (!image.Load(file.c_str(), CXIMAGE_FORMAT_PNG)) state.SkipWithError(image.GetLastError());
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

// libpng's own read of the whole picture into one buffer, with nothing converted.
void BM_Libpng(benchmark::State& state) {
  const std::string& file = CTestFiles::Get().Png();
  for (auto _ : state) {
    FILE* in = std::fopen(file.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::unique_ptr<uint8_t[]> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
    } else {
      png_init_io(png, in);
      png_read_info(png, info);
      png_read_update_info(png, info);
      const size_t rowBytes = png_get_rowbytes(png, info);
      const uint32_t h = png_get_image_height(png, info);
      pixels.reset(new uint8_t[rowBytes * h]);
      for (uint32_t y = 0; y < h; ++y) rows.push_back(pixels.get() + rowBytes * y);
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      benchmark::DoNotOptimize(pixels[0]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
  }
}

void BM_DecodeTiff(benchmark::State& state) {
  const std::string& file = CTestFiles::Get().Tif();
  for (auto _ : state) {
    CxImage image;
    if (!image.Load(file.c_str(), CXIMAGE_FORMAT_TIF)) state.SkipWithError(image.GetLastError());
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

// libtiff's own read of every scanline into one buffer.
void BM_Libtiff(benchmark::State& state) {
  const std::string& file = CTestFiles::Get().Tif();
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif) {
      state.SkipWithError("libtiff failed");
      break;
    }
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    const size_t rowBytes = size_t(TIFFScanlineSize64(tif));
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[rowBytes * h]);
    for (uint32_t y = 0; y < h; ++y)
      if (TIFFReadScanline(tif, pixels.get() + rowBytes * y, y, 0) < 0) state.SkipWithError("libtiff failed");
    benchmark::DoNotOptimize(pixels[0]);
    TIFFClose(tif);
  }
}
}  // namespace

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_DecodePng", "BM_Libpng"}, {"BM_DecodeTiff", "BM_Libtiff"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
