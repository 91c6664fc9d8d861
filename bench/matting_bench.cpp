// Keep/drop matting on synthetic composites (textured foreground and background, a soft
// wavy-edged ellipse for alpha, a band of unknown pixels around its edge), against the alpha
// they were made from. The peers work on 1999 x 1333; the direct runs on that, 2449 x 1633 and
// 4000 x 3000; the accelerated runs on 4000 x 3000 and 6000 x 4000 (24 megapixels).
//
//   direct/MP/helpers: CInOutMatting in this process (MP 0: 1999 x 1333); time, the process's
//     peak memory, SAD (sum of |alpha - truth| on 0..1, in thousands) and MSE (on 0..1) over the
//     whole image.
//   tool: the same through velmora-matte from picture files, as the peers are run.
//   accelerated/MP/helpers: CMattingAccelerator in this process, stage by stage (reduce, the
//     reduced matting, enlarge), with its quality against the truth; at 12, 24 and 45 MP.
//   pool_ceiling/helpers: arithmetic alone on the helpers in the stages' bands, what the cores
//     give a loop that shares nothing: read the matting's ratio of 0 to 8 helpers against it.
//   tool_accelerated/MP/helpers: velmora-matte end to end (reading the picture and trimap files,
//     matting, writing the 16-bit matte), with its stage times and its own peak memory.
//   page/MP/helpers/full: the keep/drop page from a run's start (full 1: Space's, 0: the
//     automatic one after an outline) to the shown matte (the marks copied for the job, the
//     accelerated matting on the algorithm thread, the page's end of the run with its history
//     step, and the view's display rebuild), beside velmora-matte's own matting stage on the
//     same picture and trimap (tool_matting_s); page_own_s is the rest. run_s is until the end
//     is posted, end_s the page's end of the run on the interface thread (a full run's restart
//     written on the algorithm thread and only taken in; an automatic run's step written
//     there), view_s the display rebuild.
//   smart_fix/MP/helpers: the smart fix on a selection of about 4 or 12 megapixels of a 24
//     megapixel photo (the 12-megapixel one is solved reduced).
//   gegl: GEGL's closed-form matting (gegl:matting-levin), when the gegl command is installed.
//   opencv: OpenCV's information-flow matting, when OpenCV's alphamat module was found.
// A peer that is missing is skipped, never required. peak_mb of an in-process run is the
// process's peak so far: run one benchmark at a time (--benchmark_filter) to read it alone.
//
//   build/bench/matting_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BenchPageWindow.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "FakeRenderWindow.h"
#include "Folders.h"
#include "InOutMaskPage.h"
#include "InOutMatting.h"
#include "MattingAccelerator.h"
#include "RowBands.h"
#include "RunCommand.h"
#include "StorageBench.h"
#include "TestAlgorithmThread.h"
#include "UserAidMatting.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV_ALPHAMAT
// alphamat.hpp uses the export macros of core.hpp without including it.
#include <opencv2/core.hpp>
#include <opencv2/alphamat.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 1999, kHeight = 1333;
constexpr double kRamp = 8, kBand = 12;

struct Scene {
  uint32_t w = 0, h = 0;
  CTarnholtImage16 image;
  std::vector<float> truth;
  wxSharedPtr<CChannel8> keep, outer;
  std::string imagePath, trimapPath;

  // Signed distance to the edge, in pixels (positive inside); the shape grows with the picture.
  double Inside(uint32_t x, uint32_t y) const {
    const double s = h / double(kHeight);
    const double cx = w * 0.5, cy = h * 0.5;
    const double angle = std::atan2(y - cy, x - cx);
    const double radius = s * (420 + 25 * std::sin(angle * 9) + 10 * std::sin(angle * 23));
    const double dx = (x - cx) / 1.3, dy = y - cy;
    return radius - std::sqrt(dx * dx + dy * dy);
  }
};

