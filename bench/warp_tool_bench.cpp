// The warp tool's preview latency on a 6000 x 4000 layer: one 20-pixel pointer segment of a
// drag, from the nodes pushed to the warped picture in the layer (the mesh transform's run on
// the algorithm thread and its result taken on this thread), with the brush the tool chooses
// for that canvas (666 pixels, nodes 166 apart) and a small one (50, nodes 12 apart). Beside
// it, when OpenCV is installed, cv::remap (INTER_LINEAR) of the whole picture with the same
// dense displacement field, the floor of a warp that renders every pixel.
//
//   build/bench/warp_tool_bench
#include <benchmark/benchmark.h>

#include "AlgorithmThread.h"
#include "BenchPhoto.h"
#include "BenchToolView.h"
#include "FakeRenderWindow.h"
#include "ShapeChangeTool.h"
#include "TestAlgorithmThread.h"

#ifdef VELMORA_HAVE_OPENCV
#include "MeshMaps.h"
#endif

namespace {

constexpr int kSegment = 20;

// The tool entered on a document holding the photo, its runs on a real algorithm thread.
struct WarpScene {
  CFakeRenderWindow wnd;
  CAlgorithmThread* thread = nullptr;
  CBenchView view;
  CShapeChangeTool tool;

  WarpScene() {
    thread = StartTestAlgorithmThread(wnd, 0);
    view.m_Doc.AddImageLayer(&Photo(), L"base", -1);
    tool.m_pEditView = &view;
    tool.OnEnterTool();
  }
  ~WarpScene() {
    if (thread) thread->WaitWhileBusy();
    StopTestAlgorithmThread(thread);
  }
  // The end of the run in flight, handed to the tool as the view would.
  void TakeRun() {
    thread->WaitWhileBusy();
    wxSharedPtr<SPRITE_MES> end(new SPRITE_MES);
    end->nMsg = SPM_ALGORITHM_PROGRESS;
    end->wParam = CShapeChangeTool::kRequestID + ALGORITHM_END_OFFSET;
    end->lParam = 1;
    tool.ProcessMessage(end);
  }
};

void BM_WarpSegment(benchmark::State& state) {
  WarpScene scene;
  CShapeChangeTool& tool = scene.tool;
  if (!scene.thread) return state.SkipWithError("no algorithm thread");
  tool.m_Brush.m_nSize = int(state.range(0));
  tool.m_Brush.UpdateBrush();
  tool.OnBrushChanged();
  MouseEvent event;
  const Point start(3000 - kSegment * 5, 2000);
  tool.OnButtonDown(true, start, event);
  Point at = start;
  for (auto _ : state) {
    const Point next = at + Point(kSegment, 0);
    tool.MoveSegment(at, next);
    scene.TakeRun();
    at = next;
    // Back and forth around the middle, so that every segment pushes under the brush.
    if (at.x > start.x + kSegment * 10) at = start;
  }
  if (!tool.m_bChanged) state.SkipWithError("no result reached the layer");
  state.counters["step"] = tool.m_nGridStep;
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat mapX, mapY;
  MeshToMaps(tool.m_pGrid.get(), tool.m_nGridStep, tool.m_nGridCols, int(kPhotoWidth), int(kPhotoHeight), &mapX,
             &mapY);
  state.counters["opencv_remap_ms"] = RemapSeconds(tool.m_LastImage, mapX, mapY) * 1000;
#endif
  tool.OnButtonUp(true, at, event);
}

}  // namespace

BENCHMARK(BM_WarpSegment)->ArgName("brush")->Arg(666)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
