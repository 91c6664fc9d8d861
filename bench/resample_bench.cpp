// The display resamplers on the sizes the interface hands them:
//   build/bench/resample_bench [--benchmark_filter=PicView]
// PicView: a 24 MP photo (6000 x 4000) scaled for a 1600 x 1000 view with 2 x 2 samples, at a
// ratio of 0.066 (the whole photo, 396 x 264) and of 0.5 (the visible 3200 x 2000 to
// 1600 x 1000), from 8 and from 16 bits (the 16-bit figure includes the conversion to 8 bits).
// Fade: the three calls of a later fade step on a 1420 x 920 region (a half-size point sample,
// the level-2 blur of the half, the bilinear back to full size) and the first step's level-1
// blur. Half: the whole photo at 50 % beside OpenCV's area resize and beside itself with its rows
// written through the caches, each in 7 repetitions, the ratios of the fastest printed after
// the table: the pass moves 120 MB in under 2 ms, and one burst of a neighbour's memory traffic
// moves a single run's figure by a fifth. The window's own figures (fade step, photo list) are
// in effects_bench and photo_list_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CPU.h"
#include "ColorSpace.h"
#include "RatioReporter.h"
#include "Resample.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {
constexpr uint32_t kPhotoW = 6000, kPhotoH = 4000;
constexpr int kViewW = 1600, kViewH = 1000;
constexpr int kRegionW = 1420, kRegionH = 920;

template <class IMAGE>
void Fill(IMAGE& image, uint32_t w, uint32_t h) {
  image.Create(w, h);
  std::mt19937 random(7);
  using Channel = decltype(image.m_pBuffer->b);
  auto* samples = reinterpret_cast<Channel*>(image.m_pBuffer);
  for (size_t i = 0; i < size_t(image.m_nTotalPixel) * 4; ++i) samples[i] = Channel(random());
}

template <class IMAGE>
const IMAGE& Photo() {
  static IMAGE photo;
  if (!photo.m_pBuffer) Fill(photo, kPhotoW, kPhotoH);
  return photo;
}

// The view's part of the photo at a ratio (x 1000) and the size it is drawn at.
Rect VisiblePart(int permille, int& w, int& h) {
  const int sw = std::min(int(kPhotoW), kViewW * 1000 / permille);
  const int sh = std::min(int(kPhotoH), kViewH * 1000 / permille);
  w = std::max(1, int(sw * permille / 1000.0 + 0.5));
  h = std::max(1, int(sh * permille / 1000.0 + 0.5));
  return Rect((int(kPhotoW) - sw) / 2, (int(kPhotoH) - sh) / 2, sw, sh);
}

void BM_PicView8(benchmark::State& state) {
  int w, h;
  const Rect part = VisiblePart(int(state.range(0)), w, h);
  const CTarnholtImage8& photo = Photo<CTarnholtImage8>();
  CTarnholtImage8 scaled;
  for (auto _ : state) benchmark::DoNotOptimize(FastSubSampleResize(&photo, &scaled, w, h, 2, part));
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PicView8)->Arg(66)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PicView16(benchmark::State& state) {
  InitImageCore();
  int w, h;
  const Rect part = VisiblePart(int(state.range(0)), w, h);
  const CTarnholtImage16& photo = Photo<CTarnholtImage16>();
  CTarnholtImage8 scaled;
  for (auto _ : state) benchmark::DoNotOptimize(FastSubSampleResize16(&photo, &scaled, w, h, 2, part, 1));
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PicView16)->Arg(66)->Arg(500)->Unit(benchmark::kMillisecond);

// The whole photo at half size, 2 x 2 samples: each output pixel the mean of its 2 x 2 block,
// on as many threads as the process may run on. Beside it OpenCV's area resize of the same
// pixels at the same size, the same box filter (its means round, ours truncate), on OpenCV's
// own threads.
void BM_Half8(benchmark::State& state) {
  const CTarnholtImage8& photo = Photo<CTarnholtImage8>();
  CTarnholtImage8 half;
  for (auto _ : state)
    benchmark::DoNotOptimize(FastSubSampleResize(&photo, &half, kPhotoW / 2, kPhotoH / 2, 2, Rect()));
  state.counters["threads"] = ProcessorCount();
  state.SetItemsProcessed(state.iterations() * kPhotoW * kPhotoH);
}
BENCHMARK(BM_Half8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

// The same half with its rows written through the caches, as a pass smaller than the
// last-level cache writes them: what streaming them past it gains.
void BM_Half8Cached(benchmark::State& state) {
  SubSampleStreamAboveForTest(SIZE_MAX);
  BM_Half8(state);
  SubSampleStreamAboveForTest(0);
}
BENCHMARK(BM_Half8Cached)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVAreaHalf8(benchmark::State& state) {
  const CTarnholtImage8& photo = Photo<CTarnholtImage8>();
  const cv::Mat in(int(kPhotoH), int(kPhotoW), CV_8UC4, photo.m_pBuffer);
  cv::Mat half;
  for (auto _ : state) {
    cv::resize(in, half, cv::Size(int(kPhotoW / 2), int(kPhotoH / 2)), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(half.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  state.SetItemsProcessed(state.iterations() * kPhotoW * kPhotoH);
}
BENCHMARK(BM_OpenCVAreaHalf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
#endif

void BM_FadeHalf(benchmark::State& state) {
  CTarnholtImage8 region, half;
  Fill(region, kRegionW, kRegionH);
  for (auto _ : state)
    benchmark::DoNotOptimize(FastSubSampleResize(&region, &half, kRegionW / 2, kRegionH / 2, 1, Rect()));
}
BENCHMARK(BM_FadeHalf)->Unit(benchmark::kMillisecond);

// Level 2 on the half region (later steps), level 1 on the whole region (the first step).
void BM_FadeBlur(benchmark::State& state) {
  const int level = int(state.range(0));
  CTarnholtImage8 image, blurred;
  const int shrink = level == 2 ? 2 : 1;
  Fill(image, uint32_t(kRegionW / shrink), uint32_t(kRegionH / shrink));
  for (auto _ : state) benchmark::DoNotOptimize(GaussBlurFlatLevel8(&image, &blurred, level));
}
BENCHMARK(BM_FadeBlur)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FadeEnlarge(benchmark::State& state) {
  CTarnholtImage8 half, region;
  Fill(half, kRegionW / 2, kRegionH / 2);
  region.Create(kRegionW, kRegionH);
  for (auto _ : state)
    benchmark::DoNotOptimize(FastResample(&half, &region, kRegionW, kRegionH, 0, 0, -1, -1, false));
}
BENCHMARK(BM_FadeEnlarge)->Unit(benchmark::kMillisecond);
// The photo list's reduction after a change of show mode: the visible cells' 200 x 150
// pictures (a page of 1920 x 1080 holds about 150) cut square and reduced to 100 x 100.
void BM_ListThumbnails(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<CTarnholtImage8> photos(static_cast<size_t>(count));
  for (CTarnholtImage8& photo : photos) Fill(photo, 200, 150);
  CTarnholtImage8 thumb;
  for (auto _ : state)
    for (const CTarnholtImage8& photo : photos)
      benchmark::DoNotOptimize(FastSubSampleResize(&photo, &thumb, 100, 100, 2, Rect(25, 0, 150, 150)));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListThumbnails)->Arg(1)->Arg(150)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_Half8", "BM_OpenCVAreaHalf8"}, {"BM_Half8", "BM_Half8Cached"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
