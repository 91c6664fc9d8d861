// The mask view's display rebuild, run on the user-interface thread after every change, for a
// 24 MP working image with a soft mask into a 1900 x 1000 display area:
//   build/bench/mask_view_bench
// It must stay well inside a 50 ms frame. `vips resize` (libvips-tools, linear kernel) of the
// shown part to the same display size is the reference for the sampling step; its figure
// includes reading and writing its files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ColorSpace.h"
#include "MaskDoc.h"
#include "MaskView.h"
#include "RunCommand.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;
const Rect kDisplay(0, 40, 1900, 1000);
constexpr double kRatios[] = {0.1, 0.333, 1, 4};

// A view placed without a window: the display area and the ratio, the shown part from the
// top-left.
class CBenchView : public CMaskView {
 public:
  void Place(double ratio) {
    m_rectShow = kDisplay;
    m_dRatio = ratio;
    CZoomableView::CaculateRect(Point(0, 0));
  }
};

// A textured picture whose mask falls off from the middle, as while an object is cut out.
CMaskDoc& Document() {
  static CMaskDoc doc;
  if (!doc.m_Image.m_pBuffer) {
    InitImageCore();
    CTarnholtImage16 image;
    if (!image.Create(kWidth, kHeight)) return doc;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const int dx = int(x) - int(kWidth / 2), dy = int(y) - int(kHeight / 2);
        const int d = std::min(65535, (dx * dx + dy * dy) / 64);
        image.PutPixel(x, y, CPixel16(uint16_t(x * 11), uint16_t(y * 17), uint16_t((x ^ y) * 5), uint16_t(65535 - d)));
      }
    }
    doc.Create(&image);
  }
  return doc;
}

void BM_UpdateView(benchmark::State& state) {
  CMaskDoc& doc = Document();
  if (!doc.m_Image.m_pBuffer) {
    state.SkipWithError("no memory for the picture");
    return;
  }
  const double ratio = kRatios[state.range(0)];
  CBenchView view;
  view.SetInterface(&doc, nullptr);
  view.Place(ratio);
  for (auto _ : state) {
    view.UpdateView();
    benchmark::DoNotOptimize(view.m_imgView.m_pBuffer);
  }
  state.SetLabel("ratio " + std::to_string(ratio) + ", " + std::to_string(view.GetRectDraw().width) + " x " +
                 std::to_string(view.GetRectDraw().height));
}
BENCHMARK(BM_UpdateView)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The shown part as a 16-bit PPM for vips.
bool WriteShownPart(const CMaskDoc& doc, const Rect& src, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n65535\n", src.width, src.height);
  std::string row(size_t(src.width) * 6, '\0');
  bool ok = true;
  for (int y = src.y; y < src.GetBottom() && ok; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const CPixel16 p = doc.m_Image.GetPixel(uint32_t(src.x + x), uint32_t(y));
      const uint16_t c[3] = {p.r, p.g, p.b};
      for (int k = 0; k < 3; ++k) {
        row[size_t(x) * 6 + size_t(k) * 2] = char(c[k] >> 8);
        row[size_t(x) * 6 + size_t(k) * 2 + 1] = char(c[k] & 255);
      }
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

void BM_VipsResize(benchmark::State& state) {
  CMaskDoc& doc = Document();
  const double ratio = kRatios[state.range(0)];
  CBenchView view;
  view.SetInterface(&doc, nullptr);
  view.Place(ratio);
  const std::string in = "/tmp/velmora_mask_view_bench_" + std::to_string(getpid()) + ".ppm";
  const std::string out = in + ".v";
  if (!WriteShownPart(doc, view.GetRectSrc(), in)) {
    state.SkipWithError("cannot write the picture");
    return;
  }
  const std::string scale = std::to_string(ratio);
  for (auto _ : state) {
    const double seconds = RunSeconds({"vips", "resize", in, out, scale, "--kernel", "linear"});
    if (seconds < 0) {
      state.SkipWithError("vips is not installed or failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_VipsResize)->DenseRange(0, 3)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
