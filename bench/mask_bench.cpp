// Growing and feathering a 24-megapixel selection mask, beside OpenCV's dilate (elliptic and
// square elements) and GaussianBlur when OpenCV was found at configure time (never required).
//
// The mask is a soft-edged ellipse over most of the frame, as a selection of an object looks.
// Growing runs on one thread, the feather in bands on 1 and on 8 helpers. OpenCV runs in the
// same process on the same bytes, once with its default threads (opencv_ms) and once with one
// thread (opencv1_ms); ours/opencv is our time per call divided by theirs. The feather's peer is
// a benchmark of its own, and the ratios of our eight-helper feather to it and to our one-helper
// feather are printed after the table, with the cores the run had in the context.
//
// The mask brushes' pointer moves run on the user-interface thread: one feather move on a
// 24 MP document (the pass over the stroke's box, and over the whole interior as a reference)
// beside cv::blur 3 x 3 over the same box, and one segment of a 512-pixel brush's weights.
//
//   build/bench/mask_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "BenchPool.h"
#include "ChannelOP.h"
#include "MaskDoc.h"
#include "MaskFeatherTool.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

const CChannel8& Mask() {
  static CChannel8 mask;
  if (!mask.m_pBuffer) {
    mask.Create(kWidth, kHeight);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, rx = kWidth * 0.42, ry = kHeight * 0.42;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        // About 40 pixels of soft edge, with a ripple so that rows differ.
        const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * 1000.0 + 8.0 * std::sin(x * 0.05 + y * 0.031);
        mask.Set(x, y, uint8_t(std::clamp(inside * 6.0 + 128.0, 0.0, 255.0)));
      }
    }
  }
  return mask;
}

// One call first, so that the destination's pages are touched before the timing starts.
template <class F>
double SecondsPerCall(benchmark::State& state, F call) {
  call();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return total / double(state.iterations());
}

