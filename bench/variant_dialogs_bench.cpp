// The visual variant grid's worst frame and its OK:
//   build/bench/variant_dialogs_bench
// A cold frame at cell 300 (every variant of the frame missing from the cache, so the render
// thread makes five in exposure mode and seven in colour mode from the 280-pixel small image,
// then blends them) against the 50 ms of a frame; and OK on a 24-megapixel photo, computed on
// the user-interface thread, with a move away from the middle and at the unchanged centre
// (a plain copy).
#include <benchmark/benchmark.h>

#include "BenchPhoto.h"
#include "FakeRenderWindow.h"
#include "Visual.h"
#include "VisualDlg.h"

namespace {

void BM_VisualColdFrame(benchmark::State& state) {
  CFakeRenderWindow wnd;
  CVisualDlg dialog;
  const int mode = int(state.range(0));
  dialog.m_nMode = mode;
  const VISUAL_GRID grid = VisualGrid(Size(1400, 910));
  dialog.m_rectGrid = grid.rect;
  dialog.m_nCellSize = grid.nCellSize;
  const Size small = SmallImageSize(Size(2000, 2000), grid.nCellSize);
  if (!dialog.m_BmpBase.Create(1400, 910) || !dialog.m_imgSmall.Create(uint32_t(small.width), uint32_t(small.height))) {
    state.SkipWithError("no memory");
    return;
  }
  for (uint32_t y = 0; y < dialog.m_imgSmall.m_nHeight; ++y)
    for (uint32_t x = 0; x < dialog.m_imgSmall.m_nWidth; ++x) dialog.m_imgSmall.PutPixel(x, y, Photo().GetPixel(x * 7, y * 7));
  for (auto _ : state) {
    dialog.ClearCache();
    dialog.m_clickMap.clear();
    if (mode == 0) {
      dialog.DrawBriConMode();
    } else {
      dialog.DrawColorMode();
    }
    benchmark::DoNotOptimize(dialog.m_clickMap.size());
  }
  state.counters["variants"] = double(mode == 0 ? dialog.m_cacheExposure.size() : dialog.m_cacheColor.size());
}
BENCHMARK(BM_VisualColdFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VisualOK(benchmark::State& state) {
  const CTarnholtImage16& photo = Photo();
  CTarnholtImage16 result;
  for (auto _ : state) {
    CVisual visual;
    if (state.range(0)) {
      visual.m_Param.m_nContrast = 1;
      visual.m_Param.m_nBrightness = -2;
      visual.m_Param.m_nRed = 1;
    }
    if (!visual.GetChangedImage(&photo, &result, 50)) {
      state.SkipWithError("no memory");
      return;
    }
    benchmark::DoNotOptimize(result.m_pBuffer);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(photo.m_nTotalPixel));
}
BENCHMARK(BM_VisualOK)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
