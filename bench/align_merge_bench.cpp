// Photo alignment and exposure merge on 24-megapixel (6000 x 4000) photos of a synthetic scene
// (value noise with detail at every scale, Src/Algorithm/tests/support/TestScene.h).
//
// BM_Align/<warp>: CShakeMap on a reference and a photo taken through a known warp (0: a shift
// of (6, -4); 1: 0.3 degrees, scale 1.004 and a shift of (5, 3)); the counter corner_px is the
// farthest a corner of the reference lands from where the true warp puts it. Beside it, in the
// same binary when libopencv-dev was found, cv::findTransformECC with MOTION_AFFINE on the grey
// photos (50 iterations or 1e-5, Gaussian 5), with its own corner error; and, when hugin-tools
// is installed, "align_image_stack -a aligned_ ref.tif img.tif" as a command on TIFF files (time
// only: its result is a lens and orientation model, not an affine map).
//
// BM_Merge: CHDRMerge of three exposures (the scene 40 levels darker, as it is and 40 brighter)
// with the dialog's defaults; beside it cv::createMergeMertens on the three 8-bit photos and
// "enfuse -o merged.tif a.tif b.tif c.tif" (enfuse package) as a command.
//
//   build/bench/align_merge_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "ColorSpace.h"
#include "HDRMerge.h"
#include "RunCommand.h"
#include "ShakeMap.h"
#include "support/TestScene.h"
#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video.hpp>
#endif

namespace {

constexpr int kW = 6000, kH = 4000;

SHAKE_MAP Warp(int which) {
  SHAKE_MAP map;
  if (which == 0) {
    map.m_dX0 = 6;
    map.m_dY0 = -4;
    return map;
  }
  const double a = 0.3 * M_PI / 180, s = 1.004;
  map.m_dXX = s * std::cos(a);
  map.m_dXY = -s * std::sin(a);
  map.m_dYX = s * std::sin(a);
  map.m_dYY = s * std::cos(a);
  map.m_dX0 = 5;
  map.m_dY0 = 3;
  return map;
}

double CornerError(const SHAKE_MAP& found, const SHAKE_MAP& truth) {
  double worst = 0;
  for (auto [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}})
    worst = std::max(worst, std::hypot(found.MapConvertX(x, y) - truth.MapConvertX(x, y),
                                       found.MapConvertY(x, y) - truth.MapConvertY(x, y)));
  return worst;
}

const CTarnholtImage8& Photo(int which, int brighten = 0) {
  static CTarnholtImage8 photos[3][3];
  CTarnholtImage8& photo = photos[which + 1][brighten / 40 + 1];
  if (!photo.m_pBuffer) CTestScene().Render(photo, kW, kH, which < 0 ? SHAKE_MAP() : Warp(which), brighten);
  return photo;
}

// A private folder for the command peers' files; removed at exit.
const CBenchFolder& PeerFolder() {
  static const CBenchFolder folder;
  return folder;
}

std::string Tiff(const std::string& name, const CTarnholtImage8& photo) {
  const std::string path = PeerFolder().Path(name);
  if (!std::filesystem::exists(path)) photo.SaveToFile(std::wstring(path.begin(), path.end()).c_str(), false);
  return path;
}

void BM_Align(benchmark::State& state) {
  const int which = int(state.range(0));
  CTarnholtImage8 reference, photo;
  reference.DuplicateFrom(&Photo(-1));
  photo.DuplicateFrom(&Photo(which));
  CShakeMap aligner;
  bool ok = true;
  for (auto _ : state) {
    CShakeMap::SHAKE_MAP_PARAM param;
    param.m_pReference = &reference;
    param.m_pImage = &photo;
    ok = aligner.RunSynchronously(nullptr, nullptr, &param) && ok;
  }
  if (!ok) state.SkipWithError("the alignment failed");
  state.counters["corner_px"] = CornerError(aligner.m_MapData.m_Map, Warp(which));
}
BENCHMARK(BM_Align)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef VELMORA_HAVE_OPENCV
cv::Mat GreyMat(const CTarnholtImage8& photo) {
  cv::Mat bgra(int(photo.m_nHeight), int(photo.m_nWidth), CV_8UC4, photo.m_pBuffer), grey;
  cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
  return grey;
}

