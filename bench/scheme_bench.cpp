// A five-step scheme on a 24-megapixel 16-bit picture (6000 x 4000): turn right, resize the long
// side to 3000, a tone curve, Gaussian blur of radius 2 and sharpening. The runner beside the
// same algorithms called one after another on the records the steps decode to (its own cost:
// the source copy, the decoding and the bookkeeping), and beside ImageMagick's
// "convert in.tif -rotate 90 -resize 3000x3000 -blur 0x2 -unsharp 0x1 -depth 16 out.tif" as a
// scale reference (a command on files: its figure includes process start and the TIFF input and
// output). Beside the runner, the same scheme as the instant filters run it for one thumbnail.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AutomationScheme.h"
#include "BenchPeer.h"
#include "BenchPool.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "GaussBlur.h"
#include "ImageSize.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "Sharpen.h"
#include "SimpleTransform.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kRadius = 2.0;

const CTarnholtImage16& Picture() {
  static CTarnholtImage16 image;
  if (!image.m_pBuffer && image.Create(kWidth, kHeight)) {
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t d = Detail(x, y);
        image.PutPixel(x, y, CPixel16(uint16_t(x * 10 + (d & 255)), uint16_t(y * 16 + (d >> 8 & 255)),
                                      uint16_t(d >> 16), 65535));
      }
  }
  return image;
}

CImageSize::_PARAM_ ResizeRecord() {
  CImageSize::_PARAM_ p = CImageSize::DefaultParam();
  p.nWidth = p.nHeight = 3000;
  p.nMethod = CImageSize::METHOD_BICUBIC;
  p.nSizeType = 3;
  return p.StoredCopy();
}

// A gamma curve for the tone step and a straight response for the sharpening.
const std::vector<unsigned short>& Table(bool gamma) {
  static std::vector<unsigned short> tables[2];
  std::vector<unsigned short>& t = tables[gamma];
  if (t.empty()) {
    t.resize(65536);
    if (gamma) {
      CCurveFactory::MakeGammaCurve(t.data(), 0.8);
    } else {
      for (size_t i = 0; i < t.size(); ++i) t[i] = uint16_t(i);
    }
  }
  return t;
}

std::vector<uint8_t> CurveBytes() {
  CCurve::_PARAM_ curve;
  curve.m_nCurveSize = 65536;
  curve.m_pwCurve = Table(true).data();
  return CCurve::StoredBytes(curve);
}

std::vector<uint8_t> SharpenBytes() {
  CSharpen::_PARAM_ sharpen;
  sharpen.m_dRadius = 1.0;
  sharpen.m_nAmount = 50;
  sharpen.m_pwResponse = Table(false).data();
  return CSharpen::StoredBytes(sharpen);
}

const CAutoSchemeSteps& Scheme() {
  static CAutoSchemeSteps steps;
  if (steps.m_rgSteps.empty()) {
    const CImageSize::_PARAM_ resize = ResizeRecord();
    const std::vector<uint8_t> curve = CurveBytes(), sharpen = SharpenBytes();
    steps.m_rgSteps = {AUTO_STEP::Make(2, nullptr, 0), AUTO_STEP::Make(12, &resize, sizeof resize),
                       AUTO_STEP::Make(22, curve.data(), uint32_t(curve.size())),
                       AUTO_STEP::Make(27, &kRadius, sizeof kRadius),
                       AUTO_STEP::Make(25, sharpen.data(), uint32_t(sharpen.size()))};
  }
  return steps;
}

void BM_SchemeRunner(benchmark::State& state) {
  PoolScope pool(-1);
  CTarnholtImage16 result;
  CAutomationScheme runner;
  runner.m_nOpacity = 100;
  for (auto _ : state) {
    if (!runner.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result,
                                 const_cast<CAutoSchemeSteps*>(&Scheme()))) {
      return state.SkipWithError("the scheme failed");
    }
  }
  state.SetLabel(std::to_string(result.m_nWidth) + " x " + std::to_string(result.m_nHeight));
}

