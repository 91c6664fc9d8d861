// The mask refinement tools on a 6000 x 4000 (24 MP) mask: one free-paint dab and one
// re-matte dab of a 120-px brush (walking the stroke's box, and the whole image as the plain
// walk would), and the smart-edge relaxation after a 200-px stroke (7 passes in the band grown
// 10 px, on every processor).
//
//   blendLinear: OpenCV's cv::blendLinear of two 24 MP 8-bit pictures with the coverage as
//     weights, the whole-image floor of a per-pixel blend (when libopencv-dev is installed).
//   gegl: gegl:matting-levin on the grown band's bounding box with its trimap, when the gegl
//     command is installed (the time includes starting it and the PNG files).
//
// The keep/drop brush tools, on the user-interface thread:
//   dab/24: one brush segment of a keep stroke tool (80-pixel brush, 60 pixels long) on a
//     6000 x 4000 document: the stroke plane's growth and the stroke channel's update over the
//     stroke's box (dab_ms); opencv_or_ms is cv::bitwise_or of the same coverage into a 24 MP
//     8-bit map, the whole plane, as the scale reference (when OpenCV was found).
//   stroke_end/MP: the end of a drop stroke with keep strokes present on the keep/drop page (12:
//     4000 x 3000, 24: 6000 x 4000): the trimap grown by the stroke model, the panel's update and
//     the history's channel step.
//
//   build/bench/mask_tools_bench
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BenchPageWindow.h"
#include "FakeRenderWindow.h"
#include "InOutMaskPage.h"
#include "ChannelOP.h"
#include "ColorSpace.h"
#include "Folders.h"
#include "MaskDoc.h"
#include "MaskFreePaint.h"
#include "MaskReMatte.h"
#include "MaskSmartEdge.h"
#include "RunCommand.h"
#include "StorageBench.h"
#include "StrokeTool.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr int kBrush = 120;
const CPixel16 kBack(52000, 50000, 46000, 65535);

// A textured object on a pale backdrop; the mask is the object with a hard edge.
CPixel16 Picture(uint32_t x, uint32_t y) {
  const bool inside = std::hypot(double(x) - 3000, double(y) - 2000) < 1500;
  const uint16_t t = uint16_t(((x * 13 + y * 7) % 97) * 60);
  return inside ? CPixel16(uint16_t(9000 + t), uint16_t(16000 + t), 30000, 65535)
                : CPixel16(uint16_t(kBack.r - t / 4), kBack.g, kBack.b, 65535);
}

struct Scene {
  CMaskDoc doc;
  CTarnholtImage16 snapshot;
  CChannel8 coverage;  // one soft dab at the object's edge
  Rect dab;
  CChannel8 stroke;  // a 200-px stroke along the edge
  Rect strokeBox;
};

Scene& GetScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    CTarnholtImage16 picture;
    picture.Create(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) picture.PutPixel(x, y, Picture(x, y));
    s->doc.Create(&picture);
    for (uint32_t i = 0; i < s->doc.m_Image.m_nTotalPixel; ++i) {
      CPixel16& p = s->doc.m_Image.m_pBuffer[i];
      p.a = p.r < 30000 ? 65535 : 0;
    }
    s->snapshot.DuplicateFrom(&s->doc.m_Image);
    const Point centre(4500, 2000);
    s->dab = Rect(centre.x - kBrush / 2, centre.y - kBrush / 2, kBrush, kBrush);
    s->coverage.Create(kWidth, kHeight);
    s->stroke.Create(kWidth, kHeight);
    std::fill_n(s->coverage.m_pBuffer, s->coverage.m_nTotalPixel, uint8_t(0));
    std::fill_n(s->stroke.m_pBuffer, s->stroke.m_nTotalPixel, uint8_t(0));
    for (int y = s->dab.y; y < s->dab.GetBottom(); ++y)
      for (int x = s->dab.x; x < s->dab.GetRight(); ++x) {
        const double d = std::hypot(double(x - centre.x), double(y - centre.y)) / (kBrush / 2);
        s->coverage.Set(uint32_t(x), uint32_t(y), uint8_t(std::clamp(1.5 - 1.5 * d, 0.0, 1.0) * 255));
      }
    // 200 pixels down the edge with a 20-px brush.
    s->strokeBox = Rect(4490, 1900, 20, 200);
    for (int y = s->strokeBox.y; y < s->strokeBox.GetBottom(); ++y)
      for (int x = s->strokeBox.x; x < s->strokeBox.GetRight(); ++x) s->stroke.Set(uint32_t(x), uint32_t(y), 255);
    return s;
  }();
  return *scene;
}