void BM_OpenCV_ECC(benchmark::State& state) {
  const int which = int(state.range(0));
  const cv::Mat reference = GreyMat(Photo(-1)), photo = GreyMat(Photo(which));
  cv::Mat warp;
  for (auto _ : state) {
    warp = cv::Mat::eye(2, 3, CV_32F);
    cv::findTransformECC(reference, photo, warp, cv::MOTION_AFFINE,
                         cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-5), cv::noArray(), 5);
  }
  SHAKE_MAP found;
  found.m_dXX = warp.at<float>(0, 0);
  found.m_dXY = warp.at<float>(0, 1);
  found.m_dX0 = warp.at<float>(0, 2);
  found.m_dYX = warp.at<float>(1, 0);
  found.m_dYY = warp.at<float>(1, 1);
  found.m_dY0 = warp.at<float>(1, 2);
  state.counters["corner_px"] = CornerError(found, Warp(which));
}
BENCHMARK(BM_OpenCV_ECC)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// A command run as the benchmark's one timed iteration; skipped when it is not installed.
void RunPeer(benchmark::State& state, const std::vector<std::string>& args) {
  if (!PeerFolder().Ready()) {
    state.SkipWithError("no folder for the peer's files");
    return;
  }
  for (auto _ : state) {
    const double seconds = RunSeconds(args);
    if (seconds < 0) {
      state.SkipWithError((args[0] + " is not installed or failed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_AlignImageStack(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::string ref = Tiff("ref.tif", Photo(-1)), img = Tiff("img" + std::to_string(which) + ".tif", Photo(which));
  RunPeer(state, {"align_image_stack", "-a", PeerFolder().Path("aligned_"), ref, img});
}
BENCHMARK(BM_AlignImageStack)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Merge(benchmark::State& state) {
  InitImageCore();
  CTarnholtImage8 dark, mid, bright;
  dark.DuplicateFrom(&Photo(-1, -40));
  mid.DuplicateFrom(&Photo(-1, 0));
  bright.DuplicateFrom(&Photo(-1, 40));
  CTarnholtImage16 src, dst;
  src.From8Bit(&mid, 1);
  CHDRMerge::_PARAM_ param;
  param.m_nCount = 3;
  param.m_rgpImages[0] = &dark;
  param.m_rgpImages[1] = &mid;
  param.m_rgpImages[2] = &bright;
  param.m_pGrayImage = &mid;
  param.m_nEnhance = 25;
  param.m_nHigh = 50 * 256 / 100;
  param.m_nMid = 30 * 256 / 100;
  param.m_nShadow = 20 * 256 / 100;
  param.m_nRadius = 10;
  CHDRMerge merge;
  for (auto _ : state)
    if (!merge.RunSynchronously(&src, &dst, &param)) state.SkipWithError("the merge failed");
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCV_Mertens(benchmark::State& state) {
  std::vector<cv::Mat> photos;
  for (int brighten : {-40, 0, 40}) {
    const CTarnholtImage8& p = Photo(-1, brighten);
    cv::Mat bgra(int(p.m_nHeight), int(p.m_nWidth), CV_8UC4, p.m_pBuffer), bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    photos.push_back(bgr);
  }
  cv::Mat fused;
  const cv::Ptr<cv::MergeMertens> mertens = cv::createMergeMertens();
  for (auto _ : state) mertens->process(photos, fused);
}
BENCHMARK(BM_OpenCV_Mertens)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

void BM_Enfuse(benchmark::State& state) {
  const std::string a = Tiff("a.tif", Photo(-1, -40)), b = Tiff("b.tif", Photo(-1, 0)), c = Tiff("c.tif", Photo(-1, 40));
  RunPeer(state, {"enfuse", "-o", PeerFolder().Path("merged.tif"), a, b, c});
}
BENCHMARK(BM_Enfuse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
