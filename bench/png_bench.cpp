// Decoding a 24-megapixel PNG and TIFF (LZW with the horizontal predictor, as the program
// writes them) through the codec layer, beside a plain read of the same file by libpng and
// libtiff themselves into one buffer; and saving a 45-, a 24- and a 3-megapixel 16-bit cut-out as PNG
// as the save dialog does, beside ImageMagick's convert writing the same 8-bit rows at the same
// zlib level with adaptive filters (when convert is installed; its figure includes starting it
// and reading the raw rows, shown as convert_copy_ms). Our save runs on one core and on 8: the
// calling thread pinned to that many of the cores the run may use, the encoder compressing as
// many bands at once on the helper pool (the cores counter says how many it had; the pool's
// helpers are started before any pinning). The goal at 3 MP: 4 times faster than convert on 8.
// The ratios are printed after the table.
//   taskset -c 2-9 build/bench/png_bench
#include <benchmark/benchmark.h>
#include <png.h>
#include <sched.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CPU.h"
#include "CodecPicture.h"
#include "ColorSpace.h"
#include "CxImage.h"
#include "CxImagePNG.h"
#include "ParallelFor.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "StorageBench.h"
#include "TarnholtImage.h"
#include "WideString.h"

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
// The cut-out the save benchmarks write, and its 8-bit rows as raw RGBA for convert; made once,
// before any timing.
class CCutOut {
 public:
  // 45, 24 or 3 megapixels; each made at its first use.
  static CCutOut& Get(int megapixels) {
    if (megapixels == 45) {
      static CCutOut camera(8256, 5504);
      return camera;
    }
    static CCutOut big(kCodecPictureWidth, kCodecPictureHeight), small(2000, 1500);
    return megapixels == 3 ? small : big;
  }
  const CTarnholtImage16& Image() const { return m_image; }
  const CBenchFolder& Folder() const { return m_folder; }
  bool Ready() const { return m_bReady; }
  std::string Size() const { return std::to_string(m_image.m_nWidth) + "x" + std::to_string(m_image.m_nHeight); }

 private:
  CCutOut(uint32_t w, uint32_t h) {
    CTarnholtImage8 rows;
    m_bReady = m_folder.Ready() && MakeCutOut(w, h) && m_image.DitherTo8Bit(&rows, 1);
    if (!m_bReady) return;
    std::vector<uint8_t> rgba(size_t(rows.m_nTotalPixel) * 4);
    for (uint32_t i = 0; i < rows.m_nTotalPixel; ++i) {
      const CPixel8& p = rows.m_pBuffer[i];
      uint8_t* q = &rgba[4 * size_t(i)];
      q[0] = p.r;
      q[1] = p.g;
      q[2] = p.b;
      q[3] = p.a;
    }
    FILE* f = std::fopen(m_folder.Path("rows.rgba").c_str(), "wb");
    m_bReady = f && std::fwrite(rgba.data(), 1, rgba.size(), f) == rgba.size();
    if (f) m_bReady = std::fclose(f) == 0 && m_bReady;
  }

  // A photo's soft gradients with a camera's grain, opened from 8 bits as a photo is, and the
  // object's alpha of the stored-image benchmarks: about 0.7 bytes a pixel once compressed.
  bool MakeCutOut(uint32_t w, uint32_t h) {
    InitImageCore();
    CTarnholtImage16 object;
    CTarnholtImage8 photo;
    if (!MakeObjectPhoto(&object, w, h) || !photo.Create(w, h)) return false;
    uint32_t state = kObjectPhotoSeed;
    for (uint32_t y = 0; y < photo.m_nHeight; ++y) {
      CPixel8* row = photo.GetBuffer(0, y);
      for (uint32_t x = 0; x < photo.m_nWidth; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double fx = double(x) / photo.m_nWidth, fy = double(y) / photo.m_nHeight;
        const auto channel = [&](double v, int shift) {
          return uint8_t(std::clamp(int(v) + int(state >> shift & 1), 0, 255));
        };
        row[x] = CPixel8(channel(140 + 100 * std::sin(13 * fx * fy), 0), channel(120 + 90 * std::cos(7 * fy - 3 * fx), 8),
                         channel(90 + 80 * std::sin(9 * fx + 4 * fy), 16), 255);
      }
    }
    if (!m_image.From8Bit(&photo, 1)) return false;
    for (uint32_t i = 0; i < m_image.m_nTotalPixel; ++i) m_image.m_pBuffer[i].a = object.m_pBuffer[i].a;
    return true;
  }

