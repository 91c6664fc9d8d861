// Defog, purple-fringe removal and red-eye removal on photo-sized images.
//   BM_Defog: the 24 MP photo, beside OpenCV's CLAHE on its lightness (the 16-bit grey) and a
//     dark-channel dehaze refined by the guided filter (OpenCV's ximgproc), in the same binary.
//   BM_PurpleFringe/0 and /1: both modes on the 24 MP photo.
//   BM_RedEye: a 12 MP photo with a 200 x 200 eye mask, beside GEGL's gegl:red-eye-removal on the
//     same picture as a PNG file (GEGL has no mask and works on the whole picture; its time
//     includes starting the process and the file input and output).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "BenchPhoto.h"
#include "BenchPool.h"
#include "Channel.h"
#include "ColorSpace.h"
#include "Defog.h"
#include "Folders.h"
#include "PurpleFringe.h"
#include "RedEye.h"
#include "RunCommand.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#endif

namespace {

constexpr int kHelpers = 8;

template <class F>
double Once(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#ifdef VELMORA_HAVE_OPENCV
// The classic dark-channel dehaze: dark channel by a 15 x 15 erosion, transmission refined by
// the guided filter on the grey, atmosphere from the brightest dark-channel values.
void DarkChannelDehaze(const cv::Mat& bgr, cv::Mat& out) {
  std::vector<cv::Mat> ch;
  cv::split(bgr, ch);
  cv::Mat dark = cv::min(cv::min(ch[0], ch[1]), ch[2]);
  cv::erode(dark, dark, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15)));
  double atmosphere;
  cv::minMaxLoc(dark, nullptr, &atmosphere);
  cv::Mat t = 1.0 - 0.95 * dark / std::max(atmosphere, 1e-3), grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::ximgproc::guidedFilter(grey, t, t, 40, 1e-3);
  t = cv::max(t, 0.1);
  for (cv::Mat& c : ch) c = (c - atmosphere) / t + atmosphere;
  cv::merge(ch, out);
}

void ReportOpenCV(benchmark::State& state, double ours) {
  const CTarnholtImage16& photo = Photo();
  cv::Mat bgra(int(photo.m_nHeight), int(photo.m_nWidth), CV_16UC4, const_cast<CPixel16*>(photo.m_pBuffer));
  cv::Mat grey16, bgr16, bgr, clahe16, dehazed;
  cv::cvtColor(bgra, bgr16, cv::COLOR_BGRA2BGR);
  cv::cvtColor(bgr16, grey16, cv::COLOR_BGR2GRAY);
  const double clahe = Once([&] { cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey16, clahe16); });
  bgr16.convertTo(bgr, CV_32FC3, 1.0 / 65535);
  const double dark = Once([&] { DarkChannelDehaze(bgr, dehazed); });
  state.counters["clahe_ms"] = clahe * 1000;
  state.counters["ours/clahe"] = ours / clahe;
  state.counters["darkchannel_ms"] = dark * 1000;
  state.counters["ours/darkchannel"] = ours / dark;
}
#endif

void BM_Defog(benchmark::State& state) {
  const CTarnholtImage16& photo = Photo();
  PoolScope pool(kHelpers);
  CTarnholtImage16 out;
  CDefog::_PARAM_ param;
  param.m_nWindow = CDefog::DIALOG_WINDOW;
  param.m_nStrength = 60;
  CDefog defog;
  const double ours = SecondsPerCall(state, [&] {
    if (!defog.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &out, &param)) state.SkipWithError("failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  ReportOpenCV(state, ours);
#else
  (void)ours;
#endif
}
BENCHMARK(BM_Defog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PurpleFringe(benchmark::State& state) {
  const CTarnholtImage16& photo = Photo();
  PoolScope pool(kHelpers);
  CTarnholtImage16 out;
  CPurpleFringe::_PARAM_ param;
  param.m_nMode = int32_t(state.range(0));
  param.m_nRedShift = 40;
  param.m_nBlueShift = -30;
  param.m_FringeColor = CPixel16(20000, 0, 40000, 0);
  CPurpleFringe fringe;
  SecondsPerCall(state, [&] {
    if (!fringe.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &out, &param)) state.SkipWithError("failed");
  });
}
BENCHMARK(BM_PurpleFringe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 12 MP with a red pupil in the middle of the eye mask.
constexpr uint32_t kEyeWidth = 4000, kEyeHeight = 3000, kEyeBox = 200;

const CTarnholtImage16& EyePhoto() {
  static CTarnholtImage16 photo;
  if (!photo.m_pBuffer) {
    photo.Create(kEyeWidth, kEyeHeight);
    const int cx = kEyeWidth / 2, cy = kEyeHeight / 2;
    for (uint32_t y = 0; y < kEyeHeight; ++y)
      for (uint32_t x = 0; x < kEyeWidth; ++x) {
        const int dx = int(x) - cx, dy = int(y) - cy;
        const bool pupil = dx * dx + dy * dy < 60 * 60;
        photo.PutPixel(x, y, pupil ? CPixel16(30000, 1500, 2500, 65535)
                                   : CPixel16(uint16_t(9000 + x * 3), uint16_t(8000 + y * 4), 7000, 65535));
      }
  }
  return photo;
}

void BM_RedEye(benchmark::State& state) {
  const CTarnholtImage16& photo = EyePhoto();
  CChannel8 mask;
  mask.Create(kEyeWidth, kEyeHeight);
  std::fill_n(mask.m_pBuffer, mask.m_nTotalPixel, uint8_t(0));
  for (uint32_t y = (kEyeHeight - kEyeBox) / 2; y < (kEyeHeight + kEyeBox) / 2; ++y)
    std::fill_n(mask.GetBuffer((kEyeWidth - kEyeBox) / 2, y), kEyeBox, uint8_t(255));
  CChannel8* pMask = &mask;
  CTarnholtImage16 out;
  CRedEye redEye;
  const double ours = SecondsPerCall(state, [&] {
    if (!redEye.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &out, &pMask)) state.SkipWithError("failed");
  });
  const std::string in = PrivateTempFolder() + "/repair-bench-eye.png", result = PrivateTempFolder() + "/repair-bench-gegl.png";
  CTarnholtImage8 photo8;
  if (!photo.To8Bit(&photo8, 1) || !photo8.SaveToFile(Utf8ToWide(in).c_str(), false)) return;
  const double gegl = RunSeconds({"gegl", in, "-o", result, "--", "gegl:red-eye-removal"});
  if (gegl < 0) {
    state.SetLabel("gegl not installed or failed");
    return;
  }
  state.counters["gegl_ms"] = gegl * 1000;
  state.counters["ours/gegl"] = ours / gegl;
}
BENCHMARK(BM_RedEye)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  InitImageCore();
  return RunPoolBenchmarks(argc, argv);
}
