// What a click on "Cut out by marking keep and drop" or "Cut out from a blue or green backdrop"
// costs on a camera's photo (24 and 45 megapixels, 16 bits, an object's alpha), from the click
// to the page ready for its first gesture, and what it holds the interface thread. Ours only: no
// other program opens this page.
//
//   open/<MP>/<page>: the page (0 keep/drop, 1 backdrop) opened as the main window opens it,
//     alone in a tab frame (a photo page it would leave is not in it), the interface thread
//     pumped until the page is ready:
//     prepare_s  PreCreate: the document sized for the photo, the history's file;
//     create_s   the page added to the frame and made current: its view, panels and the
//                history's first step; the copies of the photo start behind its busy ring;
//     ready_s    from then until the copies are there and the page has taken its first tool;
//     view_s     the view's first picture, which the render thread builds for the first frame;
//     open_s     the click to the view's first picture (the iteration's time), goal 0.5 s;
//     ui_max_s   the interface thread's longest single hold meanwhile, goal 0.05 s.
//   first_step/<MP>/start, first_step/<MP>/restart: the history's first step alone, on a
//     document made as the page makes it: the start the page records (the source stays in
//     memory, no pixels are written) beside a restart (the whole image compressed into the
//     file, as a result that replaces the image is recorded).
//   copy/<MP>: one copy of the photo into a fresh image, as each of the page's copies is made.
//
//   taskset -c 2-14 build/bench/mask_page_open_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "BenchEditWindow.h"
#include "BenchPool.h"
#include "BlueMaskPage.h"
#include "ImageCore.h"
#include "InOutMaskPage.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "StorageBench.h"

namespace {
using Clock = std::chrono::steady_clock;

enum PAGE { PAGE_KEEP_DROP, PAGE_BACKDROP };
const char* const kPageNames[] = {"keep_drop", "backdrop"};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The headless window with a tab frame that the page opens in, as the main window's; the
// program's data and the history's file in the run's folder.
BENCH_WINDOW& Window() {
  static BENCH_WINDOW window;
  return window;
}

CMaskPage* MakePage(PAGE kind) {
  if (kind == PAGE_BACKDROP) return new CBlueMaskPage(L"Cut out");
  return new CInOutMaskPage(L"Cut out");
}

void BM_Open(benchmark::State& state) {
  const int megapixels = int(state.range(0));
  const PAGE kind = PAGE(state.range(1));
  const CTarnholtImage16* photo = CameraObjectPhoto(megapixels);
  BENCH_WINDOW& window = Window();
  if (!window.bReady || !photo) {
    state.SkipWithError("no program folder or out of memory");
    return;
  }
  double prepare = 0, create = 0, ready = 0, view = 0, holdMax = 0;
  // One hold of the interface thread: its time, the longest kept.
  const auto hold = [&holdMax](const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    holdMax = std::max(holdMax, Since(start));
  };
  for (auto _ : state) {
    CMaskPage* const page = MakePage(kind);
    const Clock::time_point start = Clock::now();
    bool prepared = false, created = false;
    // The main window's click: prepared, added and current in one turn of the thread.
    hold([&] {
      prepared = page->PreCreate(photo, nullptr);
      prepare += Since(start);
      const Clock::time_point made = Clock::now();
      created = prepared && window.frame.AddPage(page) >= 0 && window.frame.SetCurPage(page, false);
      create += Since(made);
    });
    const Clock::time_point shown = Clock::now();
    while (created && page->IsOpening()) {
      hold([&] { window.DeliverAll(); });
      if (page->IsOpening()) std::this_thread::yield();
    }
    const Clock::time_point opened = Clock::now();
    ready += std::chrono::duration<double>(opened - shown).count();
    if (created) page->m_View.UpdateView();
    view += Since(opened);
    state.SetIterationTime(Since(start));
    const bool recorded = created && page->m_History.GetTotalStep() == 1;
    if (created) {
      page->OnClose();
      window.frame.RemovePage(page);
    }
    page->Free(true);
    delete page;
    if (!recorded) {
      state.SkipWithError("the page could not be made");
      return;
    }
  }
  const double n = double(state.iterations());
  state.counters["prepare_s"] = prepare / n;
  state.counters["create_s"] = create / n;
  state.counters["ready_s"] = ready / n;
  state.counters["view_s"] = view / n;
  state.counters["open_s"] = (prepare + create + ready + view) / n;
  state.counters["ui_max_s"] = holdMax;
  state.counters["open_goal_s"] = 0.5;
  state.counters["ui_max_goal_s"] = 0.05;
  state.SetLabel(kPageNames[kind]);
}

void BM_FirstStep(benchmark::State& state, int megapixels, int kind) {
  const CTarnholtImage16* photo = CameraObjectPhoto(megapixels);
  CMaskDoc doc;
  // The keep/drop page's three channels, without pixels until a tool sizes them.
  if (!Window().bReady || !photo || !doc.Create(photo) || !doc.PrepareMask(3)) {
    state.SkipWithError("no temporary folder or out of memory");
    return;
  }
  for (auto _ : state) {
    CMaskHistory history;
    const Clock::time_point start = Clock::now();
    const bool recorded = history.Create(&doc) && history.Backup(kind, L"start", 0, nullptr);
    state.SetIterationTime(Since(start));
    if (!recorded) {
      state.SkipWithError("the history failed");
      return;
    }
  }
}

void BM_Copy(benchmark::State& state) {
  const CTarnholtImage16* photo = CameraObjectPhoto(int(state.range(0)));
  if (!photo) {
    state.SkipWithError("out of memory");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    // A fresh image each time: its pages are touched first by the copy, as the page's are.
    CTarnholtImage16 copy;
    const Clock::time_point start = Clock::now();
    const bool copied = copy.DuplicateFrom(photo);
    const double seconds = Since(start);
    state.SetIterationTime(seconds);
    total += seconds;
    if (!copied) {
      state.SkipWithError("out of memory");
      return;
    }
  }
  state.counters["MB/s"] = double(photo->m_nBufferSize) / 1e6 * double(state.iterations()) / total;
}

BENCHMARK(BM_Open)
    ->Name("open")
    ->ArgsProduct({{24, 45}, {PAGE_KEEP_DROP, PAGE_BACKDROP}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
constexpr int kStart = 254, kRestart = 255;
void ThreeTimedSteps(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK_CAPTURE(BM_FirstStep, 24_start, 24, kStart)->Name("first_step/24/start")->Apply(ThreeTimedSteps);
BENCHMARK_CAPTURE(BM_FirstStep, 24_restart, 24, kRestart)->Name("first_step/24/restart")->Apply(ThreeTimedSteps);
BENCHMARK_CAPTURE(BM_FirstStep, 45_start, 45, kStart)->Name("first_step/45/start")->Apply(ThreeTimedSteps);
BENCHMARK_CAPTURE(BM_FirstStep, 45_restart, 45, kRestart)->Name("first_step/45/restart")->Apply(ThreeTimedSteps);
BENCHMARK(BM_Copy)->Name("copy")->Arg(24)->Arg(45)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
  InitImageCore();
  // The table only, with the cores the run may use: no pair of rows makes a ratio worth printing.
  return RunPoolBenchmarks(argc, argv, {});
}