  CBenchFolder m_folder;
  CTarnholtImage16 m_image;
  bool m_bReady = false;
};

// Keeps this thread (and the threads it starts) on the first n cores it may use, while it lives.
class CPinnedCores {
 public:
  explicit CPinnedCores(int n) {
    sched_getaffinity(0, sizeof m_before, &m_before);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
      if (CPU_ISSET(cpu, &m_before)) {
        CPU_SET(cpu, &chosen);
        ++taken;
      }
    sched_setaffinity(0, sizeof chosen, &chosen);
  }
  ~CPinnedCores() { sched_setaffinity(0, sizeof m_before, &m_before); }

 private:
  cpu_set_t m_before;
};

// The save dialog's PNG save of a layer: each band of rows dithered to 8 bits on the helper
// that compresses it, written through a work file that replaces the target once whole (synced
// to disk).
void BM_SavePng(benchmark::State& state, int megapixels, int cores) {
  const CCutOut& cutOut = CCutOut::Get(megapixels);
  if (!cutOut.Ready()) {
    state.SkipWithError("no cut-out");
    return;
  }
  const CPinnedCores pinned(cores);
  const std::wstring path = Utf8ToWide(cutOut.Folder().Path("ours.png"));
  for (auto _ : state)
    if (!cutOut.Image().SaveDitheredPng(path.c_str())) state.SkipWithError("the save failed");
  state.counters["zlib_level"] = CxImagePNG::kZlibLevel;
  state.counters["cores"] = ProcessorCount();
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

// convert from the raw rows to an RGBA PNG: quality 10 x level + 5 is that zlib level with
// adaptive filtering, libpng's choice.
std::vector<std::string> ConvertArgs(const CCutOut& cutOut, const std::vector<std::string>& output) {
  std::vector<std::string> args = {"convert", "-size", cutOut.Size(), "-depth", "8", "rgba:" + cutOut.Folder().Path("rows.rgba")};
  args.insert(args.end(), output.begin(), output.end());
  return args;
}

void BM_ConvertPng(benchmark::State& state, int megapixels) {
  const CCutOut& cutOut = CCutOut::Get(megapixels);
  if (!cutOut.Ready()) {
    state.SkipWithError("no cut-out");
    return;
  }
  const std::string out = cutOut.Folder().Path("convert.png");
  const auto args =
      ConvertArgs(cutOut, {"-quality", std::to_string(10 * CxImagePNG::kZlibLevel + 5), "PNG32:" + out});
  for (auto _ : state) {
    const double s = RunSeconds(args);
    if (s < 0) {
      state.SkipWithError("convert did not run");
      return;
    }
    state.SetIterationTime(s);
  }
  state.counters["cores"] = ProcessorCount();
  state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
  const double copy = RunSeconds(ConvertArgs(cutOut, {"rgba:" + cutOut.Folder().Path("copy.rgba")}));
  if (copy >= 0) state.counters["convert_copy_ms"] = copy * 1000;
}
}  // namespace

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePng, 1_core, 24, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePng, 8_cores, 24, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ConvertPng, 24MP, 24)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SavePng, 3MP_1_core, 3, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePng, 3MP_8_cores, 3, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ConvertPng, 3MP, 3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SavePng, 45MP_8_cores, 45, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ConvertPng, 45MP, 45)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The helpers start now, free to run on any core, rather than under a case's pinning.
  ParallelFor(0, ProcessorCount(), ProcessorCount(), 1, [](int, int) {});
  RatioReporter reporter({{"BM_DecodePng", "BM_Libpng"},
                          {"BM_DecodeTiff", "BM_Libtiff"},
                          {"BM_SavePng/1_core", "BM_ConvertPng/24MP"},
                          {"BM_SavePng/8_cores", "BM_ConvertPng/24MP"},
                          {"BM_SavePng/3MP_1_core", "BM_ConvertPng/3MP"},
                          {"BM_SavePng/3MP_8_cores", "BM_ConvertPng/3MP"},
                          {"BM_SavePng/45MP_8_cores", "BM_ConvertPng/45MP"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
