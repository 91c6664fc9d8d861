// What the user waits for when a keep or drop stroke ends (training the stroke network, its
// full-size probability map over the helper pool of 8, growing and the band) at 12, 24 and 45
// megapixels, with thin strokes and broad ones, and segmenting a 24-megapixel photo. When OpenCV was found at configure time its
// grabCut runs on the same strokes (keep strokes sure foreground, drop strokes sure background,
// the rest probable background) as a speed and quality reference.
//
// The photo is a textured disc on a textured ground. Quality counters: object_lost is the share
// of object pixels outside the outer mask, ground_kept the share of ground pixels inside the
// keep mask, band the share of the frame left unknown; grabCut's error is its share of
// misclassified pixels.
//
//   build/bench/stroke_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "AlgorithmThread.h"
#include "FlatTrainer.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "GrowStroke.h"
#include "NNGrowStroke.h"
#include "Segment.h"
#include "TarnholtRandom.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Scene {
  uint32_t w, h;
  CTarnholtImage16 image;
  wxSharedPtr<CChannel8> strokes{new CChannel8};

  Scene(uint32_t width, uint32_t height) : w(width), h(height) {
    InitImageCore();
    TarnholtSeed(1);
    image.Create(w, h);
    strokes->Create(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int n = TarnholtRand() % 3000;
        const int ripple = int(4000 * std::sin(x * 0.02) * std::cos(y * 0.015));
        image.m_pBuffer[size_t(y) * w + x] = Object(x, y) ? CPixel16(42000 + n + ripple, 20000 + n, 9000)
                                                          : CPixel16(9000 + n, 16000 + ripple + 4000, 30000 + n);
      }
  }
  // A keep scribble across the disc and drop scribbles in two corners, `thickness` pixels thick.
  void Paint(uint32_t thickness) {
    std::memset(strokes->m_pBuffer, 0, strokes->m_nBufferSize);
    for (uint32_t y = h / 2 - thickness / 2; y < h / 2 - thickness / 2 + thickness; ++y)
      for (uint32_t x = w / 2 - w / 8; x < w / 2 + w / 8; ++x) strokes->Set(x, y, CStrokeGrow::KEEP);
    for (uint32_t y = h / 12; y < h / 12 + thickness; ++y)
      for (uint32_t x = w / 20; x < w / 4; ++x) {
        strokes->Set(x, y, CStrokeGrow::DROP);
        strokes->Set(w - 1 - x, h - 1 - y, CStrokeGrow::DROP);
      }
  }
  bool Object(uint32_t x, uint32_t y) const {
    const double dx = (x - w / 2.0) / (w * 0.3), dy = (y - h / 2.0) / (h * 0.3);
    return dx * dx + dy * dy < 1;
  }
};

// One scene at a time: a 45-megapixel one holds about 400 MB.
Scene& SceneOf(int megapixels) {
  static std::unique_ptr<Scene> s;
  const uint32_t w = megapixels == 12 ? 4000 : megapixels == 24 ? 6000 : 8256;
  const uint32_t h = megapixels == 12 ? 3000 : megapixels == 24 ? 4000 : 5504;
  if (!s || s->w != w || s->h != h) {
    s.reset();
    s = std::make_unique<Scene>(w, h);
  }
  return *s;
}

