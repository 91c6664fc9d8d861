// What a click on "Cut out by marking keep and drop" or "Cut out from a blue or green backdrop"
// costs the interface thread on a camera's photo (24 and 45 megapixels, 16 bits, an object's
// alpha), split as the click spends it. Ours only: no other program opens this page.
//
//   open/<MP>/<page>: the page (0 keep/drop, 1 backdrop) opened as the main window opens it,
//     alone in a tab frame (a photo page it would leave is not in it), each part timed on its
//     own:
//     copies_s  PreCreate: the working image and the untouched source made from the photo;
//     create_s  the page added to the frame and made current: its view, panels and tool, and
//               the history's first step;
//     view_s    the view's first picture, which the render thread builds for the first frame;
//     open_s    the three together (the iteration's time).
//   first_step/<MP>/start, first_step/<MP>/restart: the history's first step alone, on a
//     document made as the page makes it: the start the page records (the source stays in
//     memory, no pixels are written) beside a restart (the whole image compressed into the
//     file, as a result that replaces the image is recorded).
//   copy/<MP>: one copy of the photo into a fresh image, as each of the page's copies is made.
//
//   taskset -c 2-14 build/bench/mask_page_open_bench
#include <benchmark/benchmark.h>

#include <chrono>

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
  double copies = 0, create = 0, view = 0;
  for (auto _ : state) {
    CMaskPage* const page = MakePage(kind);
    const Clock::time_point start = Clock::now();
    const bool prepared = page->PreCreate(photo, nullptr);
    const Clock::time_point made = Clock::now();
    const bool created = prepared && window.frame.AddPage(page) >= 0 && window.frame.SetCurPage(page, false);
    const Clock::time_point shown = Clock::now();
    if (created) page->m_View.UpdateView();
    const Clock::time_point drawn = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    copies += std::chrono::duration<double>(made - start).count();
    create += std::chrono::duration<double>(shown - made).count();
    view += std::chrono::duration<double>(drawn - shown).count();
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
  state.counters["copies_s"] = copies / n;
  state.counters["create_s"] = create / n;
  state.counters["view_s"] = view / n;
  state.counters["open_s"] = (copies + create + view) / n;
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
