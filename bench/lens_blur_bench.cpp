// The lens blur of a 12-megapixel photo (4000 x 3000) with a round aperture at radii 8, 32 and
// 64, with and without a depth plane (a horizon: sharp at the top, the full diameter at the
// bottom), on the helper pool (one helper per processor); and the star light of the same photo
// with 2000 small lights added.
//
// Peers, each only when it is there: OpenCV's filter2D with a disc kernel of the same diameter on
// the same 16-bit pixels in this binary (when libopencv-dev was found at configure time), GEGL's
// "gegl in.png -o out.png -- gegl:lens-blur radius=R" and ImageMagick's "convert in.png
// -morphology Convolve Disk:R out.png" on an 8-bit PNG of the photo, beside the blur without
// a depth plane. The commands' times include starting the process and the file input and output
// (convert_copy_ms shows a plain convert of the same file); ImageMagick runs at radius 32 only,
// its direct convolution taking minutes at 64.
//
//   build/bench/lens_blur_bench
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "Folders.h"
#include "LensBlur.h"
#include "Starlight.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

bool Disc(CChannel8& plane) {
  constexpr int N = CLensBlur::APERTURE_SIZE;
  if (!plane.Create(N, N)) return false;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) plane.Set(uint32_t(x), uint32_t(y), std::hypot(x - 63.5, y - 63.5) < 62 ? 255 : 0);
  return true;
}

// The 8-bit PNG of the photo the commands read, written once; empty when it cannot be.
const std::string& PhotoPng() {
  static const std::string path = [] {
    const std::string png = PrivateTempFolder() + "/lens-blur-bench.png";
    CTarnholtImage8 shown;
    if (!Photo12().To8Bit(&shown, 1) || !shown.SaveToFile(Utf8ToWide(png).c_str(), false)) return std::string();
    return png;
  }();
  return path;
}

// A command's seconds, measured once per process; negative when it does not run.
double CommandSeconds(const std::vector<std::string>& args) {
  static std::map<std::vector<std::string>, double> measured;
  if (auto it = measured.find(args); it != measured.end()) return it->second;
  return measured[args] = RunSeconds(args);
}

void ReportCommand(benchmark::State& state, double ours, const std::string& name, const std::vector<std::string>& args) {
  const double s = CommandSeconds(args);
  if (s <= 0) {
    state.SetLabel(name + " did not run");
    return;
  }
  state.counters[name + "_ms"] = s * 1000;
  state.counters["ours/" + name] = ours / s;
}

void BM_LensBlur(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo12();
  CChannel8 aperture, depth;
  if (!photo.m_pBuffer || !Disc(aperture)) return state.SkipWithError("out of memory");
  const int radius = int(state.range(0));
  const bool withDepth = state.range(1) != 0;
  if (withDepth) {
    if (!depth.Create(kPhoto12Width, kPhoto12Height)) return state.SkipWithError("out of memory");
    for (uint32_t y = 0; y < kPhoto12Height; ++y)
      std::fill_n(depth.GetBuffer(0, y), kPhoto12Width, uint8_t(y * 2 * radius / kPhoto12Height));
  }
  PoolScope pool(-1);
  CLensBlur::_PARAM_ p;
  p.m_pAperture = &aperture;
  p.m_pDepth = withDepth ? &depth : nullptr;
  p.m_dRadius = radius;
  p.m_nHighlight = 50;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CLensBlur blur;
    ok = blur.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("lens blur failed");
  state.counters["ours_ms"] = s * 1000;
  if (withDepth) return;
#ifdef VELMORA_HAVE_OPENCV
  {
    const int d = 2 * radius;
    cv::Mat kernel(d, d, CV_32F, cv::Scalar(0));
    for (int y = 0; y < d; ++y)
      for (int x = 0; x < d; ++x) kernel.at<float>(y, x) = std::hypot(x - (d - 1) / 2.0, y - (d - 1) / 2.0) < radius;
    kernel /= cv::sum(kernel)[0];
    cv::Mat in(int(kPhoto12Height), int(kPhoto12Width), CV_16UC4, photo.m_pBuffer), out;
    const auto start = std::chrono::steady_clock::now();
    cv::filter2D(in, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    const double cvSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["opencv_ms"] = cvSeconds * 1000;
    state.counters["ours/opencv"] = s / cvSeconds;
  }
#endif
  const std::string& png = PhotoPng();
  if (png.empty()) return state.SetLabel("no PNG of the photo");
  const std::string out = PrivateTempFolder() + "/lens-blur-bench-out.png";
  ReportCommand(state, s, "gegl", {"gegl", png, "-o", out, "--", "gegl:lens-blur", "radius=" + std::to_string(radius)});
  if (radius == 32) {
    ReportCommand(state, s, "convert_copy", {"convert", png, out});
    ReportCommand(state, s, "convert", {"convert", png, "-morphology", "Convolve", "Disk:32", out});
  }
}
BENCHMARK(BM_LensBlur)
    ->ArgsProduct({{8, 32, 64}, {0, 1}})
    ->ArgNames({"radius", "depth"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The photo has no small lights of its own: 2000 are added, 3 x 3 pixels each.
void BM_Starlight(benchmark::State& state) {
  InitImageCore();
  CTarnholtImage16 photo;
  CChannel8 shape;
  if (!photo.DuplicateFrom(&Photo12()) || !shape.Create(128, 128)) return state.SkipWithError("out of memory");
  for (uint32_t k = 0; k < 2000; ++k) {
    const uint32_t cx = 1 + k * 7919 % (kPhoto12Width - 2), cy = 1 + k * 104729 % (kPhoto12Height - 2);
    for (uint32_t y = cy - 1; y <= cy + 1; ++y)
      for (uint32_t x = cx - 1; x <= cx + 1; ++x) photo.PutPixel(x, y, CPixel16(65535, 65535, 65535));
  }
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) shape.Set(x, y, x == 64 || y == 64 ? 255 : 0);
  CStarlight::_PARAM_ p;
  p.m_pShape = &shape;
  p.m_nHighlight = 100;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    ok = result.DuplicateFrom(&photo) && ok;
    CStarlight star;
    ok = star.RunSynchronously(&photo, &result, &p) && ok;
    state.counters["stars"] = double(star.m_rgCandidates.size());
  });
  if (!ok) return state.SkipWithError("star light failed");
  state.counters["ours_ms"] = s * 1000;
}
BENCHMARK(BM_Starlight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
