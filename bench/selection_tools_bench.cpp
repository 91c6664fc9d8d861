// The outline and move tools on a 6000 x 4000 canvas. A 1000 x 800 ellipse selection made in
// new mode (the canvas mask cleared, nine samples a pixel over the ellipse's box, the mask
// swapped into the document); beside it, when OpenCV was found at configure time, the same
// ellipse drawn into a cleared 8-bit mask with cv::ellipse (filled, anti-aliased). And one
// pointer move of the move tool in mode 3 (the cut of that ellipse out of a floating photo done
// on entering, not timed): the cut layer's offset and the whole canvas selection rebuilt from
// its copy; beside it, cv::warpAffine translating the same mask (nearest, whole pixels).
//
//   build/bench/selection_tools_bench
#include <benchmark/benchmark.h>

#include "BenchPhoto.h"
#include "BenchToolView.h"
#include "MoveTool.h"
#include "RatioReporter.h"
#include "RoundSelTool.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr Rect kEllipse{2500, 1600, 1000, 800};

// The photo's canvas size on a document without layers: the outline tools need only the size.
void ShapeCanvas(CBenchView& view) { view.m_Doc.m_sizeCavas = Size(int(kPhotoWidth), int(kPhotoHeight)); }

void BM_EllipseSelection(benchmark::State& state) {
  CBenchView view;
  ShapeCanvas(view);
  CRoundSelTool tool;
  tool.m_pEditView = &view;
  for (auto _ : state) {
    tool.m_rcEllipse = kEllipse;
    tool.m_nSelectType = CSelectTool::kNew;
    tool.m_bInProgress = true;
    tool.EndSelection();
    benchmark::DoNotOptimize(view.m_Doc.m_Selection.m_pBuffer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_EllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ellipse's selection as the tool makes it, for the move and the peers.
const CChannel8& EllipseMask() {
  static CBenchView view;
  if (!view.m_Doc.m_Selection.m_pBuffer) {
    ShapeCanvas(view);
    CRoundSelTool tool;
    tool.m_pEditView = &view;
    tool.m_rcEllipse = kEllipse;
    tool.m_bInProgress = true;
    tool.EndSelection();
  }
  return view.m_Doc.m_Selection;
}

void BM_MoveCutPointerMove(benchmark::State& state) {
  CBenchView view;
  view.m_Doc.AddImageLayer(&Photo(), L"base", -1);
  view.m_Doc.AddImageLayer(&Photo(), L"floating", -1);
  view.m_Doc.GetCurLayer()->m_ptOffset = Point();
  view.m_Doc.m_Selection.DuplicateFrom(&EllipseMask());
  CMoveTool tool;
  tool.m_pEditView = &view;
  if (!tool.OnEnterTool() || tool.m_nMovingMode != CMoveTool::kCut) {
    state.SkipWithError("the move tool did not cut");
    return;
  }
  MouseEvent event;
  tool.OnButtonDown(true, Point(3000, 2000), event);
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 64;
    tool.OnMouseMove(event, true, Point(), Point(3000 + step * 7, 2000 - step * 5));
    benchmark::DoNotOptimize(view.m_Doc.m_Selection.m_pBuffer);
  }
  tool.OnButtonUp(true, Point(), event);
  state.SetItemsProcessed(int64_t(state.iterations()) * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_MoveCutPointerMove)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VELMORA_HAVE_OPENCV
void BM_OpenCVEllipse(benchmark::State& state) {
  cv::Mat mask(int(kPhotoHeight), int(kPhotoWidth), CV_8UC1);
  const cv::Point centre(kEllipse.x + kEllipse.width / 2, kEllipse.y + kEllipse.height / 2);
  const cv::Size axes(kEllipse.width / 2, kEllipse.height / 2);
  for (auto _ : state) {
    mask.setTo(0);
    cv::ellipse(mask, centre, axes, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    benchmark::DoNotOptimize(mask.data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_OpenCVEllipse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVWarpAffineMask(benchmark::State& state) {
  const CChannel8& source = EllipseMask();
  const cv::Mat in(int(source.m_nHeight), int(source.m_nWidth), CV_8UC1, source.m_pBuffer);
  cv::Mat out;
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 64;
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, step * 7, 0, 1, -step * 5);
    cv::warpAffine(in, out, shift, in.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  state.SetItemsProcessed(int64_t(state.iterations()) * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_OpenCVWarpAffineMask)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(
      Pairs{{"BM_EllipseSelection", "BM_OpenCVEllipse"}, {"BM_MoveCutPointerMove", "BM_OpenCVWarpAffineMask"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
