// Chroma keying of a 6000 x 4000 synthetic green screen: a textured object (a wavy-edged
// ellipse with a soft 6-pixel edge ramp) on a lit green backdrop, with the backdrop's light
// spilled onto the object's edge, composited from a known alpha. Every contender keys the same
// 8-bit picture on the same key colour (the mean of three backdrop samples).
//
//   keying/N: CChromakey in this process on a helper pool of N threads (0: every processor),
//     the record the chroma-key page starts from.
//   relaxation/N: the keying's fringe relaxation alone (CChromakey::LaplacianOptimize) on a
//     helper pool of N threads, over the matte one keying made (free_px: its fringe pixels).
//   tool: velmora-chroma on the picture file, as the peers are run (their times include
//     decoding and encoding the PNG files).
//   ffmpeg: chromakey + despill filters, when the ffmpeg command is installed.
//   gegl: gegl:color-to-alpha, when the gegl command is installed.
// Figures: edge_err, the mean |alpha - truth| (0..1) over the edge ramp and two pixels either
// side; other_err, the same elsewhere; spill, the mean of max(0, G - max(R, B)) in 8-bit sRGB
// levels over the object's rim, from half opacity to where the spill ends (spill_src: the
// picture's own). A missing peer is skipped, never required.
//
// Spill brush on the same picture, the spill hue picked on the backdrop, the grey target:
//   SpillDab/case:0: one soft 120-pixel dab on the object's rim, as the brush applies it (over
//     the stroke's box); case:1 the same dab walked over the whole image; case:2 the whole
//     image under full coverage, every pixel through HSL and back.
//   OpenCVHLS: OpenCV's BGR to HLS and back of the whole picture as 32-bit float, the floor of
//     a whole-image HSL round trip (when OpenCV is found; its conversions use every processor).
//
//   build/bench/chroma_bench
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "Chromakey.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "Folders.h"
#include "MaskDesatTool.h"
#include "RunCommand.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr double kRamp = 6, kSpill = 10;

// Signed distance to the object's edge in pixels, positive inside.
double Inside(uint32_t x, uint32_t y) {
  const double cx = kWidth * 0.5, cy = kHeight * 0.5;
  const double angle = std::atan2(y - cy, x - cx);
  const double radius = 1300 + 60 * std::sin(angle * 11) + 25 * std::sin(angle * 37);
  const double dx = (x - cx) / 1.35, dy = y - cy;
  return radius - std::sqrt(dx * dx + dy * dy);
}

bool InEdgeBand(double d) { return std::abs(d) <= kRamp / 2 + 2; }
bool InSpilledRim(double d) { return d >= 0 && d <= kSpill; }

struct Scene {
  CTarnholtImage8 picture8;
  CTarnholtImage16 source;  // the picture as every contender reads it
  std::vector<float> truth;
  std::vector<Point> points;
  CChromakey::_PARAM_ record;
  std::string imagePath, keyHex;
};

const Scene& GetScene() {
  static Scene scene;
  if (scene.source.m_pBuffer) return scene;
  InitImageCore();
  CTarnholtImage16 composite;
  composite.Create(kWidth, kHeight);
  scene.truth.resize(size_t(kWidth) * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double d = Inside(x, y);
      const double a = std::clamp(d / kRamp + 0.5, 0.0, 1.0);
      const size_t i = size_t(y) * kWidth + x;
      scene.truth[i] = float(a);
      // The backdrop is lit unevenly; the object is warm and purple, far from green in hue.
      const double br = 3500 + 800 * std::sin(x * 0.013), bg = 36000 + 5000 * std::sin(x * 0.0007 + y * 0.0011),
                   bb = 5000 + 700 * std::cos(y * 0.017);
      double fr = 30000 + 7000 * std::sin(x * 0.11) * std::cos(y * 0.07), fg = 7000 + 3000 * std::sin((x + y) * 0.05),
             fb = 26000 + 9000 * std::cos(x * 0.023);
      fg += 15000 * std::clamp(1 - d / kSpill, 0.0, 1.0);
      composite.m_pBuffer[i] =
          CPixel16(uint16_t(a * fr + (1 - a) * br), uint16_t(a * fg + (1 - a) * bg), uint16_t(a * fb + (1 - a) * bb));
    }
  }
  composite.To8Bit(&scene.picture8, 1);
  scene.source.From8Bit(&scene.picture8, 1);

  scene.points = {Point(300, 300), Point(kWidth - 400, 500), Point(500, kHeight - 300)};
  scene.record.m_nHueLeft = 5000;
  scene.record.m_nHueRight = 3333;
  uint32_t sum[3] = {};
  for (const Point& p : scene.points) {
    const CPixel16 key = GetSample(&scene.source, p, 5);
    scene.record.m_Keys[scene.record.m_nKeys++] = key;
    CPixel8 key8;
    CColorSpace::PixelToSRGB8(&key, &key8, 1);
    sum[0] += key8.r;
    sum[1] += key8.g;
    sum[2] += key8.b;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", unsigned(uint8_t(sum[0] / 3)), unsigned(uint8_t(sum[1] / 3)), unsigned(uint8_t(sum[2] / 3)));
  scene.keyHex = hex;
  scene.imagePath = PrivateTempFolder() + "/chroma-bench-image.png";
  scene.picture8.SaveToFile(Utf8ToWide(scene.imagePath).c_str(), false);
  return scene;
}