Rect Whole() { return Rect(0, 0, int(kWidth), int(kHeight)); }

void BM_FreePaintDab(benchmark::State& state) {
  Scene& s = GetScene();
  const Rect box = state.range(0) ? s.dab : Whole();
  for (auto _ : state)
    FreePaintDab(s.coverage, s.snapshot, s.doc.m_OrgImage, true, true, box, &s.doc.m_Image);
  state.SetItemsProcessed(int64_t(state.iterations()) * box.width * box.height);
}
BENCHMARK(BM_FreePaintDab)->ArgName("box")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReMatteDab(benchmark::State& state) {
  Scene& s = GetScene();
  const Rect box = state.range(0) ? s.dab : Whole();
  const std::vector<CPixel16> back = {kBack, CPixel16(kBack.r - 1500, kBack.g, kBack.b, 65535)};
  for (auto _ : state) ReMatteDab(s.coverage, s.snapshot, s.doc.m_OrgImage, back, box, &s.doc.m_Image);
  state.SetItemsProcessed(int64_t(state.iterations()) * box.width * box.height);
}
BENCHMARK(BM_ReMatteDab)->ArgName("box")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SmartEdge(benchmark::State& state) {
  Scene& s = GetScene();
  CAlgorithmThread pool(nullptr, nullptr, -1);
  g_AThread = &pool;
  const SmartEdgeRunner sync = [](CLaplasianMattingOptimize* relax, CLaplasianMattingOptimize::_PARAM_* record) {
    return relax->RunSynchronously(record->pRefImage, nullptr, record);
  };
  for (auto _ : state) {
    if (!RelaxMaskEdge(&s.doc, s.stroke, s.strokeBox, sync)) state.SkipWithError("relaxation failed");
  }
  g_AThread = nullptr;
}
BENCHMARK(BM_SmartEdge)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVBlendLinear(benchmark::State& state) {
  const cv::Mat a(int(kHeight), int(kWidth), CV_8UC4, cv::Scalar(10, 20, 30, 255));
  const cv::Mat b(int(kHeight), int(kWidth), CV_8UC4, cv::Scalar(200, 180, 160, 255));
  cv::Mat w1(int(kHeight), int(kWidth), CV_32F), w2;
  const Scene& s = GetScene();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) w1.at<float>(int(y), int(x)) = s.coverage.Get(x, y) / 255.0f;
  w2 = 1.0f - w1;
  cv::Mat out;
  for (auto _ : state) cv::blendLinear(a, b, w1, w2, out);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_OpenCVBlendLinear)->Unit(benchmark::kMillisecond);
#endif

