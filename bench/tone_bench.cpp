// The tone and colour tools on a 24-megapixel 16-bit photo (6000 x 4000): three-channel curves,
// HSL curves, colour adjustment with a hue range, colour contrast at amount 50 and sharpen at
// radius 2 with an identity response, each with 1 and 8 helper threads; auto level (cut 2 per
// mille) with 1 and 8 helpers, and for it and the colour contrast the ratio of the two after the
// table; the automatic white balance on the calling thread alone, as the user-interface thread
// runs it.
//
// Peers, each only when it is installed: ImageMagick's convert (-clut through a 4096 x 1 16-bit
// curve, -modulate 100,130,110, -unsharp 0x2+1+0, -auto-level) and GEGL's unsharp mask, all on
// a 16-bit TIFF of the photo. Their times include starting the process and reading and writing
// the file, so a plain "convert in.tif out.tif" is shown beside them (magick_copy_ms).
//
// Sharpen and curves also sit beside libvips ("vips sharpen --sigma 2", which sharpens the
// lightness in its own colour space, and "vips maplut" through the same three tables and an
// identity for alpha; commands, so with the start of the process and the file input and output,
// vips_copy_ms for scale) and, when libopencv-dev was found at configure time, OpenCV on all its
// threads and on one: GaussianBlur with sigma 2 and addWeighted (2, -1) for the unsharp mask, and
// LUT for the curves, which OpenCV offers on 8-bit samples only (a copy of the photo's top bytes
// through the tables' top bytes).
//
// The film look (exposure 5, 800 K, boost 20, sharpness 20), the single-image HDR (shadow and
// highlight 50, radius 10, enhance 50), toning (mono 100, tone 50, sepia tints) and the
// graduated filter (exposure pair, strength 50), with 1 and 8 helpers; beside them GEGL's
// shadows-highlights and mono-mixer, and "convert -evaluate multiply 1.64 -modulate 100,120
// -unsharp 0x1+0.7+0" for per-pixel work like the film look's.
//
//   build/bench/tone_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AutoLevel.h"
#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorAdjust.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GradientFilter.h"
#include "RunCommand.h"
#include "Sharpen.h"
#include "ToneMaker.h"
#include "WhiteBalance.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenCvPeer.h"
#endif

namespace {
constexpr uint32_t kWidth = kPhotoWidth, kHeight = kPhotoHeight;

// The photo as a 16-bit TIFF and a 4096 x 1 16-bit curve for the peers, in a private folder.
class CPeerFiles {
 public:
  static CPeerFiles& Get() {
    static CPeerFiles files;
    return files;
  }
  bool Ready() const { return m_ready; }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }
  // Best of three runs in seconds, once per command; negative when the tool is missing or failed.
  double Seconds(const std::vector<std::string>& args) {
    std::string key;
    for (const std::string& a : args) key += a + " ";
    auto it = m_measured.find(key);
    if (it == m_measured.end()) it = m_measured.emplace(key, m_ready ? BestSeconds(args) : -1).first;
    return it->second;
  }