// Scores an 8-bit RGBA result against the truth.
void ReportQuality(benchmark::State& state, const CTarnholtImage8& result) {
  const Scene& scene = GetScene();
  double edge = 0, other = 0, spill = 0, spillSource = 0;
  uint64_t nEdge = 0, nOther = 0, nRim = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y) * kWidth + x;
      const double d = Inside(x, y);
      const CPixel8 p = result.m_pBuffer[i];
      const double e = std::abs(p.a / 255.0 - scene.truth[i]);
      if (InEdgeBand(d)) {
        edge += e;
        ++nEdge;
      } else {
        other += e;
        ++nOther;
      }
      if (InSpilledRim(d)) {
        const CPixel8 s = scene.picture8.m_pBuffer[i];
        spill += std::max(0, int(p.g) - std::max(int(p.r), int(p.b)));
        spillSource += std::max(0, int(s.g) - std::max(int(s.r), int(s.b)));
        ++nRim;
      }
    }
  }
  state.counters["edge_err"] = edge / double(nEdge);
  state.counters["other_err"] = other / double(nOther);
  state.counters["spill"] = spill / double(nRim);
  state.counters["spill_src"] = spillSource / double(nRim);
}

void BM_Keying(benchmark::State& state) {
  const Scene& scene = GetScene();
  CAlgorithmThread pool(nullptr, nullptr, state.range(0) > 0 ? int(state.range(0)) : -1);
  g_AThread = &pool;
  CTarnholtImage16 destination;
  CChromakey chroma;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = chroma.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.source), &destination,
                                            const_cast<CChromakey::_PARAM_*>(&scene.record));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("keying failed");
      break;
    }
  }
  g_AThread = nullptr;
  CTarnholtImage8 result;
  if (destination.To8Bit(&result, 1)) ReportQuality(state, result);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Keying)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The matte the keying makes on every processor, made once: the relaxation starts from it.
const CTarnholtImage16& GetKeyed() {
  static CTarnholtImage16 keyed;
  if (keyed.m_pBuffer) return keyed;
  const Scene& scene = GetScene();
  CAlgorithmThread pool(nullptr, nullptr, -1);
  g_AThread = &pool;
  CChromakey chroma;
  chroma.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.source), &keyed,
                          const_cast<CChromakey::_PARAM_*>(&scene.record));
  g_AThread = nullptr;
  return keyed;
}

void BM_Relaxation(benchmark::State& state) {
  const Scene& scene = GetScene();
  const CTarnholtImage16& keyed = GetKeyed();
  if (!keyed.m_pBuffer) {
    state.SkipWithError("keying failed");
    return;
  }
  CAlgorithmThread pool(nullptr, nullptr, state.range(0) > 0 ? int(state.range(0)) : -1);
  g_AThread = &pool;
  CTarnholtImage16 matte;
  CChromakey chroma;
  for (auto _ : state) {
    if (!matte.DuplicateFrom(&keyed)) {
      state.SkipWithError("out of memory");
      break;
    }
    chroma.m_pSrcImage = const_cast<CTarnholtImage16*>(&scene.source);
    chroma.m_pDstImage = &matte;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = chroma.LaplacianOptimize();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("relaxation failed");
      break;
    }
  }
  g_AThread = nullptr;
  state.counters["free_px"] = double(std::count_if(keyed.m_pBuffer, keyed.m_pBuffer + keyed.m_nTotalPixel,
                                                   [](const CPixel16& p) { return p.a >= 16 && p.a <= 240; }));
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Relaxation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Times a command over the picture file and scores the PNG it writes.
void RunCommandPeer(benchmark::State& state, const std::vector<std::string>& args, const std::string& output) {
  for (auto _ : state) {
    const double seconds = RunSeconds(args);
    CTarnholtImage8 result;
    if (seconds < 0 || !result.LoadFile(Utf8ToWide(output).c_str()) || result.m_nWidth != kWidth ||
        result.m_nHeight != kHeight) {
      state.SkipWithError("not installed or failed");
      return;
    }
    state.SetIterationTime(seconds);
    ReportQuality(state, result);
  }
}

