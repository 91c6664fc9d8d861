// Keep/drop matting on a 1999 x 1333 synthetic composite (textured foreground and background,
// a soft wavy-edged ellipse for alpha, a band of unknown pixels around its edge), against the
// alpha it was made from.
//
//   direct: CInOutMatting in this process; time, the process's peak memory, SAD (sum of
//     |alpha - truth| on 0..1, in thousands) and MSE (on 0..1) over the whole image.
//   tool: the same through velmora-matte from picture files, as the peers are run.
//   gegl: GEGL's closed-form matting (gegl:matting-levin), when the gegl command is installed.
//   opencv: OpenCV's information-flow matting, when OpenCV's alphamat module was found.
// A peer that is missing is skipped, never required.
//
//   build/bench/matting_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "Folders.h"
#include "InOutMatting.h"
#include "RunCommand.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV_ALPHAMAT
#include <opencv2/alphamat.hpp>
#include <opencv2/core.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 1999, kHeight = 1333;
constexpr double kRamp = 8, kBand = 12;

struct Scene {
  CTarnholtImage16 image;
  std::vector<double> truth;
  CTarnholtImage8 picture8, trimap8;
  wxSharedPtr<CChannel8> keep, outer;
  std::string imagePath, trimapPath;
};

// Signed distance to the edge, in pixels (positive inside).
double Inside(uint32_t x, uint32_t y) {
  const double cx = kWidth * 0.5, cy = kHeight * 0.5;
  const double angle = std::atan2(y - cy, x - cx);
  const double radius = 420 + 25 * std::sin(angle * 9) + 10 * std::sin(angle * 23);
  const double dx = (x - cx) / 1.3, dy = y - cy;
  return radius - std::sqrt(dx * dx + dy * dy);
}

const Scene& GetScene() {
  static Scene scene;
  if (scene.image.m_pBuffer) return scene;
  InitImageCore();
  scene.image.Create(kWidth, kHeight);
  scene.truth.resize(size_t(kWidth) * kHeight);
  scene.keep = wxSharedPtr<CChannel8>(new CChannel8);
  scene.outer = wxSharedPtr<CChannel8>(new CChannel8);
  scene.keep->Create(kWidth, kHeight);
  scene.outer->Create(kWidth, kHeight);
  scene.trimap8.Create(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double d = Inside(x, y);
      const double a = std::clamp(d / kRamp + 0.5, 0.0, 1.0);
      const size_t i = size_t(y) * kWidth + x;
      scene.truth[i] = a;
      const double fr = 42000 + 9000 * std::sin(x * 0.11) * std::cos(y * 0.07), fg = 16000 + 5000 * std::sin((x + y) * 0.05),
                   fb = 7000 + 3000 * std::cos(x * 0.23);
      const double br = 6000 + 3000 * std::cos(y * 0.09), bg = 26000 + 7000 * std::sin(x * 0.03 + y * 0.04),
                   bb = 40000 + 8000 * std::cos((x - y) * 0.06);
      scene.image.m_pBuffer[i] = CPixel16(uint16_t(a * fr + (1 - a) * br), uint16_t(a * fg + (1 - a) * bg),
                                          uint16_t(a * fb + (1 - a) * bb));
      const uint8_t level = d > kBand ? 255 : d < -kBand ? 0 : 128;
      scene.keep->m_pBuffer[i] = level == 255 ? 255 : 0;
      scene.outer->m_pBuffer[i] = level > 0 ? 255 : 0;
      scene.trimap8.m_pBuffer[i] = CPixel8(level, level, level, 255);
    }
  }
  scene.image.To8Bit(&scene.picture8, 1);
  const std::string folder = PrivateTempFolder();
  scene.imagePath = folder + "/matting-bench-image.png";
  scene.trimapPath = folder + "/matting-bench-trimap.png";
  scene.picture8.SaveToFile(Utf8ToWide(scene.imagePath).c_str(), false);
  scene.trimap8.SaveToFile(Utf8ToWide(scene.trimapPath).c_str(), false);
  return scene;
}

