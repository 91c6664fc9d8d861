// One pointer event of the paint brush on a 6000 x 4000 layer: a 2,000-pixel segment of a
// 500-pixel brush (softness 50, a mask 813 pixels wide) raised into the stroke plane along the
// smooth path and the layer repainted from the stroke's snapshot over the segment's area
// (UpdateMask with its OnUpdateImage), horizontal and diagonal. Beside it, the plain way: the
// same mask stamped with a maximum at every pixel of the segment, plane only. The target is
// under 16 ms per event. And a stroke's start, the first one and a later one.
//
//   build/bench/paint_tool_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchPhoto.h"
#include "BenchToolView.h"
#include "BrushStroke.h"
#include "FreePaintTool.h"
#include "RatioReporter.h"

namespace {

constexpr int kSegment = 2000;

// The tool as entering leaves it, on a document holding the photo, its settings not read.
struct PaintScene {
  CBenchView view;
  CFreePaintTool tool;

  PaintScene() {
    view.m_Doc.AddImageLayer(&Photo(), L"base", -1);
    tool.m_pEditView = &view;
    tool.m_Brush.m_nSize = 500;
    tool.m_Brush.m_nSoftness = 50;
    tool.m_Brush.UpdateBrush();
    tool.m_pSrcImage = view.m_Doc.GetCurImage();
    tool.m_StrokeMask.Create(kPhotoWidth, kPhotoHeight);
  }
};

PaintScene& Scene() {
  static PaintScene scene;
  return scene;
}

// The segment of Arg 0 (horizontal) or 1 (diagonal, 2,000 pixels long), through the middle.
void Segment(int diagonal, Point* from, Point* to) {
  const int d = diagonal ? kSegment * 707 / 1000 : kSegment;
  *from = Point(3000 - d / 2, 2000 - (diagonal ? d / 2 : 0));
  *to = Point(3000 + d / 2, 2000 + (diagonal ? d / 2 : 0));
}

void BM_PaintSegment(benchmark::State& state) {
  PaintScene& scene = Scene();
  CFreePaintTool& tool = scene.tool;
  Point from, to;
  Segment(int(state.range(0)), &from, &to);
  if (!tool.StartPaint()) return state.SkipWithError("no snapshot");
  for (auto _ : state) {
    // Each event meets a fresh plane: a pixel already at 255 would be skipped.
    state.PauseTiming();
    std::memset(tool.m_StrokeMask.m_pBuffer, 0, tool.m_StrokeMask.m_nBufferSize);
    state.ResumeTiming();
    tool.UpdateMask(from, to, true, true);
    benchmark::DoNotOptimize(tool.m_pSrcImage->m_pBuffer);
  }
  tool.m_bPainting = false;
  state.counters["mask"] = double(tool.m_Brush.m_Mask.m_nWidth);
  state.counters["box_pixels"] = double(tool.m_rcUpdate.width) * tool.m_rcUpdate.height;
}
BENCHMARK(BM_PaintSegment)->ArgName("diagonal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StampSegment(benchmark::State& state) {
  PaintScene& scene = Scene();
  CFreePaintTool& tool = scene.tool;
  Point from, to;
  Segment(int(state.range(0)), &from, &to);
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(tool.m_StrokeMask.m_pBuffer, 0, tool.m_StrokeMask.m_nBufferSize);
    state.ResumeTiming();
    benchmark::DoNotOptimize(StampSegment(&tool.m_StrokeMask, tool.m_Brush.m_Mask, 100, from, to));
  }
}
BENCHMARK(BM_StampSegment)->ArgName("diagonal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A stroke's start, from the button going down to its first dab on the layer: the snapshot of
// the layer, the stroke plane cleared, one dab repainted. The first stroke of a tool that never
// painted gets a fresh block for its snapshot; a later one reuses it.
void StrokeStart(benchmark::State& state, bool first) {
  CFreePaintTool& tool = Scene().tool;
  const Point centre(3000, 2000);
  for (auto _ : state) {
    state.PauseTiming();
    if (first) tool.m_OrgImage.Free();
    state.ResumeTiming();
    if (!tool.StartPaint()) return state.SkipWithError("no snapshot");
    tool.UpdateMask(centre, centre, true, true);
    benchmark::DoNotOptimize(tool.m_pSrcImage->m_pBuffer);
    state.PauseTiming();
    tool.m_bPainting = false;
    state.ResumeTiming();
  }
}
void BM_FirstStrokeStart(benchmark::State& state) { StrokeStart(state, true); }
void BM_LaterStrokeStart(benchmark::State& state) { StrokeStart(state, false); }
BENCHMARK(BM_FirstStrokeStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LaterStrokeStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_PaintSegment", "BM_StampSegment"}, {"BM_FirstStrokeStart", "BM_LaterStrokeStart"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
