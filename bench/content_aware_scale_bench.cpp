// Content-aware scaling by seam carving.
//
// BM_Analysis/<MP>/<helpers>: ordering every seam of a 3, 12 and 24 megapixel photo, one
// iteration each (about mw^2 * mh + mh^2 * mw steps on the half-resolution maps), with the
// cumulative energy of each seam in bands on a pool of that many helpers (0: the calling thread
// alone). The goal: 12 MP within 10 s on 8 helpers.
// BM_DialogPicture/<MP>: what the content-aware resize dialog does before it shows the photo it
// opened on (the picture made 8-bit and shrunk into a 1200 x 800 view); the analysis then runs
// behind it. The goal: within 1 s.
// BM_Scale/12: one scaling run to 75 % width on an analysed 12 MP photo.
// Beside them, at 3 and 12 MP and to 75 % width:
// BM_ImageMagick/<MP>: "convert in.ppm -liquid-rescale 75x100%! out.ppm" (liblqr inside), run
// as a command, so its time includes the process start and the file input and output;
// BM_Liblqr/<MP>: liblqr called directly (lqr_carver_new, lqr_carver_init(c, 1, 0),
// lqr_carver_resize), when liblqr-1 was found. liblqr carves at full resolution, ours orders
// the seams at half resolution: compare the times and the look side by side.
//
//   build/bench/content_aware_scale_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchPool.h"
#include "ContentAwareScale.h"
#include "Resample.h"
#include "RunCommand.h"
#ifdef VELMORA_HAVE_LQR
#include <lqr.h>
#endif

namespace {

using PARAM = CContentAwareScale::_PARAM_;

// 4:3 photos of about n megapixels.
void Size(int nMegapixels, uint32_t& w, uint32_t& h) {
  w = nMegapixels == 3 ? 2000 : nMegapixels == 12 ? 4000 : 6000;
  h = w * 3 / 4 > 4000 ? 4000 : w * 3 / 4;
}

// Gradients with fine detail and a few hard-edged blocks for the seams to go round.
void MakePhoto(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  image.Create(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t d = Detail(x, y) & 8191;
      const bool block = (x / (w / 8)) % 3 == 1 && (y / (h / 6)) % 2 == 1;
      const uint16_t base = block ? 50000 : uint16_t(x * 30000 / w);
      image.PutPixel(x, y, CPixel16(uint16_t(base + d), uint16_t(y * 40000 / h + d), uint16_t(base / 2 + d), 65535));
    }
}

std::vector<unsigned char> Rgb8(const CTarnholtImage16& image) {
  std::vector<unsigned char> rgb(size_t(image.m_nTotalPixel) * 3);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    rgb[size_t(i) * 3] = uint8_t(image.m_pBuffer[i].r >> 8);
    rgb[size_t(i) * 3 + 1] = uint8_t(image.m_pBuffer[i].g >> 8);
    rgb[size_t(i) * 3 + 2] = uint8_t(image.m_pBuffer[i].b >> 8);
  }
  return rgb;
}

void BM_Analysis(benchmark::State& state) {
  uint32_t w, h;
  Size(int(state.range(0)), w, h);
  CTarnholtImage16 src, dst;
  MakePhoto(src, w, h);
  PARAM param;
  param.bAnalyse = 1;
  PoolScope pool(int(state.range(1)));
  for (auto _ : state) {
    CContentAwareScale scale;
    if (!scale.RunSynchronously(&src, &dst, &param)) state.SkipWithError("analysis failed");
  }
}
BENCHMARK(BM_Analysis)
    ->Args({3, 0})
    ->Args({3, 8})
    ->Args({12, 0})
    ->Args({12, 8})
    ->Args({24, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_DialogPicture(benchmark::State& state) {
  uint32_t w, h;
  Size(int(state.range(0)), w, h);
  CTarnholtImage16 src;
  MakePhoto(src, w, h);
  for (auto _ : state) {
    CTarnholtImage8 picture, shown;
    if (!src.To8Bit(&picture, 1) || !FastSubSampleResize(&picture, &shown, 1200, 800, 2, Rect()))
      state.SkipWithError("no picture");
  }
}
BENCHMARK(BM_DialogPicture)->Arg(12)->Arg(24)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Scale(benchmark::State& state) {
  uint32_t w, h;
  Size(int(state.range(0)), w, h);
  CTarnholtImage16 src, dst;
  MakePhoto(src, w, h);
  PoolScope pool(8);
  CContentAwareScale scale;
  PARAM param;
  param.bAnalyse = 1;
  if (!scale.RunSynchronously(&src, &dst, &param)) state.SkipWithError("analysis failed");
  param.bAnalyse = 0;
  param.nx = int(w * 3 / 4);
  param.ny = int(h);
  for (auto _ : state)
    if (!scale.RunSynchronously(&src, &dst, &param)) state.SkipWithError("scaling failed");
}
BENCHMARK(BM_Scale)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ImageMagick(benchmark::State& state) {
  uint32_t w, h;
  Size(int(state.range(0)), w, h);
  CTarnholtImage16 src;
  MakePhoto(src, w, h);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora_car_bench";
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();
  const std::vector<unsigned char> rgb = Rgb8(src);
  FILE* f = std::fopen(in.c_str(), "wb");
  const bool written = f && std::fprintf(f, "P6\n%u %u\n255\n", w, h) > 0 &&
                       std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  if (f) std::fclose(f);
  for (auto _ : state) {
    const double s = written ? RunSeconds({"convert", in, "-liquid-rescale", "75x100%!", out}) : -1;
    if (s < 0) {
      state.SkipWithError("convert with -liquid-rescale did not run");
      break;
    }
    state.SetIterationTime(s);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImageMagick)->Arg(3)->Arg(12)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

#ifdef VELMORA_HAVE_LQR
void BM_Liblqr(benchmark::State& state) {
  uint32_t w, h;
  Size(int(state.range(0)), w, h);
  CTarnholtImage16 src;
  MakePhoto(src, w, h);
  const std::vector<unsigned char> rgb = Rgb8(src);
  for (auto _ : state) {
    state.PauseTiming();
    // The carver takes the buffer over and frees it.
    guchar* buffer = static_cast<guchar*>(g_malloc(rgb.size()));
    std::copy(rgb.begin(), rgb.end(), buffer);
    state.ResumeTiming();
    LqrCarver* carver = lqr_carver_new(buffer, gint(w), gint(h), 3);
    const bool done = carver && lqr_carver_init(carver, 1, 0) == LQR_OK &&
                      lqr_carver_resize(carver, gint(w * 3 / 4), gint(h)) == LQR_OK;
    if (carver) lqr_carver_destroy(carver);
    if (!done) state.SkipWithError("liblqr failed");
  }
}
BENCHMARK(BM_Liblqr)->Arg(3)->Arg(12)->Iterations(1)->Unit(benchmark::kSecond);
#endif

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
