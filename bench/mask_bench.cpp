// Growing and feathering a 24-megapixel selection mask, beside OpenCV's dilate (elliptic and
// square elements) and GaussianBlur when OpenCV was found at configure time (never required).
//
// The mask is a soft-edged ellipse over most of the frame, as a selection of an object looks.
// Ours run on one thread. OpenCV runs in the same process on the same bytes, once with its
// default threads (opencv_ms) and once with one thread (opencv1_ms); ours/opencv is our time
// per call divided by theirs.
//
//   build/bench/mask_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "ChannelOP.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

const CChannel8& Mask() {
  static CChannel8 mask;
  if (!mask.m_pBuffer) {
    mask.Create(kWidth, kHeight);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, rx = kWidth * 0.42, ry = kHeight * 0.42;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        // About 40 pixels of soft edge, with a ripple so that rows differ.
        const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * 1000.0 + 8.0 * std::sin(x * 0.05 + y * 0.031);
        mask.Set(x, y, uint8_t(std::clamp(inside * 6.0 + 128.0, 0.0, 255.0)));
      }
    }
  }
  return mask;
}

// One call first, so that the destination's pages are touched before the timing starts.
template <class F>
double SecondsPerCall(benchmark::State& state, F call) {
  call();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return total / double(state.iterations());
}

#ifdef VELMORA_HAVE_OPENCV
template <class F>
double PeerSeconds(F call) {
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// The peer's best of three runs with its default threads and with one, beside ours.
template <class F>
void ReportPeer(benchmark::State& state, double ours, F call) {
  const int threads = cv::getNumThreads();
  const double all = PeerSeconds(call);
  cv::setNumThreads(1);
  const double one = PeerSeconds(call);
  cv::setNumThreads(threads);
  state.counters["opencv_ms"] = all * 1000;
  state.counters["opencv1_ms"] = one * 1000;
  state.counters["ours/opencv"] = ours / all;
  state.counters["ours/opencv1"] = ours / one;
}

cv::Mat Wrap(const CChannel8& mask) {
  return cv::Mat(int(mask.m_nHeight), int(mask.m_nWidth), CV_8UC1, mask.m_pBuffer);
}
#endif

void BM_24MP_Expand(benchmark::State& state) {
  const int radius = int(state.range(0));
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  const double ours = SecondsPerCall(state, [&] {
    if (!CChannelOP::Expand(src, &dst, radius)) state.SkipWithError("Expand failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::Mat out;
  ReportPeer(state, ours, [&] { cv::dilate(Wrap(*src), out, element); });
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

void BM_24MP_QuickExpand(benchmark::State& state) {
  const int radius = int(state.range(0));
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  const double ours = SecondsPerCall(state, [&] {
    if (!CChannelOP::QuickExpand(src, &dst, radius)) state.SkipWithError("QuickExpand failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::Mat out;
  ReportPeer(state, ours, [&] { cv::dilate(Wrap(*src), out, element); });
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

void BM_24MP_Feather(benchmark::State& state) {
  const double radius = double(state.range(0));
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  const double ours = SecondsPerCall(state, [&] {
    if (!CChannelOP::Feather(src, &dst, radius)) state.SkipWithError("Feather failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  // The blur's radius is the Gaussian's standard deviation.
  cv::Mat out;
  ReportPeer(state, ours, [&] { cv::GaussianBlur(Wrap(*src), out, cv::Size(0, 0), radius); });
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

BENCHMARK(BM_24MP_Expand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_QuickExpand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_Feather)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
