// The colour picker's redraw: the hue disc (a square root, an arc tangent and an HSL
// conversion per pixel, nothing cached) and the lightness bar at the shipped dialog's size,
// then the whole dialog's base layer with both:
//   build/bench/colour_picker_bench
// The render thread has 50 ms per frame; the time per iteration is one redraw.
#include <benchmark/benchmark.h>

#include "Application.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "FakeRenderWindow.h"
#include "WideString.h"

namespace {
void BM_DiscAndBar(benchmark::State& state) {
  CFakeRenderWindow wnd;
  InitImageCore();
  if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) {
    state.SkipWithError("no skin");
    return;
  }
  // The shipped layout: 248 x 352 with the rule's top at 274.
  const COLOR_PICKER_GEOMETRY g = ColorPickerGeometry(248, 274);
  CTarnholtImage8 canvas;
  canvas.Create(248, 352);
  CPixel16 hsl(12000, 50000, 30000);
  Point mark;
  int markY = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawHueDisc(&canvas, g.ptCenter, g.nRadius, hsl, &mark));
    benchmark::DoNotOptimize(DrawLightnessBar(&canvas, g.rcBright, hsl, &markY));
  }
  state.SetItemsProcessed(state.iterations() * 4 * g.nRadius * g.nRadius);
}
BENCHMARK(BM_DiscAndBar)->Unit(benchmark::kMicrosecond);

void BM_PickerBaseLayer(benchmark::State& state) {
  CFakeRenderWindow wnd;
  wnd.SetClientSizeCache(Size(1200, 800));
  InitImageCore();
  CColorPickerDlg dialog;
  if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()) || !dialog.Create(L"IDD_DLG_COLOR", Rect()) ||
      !dialog.OnInitDialog()) {
    state.SkipWithError("no dialog");
    return;
  }
  unsigned int tick = 1000;
  dialog.OnRender(tick);
  for (auto _ : state) {
    dialog.SetRedrawFlag();
    benchmark::DoNotOptimize(dialog.RenderBaseLayer(tick += 50));
  }
}
BENCHMARK(BM_PickerBaseLayer)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