 private:
  CPeerFiles() {
    if (RunSeconds({"convert", "-version"}) < 0) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-tone-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    const CTarnholtImage16& photo = Photo();
    {
      std::ofstream out(Path("in.raw"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(photo.m_pBuffer), std::streamsize(photo.m_nBufferSize));
      if (!out) return;
    }
    m_ready = RunSeconds({"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth", "16",
                          "-endian", "LSB", "bgra:" + Path("in.raw"), "-alpha", "off", Path("in.tif")}) >= 0 &&
              RunSeconds({"convert", "-size", "1x4096", "gradient:", "-rotate", "90", "-evaluate", "pow", "0.8",
                          "-depth", "16", Path("lut.png")}) >= 0;
    std::filesystem::remove(Path("in.raw"));
  }
  ~CPeerFiles() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  std::string m_folder;
  bool m_ready = false;
  std::map<std::string, double> m_measured;
};

// A peer's figure beside ours, under "<name>_ms" and "ours/<name>", with the plain copy.
void ReportTool(benchmark::State& state, double ours, const std::string& name, std::vector<std::string> args) {
  CPeerFiles& files = CPeerFiles::Get();
  if (!files.Ready()) {
    state.SetLabel("convert not installed");
    return;
  }
  for (std::string& a : args) {
    if (a == "in.tif" || a == "out.tif" || a == "lut.png") a = files.Path(a);
  }
  const double copy = files.Seconds({"convert", files.Path("in.tif"), files.Path("out.tif")});
  const double seconds = files.Seconds(args);
  if (copy > 0) state.counters["magick_copy_ms"] = copy * 1000;
  if (seconds <= 0) {
    state.SetLabel(name + " not run");
    return;
  }
  state.counters[name + "_ms"] = seconds * 1000;
  state.counters["ours/" + name] = ours / seconds;
}

// The photo as the algorithms take their source; none of them writes it.
CTarnholtImage16* Source() { return const_cast<CTarnholtImage16*>(&Photo()); }

#ifdef VELMORA_HAVE_OPENCV
// The photo as OpenCV sees it, 16-bit BGRA.
cv::Mat PhotoMat() { return cv::Mat(int(kHeight), int(kWidth), CV_16UC4, Source()->m_pBuffer); }
#endif

// libvips on the photo beside ours; extra may name files of the peer's folder.
void ReportVips(benchmark::State& state, double ours, const std::string& op, const std::vector<std::string>& extra) {
  const CTarnholtImage16& photo = Photo();
  if (PeerReady(state, "photo.v", photo.m_pBuffer, photo.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16"))
    ReportPeer(state, ours, "vips", "photo.v", op, extra);
}

std::vector<unsigned short> Tables(int nTables, double dFirstGamma) {
  std::vector<unsigned short> tables(size_t(nTables) * CURVE_ENTRIES);
  for (int t = 0; t < nTables; ++t)
    CCurveFactory::MakeCurve(tables.data() + size_t(t) * CURVE_ENTRIES,
                             CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_GAMMA, dFirstGamma + 0.1 * t, 0);
  return tables;
}


// Runs the algorithm over the photo with nHelpers helpers.
template <class ALGORITHM>
double Time(benchmark::State& state, void* pParam, int nHelpers) {
  PoolScope pool(nHelpers);
  CTarnholtImage16 out;
  ALGORITHM algorithm;
  const double ours = SecondsPerCall(state, [&] {
    if (!algorithm.RunSynchronously(Source(), &out, pParam)) state.SkipWithError("the run failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * Photo().m_nTotalPixel);
  return ours;
}
// The same with the helpers the benchmark's argument names.
template <class ALGORITHM>
double Time(benchmark::State& state, void* pParam) {
  return Time<ALGORITHM>(state, pParam, int(state.range(0)));
}

void BM_Curves(benchmark::State& state) {
  static const std::vector<unsigned short> tables = Tables(3, 0.7);
  CCurve::_PARAM_ record;
  record.m_nChannel = 1;
  record.m_nCurveSize = int32_t(tables.size());
  record.m_pwCurve = tables.data();
  const double ours = Time<CCurve>(state, &record);
  ReportTool(state, ours, "magick_clut", {"convert", "in.tif", "lut.png", "-clut", "out.tif"});
  // The photo's samples are blue, green, red, alpha; the record's tables red, green, blue.
  static const std::vector<unsigned short> lut = [] {
    std::vector<unsigned short> bands(4 * size_t(CURVE_ENTRIES));
    for (size_t i = 0; i < size_t(CURVE_ENTRIES); ++i) {
      for (int c = 0; c < 3; ++c) bands[i * 4 + size_t(c)] = tables[size_t(2 - c) * CURVE_ENTRIES + i];
      bands[i * 4 + 3] = uint16_t(i);
    }
    return bands;
  }();
  if (CPeer::Get().Prepare("lut.v", lut.data(), lut.size() * sizeof(unsigned short), CURVE_ENTRIES, 1, 4, "ushort",
                           "multiband"))
    ReportVips(state, ours, "maplut", {CPeer::Get().Path("lut.v")});
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat in8, out8, lut8(1, 256, CV_8UC4);
  PhotoMat().convertTo(in8, CV_8U, 1.0 / 257);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) lut8.at<cv::Vec4b>(0, i)[c] = uint8_t(lut[size_t(i) * 257 * 4 + size_t(c)] >> 8);
  ReportOpenCv(state, ours, "lut", [&] { cv::LUT(in8, lut8, out8); });
#endif
}

void BM_HSLCurves(benchmark::State& state) {
  static std::vector<unsigned short> tables = [] {
    std::vector<unsigned short> t(3 * size_t(CURVE_ENTRIES));
    for (int h = 0; h < CURVE_ENTRIES; ++h) {
      t[size_t(h)] = uint16_t(32768 + (h < 32768 ? 2000 : -2000));
      t[size_t(CURVE_ENTRIES + h)] = 42000;
      t[size_t(2 * CURVE_ENTRIES + h)] = 36000;
    }
    return t;
  }();
  const double ours = Time<CHSBCurve>(state, tables.data());
  ReportTool(state, ours, "magick_modulate", {"convert", "in.tif", "-modulate", "100,130,110", "out.tif"});
}

void BM_ColorAdjustWithHueRange(benchmark::State& state) {
  CColorAdjust::_PARAM_ record;
  record.m_nHue = 20;
  record.m_nSaturation = 30;
  record.m_nLightness = 10;
  record.m_bHueRange = 1;
  const int range[4] = {5000, 12000, 30000, 40000};
  std::copy(std::begin(range), std::end(range), record.m_rgnRange);
  // Its 64 KiB hue map makes the object too big for comfort on the stack.
  PoolScope pool(int(state.range(0)));
  CTarnholtImage16 out;
  auto algorithm = std::make_unique<CColorAdjust>();
  const double ours = SecondsPerCall(state, [&] {
    if (!algorithm->RunSynchronously(Source(), &out, &record)) state.SkipWithError("the run failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * Photo().m_nTotalPixel);
  ReportTool(state, ours, "magick_modulate", {"convert", "in.tif", "-modulate", "100,130,110", "out.tif"});
}

void BM_ColorContrast(benchmark::State& state, int helpers) {
  CColorContrast::_PARAM_ record;
  record.m_nAmount = 50;
  Time<CColorContrast>(state, &record, helpers);
}

// Auto level with the cut the replays use, gamma space.
void BM_AutoLevel(benchmark::State& state, int helpers) {
  PoolScope pool(helpers);
  CTarnholtImage16 out;
  SecondsPerCall(state, [&] {
    if (!CAutoLevel::AutoLevel(Source(), &out, 2)) state.SkipWithError("the run failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * Photo().m_nTotalPixel);
}

void BM_Sharpen(benchmark::State& state) {
  static const std::vector<unsigned short> identity = Tables(1, 1.0);
  CSharpen::_PARAM_ record;
  record.m_dRadius = 2;
  record.m_nAmount = 50;
  record.m_pwResponse = identity.data();
  const double ours = Time<CSharpen>(state, &record);
  ReportTool(state, ours, "magick_unsharp", {"convert", "in.tif", "-unsharp", "0x2+1+0", "out.tif"});
  ReportTool(state, ours, "gegl_unsharp", {"gegl", "in.tif", "-o", "out.tif", "--", "gegl:unsharp-mask", "std-dev=2",
                                           "scale=1"});
  ReportVips(state, ours, "sharpen", {"--sigma", "2"});
#ifdef VELMORA_HAVE_OPENCV
  const cv::Mat in = PhotoMat();
  cv::Mat blurred, out;
  ReportOpenCv(state, ours, "unsharp", [&] {
    cv::GaussianBlur(in, blurred, cv::Size(0, 0), 2);
    cv::addWeighted(in, 2, blurred, -1, 0, out);
  });
#endif
}

void BM_AutoWhiteBalance(benchmark::State& state) {
  CPixel16 automatic(0, 0, 0, 0);
  const double ours = Time<CWhiteBalance>(state, &automatic);
  ReportTool(state, ours, "magick_auto_level", {"convert", "in.tif", "-auto-level", "out.tif"});
}

void BM_FilmLook(benchmark::State& state) {
  CAFilmAdjust::_PARAM_ record;
  record.m_nExposure = 5;
  record.m_nTemperature = 800;
  record.m_nColorBoost = 20;
  record.m_nSharpness = 20;
  const double ours = Time<CAFilmAdjust>(state, &record);
  ReportTool(state, ours, "magick_film",
             {"convert", "in.tif", "-evaluate", "multiply", "1.64", "-modulate", "100,120", "-unsharp", "0x1+0.7+0",
              "out.tif"});
}

void BM_DynamicRangeHDR(benchmark::State& state) {
  CEnhanceDynamic::_PARAM_ record;
  record.m_nMethod = CEnhanceDynamic::METHOD_HDR;
  record.m_nShadow = record.m_nHighlight = 50;
  record.m_nRadius = 10;
  record.m_nEnhance = 50;
  const double ours = Time<CEnhanceDynamic>(state, &record);
  ReportTool(state, ours, "gegl_shadows_highlights",
             {"gegl", "in.tif", "-o", "out.tif", "--", "gegl:shadows-highlights"});
}

void BM_Toning(benchmark::State& state) {
  CToneMaker::_PARAM_ record;
  record.m_nR = 30;
  record.m_nG = 60;
  record.m_nB = 10;
  record.m_nMono = 100;
  record.m_nTone = 50;
  record.m_clrShadow = CPixel16(9000, 5500, 3000);
  record.m_clrMid = CPixel16(40000, 30000, 21000);
  record.m_clrHigh = CPixel16(58000, 54000, 46000);
  const double ours = Time<CToneMaker>(state, &record);
  ReportTool(state, ours, "gegl_mono_mixer",
             {"gegl", "in.tif", "-o", "out.tif", "--", "gegl:mono-mixer", "red=0.3", "green=0.6", "blue=0.1"});
}

void BM_GraduatedFilter(benchmark::State& state) {
  CGradientFilter::_PARAM_ record;
  record.m_bExposure = 1;
  record.m_dExposure = -1;
  record.m_nStrength = 50;
  record.m_nAngle = 30;
  record.m_nStart = 20;
  record.m_nEnd = 80;
  Time<CGradientFilter>(state, &record);
}
}  // namespace

BENCHMARK(BM_Curves)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HSLCurves)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorAdjustWithHueRange)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ColorContrast, 1helper, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ColorContrast, 8helpers, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AutoLevel, 1helper, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AutoLevel, 8helpers, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLook)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DynamicRangeHDR)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Toning)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GraduatedFilter)->ArgName("helpers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoWhiteBalance)->ArgName("helpers")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight helpers over one for the tools that ran on one core before.
int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv,
                           {{"BM_ColorContrast/8helpers", "BM_ColorContrast/1helper"},
                            {"BM_AutoLevel/8helpers", "BM_AutoLevel/1helper"}});
}
