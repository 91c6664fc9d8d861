// The shared filters on a 24-megapixel 16-bit photo (6000 x 4000): Gaussian blur at radius 2, 10
// and 50 as the program runs it, in bands, and the cubic resize (B 0.8, C 0.3) to 50 % and
// 200 %, each on the helper pool with 1 and 8 helpers; the wide blur alone on 1 and 8 helpers,
// with the ratio of the two.
//
// Peers, each only when it is there: libvips's command-line tool ("vips gaussblur" with the same
// sigma and a kernel cut at 1/1000 like ours; "vips resize" with its Mitchell kernel, B = C =
// 1/3), ImageMagick's "convert" (-filter Mitchell with filter:b=0.8 and filter:c=0.3, our very
// cubic, but sampled at pixel centres where ours puts output row i at source row i x ratio), and
// OpenCV's GaussianBlur and bicubic resize when libopencv-dev was found at configure time, with
// its own threads and on one thread (opencv_ms, opencv1_ms). The commands' times
// include starting the process and the file input and output, so a plain copy of the same file
// is shown beside them (vips_copy_ms, magick_copy_ms). Outputs are compared with ours as a PSNR
// over the colour channels (psnr_*, in dB): the methods differ, so equality is not expected.
//
//   build/bench/filters_bench
#include <cmath>
#include <cstring>
#include <fstream>

#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "GaussBlur.h"
#include "ImageSize.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenCvPeer.h"
#endif

namespace {
constexpr uint32_t kWidth = kPhotoWidth, kHeight = kPhotoHeight;

// PSNR of the colour channels of two pictures of 16-bit BGRA (or RGBA) samples; 0 when the
// sizes differ.
double Psnr(const uint16_t* a, const uint16_t* b, size_t pixels) {
  double sum = 0;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = double(a[i * 4 + c]) - b[i * 4 + c];
      sum += d * d;
    }
  const double mse = sum / (double(pixels) * 3);
  return mse == 0 ? 99 : 10 * std::log10(65535.0 * 65535.0 / mse);
}

// Reads a file whole; empty when it cannot.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PSNR of a vips output file (64-byte header, then the samples) against ours, or a
// negative number when the file does not hold an image of our size.
double PsnrOfVipsFile(const std::string& path, const CTarnholtImage16& ours) {
  const std::vector<char> file = ReadFile(path);
  const size_t bytes = size_t(ours.m_nTotalPixel) * sizeof(CPixel16);
  if (file.size() < 64 + bytes) return -1;
  int32_t w, h, bands;
  std::memcpy(&w, file.data() + 4, 4);
  std::memcpy(&h, file.data() + 8, 4);
  std::memcpy(&bands, file.data() + 12, 4);
  if (uint32_t(w) != ours.m_nWidth || uint32_t(h) != ours.m_nHeight || bands != 4) return -1;
  return Psnr(reinterpret_cast<const uint16_t*>(file.data() + 64), reinterpret_cast<const uint16_t*>(ours.m_pBuffer),
              ours.m_nTotalPixel);
}