void BM_Tool(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora-chroma").string();
  const std::string out = PrivateTempFolder() + "/chroma-bench-velmora.png";
  std::vector<std::string> args = {tool, scene.imagePath, out};
  for (const Point& p : scene.points) args.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
  RunCommandPeer(state, args, out);
}
BENCHMARK(BM_Tool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FFmpeg(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string out = PrivateTempFolder() + "/chroma-bench-ffmpeg.png";
  RunCommandPeer(state,
                 {"ffmpeg", "-y", "-loglevel", "error", "-i", scene.imagePath, "-vf",
                  "chromakey=color=0x" + scene.keyHex + ":similarity=0.12:blend=0.08,despill=type=green,format=rgba",
                  "-frames:v", "1", out},
                 out);
}
BENCHMARK(BM_FFmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Gegl(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string out = PrivateTempFolder() + "/chroma-bench-gegl.png";
  RunCommandPeer(state,
                 {"gegl", scene.imagePath, "-o", out, "--", "gegl:color-to-alpha", "color=#" + scene.keyHex,
                  "transparency-threshold=0.1", "opacity-threshold=0.6"},
                 out);
}
BENCHMARK(BM_Gegl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One dab of the spill brush on the object's rim: its coverage, the spill band of the backdrop's
// hue and the grey target a first pick makes.
struct SpillDab {
  CChannel8 coverage;
  CChannel8 full;  // every pixel covered
  Rect box;
  uint8_t hueMap[65536];
  CPixel16 target;
};

const SpillDab& GetSpillDab() {
  static SpillDab* dab = [] {
    const Scene& scene = GetScene();
    auto* d = new SpillDab;
    constexpr int kBrush = 120;
    // On the rim, right of the centre.
    const Point centre(int(kWidth / 2 + 1300 * 1.35), int(kHeight / 2));
    d->box = Rect(centre.x - kBrush / 2, centre.y - kBrush / 2, kBrush, kBrush);
    d->coverage.Create(kWidth, kHeight);
    std::fill_n(d->coverage.m_pBuffer, d->coverage.m_nTotalPixel, uint8_t(0));
    for (int y = d->box.y; y < d->box.GetBottom(); ++y)
      for (int x = d->box.x; x < d->box.GetRight(); ++x) {
        const double r = std::hypot(double(x - centre.x), double(y - centre.y)) / (kBrush / 2);
        d->coverage.Set(uint32_t(x), uint32_t(y), uint8_t(std::clamp(1.5 - 1.5 * r, 0.0, 1.0) * 255));
      }
    d->full.Create(kWidth, kHeight);
    std::fill_n(d->full.m_pBuffer, d->full.m_nTotalPixel, uint8_t(255));
    CPixel16 spill = scene.record.m_Keys[0];
    CColorSpace::RGBToHSL(&spill, 1);
    BuildSpillHueMap(spill.r, d->hueMap);
    d->target = CPixel16(0, 0, 0, 65535);
    return d;
  }();
  return *dab;
}

void BM_SpillDab(benchmark::State& state) {
  const Scene& scene = GetScene();
  const SpillDab& dab = GetSpillDab();
  const Rect box = state.range(0) == 0 ? dab.box : Rect(0, 0, int(kWidth), int(kHeight));
  const CChannel8& coverage = state.range(0) == 2 ? dab.full : dab.coverage;
  CTarnholtImage16 image;
  if (!image.DuplicateFrom(&scene.source)) {
    state.SkipWithError("out of memory");
    return;
  }
  for (auto _ : state) DesatSpillDab(coverage, scene.source, dab.hueMap, dab.target, box, &image);
  state.SetItemsProcessed(int64_t(state.iterations()) * box.width * box.height);
}
BENCHMARK(BM_SpillDab)->ArgName("case")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVHLS(benchmark::State& state) {
  const Scene& scene = GetScene();
  cv::Mat bgr(int(kHeight), int(kWidth), CV_32FC3);
  for (uint32_t y = 0; y < kHeight; ++y) {
    const CPixel16* row = scene.source.GetBuffer(0, y);
    auto* out = bgr.ptr<cv::Vec3f>(int(y));
    for (uint32_t x = 0; x < kWidth; ++x)
      out[x] = cv::Vec3f(row[x].b / 65535.0f, row[x].g / 65535.0f, row[x].r / 65535.0f);
  }
  cv::Mat hls, back;
  for (auto _ : state) {
    cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
    cv::cvtColor(hls, back, cv::COLOR_HLS2BGR);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_OpenCVHLS)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the pool's threads are wxThreads
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
