// The crop box's per-event costs. The crop tool's veil over a 2560 x 1440 overlay, decided per
// pixel as the box's inside test decides it, once per frame; beside it, when OpenCV was found
// at configure time, the same veil made with cv::fillPoly of the box's quadrilateral over a
// filled canvas. One drag move of the search that stops a handle at the canvas edge, at its
// worst: a corner dragged 2,000 pixels beyond the edge of a 6000 x 4000 picture, and a turned
// box pressed into a corner; the target is under 10 ms. And the free transform of a 6000 x 4000
// floating layer distorted into a quadrilateral: one preview step at zoom 0.25 (the transform
// at its sampling step and the exchange into the layer, the box one pixel wider or narrower at
// each step; target under 30 ms; its CPU column is the whole process's time over all helpers,
// which a busy machine does not inflate as it does the real time), and the final full-quality
// run on 8 helpers, beside OpenCV's warpPerspective (bilinear) with the same corners on its own
// threads, both in 5 repetitions and the fastest of each compared: a neighbour's burst on the
// machine moves one run's figure by a fifth.
//
//   build/bench/crop_tool_bench
#include <benchmark/benchmark.h>

#include "BVDoc.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "BenchToolView.h"
#include "CropTool.h"
#include "RatioReporter.h"
#include "TransTool.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kOverlayWidth = 2560, kOverlayHeight = 1440;

// A tool in the view over a canvas of the given size (no pixels: the box needs only the size)
// with a box from tl to br turned by angle.
struct CROP_SETUP {
  CBenchView view;
  CCropTool tool;
  CROP_SETUP(Size canvas, Point tl, Point br, double angle) {
    view.m_Doc.m_sizeCavas = canvas;
    tool.m_pEditView = &view;
    Reset(tl, br, angle);
  }
  void Reset(Point tl, Point br, double angle) {
    tool.m_dAngle = 0;
    tool.m_nState = CCropTool::kStateNewBox;
    tool.UpdateCropRect(tl, br, false, 0, 0, false);
    tool.m_bHaveBox = true;
    tool.m_nState = CCropTool::kStateRotate;
    tool.UpdateCropRect(tl, br, true, 0, angle, false);
    tool.m_dAngle = angle;
    tool.m_nLastState = CCropTool::kStateNone;
  }
};