void StrokeEnd(benchmark::State& state) {
  Scene& scene = SceneOf(int(state.range(0)));
  scene.Paint(uint32_t(state.range(2)));
  PoolScope pool(int(state.range(1)));
  wxSharedPtr<CChannel8> keep(new CChannel8), outer(new CChannel8);
  int suitable = -1;
  for (auto _ : state) {
    CStrokeGrow2 grow;
    if (!grow.GrowStroke(scene.strokes, keep, outer, &scene.image)) state.SkipWithError("grow failed");
    suitable = grow.IsSuitableForStrokeMatting();
  }
  double lost = 0, kept = 0, band = 0, object = 0;
  for (uint32_t y = 0; y < scene.h; ++y)
    for (uint32_t x = 0; x < scene.w; ++x) {
      const bool in = scene.Object(x, y);
      const uint8_t k = keep->Get(x, y), o = outer->Get(x, y);
      object += in;
      lost += in && !o;
      kept += !in && k;
      band += !k && o;
    }
  const double total = double(scene.w) * scene.h;
  state.counters["object_lost"] = lost / object;
  state.counters["ground_kept"] = kept / (total - object);
  state.counters["band"] = band / total;
  state.counters["network"] = suitable;
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat bgr(int(scene.h), int(scene.w), CV_8UC3), mask(int(scene.h), int(scene.w), CV_8UC1);
  for (uint32_t y = 0; y < scene.h; ++y)
    for (uint32_t x = 0; x < scene.w; ++x) {
      const CPixel16 p = scene.image.GetPixel(x, y);
      bgr.at<cv::Vec3b>(int(y), int(x)) = cv::Vec3b(g_sRGBTab[p.b], g_sRGBTab[p.g], g_sRGBTab[p.r]);
      const uint8_t s = scene.strokes->Get(x, y);
      mask.at<uint8_t>(int(y), int(x)) = s == CStrokeGrow::KEEP ? cv::GC_FGD : s == CStrokeGrow::DROP ? cv::GC_BGD : cv::GC_PR_BGD;
    }
  cv::Mat bgd, fgd;
  const auto start = std::chrono::steady_clock::now();
  cv::grabCut(bgr, mask, cv::Rect(), bgd, fgd, 5, cv::GC_INIT_WITH_MASK);
  state.counters["grabcut_ms"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
  double wrong = 0;
  for (uint32_t y = 0; y < scene.h; ++y)
    for (uint32_t x = 0; x < scene.w; ++x) {
      const uint8_t m = mask.at<uint8_t>(int(y), int(x));
      wrong += (m == cv::GC_FGD || m == cv::GC_PR_FGD) != scene.Object(x, y);
    }
  state.counters["grabcut_error"] = wrong / total;
#endif
}
// Arguments: megapixels, helper threads, the strokes' thickness. Strokes 300 pixels thick give
// the network over a million samples, each presented once: the training's serial part.
BENCHMARK(StrokeEnd)
    ->Args({12, 8, 9})
    ->Args({24, 8, 9})
    ->Args({12, 1, 9})
    ->Args({24, 8, 300})
    ->Args({45, 8, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The region map as the page builds it (from the 16-bit photo); cpu_s is the calling thread's
// share, the rest ran on the helpers.
void Segmentation(benchmark::State& state) {
  Scene& scene = SceneOf(int(state.range(0)));
  PoolScope pool(int(state.range(1)));
  CChannel16 labels;
  bool built = false;
  for (auto _ : state) {
    CImageSegment segment;
    built = segment.RunSynchronously(&scene.image, nullptr, &labels);
  }
  if (!built) state.SkipWithError("no region map");
}
// Arguments: megapixels, helper threads.
BENCHMARK(Segmentation)->Args({24, 1})->Args({24, 8})->Args({45, 8})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One batch step of the stroke network's training, the layers' own steps (0) against the packed
// trainer (1, on the processor's widest path): the training's serial part, per batch of
// CStrokeGrow2::BATCH samples.
void TrainStep(benchmark::State& state) {
  constexpr int BATCHES = 2048, B = CStrokeGrow2::BATCH;
  TarnholtSeed(3);
  std::vector<float> inputs(size_t(BATCHES) * B * 9), targets(size_t(BATCHES) * B);
  for (float& v : inputs) v = float(TarnholtRand() % 1000) / 1000;
  for (float& v : targets) v = float(TarnholtRand() % 2);
  CStrokeGrow2 grow;
  if (!grow.CreateNN()) state.SkipWithError("no network");
  CFlatTrainer trainer;
  const bool packed = state.range(0) == 1;
  if (packed && !trainer.Begin(&grow.m_Network)) state.SkipWithError("the trainer refused the network");
  CNNVector input, target;
  int b = 0;
  for (auto _ : state) {
    float* in = inputs.data() + size_t(b) * B * 9;
    float* t = targets.data() + size_t(b) * B;
    if (packed) {
      trainer.Step(in, t, B);
    } else {
      input.CreateFrom(in, 9, B);
      target.CreateFrom(t, 1, B);
      grow.m_Network.RunVectorFwd(&input);
      grow.m_Network.RunVectorBwd(&target, false);
    }
    b = (b + 1) % BATCHES;
  }
  if (packed) trainer.End();
}
BENCHMARK(TrainStep)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
