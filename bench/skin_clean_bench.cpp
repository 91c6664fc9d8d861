// Skin smoothing and the edge-guided noise reduction on the 12-megapixel photo (4000 x 3000), on
// the helper pool (one helper per processor).
//
// BM_SkinClean/nr:<0|1>: the whole skin smoothing with the masked Gaussian (radius 4) or the
// edge-guided noise reduction, skin colour sampled from the photo's centre, amount 50.
// BM_NoiseReduction/mode:<0|1|2>: the noise reduction alone at amount 90, fine, coarse and
// half-size blocks. Beside both, in the same binary when libopencv-dev was found:
// cv::bilateralFilter (d 9, sigma colour 30, sigma space 4) and cv::edgePreservingFilter
// (recursive filter, sigma_s 20, sigma_r 0.2), both on the 8-bit picture, one run each.
//
//   build/bench/skin_clean_bench
#include <chrono>

#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "NoiseReduction.h"
#include "SkinClean.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

#ifdef VELMORA_HAVE_OPENCV
template <class F>
double OnceSeconds(F call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peers' times beside ours, on the 8-bit copy of the photo.
void ReportPeers(benchmark::State& state, double ours) {
  static const cv::Mat bgr = [] {
    cv::Mat in(int(kPhoto12Height), int(kPhoto12Width), CV_16UC4, Photo12().m_pBuffer), out8, out;
    in.convertTo(out8, CV_8UC4, 1.0 / 257);
    cv::cvtColor(out8, out, cv::COLOR_BGRA2BGR);
    return out;
  }();
  static const double bilateral = OnceSeconds([] {
    cv::Mat out;
    cv::bilateralFilter(bgr, out, 9, 30, 4);
  });
  static const double edgePreserving = OnceSeconds([] {
    cv::Mat out;
    cv::edgePreservingFilter(bgr, out, cv::RECURS_FILTER, 20, 0.2f);
  });
  state.counters["bilateral_ms"] = bilateral * 1000;
  state.counters["ours/bilateral"] = ours / bilateral;
  state.counters["edge_preserving_ms"] = edgePreserving * 1000;
  state.counters["ours/edge_preserving"] = ours / edgePreserving;
}
#else
void ReportPeers(benchmark::State& state, double) { state.SetLabel("OpenCV not found"); }
#endif

void BM_SkinClean(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo12();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(-1);
  CSkinClean::_PARAM_ p;
  p.m_nRadius = 4;
  p.m_nAmount = 50;
  p.m_bNRMethod = int(state.range(0));
  p.m_SkinColor = photo.GetPixel(kPhoto12Width / 2, kPhoto12Height / 2);
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CSkinClean skin;
    ok = skin.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("skin smoothing failed");
  state.counters["ours_ms"] = s * 1000;
  ReportPeers(state, s);
}
BENCHMARK(BM_SkinClean)->Arg(0)->Arg(1)->ArgName("nr")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_NoiseReduction(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo12();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(-1);
  CNoiseReduction::_PARAM_ p;
  p.m_nAmount = 90;
  p.m_nMode = uint8_t(state.range(0));
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CNoiseReduction nr;
    ok = nr.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("noise reduction failed");
  state.counters["ours_ms"] = s * 1000;
  ReportPeers(state, s);
}
BENCHMARK(BM_NoiseReduction)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
