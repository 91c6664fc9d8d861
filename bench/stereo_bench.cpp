// The stereo dialog's alignment, which blocks the user-interface thread for each click: the
// patch of the left view searched for in the right view by the sum of absolute differences,
// on 12-megapixel (4000 x 3000: patch 40, radius 250) and 24-megapixel (6000 x 4000: patch 60,
// radius 375) pairs of the synthetic scene, the right view 40 pixels on.
//
// BM_AlignPhotos/<megapixels>/<threads>: C3DMergeDlg::AlignPhotos on one thread and on every
// processor. Beside it, when libopencv-dev was found, cv::matchTemplate with TM_SQDIFF of the
// same patch over the same search window (the 8-bit BGR photos), then cv::minMaxLoc.
//
//   build/bench/stereo_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>

#include "3DMergeDlg.h"
#include "CPU.h"
#include "support/TestScene.h"
#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct PAIR {
  CTarnholtImage8 left, right;
};

const PAIR& Pair(int megapixels) {
  static PAIR pairs[2];
  PAIR& p = pairs[megapixels == 24];
  if (!p.left.m_pBuffer) {
    const int w = megapixels == 24 ? 6000 : 4000, h = megapixels == 24 ? 4000 : 3000;
    SHAKE_MAP shift;
    shift.m_dX0 = 40;
    CTestScene().Render(p.left, w, h);
    CTestScene().Render(p.right, w, h, shift);
  }
  return p;
}

void BM_AlignPhotos(benchmark::State& state) {
  const PAIR& pair = Pair(int(state.range(0)));
  const int threads = state.range(1) ? ProcessorCount() : 1;
  C3DMergeDlg dialog;
  dialog.m_rgPhotos[0].DuplicateFrom(&pair.left);
  dialog.m_rgPhotos[1].DuplicateFrom(&pair.right);
  const int w = int(pair.left.m_nWidth), h = int(pair.left.m_nHeight);
  const int f = C3DMergeDlg::AlignGeometry(w, h).nHalf;
  for (auto _ : state) {
    dialog.m_rcPatch = Rect(w / 2 - f, h / 2 - f, 2 * f, 2 * f);
    dialog.AlignPhotos(threads);
  }
  if (dialog.m_ptOffset != Point(40, 0)) state.SkipWithError("the offset was not found");
  state.counters["threads"] = threads;
}
BENCHMARK(BM_AlignPhotos)->Args({12, 0})->Args({12, 1})->Args({24, 0})->Args({24, 1})->Unit(benchmark::kMillisecond);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCV_MatchTemplate(benchmark::State& state) {
  const PAIR& pair = Pair(int(state.range(0)));
  const int w = int(pair.left.m_nWidth), h = int(pair.left.m_nHeight);
  const C3DMergeDlg::ALIGN_GEOMETRY g = C3DMergeDlg::AlignGeometry(w, h);
  const cv::Mat left(h, w, CV_8UC4, pair.left.m_pBuffer), right(h, w, CV_8UC4, pair.right.m_pBuffer);
  cv::Mat leftBGR, rightBGR, result;
  cv::cvtColor(left, leftBGR, cv::COLOR_BGRA2BGR);
  cv::cvtColor(right, rightBGR, cv::COLOR_BGRA2BGR);
  const cv::Rect patch(w / 2 - g.nHalf, h / 2 - g.nHalf, 2 * g.nHalf, 2 * g.nHalf);
  const cv::Rect window(patch.x - g.nRadius, patch.y - g.nRadius, 2 * g.nRadius + patch.width - 1,
                        2 * g.nRadius + patch.height - 1);
  cv::Point best;
  for (auto _ : state) {
    cv::matchTemplate(rightBGR(window), leftBGR(patch), result, cv::TM_SQDIFF);
    cv::minMaxLoc(result, nullptr, nullptr, &best, nullptr);
  }
  if (best.x + window.x - patch.x != 40 || best.y + window.y - patch.y != 0) state.SkipWithError("not found");
}
BENCHMARK(BM_OpenCV_MatchTemplate)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