// The band the relaxation solves, and its bounding box, as band.png and trimap.png.
void BM_GeglMatting(benchmark::State& state) {
  Scene& s = GetScene();
  Rect box = s.strokeBox;
  box.Inflate(kSmartEdgeGrow, kSmartEdgeGrow);
  CChannel8 band;
  CChannelOP::Expand(&s.stroke, &band, kSmartEdgeGrow);
  const uint32_t w = uint32_t(box.width), h = uint32_t(box.height);
  CTarnholtImage8 picture, trimap;
  picture.Create(w, h);
  trimap.Create(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = uint32_t(box.x) + x, sy = uint32_t(box.y) + y;
      const CPixel16 p = s.doc.m_OrgImage.GetPixel(sx, sy);
      picture.PutPixel(x, y, CPixel8(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8), 255));
      const uint8_t v = band.Get(sx, sy) ? 128 : s.doc.m_Image.GetPixel(sx, sy).a ? 255 : 0;
      trimap.PutPixel(x, y, CPixel8(v, v, v, 255));
    }
  const std::string folder = PrivateTempFolder();
  const std::string in = folder + "/mask-tools-band.png", map = folder + "/mask-tools-trimap.png",
                    out = folder + "/mask-tools-out.png";
  if (!picture.SaveToFile(Utf8ToWide(in).c_str(), false) || !trimap.SaveToFile(Utf8ToWide(map).c_str(), false)) {
    state.SkipWithError("could not write the band");
    return;
  }
  for (auto _ : state) {
    const double seconds = RunSeconds({"gegl", in, "-o", out, "--", "gegl:matting-levin", "levels=1",
                                       "active-levels=1", "aux=[", "gegl:load", "path=" + map, "]"});
    if (seconds < 0 || !std::filesystem::exists(out)) {
      state.SkipWithError("gegl not installed or failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["band_px"] = double(w) * h;
  std::filesystem::remove(in);
  std::filesystem::remove(map);
  std::filesystem::remove(out);
}
BENCHMARK(BM_GeglMatting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A textured grey photo: rows and columns differ, as in a real one.
void StrokePhoto(uint32_t w, uint32_t h, CTarnholtImage16* image) {
  image->Create(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool inside = std::hypot(double(x) - w / 2.0, double(y) - h / 2.0) < h / 3.0;
      const uint16_t base = inside ? 48000 : 12000;
      const uint16_t ripple = uint16_t(3000 + 2500 * std::sin(x * 0.07) * std::cos(y * 0.05));
      image->PutPixel(x, y, CPixel16(uint16_t(base + ripple), uint16_t(base / 2 + ripple), 9000, 65535));
    }
  }
}

void BM_Dab(benchmark::State& state) {
  constexpr uint32_t w = 6000, h = 4000;
  CTarnholtImage16 photo;
  StrokePhoto(w, h, &photo);
  CMaskDoc doc;
  if (!doc.Create(&photo) || !doc.PrepareMask(3)) {
    state.SkipWithError("no document");
    return;
  }
  CStrokeTool tool(CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART);
  tool.m_pDoc = &doc;
  tool.m_Brush.m_nSize = 80;
  tool.m_Brush.m_nSoftness = 1;
  tool.m_Brush.UpdateBrush();
  tool.m_StrokeMask.Create(w, h);
  std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(0));
  // The stroke channel made once, as the first dab of a job does.
  tool.UpdateMask(Point(100, 100), Point(100, 100), true);
  int step = 0;
  double total = 0;
  for (auto _ : state) {
    const int x = 200 + (step % 90) * 60, y = 400 + (step / 90 % 50) * 60;
    ++step;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    tool.UpdateMask(Point(x, y), Point(x + 60, y), true);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["dab_ms"] = total / double(state.iterations()) * 1000.0;
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat map(int(h), int(w), CV_8U, cv::Scalar(0));
  cv::Mat cover(int(h), int(w), CV_8U, tool.m_StrokeMask.m_pBuffer);
  cv::bitwise_or(map, cover, map);
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) cv::bitwise_or(map, cover, map);
  state.counters["opencv_or_ms"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns * 1000.0;
#endif
}
BENCHMARK(BM_Dab)->Name("dab/24")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_StrokeEnd(benchmark::State& state) {
  const uint32_t w = state.range(0) == 24 ? 6000 : 4000, h = state.range(0) == 24 ? 4000 : 3000;
  PAGE_WINDOW window;
  if (!window.bReady) {
    state.SkipWithError("no program folder");
    return;
  }
  CMessageSprite& parent = window.parent;
  CTarnholtImage16 photo;
  StrokePhoto(w, h, &photo);
  auto* page = new CInOutMaskPage(L"Cut out");
  if (!page->PreCreate(&photo, nullptr) || !page->Create(&parent, nullptr, 7, Rect(0, 0, 1920, 1040), 2)) {
    state.SkipWithError("the page could not be made");
    delete page;
    return;
  }
  parent.m_rgpChild.push_back(page);
  // Its copies of the photo, made behind its busy ring, awaited.
  page->EndOpening();
  CStrokeTool& tool = page->m_ParamPage.m_StrokeOut;
  tool.m_pDoc = &page->m_Doc;
  tool.m_pView = &page->m_View;
  // A keep stroke across the object and a drop stroke along the top, as one would draw them.
  CChannel8& strokes = *page->m_Doc.m_rgpChannels[2];
  strokes.Create(w, h);
  std::fill_n(strokes.m_pBuffer, strokes.m_nTotalPixel, uint8_t(0));
  for (uint32_t x = w / 3; x < 2 * w / 3; ++x)
    for (uint32_t y = h / 2; y < h / 2 + 20; ++y) strokes.Set(x, y, CStrokeTool::MARK_KEEP);
  for (uint32_t x = 20; x < w - 20; ++x)
    for (uint32_t y = 40; y < 60; ++y) strokes.Set(x, y, CStrokeTool::MARK_DROP);
  for (auto _ : state) {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    tool.OnPaintEnd();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["grown"] = page->m_Doc.m_rgpChannels[0]->m_pBuffer ? 1 : 0;
  parent.m_rgpChild.clear();
  page->Free(true);
  delete page;
}
BENCHMARK(BM_StrokeEnd)->Name("stroke_end")->Arg(12)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the pool's threads are wxThreads
  InitImageCore();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
