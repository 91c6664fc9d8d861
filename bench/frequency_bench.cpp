// The frequency filters and their transforms:
//   BM_FFT128 and BM_DCT256: one 2-D Fourier transform of a 128 x 128 panel (shake deblurring's)
//     and one 2-D cosine transform of a 256 x 256 panel (descreening's), beside FFTW's
//     fftw_plan_dft_r2c_2d and fftw_plan_r2r_2d with FFTW_REDFT10 (DCT-II) both ways, planned
//     with FFTW_MEASURE, in this binary (when libfftw3-dev was found at configure time).
//   BM_Descreen/fast:0 and /fast:1: descreening of 24 megapixels (6000 x 4000) in normal and fast
//     mode on the helper pool, beside OpenCV's cv::xphoto::dctDenoising (sigma 15, 16-pixel
//     blocks) of a 1-megapixel corner of the photo at 8 bits, per megapixel (it needs tens of
//     gigabytes and minutes at 24; when libopencv-contrib-dev was found).
//   BM_AntiShake: shake deblurring of 12 megapixels (4000 x 3000: the photo with shaken points
//     of light every 60 pixels) on the helper pool, beside G'MIC's Richardson-Lucy deconvolution
//     ("gmic in.png deblur_richardsonlucy 2 cut 0,255 output out.png", the arguments the deblur
//     benchmark uses) of an 8-bit PNG of it; its time includes starting the process and the files.
//
//   build/bench/frequency_bench
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "AntiShakeBlur.h"
#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "Descreen.h"
#include "Folders.h"
#include "Transform.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_FFTW
#include <fftw3.h>
#endif
#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto.hpp>
#endif

namespace {

#if defined(VELMORA_HAVE_FFTW) || defined(VELMORA_HAVE_OPENCV)
// The peers' clock: they run outside the benchmark's own timing.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

void Fill(CTransform& panel) {
  for (int y = 0; y < panel.m_nSize; ++y)
    for (int x = 0; x < panel.m_nSize; ++x) *panel.GetResultBuf(x, y) = (x * 37 + y * 101 + (x * y) % 53) % 256;
}

#ifdef VELMORA_HAVE_FFTW
// Mean seconds of one execution of the plan over many.
double PlanSeconds(fftw_plan plan) {
  fftw_execute(plan);
  constexpr int kRuns = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kRuns; ++k) fftw_execute(plan);
  return Seconds(start) / kRuns;
}
#endif

void BM_FFT128(benchmark::State& state) {
  CTransform panel;
  if (!panel.Create(7)) return state.SkipWithError("out of memory");
  Fill(panel);
  std::vector<std::complex<double>> spectrum(128 * 128);
  const double s = SecondsPerCall(state, [&] { panel.FFT(spectrum); });
  state.counters["ours_us"] = s * 1e6;
#ifdef VELMORA_HAVE_FFTW
  std::vector<double> in(panel.m_pdData, panel.m_pdData + 128 * 128);
  fftw_complex* out = fftw_alloc_complex(128 * 65);
  fftw_plan plan = fftw_plan_dft_r2c_2d(128, 128, in.data(), out, FFTW_MEASURE);
  std::copy(panel.m_pdData, panel.m_pdData + 128 * 128, in.begin());  // planning may overwrite it
  const double peer = PlanSeconds(plan);
  fftw_destroy_plan(plan);
  fftw_free(out);
  state.counters["fftw_us"] = peer * 1e6;
  state.counters["ours/fftw"] = s / peer;
#endif
}
BENCHMARK(BM_FFT128)->Unit(benchmark::kMicrosecond);

