// The exact geometry on a 24-megapixel 16-bit picture (6000 x 4000) and on a five-layer document
// of that canvas: turn right (the picture's on 1 and 8 helpers), mirror left-right and crop, which
// run on the user-interface thread under the wait cursor, and the perspective crop. Beside them,
// when installed, libvips ("vips rot d90", "vips flip horizontal") and ImageMagick ("convert
// -rotate 90", "-distort Perspective" on the same corners, and a plain convert for the file input
// and output share), and OpenCV's cv::rotate of the same pixels in this process (its time and our
// ratio to it printed after the table as "ratio"). The command peers' figures include process
// start and file input and output; the perspective peer is a homography, ours is not: speed
// only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BVDoc.h"
#include "BenchPeer.h"
#include "BenchPool.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "SimpleTransform.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {
constexpr int kWidth = 6000, kHeight = 4000;
// Inclusive corners of the crop: a tenth off each side.
const Rect kCrop = CropRectFromCorners({600, 400}, {5399, 3599});
// A sheet photographed at an angle.
const Point kCorners[4] = {{300, 200}, {5700, 500}, {150, 3800}, {5900, 3500}};

void MakePicture(CTarnholtImage16& image, int w, int h, uint32_t seed) {
  if (!image.Create(uint32_t(w), uint32_t(h))) return;
  for (uint32_t y = 0; y < uint32_t(h); ++y)
    for (uint32_t x = 0; x < uint32_t(w); ++x) {
      const uint32_t d = Detail(x + seed, y);
      image.PutPixel(x, y, CPixel16(uint16_t(x * 10 + (d & 255)), uint16_t(y * 16 + (d >> 8 & 255)), uint16_t(d >> 16), 65535));
    }
}

const CTarnholtImage16& Picture() {
  static CTarnholtImage16 image;
  if (!image.m_pBuffer) MakePicture(image, kWidth, kHeight, 0);
  return image;
}

// Base plus four floating layers, one reaching past the canvas; a selection and a saved one.
CBVDoc* Document() {
  static CBVDoc* doc = [] {
    auto* d = new CBVDoc;
    const struct {
      int w, h;
      Point offset;
    } layers[] = {{kWidth, kHeight, {}}, {5000, 3500, {-300, 400}}, {4000, 3000, {1500, 700}},
                  {2000, 2000, {4500, 2500}}, {3000, 1500, {100, 100}}};
    uint32_t seed = 0;
    for (const auto& l : layers) {
      CTarnholtImage16 image;
      MakePicture(image, l.w, l.h, seed += 977);
      const int position = d->AddImageLayer(&image, L"layer", -1);
      if (position == 0) return static_cast<CBVDoc*>(nullptr);
      if (position > 1) d->GetLayer(position - 1)->m_ptOffset = l.offset;
    }
    if (!d->m_Selection.Create(kWidth, kHeight)) return static_cast<CBVDoc*>(nullptr);
    std::fill(d->m_Selection.m_pBuffer, d->m_Selection.m_pBuffer + d->m_Selection.m_nTotalPixel, 255);
    wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
    if (!saved->m_Mask.Create(1500, 1000)) return static_cast<CBVDoc*>(nullptr);
    saved->m_ptOffset = Point(2000, 1000);
    d->m_rgpSelMasks.push_back(saved);
    return d;
  }();
  return doc;
}

// The peer's input as a vips file, and as a 16-bit TIFF for ImageMagick.
bool PeerInput(benchmark::State& state) {
  const CTarnholtImage16& image = Picture();
  return PeerReady(state, "in.v", image.m_pBuffer, image.m_nBufferSize, image.m_nWidth, image.m_nHeight, 4, "ushort",
                   "rgb16");
}

std::string PerspectiveArgument() {
  // Source corners to the output rectangle's corners, in ImageMagick's pairs.
  CSimpleTransform t;
  Point corners[4] = {kCorners[0], kCorners[1], kCorners[2], kCorners[3]};
  t.FCCaculateSize(corners);
  const int w = t.m_nFCWidth - 1, h = t.m_nFCHeight - 1;
  const Point targets[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  std::string s;
  for (int k = 0; k < 4; ++k)
    s += std::to_string(kCorners[k].x) + "," + std::to_string(kCorners[k].y) + " " + std::to_string(targets[k].x) +
         "," + std::to_string(targets[k].y) + " ";
  return s;
}

void ReportOurs(benchmark::State& state, double seconds) {
  state.counters["ours_ms"] = seconds * 1000;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Turns and mirrors can be repeated on the same picture; each call is one whole operation. The
// turn runs on the helper pool with the helpers of the argument.
void BM_ImageRotateRight(benchmark::State& state, int helpers) {
  CTarnholtImage16 image;
  if (!image.DuplicateFrom(&Picture())) return state.SkipWithError("out of memory");
  CSimpleTransform t;
  double s;
  {
    PoolScope pool(helpers);
    s = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(t.RotateRight(&image)); });
  }
  ReportOurs(state, s);
  if (!PeerInput(state)) return;
  ReportPeer(state, s, "vips_rot", "in.v", "rot", {"d90"});
  ReportConvert(state, s, "rotate", "in.v", {"-rotate", "90"});
}

