// One frame of the window's effect sprites: a later fade step (a shrink to half size, a blur
// and an enlargement of the region) over a dialog-sized and a page-sized region, and a click
// ripple (a square root per pixel of its 200 x 200 canvas):
//   build/bench/effects_bench
// A frame has 50 ms; the figures show how much of it an effect takes.
#include <benchmark/benchmark.h>

#include "ClickWave.h"
#include "FakeRenderWindow.h"
#include "SFadeEffect.h"

namespace {
void BM_FadeStep(benchmark::State& state) {
  CFakeRenderWindow wnd;
  const int w = int(state.range(0)), h = int(state.range(1));
  CTarnholtImage8 content;
  if (!content.Create(uint32_t(w), uint32_t(h))) {
    state.SkipWithError("no image");
    return;
  }
  for (uint32_t i = 0; i < content.m_nTotalPixel; ++i) content.m_pBuffer[i] = CPixel8(uint8_t(i), 90, 160, 255);
  CSFadeEffect fade;
  fade.SetFadeOriginal(&content, true);
  if (!fade.Create(nullptr, &wnd, 0, Rect(0, 0, w + 20, h + 20), 170)) {
    state.SkipWithError("no fade");
    return;
  }
  unsigned int tick = 1000;
  for (auto _ : state) {
    // A step in the middle of the fade; every later step costs the same.
    fade.m_nAlpha = 200;
    fade.m_nStep = 5;
    benchmark::DoNotOptimize(fade.OnRender(tick += 50));
  }
  state.SetItemsProcessed(state.iterations() * (w + 20) * (h + 20));
}
BENCHMARK(BM_FadeStep)->Args({500, 400})->Args({1400, 900})->Unit(benchmark::kMillisecond);

void BM_ClickWaveFrame(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CClickWave wave;
  if (!wave.Create(nullptr, &wnd, 0, Rect(0, 0, 200, 200), 205)) {
    state.SkipWithError("no wave");
    return;
  }
  const unsigned int start = wave.m_Animation.dwStart;
  unsigned int step = 0;
  for (auto _ : state) {
    step = (step + 50) % 500;
    benchmark::DoNotOptimize(wave.OnRender(start + step));
  }
  state.SetItemsProcessed(state.iterations() * 200 * 200);
}
BENCHMARK(BM_ClickWaveFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
