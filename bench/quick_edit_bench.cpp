// The user-interface thread's time of the edit page's one-click turn of a 24-megapixel
// (6000 x 4000) 16-bit photo, from the command to the step recorded, on a tab frame of a
// headless window as the main window does it, with the helpers the cores allow:
//   taskset -c 2-3 build/bench/quick_edit_bench
// The whole photo turns (its base layer current), or the upper layer of a photo with a
// 24-megapixel layer above it. The figure is the calling thread's wall time; the history file
// lives in a private folder.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchEditWindow.h"
#include "BenchPhoto.h"
#include "CommandIDs.h"
#include "CPU.h"

namespace {
void AddPhoto(CBVDoc& doc) {
  CTarnholtImage16 image;
  if (image.DuplicateFrom(&Photo())) doc.AddImageLayer(&image, L"photo", -1);
}

void AddPhotoAndLayer(CBVDoc& doc) {
  AddPhoto(doc);
  AddPhoto(doc);
}

void BM_Turn24MP(benchmark::State& state, void (*fill)(CBVDoc&), int layer) {
  BENCH_WINDOW window;
  CSEditPage* const page = window.bReady ? window.Open(L"photo.tif", fill) : nullptr;
  if (!page) return state.SkipWithError("no page");
  page->m_Doc.m_nCurLayer = layer;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t recorded = page->m_History.m_nStepsRecorded;
    page->OnRotate(int(cmd::kRotateRight));
    window.DeliverAll();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (page->m_History.m_nStepsRecorded != recorded + 1) return state.SkipWithError("no step recorded");
  }
  state.counters["helpers"] = ProcessorCount();
  window.Close(page);
}
BENCHMARK_CAPTURE(BM_Turn24MP, whole_photo, AddPhoto, 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_Turn24MP, upper_layer, AddPhotoAndLayer, 1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace

BENCHMARK_MAIN();