#ifdef VELMORA_HAVE_OPENCV
// The same turn of the same pixels by cv::rotate, into an output it keeps from call to call.
void BM_OpenCVRotate(benchmark::State& state) {
  const CTarnholtImage16& picture = Picture();
  const cv::Mat in(kHeight, kWidth, CV_16UC4, picture.m_pBuffer);
  cv::Mat out;
  cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
  for (auto _ : state) {
    cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
#endif

void BM_ImageFlipHorizon(benchmark::State& state) {
  CTarnholtImage16 image;
  if (!image.DuplicateFrom(&Picture())) return state.SkipWithError("out of memory");
  CSimpleTransform t;
  const double s = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(t.FlipHorizon(&image)); });
  ReportOurs(state, s);
  if (!PeerInput(state)) return;
  ReportPeer(state, s, "vips_flip", "in.v", "flip", {"horizontal"});
}

void BM_ImageCrop(benchmark::State& state) {
  CTarnholtImage16 image;
  CSimpleTransform t;
  const double s = TimedWithFreshInput(state, [&] { return image.DuplicateFrom(&Picture()); },
                                       [&] { return t.Crop(&image, kCrop); });
  ReportOurs(state, s);
}

void BM_ImagePerspectiveCrop(benchmark::State& state) {
  CTarnholtImage16 image;
  CSimpleTransform t;
  Point corners[4] = {kCorners[0], kCorners[1], kCorners[2], kCorners[3]};
  const double s = TimedWithFreshInput(state, [&] { return image.DuplicateFrom(&Picture()); },
                                       [&] {
                                         t.FCCaculateParam(corners);
                                         t.FCCaculateSize(corners);
                                         return t.FreeCrop(&image);
                                       });
  ReportOurs(state, s);
  state.SetLabel(std::to_string(t.m_nFCWidth) + " x " + std::to_string(t.m_nFCHeight) + " out");
  if (!PeerInput(state)) return;
  ReportConvert(state, s, "perspective", "in.v", {"-distort", "Perspective", PerspectiveArgument()});
}

void BM_DocumentRotateRight(benchmark::State& state) {
  CBVDoc* doc = Document();
  if (!doc) return state.SkipWithError("out of memory");
  CSimpleTransform t;
  ReportOurs(state, SecondsPerCall(state, [&] { benchmark::DoNotOptimize(t.RotateRight(doc)); }));
}

void BM_DocumentFlipHorizon(benchmark::State& state) {
  CBVDoc* doc = Document();
  if (!doc) return state.SkipWithError("out of memory");
  CSimpleTransform t;
  ReportOurs(state, SecondsPerCall(state, [&] { benchmark::DoNotOptimize(t.FlipHorizon(doc)); }));
}

void BM_DocumentCrop(benchmark::State& state) {
  CBVDoc* master = Document();
  if (!master) return state.SkipWithError("out of memory");
  CBVDoc doc;
  CSimpleTransform t;
  // The turn benchmarks may have left the master turned; crop from its upright form.
  while (master->m_sizeCavas != Size(kWidth, kHeight)) t.RotateRight(master);
  ReportOurs(state, TimedWithFreshInput(state, [&] { return doc.DuplicateFrom(master); },
                                        [&] { return t.Crop(&doc, kCrop); }));
}

BENCHMARK_CAPTURE(BM_ImageRotateRight, helpers_1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageRotateRight, helpers_8, 8)->Unit(benchmark::kMillisecond);
#ifdef VELMORA_HAVE_OPENCV
BENCHMARK(BM_OpenCVRotate)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_ImageFlipHorizon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCrop)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ImagePerspectiveCrop)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DocumentRotateRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentFlipHorizon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentCrop)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;  // the helper pool's threads
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_ImageRotateRight/helpers_1", "BM_OpenCVRotate"},
                               {"BM_ImageRotateRight/helpers_8", "BM_OpenCVRotate"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