// The same scheme as a thumbnail of the instant filters: on a copy of the picture at 200 pixels
// on its long side (made once, as the dialog makes it), its resize only a copy.
void BM_SchemeThumbnail(benchmark::State& state) {
  PoolScope pool(-1);
  CTarnholtImage16 small, result;
  if (!CImageSize().BilinearResize(&Picture(), &small, 200, 200 * kHeight / kWidth)) {
    return state.SkipWithError("the copy failed");
  }
  CAutomationScheme runner;
  runner.m_nOpacity = 100;
  runner.m_bSkipResize = true;
  for (auto _ : state) {
    if (!runner.RunSynchronously(&small, &result, const_cast<CAutoSchemeSteps*>(&Scheme()))) {
      return state.SkipWithError("the scheme failed");
    }
  }
  state.SetLabel(std::to_string(result.m_nWidth) + " x " + std::to_string(result.m_nHeight));
}

// The same algorithms as the runner calls them, without the runner.
void BM_SchemeDirect(benchmark::State& state) {
  PoolScope pool(-1);
  CCurve::STORED_STEP curve;
  CSharpen::STORED_STEP sharpen;
  const std::vector<uint8_t> curveBytes = CurveBytes(), sharpenBytes = SharpenBytes();
  if (!CCurve::ParamFromStored(curveBytes.data(), curveBytes.size(), curve) ||
      !CSharpen::ParamFromStored(sharpenBytes.data(), sharpenBytes.size(), sharpen)) {
    return state.SkipWithError("the stored steps do not decode");
  }
  CTarnholtImage16 a, b;
  for (auto _ : state) {
    if (!a.DuplicateFrom(&Picture()) || !CSimpleTransform().RotateRight(&a)) return state.SkipWithError("turn failed");
    CImageSize resize;
    CImageSize::_PARAM_ p = ResizeRecord();
    p.nWidth = 3000 * kHeight / kWidth;
    p.nHeight = 3000;
    double radius = kRadius;
    CCurve tone;
    CGaussBlur blur;
    CSharpen sharp;
    b.Free();
    if (!resize.RunSynchronously(&a, &b, &p)) return state.SkipWithError("resize failed");
    a.Free();
    if (!tone.RunSynchronously(&b, &a, &curve.param)) return state.SkipWithError("curve failed");
    b.Free();
    if (!blur.RunSynchronously(&a, &b, &radius)) return state.SkipWithError("blur failed");
    a.Free();
    if (!sharp.RunSynchronously(&b, &a, &sharpen.param)) return state.SkipWithError("sharpen failed");
  }
}

void BM_SchemeConvert(benchmark::State& state) {
  static double seconds = [] {
    const std::string folder = std::filesystem::temp_directory_path() / "velmora-scheme-bench";
    std::filesystem::create_directories(folder);
    const CTarnholtImage16& image = Picture();
    const std::string raw = folder + "/in.rgba", tif = folder + "/in.tif";
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f) return -1.0;
    // CPixel16 is b, g, r, a in memory.
    const bool written = std::fwrite(image.m_pBuffer, 1, image.m_nBufferSize, f) == image.m_nBufferSize;
    std::fclose(f);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    double best = -1;
    if (written && RunSeconds({"convert", "-size", size, "-depth", "16", "-endian", "LSB", "bgra:" + raw, tif}) >= 0) {
      for (int run = 0; run < 2; ++run) {
        const double s = RunSeconds({"convert", tif, "-rotate", "90", "-resize", "3000x3000", "-blur", "0x2",
                                     "-unsharp", "0x1", "-depth", "16", folder + "/out.tif"});
        if (s < 0) break;
        if (best < 0 || s < best) best = s;
      }
    }
    std::filesystem::remove_all(folder);
    return best;
  }();
  if (seconds < 0) return state.SkipWithError("convert did not run");
  for (auto _ : state) state.SetIterationTime(seconds);
}

BENCHMARK(BM_SchemeRunner)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SchemeDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SchemeThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemeConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter({{"BM_SchemeRunner", "BM_SchemeDirect"},
                          {"BM_SchemeRunner", "BM_SchemeConvert"},
                          {"BM_SchemeThumbnail", "BM_SchemeRunner"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