#ifdef VELMORA_HAVE_OPENCV
template <class F>
double PeerSeconds(F call) {
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// The peer's best of three runs with its default threads and with one, beside ours.
template <class F>
void ReportPeer(benchmark::State& state, double ours, F call) {
  const int threads = cv::getNumThreads();
  const double all = PeerSeconds(call);
  cv::setNumThreads(1);
  const double one = PeerSeconds(call);
  cv::setNumThreads(threads);
  state.counters["opencv_ms"] = all * 1000;
  state.counters["opencv1_ms"] = one * 1000;
  state.counters["ours/opencv"] = ours / all;
  state.counters["ours/opencv1"] = ours / one;
}

cv::Mat Wrap(const CChannel8& mask) {
  return cv::Mat(int(mask.m_nHeight), int(mask.m_nWidth), CV_8UC1, mask.m_pBuffer);
}
#endif

void BM_24MP_Expand(benchmark::State& state) {
  const int radius = int(state.range(0));
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  const double ours = SecondsPerCall(state, [&] {
    if (!CChannelOP::Expand(src, &dst, radius)) state.SkipWithError("Expand failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::Mat out;
  ReportPeer(state, ours, [&] { cv::dilate(Wrap(*src), out, element); });
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

void BM_24MP_QuickExpand(benchmark::State& state) {
  const int radius = int(state.range(0));
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  const double ours = SecondsPerCall(state, [&] {
    if (!CChannelOP::QuickExpand(src, &dst, radius)) state.SkipWithError("QuickExpand failed");
  });
#ifdef VELMORA_HAVE_OPENCV
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::Mat out;
  ReportPeer(state, ours, [&] { cv::dilate(Wrap(*src), out, element); });
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

// The feather on the helpers given (as the mask page runs it on the algorithm thread's pool).
void BM_24MP_Feather(benchmark::State& state, double radius, int helpers) {
  PoolScope pool(helpers);
  CChannel8* src = const_cast<CChannel8*>(&Mask());
  CChannel8 dst;
  SecondsPerCall(state, [&] {
    if (!CChannelOP::Feather(src, &dst, radius)) state.SkipWithError("Feather failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * src->m_nTotalPixel);
}

#ifdef VELMORA_HAVE_OPENCV
// The feather's peer: GaussianBlur, whose sigma is our radius, with OpenCV's default threads or
// with threads of 1 on one.
void BM_OpenCVGaussianBlur(benchmark::State& state, double radius, int threads) {
  const int before = cv::getNumThreads();
  if (threads > 0) cv::setNumThreads(threads);
  cv::Mat out;
  SecondsPerCall(state, [&] { cv::GaussianBlur(Wrap(Mask()), out, cv::Size(0, 0), radius); });
  state.counters["threads"] = cv::getNumThreads();
  cv::setNumThreads(before);
}
#endif

// A 24 MP working image whose alpha is Mask()'s, for the brushes.
CMaskDoc& Document() {
  static CMaskDoc doc;
  if (!doc.m_Image.m_pBuffer) {
    CTarnholtImage16 image;
    if (!image.Create(kWidth, kHeight)) return doc;
    const CChannel8& mask = Mask();
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
      image.m_pBuffer[i] = CPixel16(30000, 20000, 10000, uint16_t(mask.m_pBuffer[i] * 257));
    doc.Create(&image);
  }
  return doc;
}

// The feather brush; or the same pass over the whole interior on every move, as the brush
// was first meant to run; or no pass, for the weights alone.
class CBenchFeather : public CMaskFeatherTool {
 public:
  enum { kBox, kWholeInterior, kWeightsOnly };
  void OnUpdateImage() override {
    if (m_nPass == kBox) CMaskFeatherTool::OnUpdateImage();
    if (m_nPass == kWholeInterior)
      FeatherAlpha(m_StrokeMask, m_Snapshot, &m_pDoc->m_Image, Rect(0, 0, int(kWidth), int(kHeight)));
  }
  int m_nPass = kBox;
};

// A brush on the document with its stroke plane and start-of-stroke copy, as StartPaint
// leaves them.
bool Prepare(CBenchFeather* tool, int size, int softness) {
  CMaskDoc& doc = Document();
  tool->m_pDoc = &doc;
  tool->m_Brush.m_nSize = size;
  tool->m_Brush.m_nSoftness = softness;
  tool->m_Brush.UpdateBrush();
  if (!tool->m_StrokeMask.Create(kWidth, kHeight) || !tool->m_Snapshot.DuplicateFrom(&doc.m_Image)) return false;
  std::fill_n(tool->m_StrokeMask.m_pBuffer, tool->m_StrokeMask.m_nTotalPixel, uint8_t(0));
  tool->m_rcStroke = Rect();
  return true;
}

// Arg 0: the stroke's box; 1: the whole interior. A stroke of 300 pixels across the mask's
// edge so far, then one more 20-pixel move, again and again.
void BM_24MP_FeatherMove(benchmark::State& state) {
  static CBenchFeather tool;
  if (!Prepare(&tool, 64, 50)) return state.SkipWithError("out of memory");
  tool.m_nPass = state.range(0) == 1 ? CBenchFeather::kWholeInterior : CBenchFeather::kBox;
  const int y = int(kHeight / 2), x0 = int(kWidth / 2 + kWidth * 0.42) - 150;
  for (int x = x0; x < x0 + 300; x += 20) tool.UpdateMask(Point(x, y), Point(x + 20, y + 3), true);
  const Point from(x0 + 280, y), to(x0 + 300, y + 3);
  const double ours = SecondsPerCall(state, [&] { tool.UpdateMask(from, to, true); });
  state.counters["box_pixels"] = double(tool.m_rcStroke.width) * tool.m_rcStroke.height;
#ifdef VELMORA_HAVE_OPENCV
  // The same 3 x 3 mean over the stroke's box of a 16-bit alpha plane.
  if (state.range(0) == 0) {
    cv::Mat alpha(int(kHeight), int(kWidth), CV_16UC1);
    for (uint32_t i = 0; i < tool.m_Snapshot.m_nTotalPixel; ++i) alpha.at<uint16_t>(int(i)) = tool.m_Snapshot.m_pBuffer[i].a;
    const Rect r = tool.m_rcStroke;
    const cv::Rect box(r.x, r.y, r.width, r.height);
    cv::Mat out(box.size(), CV_16UC1);
    ReportPeer(state, ours, [&] { cv::blur(alpha(box), out, cv::Size(3, 3)); });
  }
#else
  (void)ours;
  state.SetLabel("OpenCV not found at configure time");
#endif
}

// One 20-pixel pointer move of a 512-pixel brush, weights only: Arg is the softness (40 gives
// a side of 769, drawn as a smooth line; 100 a side of 1153, stamped).
void BM_24MP_BrushSegment512(benchmark::State& state) {
  static CBenchFeather tool;
  if (!Prepare(&tool, 512, int(state.range(0)))) return state.SkipWithError("out of memory");
  tool.m_nPass = CBenchFeather::kWeightsOnly;
  const int y = int(kHeight / 2);
  int x = 600;
  for (auto _ : state) {
    // Along the middle row, and from the start on a fresh plane each time round.
    if (x + 20 >= int(kWidth) - 600) {
      state.PauseTiming();
      std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(0));
      tool.m_rcStroke = Rect();
      x = 600;
      state.ResumeTiming();
    }
    tool.UpdateMask(Point(x, y), Point(x + 20, y), true);
    x += 20;
    benchmark::ClobberMemory();
  }
  state.counters["side"] = double(tool.m_Brush.m_Mask.m_nWidth);
}

BENCHMARK(BM_24MP_Expand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_QuickExpand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_24MP_Feather, r4_1helper, 4.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_24MP_Feather, r4_8helpers, 4.0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_24MP_Feather, r32_1helper, 32.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_24MP_Feather, r32_8helpers, 32.0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef VELMORA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_OpenCVGaussianBlur, r4, 4.0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenCVGaussianBlur, r4_1thread, 4.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenCVGaussianBlur, r32, 32.0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_24MP_FeatherMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_BrushSegment512)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv,
                           {{"BM_24MP_Feather/r4_8helpers", "BM_OpenCVGaussianBlur/r4"},
                            {"BM_24MP_Feather/r4_8helpers", "BM_OpenCVGaussianBlur/r4_1thread"},
                            {"BM_24MP_Feather/r4_8helpers", "BM_24MP_Feather/r4_1helper"},
                            {"BM_24MP_Feather/r32_8helpers", "BM_OpenCVGaussianBlur/r32"},
                            {"BM_24MP_Feather/r32_8helpers", "BM_24MP_Feather/r32_1helper"}});
}
