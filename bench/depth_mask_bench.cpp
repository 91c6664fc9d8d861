// The lens blur dialog's depth mask at 24 megapixels (6000 x 4000), which the dialog builds on
// the user-interface thread before every preview in the tunnel and horizon modes; it has to
// stay well under 100 ms:
//   build/bench/depth_mask_bench
#include <benchmark/benchmark.h>

#include "LensBlurDlg.h"

namespace {

void BM_DepthMask(benchmark::State& state) {
  DEPTH_LAYOUT layout;
  layout.nMode = int(state.range(0));
  layout.ptTunnel = Point(420, 610);
  layout.nHorizon = 380;
  layout.dFocus = 60;
  layout.dRadius = 32;
  const Size size(6000, 4000);
  CChannel8 mask;
  for (auto _ : state) {
    if (!CreateDepthMask(&mask, size, layout)) {
      state.SkipWithError("no mask");
      return;
    }
    benchmark::DoNotOptimize(mask.m_pBuffer);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size.width) * size.height);
  state.SetLabel(layout.nMode == DEPTH_TUNNEL ? "tunnel" : "horizon");
}
BENCHMARK(BM_DepthMask)->Arg(DEPTH_TUNNEL)->Arg(DEPTH_HORIZON)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
