// Select by colour on a 24-megapixel 16-bit layer (6000 x 4000): BuildChannel with every
// criterion (hue range, highlights, midtones, shadows and the edge weighting), from the
// user-interface thread as the dialog's preview runs it, in bands on 1 and on 8 helpers. Beside
// it, when OpenCV was found at configure time, cvtColor to HSV plus inRange on the same photo in
// 8 bits: a scale reference
// for a per-pixel colour selection, not the same result (a hard range, no tones, no edges),
// with OpenCV's default threads and with one. Our eight-helper time over each is printed after
// the table, and over our one-helper time; the cores the run had are in the context.
//
//   build/bench/sel_color_bench
#include <benchmark/benchmark.h>

#include "BVDoc.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "SelColorDlg.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

CBVDoc& Document() {
  static CBVDoc doc;
  if (doc.GetLayerCount() == 0) {
    InitImageCore();
    doc.AddImageLayer(&Photo(), L"photo", -1);
  }
  return doc;
}

void BM_BuildChannelEveryCriterion(benchmark::State& state, int helpers) {
  PoolScope pool(helpers);
  SEL_COLOR_CRITERIA criteria;
  criteria.bHueRange = criteria.bHighlight = criteria.bMidtone = criteria.bShadow = criteria.bEdge = true;
  CBVDoc& doc = Document();
  CChannel8 channel;
  for (auto _ : state) {
    if (!BuildChannel(&doc, criteria, &channel)) state.SkipWithError("BuildChannel failed");
    benchmark::DoNotOptimize(channel.m_pBuffer);
  }
}
BENCHMARK_CAPTURE(BM_BuildChannelEveryCriterion, 1helper, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BuildChannelEveryCriterion, 8helpers, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VELMORA_HAVE_OPENCV
// With OpenCV's default threads, or with threads of 1 on one, as ours runs.
void HsvInRange(benchmark::State& state, int threads) {
  const int before = cv::getNumThreads();
  if (threads > 0) cv::setNumThreads(threads);
  CTarnholtImage8 photo8;
  photo8.Create(kPhotoWidth, kPhotoHeight);
  CColorSpace::ToSRGB(&Photo(), &photo8);
  // Our pixels are blue, green, red, alpha in memory.
  const cv::Mat bgra(int(kPhotoHeight), int(kPhotoWidth), CV_8UC4, photo8.m_pBuffer);
  cv::Mat bgr, hsv, mask;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  for (auto _ : state) {
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(90, 40, 40), cv::Scalar(130, 255, 255), mask);
    benchmark::DoNotOptimize(mask.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  cv::setNumThreads(before);
}
void BM_OpenCVHsvInRange(benchmark::State& state) { HsvInRange(state, 0); }
void BM_OpenCVHsvInRangeOneThread(benchmark::State& state) { HsvInRange(state, 1); }
BENCHMARK(BM_OpenCVHsvInRange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVHsvInRangeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv,
                           {{"BM_BuildChannelEveryCriterion/8helpers", "BM_OpenCVHsvInRange"},
                            {"BM_BuildChannelEveryCriterion/8helpers", "BM_OpenCVHsvInRangeOneThread"},
                            {"BM_BuildChannelEveryCriterion/8helpers", "BM_BuildChannelEveryCriterion/1helper"}});
}
