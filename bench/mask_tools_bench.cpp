// The keep/drop brush tools on big photos, on the user-interface thread:
//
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

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Application.h"
#include "FakeRenderWindow.h"
#include "InOutMaskPage.h"
#include "StorageBench.h"
#include "StrokeTool.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {
using Clock = std::chrono::steady_clock;

// A textured grey photo: rows and columns differ, as in a real one.
void Photo(uint32_t w, uint32_t h, CTarnholtImage16* image) {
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
  Photo(w, h, &photo);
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
    const Clock::time_point start = Clock::now();
    tool.UpdateMask(Point(x, y), Point(x + 60, y), true);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["dab_ms"] = total / double(state.iterations()) * 1000.0;
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat map(int(h), int(w), CV_8U, cv::Scalar(0));
  cv::Mat cover(int(h), int(w), CV_8U, tool.m_StrokeMask.m_pBuffer);
  cv::bitwise_or(map, cover, map);
  const Clock::time_point start = Clock::now();
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) cv::bitwise_or(map, cover, map);
  state.counters["opencv_or_ms"] = std::chrono::duration<double>(Clock::now() - start).count() / kRuns * 1000.0;
#endif
}
BENCHMARK(BM_Dab)->Name("dab/24")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_StrokeEnd(benchmark::State& state) {
  const uint32_t w = state.range(0) == 24 ? 6000 : 4000, h = state.range(0) == 24 ? 4000 : 3000;
  CBenchFolder folder;
  CFakeRenderWindow wnd;
  if (!folder.Ready() || setenv("XDG_CACHE_HOME", folder.Path("cache").c_str(), 1) != 0 ||
      !g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) {
    state.SkipWithError("no program folder");
    return;
  }
  wnd.SetClientSizeCache(Size(1920, 1080));
  CMessageSprite parent;
  parent.Create(nullptr, &wnd, 1, Rect(0, 0, 1920, 1080), 1);
  wnd.AddTopSprite(&parent);
  CTarnholtImage16 photo;
  Photo(w, h, &photo);
  auto* page = new CInOutMaskPage(L"Cut out");
  if (!page->PreCreate(&photo, nullptr) || !page->Create(&parent, nullptr, 7, Rect(0, 0, 1920, 1040), 2)) {
    state.SkipWithError("the page could not be made");
    delete page;
    return;
  }
  parent.m_rgpChild.push_back(page);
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
    const Clock::time_point start = Clock::now();
    tool.OnPaintEnd();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["grown"] = page->m_Doc.m_rgpChannels[0]->m_pBuffer ? 1 : 0;
  parent.m_rgpChild.clear();
  page->Free(true);
  delete page;
}
BENCHMARK(BM_StrokeEnd)->Name("stroke_end")->Arg(12)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