void BM_DCT256(benchmark::State& state) {
  CTransform panel;
  if (!panel.Create(8)) return state.SkipWithError("out of memory");
  Fill(panel);
  const double s = SecondsPerCall(state, [&] { panel.Dct(true); });
  state.counters["ours_us"] = s * 1e6;
#ifdef VELMORA_HAVE_FFTW
  std::vector<double> in(256 * 256), out(256 * 256);
  fftw_plan plan = fftw_plan_r2r_2d(256, 256, in.data(), out.data(), FFTW_REDFT10, FFTW_REDFT10, FFTW_MEASURE);
  Fill(panel);
  std::copy(panel.m_pdData, panel.m_pdData + 256 * 256, in.begin());
  const double peer = PlanSeconds(plan);
  fftw_destroy_plan(plan);
  state.counters["fftw_us"] = peer * 1e6;
  state.counters["ours/fftw"] = s / peer;
#endif
}
BENCHMARK(BM_DCT256)->Unit(benchmark::kMicrosecond);

void BM_Descreen(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(-1);
  CDescreen::_PARAM_ p;
  p.m_bFastProcess = int32_t(state.range(0));
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CDescreen descreen;
    ok = descreen.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("descreening failed");
  state.counters["ours_ms"] = s * 1000;
#ifdef VELMORA_HAVE_OPENCV
  // dctDenoising needs tens of gigabytes and minutes at 24 megapixels: it runs once, on a
  // 1-megapixel corner, and the figures compare time per megapixel.
  static const double peer = [&photo] {
    CTarnholtImage8 shown;
    if (!photo.To8Bit(&shown, 1)) return -1.0;
    cv::Mat bgra(int(kPhotoHeight), int(kPhotoWidth), CV_8UC4, shown.m_pBuffer), bgr, out;
    cv::cvtColor(bgra(cv::Rect(0, 0, 1000, 1000)), bgr, cv::COLOR_BGRA2BGR);
    const auto start = std::chrono::steady_clock::now();
    cv::xphoto::dctDenoising(bgr, out, 15, 16);
    return Seconds(start);
  }();
  if (peer > 0) {
    const double ours = s / (double(kPhotoWidth) * kPhotoHeight / 1e6);
    state.counters["ours_ms_per_MP"] = ours * 1000;
    state.counters["opencv_dct_ms_per_MP"] = peer * 1000;
    state.counters["ours/opencv_dct"] = ours / peer;
  }
#endif
}

BENCHMARK(BM_Descreen)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The 12-megapixel photo with a shaken point of light every 60 pixels, made once.
const CTarnholtImage16& ShakenPhoto() {
  static CTarnholtImage16 photo;
  if (!photo.m_pBuffer && photo.DuplicateFrom(&Photo12())) {
    for (uint32_t cy = 30; cy < kPhoto12Height; cy += 60)
      for (uint32_t cx = 30; cx < kPhoto12Width; cx += 60)
        for (int k = -4; k <= 4; ++k) photo.PutPixel(cx + k, cy + k / 2, CPixel16(65535, 65535, 65535));
  }
  return photo;
}

void BM_AntiShake(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = ShakenPhoto();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(-1);
  CTarnholtImage16 result;
  bool ok = true;
  size_t samples = 0;
  const double s = SecondsPerCall(state, [&] {
    CAntiShakeBlur deblur;
    ok = deblur.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, nullptr) && ok;
    samples = deblur.m_rgSamples.size();
  });
  if (!ok) return state.SkipWithError("shake deblurring failed");
  state.counters["ours_ms"] = s * 1000;
  state.counters["samples"] = double(samples);
  const std::string in = PrivateTempFolder() + "/frequency-bench.png", out = PrivateTempFolder() + "/frequency-bench-gmic.png";
  CTarnholtImage8 shown;
  if (!photo.To8Bit(&shown, 1) || !shown.SaveToFile(Utf8ToWide(in).c_str(), false)) return state.SetLabel("no PNG");
  const double peer = RunSeconds({"gmic", in, "deblur_richardsonlucy", "2", "cut", "0,255", "output", out});
  if (peer <= 0) return state.SetLabel("gmic did not run");
  state.counters["gmic_rl_ms"] = peer * 1000;
  state.counters["ours/gmic_rl"] = s / peer;
}
BENCHMARK(BM_AntiShake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
