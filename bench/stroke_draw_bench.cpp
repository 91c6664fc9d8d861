// A drop stroke drawn along the photo's border on the keep/drop page, as the hand draws it: the
// page with its real view (segment borders, the trimap a first stroke grew with its outlines,
// the stroke tints, the source faded in while the pointer moves), its drop stroke tool, the tool's overlay, at 24 (6000 x 4000) and 45
// (8256 x 5504) megapixels. One iteration is one pointer move of 8 display pixels along the top
// edge and then down the right one: the move handled by the view and its tool, the frame that
// follows (the view's render step, the display rebuild it asks of the interface thread, the
// render step that draws it, the overlay). The goal is one frame at 30 frames a second: 33 ms.
//
//   wall_ms  from the move to the frame that shows it (the iteration's time);
//   ui_ms    the processor time of the interface thread in it (the move and the rebuild);
//   busy     1: every processor is kept busy meanwhile by loops on the helper pool, as a
//            proposal's run keeps them.
// Ours only: no other program draws this page.
//
//   build/bench/stroke_draw_bench
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "BenchEditWindow.h"
#include "BenchPool.h"
#include "CPU.h"
#include "InOutMaskPage.h"
#include "ParallelFor.h"
#include "RenderThread.h"
#include "StorageBench.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kStep = 8;          // display pixels per pointer move
constexpr int kSegmentBlock = 48; // the stand-in segment map's cells

BENCH_WINDOW& Window() {
  static BENCH_WINDOW window;
  return window;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A label map of square cells with borders, as the page's regions would be: the drop stroke
// tool shows them and needs no build of its own.
bool FillSegments(uint32_t w, uint32_t h, CChannel16* labels) {
  if (!labels->Create(w, h)) return false;
  const uint32_t across = (w + kSegmentBlock - 1) / kSegmentBlock;
  for (uint32_t y = 0; y < h; ++y) {
    uint16_t* row = labels->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const bool border = x % kSegmentBlock == 0 || y % kSegmentBlock == 0;
      row[x] = border ? 0xFFFF : uint16_t((y / kSegmentBlock * across + x / kSegmentBlock) % 0xFFFE);
    }
  }
  return true;
}

// Loops on the helper pool on every processor until stopped.
class CBusyPool {
 public:
  explicit CBusyPool(bool on) {
    if (!on) return;
    m_thread = std::thread([this] {
      while (!m_stop) {
        ParallelFor(0, 1 << 16, ProcessorCount(), 1 << 10, [this](int first, int last) {
          double x = 1;
          for (int i = first; i < last * 64 && !m_stop; ++i) x = std::sqrt(x + i);
          m_sink += int(x) & 1;
        });
      }
    });
  }
  ~CBusyPool() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_sink{0};
  std::thread m_thread;
};

// The pointer's path: along the drawn picture's top edge, then down its right edge, 10 pixels
// inside.
Point PathPoint(const Rect& draw, int step) {
  const int inset = 10, across = draw.width - 2 * inset, down = draw.height - 2 * inset;
  int d = (step * kStep) % (across + down);
  if (d < across) return Point(draw.x + inset + d, draw.y + inset);
  d -= across;
  return Point(draw.x + draw.width - inset, draw.y + inset + d);
}

void BM_StrokeDrawn(benchmark::State& state) {
  const int megapixels = int(state.range(0));
  const CTarnholtImage16* photo = CameraObjectPhoto(megapixels);
  BENCH_WINDOW& window = Window();
  if (!window.bReady || !photo) {
    state.SkipWithError("no program folder or out of memory");
    return;
  }
  auto* page = new CInOutMaskPage(L"Cut out");
  if (!page->PreCreate(photo, nullptr) || window.frame.AddPage(page) < 0 || !window.frame.SetCurPage(page, false) ||
      !FillSegments(photo->m_nWidth, photo->m_nHeight, &page->m_Segments)) {
    state.SkipWithError("the page could not be made");
    return;
  }
  // Its copies of the photo, made behind its busy ring, awaited.
  page->EndOpening();
  // Opaque, as a camera's photo is before anything is cut out: the view finds no drop in it.
  CTarnholtImage16& work = page->m_Doc.m_Image;
  std::for_each(work.m_pBuffer, work.m_pBuffer + work.m_nTotalPixel, [](CPixel16& p) { p.a = 65535; });
  // The trimap a first drop stroke grew, so that its tints and outlines are drawn too.
  const uint32_t w = photo->m_nWidth, h = photo->m_nHeight;
  for (size_t k = 0; k < 2; ++k) {
    CChannel8& channel = *page->m_Doc.m_rgpChannels[k];
    const double r = k == 0 ? 0.3 : 0.45;
    if (!channel.Create(w, h)) {
      state.SkipWithError("out of memory");
      return;
    }
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const double dx = (double(x) - w / 2.0) / (w * r), dy = (double(y) - h / 2.0) / (h * r);
        channel.Set(x, y, dx * dx + dy * dy < 1 ? 255 : 0);
      }
  }
  CInOutParamPage& panel = page->m_ParamPage;
  CMaskView& view = page->m_View;
  page->SelectTool(&panel.m_StrokeOut);
  window.wnd.DeliverAll();
  view.UpdateView();
  const Rect draw = view.GetRectDraw();
  CTarnholtImage8 overlay;
  overlay.Create(uint32_t(view.GetRectShow().width), uint32_t(view.GetRectShow().height));
  MouseEvent mouse;
  mouse.leftDown = true;
  int step = 0;
  Point at = PathPoint(draw, step);
  view.OnLButtonDown(at, mouse);
  double ui = 0, wall = 0;
  {
    CBusyPool busy(state.range(1) != 0);
    for (auto _ : state) {
      at = PathPoint(draw, ++step);
      const Clock::time_point start = Clock::now();
      double cpu = ThreadSeconds();
      view.OnMouseMove(at, mouse);
      cpu = ThreadSeconds() - cpu;
      // The render thread's step sees the change and asks for the rebuild, which the interface
      // thread runs; the next step draws it, with the tool's overlay.
      view.RenderBaseLayer(GetRenderTick());
      const double rebuild = ThreadSeconds();
      window.wnd.DeliverQueued();
      cpu += ThreadSeconds() - rebuild;
      view.RenderBaseLayer(GetRenderTick());
      panel.m_StrokeOut.OnRender(&overlay, 0);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      state.SetIterationTime(s);
      wall += s;
      ui += cpu;
    }
  }
  view.OnLButtonUp(at, mouse);
  state.counters["wall_ms"] = wall / double(state.iterations()) * 1000.0;
  state.counters["ui_ms"] = ui / double(state.iterations()) * 1000.0;
  state.counters["goal_ms"] = 33;
  window.wnd.DeliverAll();
  page->SelectTool(nullptr);
  window.frame.RemovePage(page);
  page->Free(true);
  delete page;
}
BENCHMARK(BM_StrokeDrawn)
    ->Name("stroke_drawn")
    ->ArgNames({"MP", "busy"})
    ->ArgsProduct({{24, 45}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);
}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