// Runs vips on the photo, puts its times beside ours and the PSNR of its output; once per
// command, the benchmark body runs more than once.
void CompareWithVips(benchmark::State& state, double ours, const CTarnholtImage16& result, const std::string& op,
                     const std::vector<std::string>& extra) {
  const CTarnholtImage16& photo = Photo();
  if (!PeerReady(state, "photo.v", photo.m_pBuffer, photo.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16"))
    return;
  ReportPeer(state, ours, "vips", "photo.v", op, extra);
  std::string key = op;
  for (const std::string& e : extra) key += " " + e;
  static std::map<std::string, double> psnr;
  if (!psnr.count(key)) psnr[key] = PsnrOfVipsFile(CPeer::Get().Path("out.v"), result);
  if (psnr[key] >= 0) state.counters["psnr_vips"] = psnr[key];
}

// ImageMagick on raw 16-bit files in a private folder of its own.
class CMagick {
 public:
  static CMagick& Get() {
    static CMagick magick;
    return magick;
  }
  bool Available() const { return !m_folder.empty(); }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

  // Best of three runs of convert from the photo to a raw output, in seconds; negative when it
  // fails. ops go between the input and the output.
  double Time(const std::vector<std::string>& ops) {
    if (!WriteInput()) return -1;
    double best = -1;
    for (int run = 0; run < 3; ++run) {
      std::vector<std::string> args = {"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                       "-depth", "16", "-endian", "LSB", "rgba:" + Path("in.raw")};
      args.insert(args.end(), ops.begin(), ops.end());
      args.push_back("rgba:" + Path("out.raw"));
      const double s = RunSeconds(args);
      if (s < 0) return -1;
      if (best < 0 || s < best) best = s;
    }
    return best;
  }

 private:
  CMagick() {
    if (RunSeconds({"convert", "-version"}) < 0) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-magick-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_folder = pattern;
  }
  ~CMagick() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }
  bool WriteInput() {
    if (m_bInput) return true;
    const CTarnholtImage16& photo = Photo();
    std::ofstream out(Path("in.raw"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(photo.m_pBuffer), std::streamsize(photo.m_nBufferSize));
    m_bInput = bool(out);
    return m_bInput;
  }

  std::string m_folder;
  bool m_bInput = false;
};

// False when convert is missing or failed (its resource policy may refuse large images).
bool CompareWithMagick(benchmark::State& state, double ours, const CTarnholtImage16& result,
                       const std::vector<std::string>& ops) {
  CMagick& magick = CMagick::Get();
  if (!magick.Available()) return false;
  struct FIGURES {
    double copy, seconds, psnr;
  };
  static std::map<std::string, FIGURES> measured;
  std::string key;
  for (const std::string& op : ops) key += op + " ";
  if (!measured.count(key)) {
    FIGURES f = {magick.Time({}), magick.Time(ops), -1};
    const std::vector<char> file = ReadFile(magick.Path("out.raw"));
    if (f.seconds > 0 && file.size() == result.m_nBufferSize)
      f.psnr = Psnr(reinterpret_cast<const uint16_t*>(file.data()), reinterpret_cast<const uint16_t*>(result.m_pBuffer),
                    result.m_nTotalPixel);
    measured[key] = f;
  }
  const FIGURES& f = measured[key];
  if (f.seconds <= 0) return false;
  state.counters["magick_ms"] = f.seconds * 1000;
  state.counters["magick_copy_ms"] = f.copy * 1000;
  state.counters["ours/magick"] = ours / f.seconds;
  if (f.psnr >= 0) state.counters["psnr_magick"] = f.psnr;
  return true;
}

// The blur as the program runs it, an algorithm run split into bands on the helper pool, with
// the helpers of the second argument.
void BM_GaussBlur(benchmark::State& state) {
  double radius = double(state.range(0));
  const CTarnholtImage16& photo = Photo();
  PoolScope pool(int(state.range(1)));
  CTarnholtImage16 blurred;
  CGaussBlur blur;
  const double ours = SecondsPerCall(state, [&] {
    if (!blur.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &blurred, &radius))
      state.SkipWithError("the run failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * photo.m_nTotalPixel);
  state.SetLabel("vips gaussblur --min-ampl 0.001");
  CompareWithVips(state, ours, blurred, "gaussblur", {std::to_string(radius), "--min-ampl", "0.001"});
#ifdef VELMORA_HAVE_OPENCV
  cv::Mat in(int(kHeight), int(kWidth), CV_16UC4, const_cast<CPixel16*>(photo.m_pBuffer));
  cv::Mat out;
  ReportOpenCv(state, ours, "blur " + std::to_string(radius),
               [&] { cv::GaussianBlur(in, out, cv::Size(0, 0), radius); });
  // OpenCV is timed once per radius; a later run of this body still compares its picture.
  if (out.empty()) cv::GaussianBlur(in, out, cv::Size(0, 0), radius);
  state.counters["psnr_opencv"] = Psnr(reinterpret_cast<const uint16_t*>(out.data),
                                       reinterpret_cast<const uint16_t*>(blurred.m_pBuffer), blurred.m_nTotalPixel);
#endif
}
BENCHMARK(BM_GaussBlur)
    ->ArgNames({"radius", "helpers"})
    ->ArgsProduct({{2, 10, 50}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The wide blur alone (sigma 10 and 50: a reduced copy, blurred and brought back), on one helper
// and on eight, without the peers; the eight-helper time over the one-helper time is printed
// after the table, beside the cores the run had.
void BM_WideGaussBlur(benchmark::State& state, double radius, int helpers) {
  const CTarnholtImage16& photo = Photo();
  PoolScope pool(helpers);
  CTarnholtImage16 blurred;
  CGaussBlur blur;
  SecondsPerCall(state, [&] {
    if (!blur.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &blurred, &radius))
      state.SkipWithError("the run failed");
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * photo.m_nTotalPixel);
}
BENCHMARK_CAPTURE(BM_WideGaussBlur, sigma10_1helper, 10.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WideGaussBlur, sigma10_8helpers, 10.0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WideGaussBlur, sigma50_1helper, 50.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WideGaussBlur, sigma50_8helpers, 50.0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the image size dialog runs it: on the helper pool, with the helpers the second argument
// names.
void BM_BicubicResize(benchmark::State& state) {
  const int percent = int(state.range(0));
  const int w = int(kWidth) * percent / 100, h = int(kHeight) * percent / 100;
  const CTarnholtImage16& photo = Photo();
  CTarnholtImage16 resized;
  CImageSize size;
  double ours;
  {
    PoolScope pool(int(state.range(1)));
    ours = SecondsPerCall(state, [&] {
      benchmark::DoNotOptimize(size.BicubicResize(&photo, &resized, w, h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
    });
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * resized.m_nTotalPixel);
  CompareWithVips(state, ours, resized, "resize", {std::to_string(percent / 100.0), "--kernel", "mitchell"});
  const bool magick =
      CompareWithMagick(state, ours, resized,
                        {"-filter", "Mitchell", "-define", "filter:b=0.8", "-define", "filter:c=0.3", "-resize",
                         std::to_string(w) + "x" + std::to_string(h) + "!"});
#ifdef VELMORA_HAVE_OPENCV
  // OpenCV's bicubic (its a = -0.75 cubic) on the same 16-bit pixels.
  const cv::Mat in(int(kHeight), int(kWidth), CV_16UC4, const_cast<CPixel16*>(photo.m_pBuffer));
  cv::Mat out;
  ReportOpenCv(state, ours, "resize " + std::to_string(percent),
               [&] { cv::resize(in, out, cv::Size(w, h), 0, 0, cv::INTER_CUBIC); });
#endif
  state.SetLabel(magick ? "vips resize --kernel mitchell; convert -filter Mitchell b 0.8 c 0.3; cv::resize cubic"
                        : "vips resize --kernel mitchell; convert missing or failed; cv::resize cubic");
}
BENCHMARK(BM_BicubicResize)
    ->ArgNames({"percent", "helpers"})
    ->ArgsProduct({{50, 200}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv,
                           {{"BM_WideGaussBlur/sigma10_8helpers", "BM_WideGaussBlur/sigma10_1helper"},
                            {"BM_WideGaussBlur/sigma50_8helpers", "BM_WideGaussBlur/sigma50_1helper"}});
}