// One scene at a time: a 24-megapixel one holds about 700 MB.
const Scene& GetScene(uint32_t w = kWidth, uint32_t h = kHeight) {
  static std::unique_ptr<Scene> cached;
  if (cached && cached->w == w && cached->h == h) return *cached;
  cached.reset();
  InitImageCore();
  auto scene = std::make_unique<Scene>();
  scene->w = w;
  scene->h = h;
  scene->image.Create(w, h);
  scene->truth.resize(size_t(w) * h);
  scene->keep = wxSharedPtr<CChannel8>(new CChannel8);
  scene->outer = wxSharedPtr<CChannel8>(new CChannel8);
  scene->keep->Create(w, h);
  scene->outer->Create(w, h);
  CTarnholtImage8 picture8, trimap8;
  trimap8.Create(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const double d = scene->Inside(x, y);
      const double a = std::clamp(d / kRamp + 0.5, 0.0, 1.0);
      const size_t i = size_t(y) * w + x;
      scene->truth[i] = float(a);
      const double fr = 42000 + 9000 * std::sin(x * 0.11) * std::cos(y * 0.07), fg = 16000 + 5000 * std::sin((x + y) * 0.05),
                   fb = 7000 + 3000 * std::cos(x * 0.23);
      const double br = 6000 + 3000 * std::cos(y * 0.09), bg = 26000 + 7000 * std::sin(x * 0.03 + y * 0.04),
                   bb = 40000 + 8000 * std::cos((x - y) * 0.06);
      scene->image.m_pBuffer[i] = CPixel16(uint16_t(a * fr + (1 - a) * br), uint16_t(a * fg + (1 - a) * bg),
                                           uint16_t(a * fb + (1 - a) * bb));
      const uint8_t level = d > kBand ? 255 : d < -kBand ? 0 : 128;
      scene->keep->m_pBuffer[i] = level == 255 ? 255 : 0;
      scene->outer->m_pBuffer[i] = level > 0 ? 255 : 0;
      trimap8.m_pBuffer[i] = CPixel8(level, level, level, 255);
    }
  }
  scene->image.To8Bit(&picture8, 1);
  const std::string folder = PrivateTempFolder();
  const std::string stem = folder + "/matting-bench-" + std::to_string(w) + "x" + std::to_string(h);
  scene->imagePath = stem + "-image.png";
  scene->trimapPath = stem + "-trimap.png";
  picture8.SaveToFile(Utf8ToWide(scene->imagePath).c_str(), false);
  trimap8.SaveToFile(Utf8ToWide(scene->trimapPath).c_str(), false);
  cached = std::move(scene);
  return *cached;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void ReportQuality(benchmark::State& state, const std::vector<double>& alpha, const Scene& scene = GetScene()) {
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

// Sizes of the large runs by megapixels.
void SizeFor(int megapixels, uint32_t& w, uint32_t& h) {
  w = megapixels == 45 ? 8256 : megapixels == 24 ? 6000 : megapixels == 4 ? 2449 : 4000;
  h = megapixels == 45 ? 5504 : megapixels == 24 ? 4000 : megapixels == 4 ? 1633 : 3000;
}

// Argument 0: the 1999 x 1333 scene; 12: the 4000 x 3000 one, for the accelerated run's quality.
void BM_Direct(benchmark::State& state) {
  uint32_t w = kWidth, h = kHeight;
  if (state.range(0)) SizeFor(int(state.range(0)), w, h);
  const Scene& scene = GetScene(w, h);
  PoolScope pool(int(state.range(1)));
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
    ReportQuality(state, alpha, scene);
  }
  state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(BM_Direct)->Args({0, 0})->Args({4, 1})->Args({4, 8})->Args({12, 0})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Tool(benchmark::State& state) {
  const Scene& scene = GetScene();
  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora-matte").string();
  const std::string out = PrivateTempFolder() + "/matting-bench-velmora.png";
  RunPeer(state, {tool, scene.imagePath, scene.trimapPath, out, "--direct"}, out);
}
BENCHMARK(BM_Tool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Accelerated(benchmark::State& state) {
  uint32_t w, h;
  SizeFor(int(state.range(0)), w, h);
  const Scene& scene = GetScene(w, h);
  PoolScope pool(int(state.range(1)));
  for (auto _ : state) {
    CTarnholtImage16 destination;
    destination.DuplicateFrom(&scene.image);
    CInOutMatting::_PARAM_ record;
    record.m_pInMask = scene.keep;
    record.m_pOutMask = scene.outer;
    // The accelerator's own steps one by one, so that each is timed.
    CMattingAccelerator accelerator;
    accelerator.m_pSrcImage = const_cast<CTarnholtImage16*>(&scene.image);
    accelerator.m_pDstImage = &destination;
    accelerator.m_param.CopyFrom(record);
    accelerator.m_nRatio = CMattingAccelerator::GetImageSizeRatio(&scene.image);
    const int r = accelerator.m_nRatio;
    Clock::time_point start = Clock::now();
    bool ok = accelerator.PrepareSmall(int((w + r - 1) / r), int((h + r - 1) / r));
    const double reduce = Since(start);
    start = Clock::now();
    ok = ok && accelerator.MatteSmall();
    const double matte = Since(start);
    start = Clock::now();
    ok = ok && accelerator.EnlargeResult();
    const double enlarge = Since(start);
    if (!ok) {
      state.SkipWithError("accelerated matting failed");
      return;
    }
    state.SetIterationTime(reduce + matte + enlarge);
    state.counters["reduce_s"] = reduce;
    state.counters["matte_s"] = matte;
    state.counters["enlarge_s"] = enlarge;
    std::vector<double> alpha(destination.m_nTotalPixel);
    for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i) alpha[i] = destination.m_pBuffer[i].a / 65535.0;
    ReportQuality(state, alpha, scene);
  }
  state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(BM_Accelerated)
    ->Args({12, 0})->Args({12, 8})->Args({24, 0})->Args({24, 8})->Args({45, 0})->Args({45, 8})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The helpers' own scaling on these cores, as a ceiling for the matting's: arithmetic alone in
// bands of rows split as the matting's stages split theirs, with no memory traffic to share.
void BM_PoolCeiling(benchmark::State& state) {
  PoolScope pool(int(state.range(0)));
  constexpr uint32_t kRows = 4096;
  std::vector<double> sums(kRows);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    RunRowBands(kRows, kRows, [&](int first, int last) {
      for (int row = first; row < last; ++row) {
        double sum = 0;
        for (int k = 0; k < 12000; ++k) sum += std::sqrt(double(k + row));
        sums[size_t(row)] = sum;
      }
      return true;
    }, MatteBandRows(kRows));
    state.SetIterationTime(Since(start));
    benchmark::DoNotOptimize(sums.data());
  }
}
BENCHMARK(BM_PoolCeiling)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// velmora-matte end to end; its "name value" lines become counters.
void BM_ToolAccelerated(benchmark::State& state) {
  uint32_t w, h;
  SizeFor(int(state.range(0)), w, h);
  const Scene& scene = GetScene(w, h);
  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora-matte").string();
  const std::string out = PrivateTempFolder() + "/matting-bench-velmora-large.png";
  const std::string report = PrivateTempFolder() + "/matting-bench-velmora-large.txt";
  for (auto _ : state) {
    const double seconds =
        RunSeconds({tool, scene.imagePath, scene.trimapPath, out, "--helpers", std::to_string(state.range(1))}, report);
    if (seconds < 0) {
      state.SkipWithError("velmora-matte failed");
      return;
    }
    state.SetIterationTime(seconds);
    std::ifstream lines(report);
    std::string name;
    double value;
    while (lines >> name >> value) {
      state.counters[name == "peak_mb" ? name : name + "_s"] = value;
      lines.ignore(16, '\n');
    }
  }
}
BENCHMARK(BM_ToolAccelerated)->Args({12, 0})->Args({12, 8})->Args({24, 0})->Args({24, 8})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The page in a window of its own, over the scene with its marks; velmora-matte's matting
// stage on the same files, for comparison.
void BM_Page(benchmark::State& state) {
  uint32_t w, h;
  SizeFor(int(state.range(0)), w, h);
  const Scene& scene = GetScene(w, h);
  const int helpers = int(state.range(1));
  const bool full = state.range(2) != 0;
  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora-matte").string();
  const std::string out = PrivateTempFolder() + "/matting-bench-page.png";
  const std::string report = PrivateTempFolder() + "/matting-bench-page.txt";
  double toolMatting = -1;
  if (RunSeconds({tool, scene.imagePath, scene.trimapPath, out, "--helpers", std::to_string(helpers)}, report) >= 0) {
    std::ifstream lines(report);
    std::string name;
    double value;
    while (lines >> name >> value) {
      if (name == "matting") toolMatting = value;
      lines.ignore(16, '\n');
    }
  }
  PAGE_WINDOW window;
  if (!window.bReady) {
    state.SkipWithError("no program folder");
    return;
  }
  CFakeRenderWindow& wnd = window.wnd;
  CMessageSprite& parent = window.parent;
  CAlgorithmThread* thread = StartTestAlgorithmThread(wnd, helpers);
  auto* page = new CInOutMaskPage(L"Cut out");
  if (!thread || !page->PreCreate(&scene.image, nullptr) || !page->Create(&parent, nullptr, 7, Rect(0, 0, 1920, 1040), 2)) {
    state.SkipWithError("the page could not be made");
  } else {
    parent.m_rgpChild.push_back(page);
    // Its copies of the photo, made behind its busy ring, awaited.
    page->EndOpening();
    page->m_Doc.m_rgpChannels[0]->DuplicateFrom(scene.keep);
    page->m_Doc.m_rgpChannels[1]->DuplicateFrom(scene.outer);
    page->m_ParamPage.UpdateInterface();
    for (auto _ : state) {
      const size_t before = wnd.PostedTo(page, SPM_ALGORITHM_PROGRESS).size();
      const Clock::time_point start = Clock::now();
      page->OnMatting(full);
      // Polled as the user-interface thread would hear it; progress messages count too.
      const auto ended = [&] {
        const std::vector<SPRITE_MES> posted = wnd.PostedTo(page, SPM_ALGORITHM_PROGRESS);
        for (size_t i = before; i < posted.size(); ++i)
          if (posted[i].wParam >= unsigned(ALGORITHM_END_OFFSET)) return true;
        return false;
      };
      while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const Clock::time_point heard = Clock::now();
      wnd.DeliverAll();
      const Clock::time_point taken = Clock::now();
      page->m_View.UpdateView();
      const double seconds = Since(start);
      state.counters["run_s"] = std::chrono::duration<double>(heard - start).count();
      state.counters["end_s"] = std::chrono::duration<double>(taken - heard).count();
      state.counters["view_s"] = Since(taken);
      state.SetIterationTime(seconds);
      state.counters["page_s"] = seconds;
      if (toolMatting >= 0) {
        state.counters["tool_matting_s"] = toolMatting;
        state.counters["page_own_s"] = seconds - toolMatting;
      }
      // A full run restarts the history with its step, an automatic one adds its step.
      if (page->m_History.GetTotalStep() != (full ? 1 : 2)) state.SkipWithError("the run did not end in the history");
    }
    page->OnClose();
    std::erase(parent.m_rgpChild, page);
    page->Free(true);
  }
  delete page;
  StopTestAlgorithmThread(thread);
  state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(BM_Page)->ArgsProduct({{12, 24, 45}, {8}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The smart fix on a 24-megapixel photo over a selection of about 4 megapixels (solved at full
// size) or 12 (solved reduced), across the ellipse's edge, from a grey or a scrambled start;
// sad_k is the selection's error against the truth.
void BM_SmartFix(benchmark::State& state) {
  const Scene& scene = GetScene(6000, 4000);
  PoolScope pool(int(state.range(1)));
  const uint32_t side = state.range(0) == 4 ? 1990 : 3464;  // the box with its margin stays within 4 MP
  const uint32_t x0 = (scene.w - side) / 2 + 600, y0 = (scene.h - side) / 2;
  CChannel8 marks, unknown;
  marks.Create(scene.w, scene.h);
  unknown.Create(scene.w, scene.h);
  CChannel16 alpha;
  CTarnholtImage16 reference;
  for (uint32_t i = 0; i < marks.m_nTotalPixel; ++i)
    marks.m_pBuffer[i] = scene.keep->m_pBuffer[i] ? 255 : scene.outer->m_pBuffer[i] ? 128 : 0;
  if (!CUserAidMatting::PrepareGradientReference(&scene.image, &marks, &reference)) {
    state.SkipWithError("no memory for the reference");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    alpha.Create(scene.w, scene.h);
    for (uint32_t y = 0; y < scene.h; ++y)
      for (uint32_t x = 0; x < scene.w; ++x) {
        const bool selected = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
        unknown.Set(x, y, selected ? 0 : 255);
        // The selection starts grey, or scrambled so that the residual is large everywhere in it.
        const uint16_t start = state.range(2) ? uint16_t((x * 2654435761u + y * 40503u) >> 7) : 32768;
        alpha.Set(x, y, selected ? start : uint16_t(scene.truth[size_t(y) * scene.w + x] * 65535));
      }
    CUserAidMatting::_PARAM_ record;
    record.pRefImage = &reference;
    record.pAlpha = &alpha;
    record.pchUnknown = &unknown;
    record.nReserved = 1;
    CUserAidMatting smartFix;
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const bool ok = smartFix.RunSynchronously(nullptr, nullptr, &record);
    state.SetIterationTime(Since(start));
    if (!ok) {
      state.SkipWithError("smart fix failed");
      return;
    }
    double sad = 0;
    for (uint32_t y = y0; y < y0 + side; ++y)
      for (uint32_t x = x0; x < x0 + side; ++x)
        sad += std::abs(alpha.Get(x, y) / 65535.0 - scene.truth[size_t(y) * scene.w + x]);
    state.counters["sad_k"] = sad / 1000;
  }
  state.counters["selection_mp"] = double(side) * side / 1e6;
  state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(BM_SmartFix)
    ->ArgsProduct({{4, 12}, {0, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
  CTarnholtImage8 picture8;
  scene.image.To8Bit(&picture8, 1);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const CPixel8 p = picture8.GetPixel(x, y);
      image.at<cv::Vec3b>(int(y), int(x)) = cv::Vec3b(p.b, p.g, p.r);
      const bool keep = scene.keep->Get(x, y) != 0, outer = scene.outer->Get(x, y) != 0;
      trimap.at<uint8_t>(int(y), int(x)) = keep ? 255 : outer ? 128 : 0;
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

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
