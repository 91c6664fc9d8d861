// The crop tool's two per-event costs. The veil over a 2560 x 1440 overlay, decided per pixel
// as the box's inside test decides it, once per frame; beside it, when OpenCV was found at
// configure time, the same veil made with cv::fillPoly of the box's quadrilateral over a filled
// canvas. And one drag move of the search that stops a handle at the canvas edge, at its worst:
// a corner dragged 2,000 pixels beyond the edge of a 6000 x 4000 picture, and a turned box
// pressed into a corner; the target is under 10 ms.
//
//   build/bench/crop_tool_bench
#include <benchmark/benchmark.h>

#include "BVDoc.h"
#include "CropTool.h"
#include "MessageSprite.h"
#include "RatioReporter.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kOverlayWidth = 2560, kOverlayHeight = 1440;

// A view showing a picture at 100 %, its top-left corner at the view's: tool points are image
// points.
class CBenchView : public IToolServices {
 public:
  CMessageSprite* GetViewSprite() override { return &m_Sprite; }
  CBVDoc* GetDoc() override { return &m_Doc; }
  bool PtInScrollBar(Point) override { return false; }
  void ClearSelection() override {}
  void SetWheelZoomLock(bool) override {}
  void TryMoveViewByOutsidePoint(Point) override {}
  void UpdateTaskbarMenu() override {}
  void UpdateView() override {}
  double GetRatio() const override { return 1.0; }
  Rect GetRectShow() const override { return Rect(0, 0, kOverlayWidth, kOverlayHeight); }
  bool FindBestFit() override { return true; }
  void CaptureMouseForObject(bool) override {}
  void RedrawOverlay() override {}
  Point ClientToImage(Point client) const override { return client; }
  Point ImageToClient(Point image) const override { return image; }
  bool Backup(int, int, const wchar_t*, bool, unsigned short, const unsigned char*, int) override { return true; }
  bool Restore(int, bool) override { return true; }
  bool RestoreTop() override { return true; }
  int GetCurStep() const override { return 0; }
  void SelectTool(CTool*) override {}

  CMessageSprite m_Sprite;
  CBVDoc m_Doc;
};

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_CropVeil", "BM_OpenCVFillPoly"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
