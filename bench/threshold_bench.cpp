// Black and white and the visual variants on a 24-megapixel 16-bit photo (6000 x 4000).
//
// Each threshold method as the threshold dialog runs it on OK (the copy of the source
// included), one thread. Beside them, when installed, ImageMagick's nearest counterparts on a
// 16-bit TIFF of the same photo, written as PNG: "-colorspace gray" and then "-threshold 50%"
// (fixed), "-lat 25x25-5%" (local adaptive), "-dither FloydSteinberg -monochrome" (error
// diffusion) and "-ordered-dither h4x4a" (clustered dots). Their times include starting the
// process and the file input and output, so a plain convert of the same file to PNG is shown
// beside them (convert_copy_ms).
//
// The visual chooser renders its cells while it draws, on the render thread: one 3 x 3 grid of
// exposure variants from a 200 x 200 crop, each cell with its own CVisual and its conversion to
// 8 bits for display, per iteration. OK renders the chosen variant on the whole photo on the
// user-interface thread.
//
//   build/bench/threshold_bench
#include "BenchPeer.h"
#include "ColorSpace.h"
#include "Threshold.h"
#include "Visual.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

// A document-like mix: a shaded page, fine detail, opaque.
const CTarnholtImage16& Photo() {
  static CTarnholtImage16 photo;
  if (!photo.m_pBuffer) {
    InitImageCore();
    if (!photo.Create(kWidth, kHeight)) return photo;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t d = Detail(x, y) & 16383;
        photo.PutPixel(x, y, CPixel16(uint16_t(x * 8 + d), uint16_t(y * 12 + d), uint16_t((x + y) * 5 + d), 65535));
      }
  }
  return photo;
}

bool PhotoReady(benchmark::State& state) {
  if (Photo().m_pBuffer) return true;
  state.SkipWithError("out of memory");
  return false;
}

void BM_Threshold(benchmark::State& state) {
  if (!PhotoReady(state)) return;
  static const char* const names[] = {"fixed", "adaptive", "diffuse", "halftone"};
  static const std::vector<std::string> peers[] = {
      {"-colorspace", "gray", "-threshold", "50%"},
      {"-colorspace", "gray", "-lat", "25x25-5%"},
      {"-colorspace", "gray", "-dither", "FloydSteinberg", "-monochrome"},
      {"-colorspace", "gray", "-ordered-dither", "h4x4a"},
  };
  const int method = int(state.range(0));
  CThreshold::_PARAM_ param;
  param.nMethod = method;
  param.nThreshold = 50;
  param.nLevel = 5;
  param.nSize = 25;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CThreshold threshold;
    ok = threshold.RunSynchronously(const_cast<CTarnholtImage16*>(&Photo()), &result, &param) && ok;
  });
  if (!ok) return state.SkipWithError("threshold failed");
  state.SetLabel(names[method]);
  state.counters["ours_ms"] = s * 1000;
  const CTarnholtImage16& photo = Photo();
  if (!PeerReady(state, "photo.v", photo.m_pBuffer, photo.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16"))
    return;
  ReportConvert(state, s, names[method], "photo.v", peers[method], "out.png");
}
BENCHMARK(BM_Threshold)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Contrast steps across, brightness steps down, as the exposure grid lays them out.
CVisual::_PARAM_ Variant(int contrast, int brightness) {
  CVisual::_PARAM_ p;
  p.m_nContrast = contrast;
  p.m_nBrightness = brightness;
  return p;
}

void BM_VisualGrid(benchmark::State& state) {
  if (!PhotoReady(state)) return;
  CTarnholtImage16 crop;
  if (!crop.Create(200, 200)) return state.SkipWithError("out of memory");
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 200; ++x) crop.PutPixel(x, y, Photo().GetPixel(2900 + x, 1900 + y));
  CTarnholtImage16 variant;
  CTarnholtImage8 shown;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    for (int brightness = -1; brightness <= 1; ++brightness)
      for (int contrast = -1; contrast <= 1; ++contrast) {
        CVisual visual;
        visual.m_Param = Variant(contrast, brightness);
        ok = visual.GetChangedImage(&crop, &variant, 50) && variant.To8Bit(&shown, 1) && ok;
      }
  });
  if (!ok) return state.SkipWithError("variant failed");
  state.counters["ms_per_grid"] = s * 1000;
}
BENCHMARK(BM_VisualGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VisualChosen(benchmark::State& state) {
  if (!PhotoReady(state)) return;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CVisual visual;
    visual.m_Param = Variant(1, -1);
    ok = visual.GetChangedImage(&Photo(), &result, 50) && ok;
  });
  if (!ok) return state.SkipWithError("variant failed");
  state.counters["ours_ms"] = s * 1000;
}
BENCHMARK(BM_VisualChosen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
