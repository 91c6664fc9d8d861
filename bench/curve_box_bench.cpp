// One rebuild of the curve box's 65536-entry table from 10 points, as every mouse move of a
// drag makes it, in 16-bit and in 8-bit mode (smooth); a 50 ms frame is the budget:
//   build/bench/curve_box_bench
#include <benchmark/benchmark.h>

#include <algorithm>

#include "ColorSpace.h"
#include "CurveBox.h"

namespace {

std::vector<CCurveBox::_CTRL_POINT_> TenPoints() {
  std::vector<CCurveBox::_CTRL_POINT_> points;
  for (int i = 0; i < 10; ++i) {
    const int x = i * 65535 / 9;
    // A wavy rise, so that the spline overshoots here and there.
    const int y = std::clamp(x + (i % 2 ? 6000 : -6000), 0, 65535);
    points.push_back({x, y, i == 0 || i == 9 ? 3 : 4, CPixel16(), 1.0, Rect()});
  }
  return points;
}

void BM_CurveRebuild(benchmark::State& state) {
  InitImageCore();
  std::vector<CCurveBox::_CTRL_POINT_> points = TenPoints();
  std::vector<uint16_t> table(65536);
  const bool b8Bit = state.range(0) == 8;
  for (auto _ : state) {
    if (b8Bit) {
      Build8BitCurveTable(points, true, table.data());
    } else {
      BuildCurveTable(points, true, table.data());
    }
    benchmark::DoNotOptimize(table.data());
  }
  state.SetLabel(b8Bit ? "8-bit" : "16-bit");
}
BENCHMARK(BM_CurveRebuild)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