void BM_CropVeil(benchmark::State& state) {
  CROP_SETUP s(Size(kOverlayWidth, kOverlayHeight), Point(600, 300), Point(2000, 1100), 0.3);
  CTarnholtImage8 canvas;
  canvas.Create(kOverlayWidth, kOverlayHeight);
  for (auto _ : state) {
    s.tool.DrawVeil(&canvas);
    benchmark::DoNotOptimize(canvas.m_pBuffer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kOverlayWidth * kOverlayHeight);
}
BENCHMARK(BM_CropVeil)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVFillPoly(benchmark::State& state) {
  CROP_SETUP s(Size(kOverlayWidth, kOverlayHeight), Point(600, 300), Point(2000, 1100), 0.3);
  const Point* c = s.tool.m_rgCtrlPt;
  const std::vector<cv::Point> quad = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[3].x, c[3].y}, {c[2].x, c[2].y}};
  cv::Mat canvas(kOverlayHeight, kOverlayWidth, CV_8UC4);
  for (auto _ : state) {
    canvas.setTo(cv::Scalar(255, 255, 255, 64));
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{quad}, cv::Scalar(0, 0, 0, 0));
    benchmark::DoNotOptimize(canvas.data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kOverlayWidth * kOverlayHeight);
}
BENCHMARK(BM_OpenCVFillPoly)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// One move of a drag from the handle's place to far beyond the canvas, the box reset each time.
void DragOnce(benchmark::State& state, int handle, double angle, Point target) {
  const Point tl(1000, 1000), br(4000, 3000);
  CROP_SETUP s(Size(6000, 4000), tl, br, angle);
  MouseEvent event;
  for (auto _ : state) {
    state.PauseTiming();
    s.Reset(tl, br, angle);
    s.tool.m_nState = handle;
    s.tool.m_ptPress = handle == CCropTool::kStateMove ? s.tool.m_ptCenter : s.tool.m_rgCtrlPt[handle];
    s.tool.m_ptPressTL = s.tool.m_rgCtrlPt[CCropTool::TL];
    s.tool.m_ptPressBR = s.tool.m_rgCtrlPt[CCropTool::BR];
    state.ResumeTiming();
    s.tool.ConstrainedDrag(s.tool.m_ptPress, target, event);
    benchmark::DoNotOptimize(s.tool.m_rgCtrlPt[0]);
  }
}
void BM_CropDragCornerFarBeyondTheEdge(benchmark::State& state) {
  DragOnce(state, CCropTool::BR, 0, Point(8000, 6000));
}
void BM_CropDragTurnedBoxIntoACorner(benchmark::State& state) {
  DragOnce(state, CCropTool::kStateMove, 0.3, Point(8000, -2000));
}
void BM_CropDragTurnedCornerFarBeyondTheEdge(benchmark::State& state) {
  DragOnce(state, CCropTool::BR, 0.3, Point(8000, 6000));
}
BENCHMARK(BM_CropDragCornerFarBeyondTheEdge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropDragTurnedBoxIntoACorner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropDragTurnedCornerFarBeyondTheEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo as a floating layer over a base of its size, the free transform entered on it with
// its corners pulled into a quadrilateral, at zoom 0.25.
struct TRANS_SETUP {
  CBenchView view;
  CTransTool tool;
  TRANS_SETUP() {
    view.m_Doc.AddImageLayer(&Photo(), L"base", -1);
    view.m_Doc.AddImageLayer(&Photo(), L"floating", -1);
    view.m_dRatio = 0.25;
    tool.m_pEditView = &view;
    tool.m_pDoc = &view.m_Doc;
    tool.m_pLayer = view.m_Doc.GetCurLayer();
    tool.CopySource(tool.m_pLayer->m_Bmp);
    tool.InitBox();
    Point* c = tool.m_rgCtrlPt;
    c[CCropTool::TL] = c[CCropTool::TL] + Point(300, 200);
    c[CCropTool::TR] = c[CCropTool::TR] + Point(-500, 400);
    c[CCropTool::BL] = c[CCropTool::BL] + Point(100, -300);
    c[CCropTool::BR] = c[CCropTool::BR] + Point(-200, -100);
  }
};

void BM_TransPreviewAtQuarterZoom(benchmark::State& state) {
  PoolScope pool(-1);
  TRANS_SETUP s;
  // As in a drag, the box's size changes from one step to the next.
  Point& corner = s.tool.m_rgCtrlPt[CCropTool::BR];
  int move = 1;
  for (auto _ : state) {
    corner.x += move;
    move = -move;
    if (!s.tool.DoTransform(false)) state.SkipWithError("the preview failed");
    benchmark::DoNotOptimize(s.tool.m_pLayer->m_Bmp.m_pBuffer);
  }
}
BENCHMARK(BM_TransPreviewAtQuarterZoom)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_TransFinal(benchmark::State& state) {
  constexpr int kHelpers = 8;
  PoolScope pool(kHelpers);
  state.counters["helpers"] = kHelpers;
  TRANS_SETUP s;
  Rect bounds;
  s.tool.FillParam(true, &bounds);
  CTarnholtImage16 out;
  for (auto _ : state) {
    if (!s.tool.m_Transform.RunSynchronously(&s.tool.m_imgSource, &out, &s.tool.m_Param)) {
      state.SkipWithError("the transform failed");
    }
    benchmark::DoNotOptimize(out.m_pBuffer);
  }
}
BENCHMARK(BM_TransFinal)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVWarpPerspective(benchmark::State& state) {
  TRANS_SETUP s;
  Rect bounds;
  s.tool.FillParam(true, &bounds);
  const CTarnholtImage16& src = s.tool.m_imgSource;
  const float w = float(src.m_nWidth), h = float(src.m_nHeight);
  const cv::Point2f from[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  cv::Point2f to[4];
  for (int i = 0; i < 4; ++i) to[i] = cv::Point2f(float(s.tool.m_Param.m_rgptCtrl[i].x), float(s.tool.m_Param.m_rgptCtrl[i].y));
  const cv::Mat matrix = cv::getPerspectiveTransform(from, to);
  const cv::Mat in(int(src.m_nHeight), int(src.m_nWidth), CV_16UC4, src.m_pBuffer);
  cv::Mat out;
  for (auto _ : state) {
    cv::warpPerspective(in, out, matrix, cv::Size(bounds.width, bounds.height), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["threads"] = cv::getNumThreads();
}
BENCHMARK(BM_OpenCVWarpPerspective)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
#endif

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the helper pool's threads
  benchmark::Initialize(&argc, argv);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_CropVeil", "BM_OpenCVFillPoly"}, {"BM_TransFinal", "BM_OpenCVWarpPerspective"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
