// One frame of the busy ring, which is computed per pixel with four samples every frame, at
// the main window's size (a fifth of a 1440-pixel-high window) and at a small 64-pixel one:
//   build/bench/progress_ring_bench
// A frame has 50 ms; the figure shows how much of it the ring takes.
#include <benchmark/benchmark.h>

#include "FakeRenderWindow.h"
#include "SProgress.h"

namespace {
void BM_RingFrame(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CSProgress ring;
  const int side = int(state.range(0));
  if (!ring.Create(nullptr, &wnd, 1, Rect(0, 0, side, side), 1)) {
    state.SkipWithError("no ring");
    return;
  }
  unsigned int tick = 1000;
  for (auto _ : state) {
    tick += 50;
    benchmark::DoNotOptimize(ring.RenderBaseLayer(tick));
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_RingFrame)->Arg(64)->Arg(288)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