void ReportQuality(benchmark::State& state, const std::vector<double>& alpha) {
  const Scene& scene = GetScene();
  double sad = 0, squared = 0;
  for (size_t i = 0; i < alpha.size(); ++i) {
    const double e = alpha[i] - scene.truth[i];
    sad += std::abs(e);
    squared += e * e;
  }
  state.counters["sad_k"] = sad / 1000;
  state.counters["mse"] = squared / double(alpha.size());
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

// A matte written by a tool: the alpha when the file has one that varies, else the grey.
bool ReadMatte(const std::string& path, std::vector<double>& alpha) {
  CTarnholtImage8 matte;
  if (!matte.LoadFile(Utf8ToWide(path).c_str()) || matte.m_nWidth != kWidth || matte.m_nHeight != kHeight) return false;
  bool useAlpha = false;
  for (uint32_t i = 0; i < matte.m_nTotalPixel && !useAlpha; ++i) useAlpha = matte.m_pBuffer[i].a != 255;
  alpha.resize(matte.m_nTotalPixel);
  for (uint32_t i = 0; i < matte.m_nTotalPixel; ++i)
    alpha[i] = (useAlpha ? matte.m_pBuffer[i].a : matte.m_pBuffer[i].g) / 255.0;
  return true;
}

// Times a peer command over the scene's files and scores the matte it writes.
void RunPeer(benchmark::State& state, const std::vector<std::string>& args, const std::string& output) {
  for (auto _ : state) {
    const double seconds = RunSeconds(args);
    std::vector<double> alpha;
    if (seconds < 0 || !ReadMatte(output, alpha)) {
      state.SkipWithError("peer not available or failed");
      return;
    }
    state.SetIterationTime(seconds);
    ReportQuality(state, alpha);
  }
}

void BM_Direct(benchmark::State& state) {
  const Scene& scene = GetScene();
  for (auto _ : state) {
    CTarnholtImage16 destination;
    destination.DuplicateFrom(&scene.image);
    CInOutMatting::_PARAM_ record;
    record.m_pInMask = scene.keep;
    record.m_pOutMask = scene.outer;
    CInOutMatting matting;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = matting.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &destination, &record);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("matting failed");
      return;
    }
    std::vector<double> alpha(destination.m_nTotalPixel);
    for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i) alpha[i] = destination.m_pBuffer[i].a / 65535.0;
    ReportQuality(state, alpha);
  }
  state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_Tool(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora-matte").string();
  const std::string out = PrivateTempFolder() + "/matting-bench-velmora.png";
  RunPeer(state, {tool, scene.imagePath, scene.trimapPath, out, "--direct"}, out);
}
BENCHMARK(BM_Tool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Gegl(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string out = PrivateTempFolder() + "/matting-bench-gegl.png";
  RunPeer(state,
          {"gegl", scene.imagePath, "-o", out, "--", "gegl:matting-levin", "levels=1", "active-levels=1", "aux=[",
           "gegl:load", "path=" + scene.trimapPath, "]"},
          out);
}
BENCHMARK(BM_Gegl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef VELMORA_HAVE_OPENCV_ALPHAMAT
void BM_OpenCV(benchmark::State& state) {
  const Scene& scene = GetScene();
  cv::Mat image(int(kHeight), int(kWidth), CV_8UC3), trimap(int(kHeight), int(kWidth), CV_8UC1), alpha;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const CPixel8 p = scene.picture8.GetPixel(x, y);
      image.at<cv::Vec3b>(int(y), int(x)) = cv::Vec3b(p.b, p.g, p.r);
      trimap.at<uint8_t>(int(y), int(x)) = scene.trimap8.GetPixel(x, y).g;
    }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    cv::alphamat::infoFlow(image, trimap, alpha);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::vector<double> values(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) values[size_t(y) * kWidth + x] = alpha.at<uint8_t>(int(y), int(x)) / 255.0;
    ReportQuality(state, values);
  }
}
BENCHMARK(BM_OpenCV)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
