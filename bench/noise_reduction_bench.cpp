// The noise reduction on a synthetic 16-bit photo (soft gradients, discs with soft edges, fine
// stripes) with Gaussian noise added to every colour channel, sigma in 8-bit steps (x 257).
//
// BM_NoiseReduction/<amount>: ours on 24 megapixels (6000 x 4000) at sigma 10 with colour
// cleaning, on the helper pool (one helper per processor), amounts 20, 60 and 100. Beside it,
// in the same binary when libopencv-dev was found: cv::fastNlMeansDenoising on the 16-bit
// luminance (L1 norm, 7 x 7 patches, 21 x 21 search, h = the luminance noise) and
// cv::fastNlMeansDenoisingColored on the 8-bit picture (h = hColor = sigma), both on all of
// OpenCV's threads; and G'MIC's "denoise" (patch-based non-local averaging, spatial sigma 10,
// value sigma = the noise, 5 x 5 patches, lookup 6, smoothness 1, fast approximation), run as a
// command on a .cimg file, so its time includes the process start and the file input and output.
//
// BM_NoiseReductionOn/<helpers>: ours at amount 60 on 1 and on 8 helpers, and the ratio of the
// two after the table, with the cores the run had in the context.
//
// BM_Quality/<sigma>: the PSNR gain (dB, against the clean picture) of each on 1200 x 800 at
// sigma 5, 10 and 20: ours at the three amounts and at the amount AutoGetAmount picks, OpenCV's
// two (each measured in its own domain: Y for the luminance filter, 8-bit RGB for the coloured
// one) and G'MIC's.
//
//   build/bench/noise_reduction_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchPool.h"
#include "CPU.h"
#include "NoiseReductionNLM.h"
#include "RunCommand.h"
#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

using PARAM = CNoiseReductionNLM::_PARAM_;

void MakeScene(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  image.Create(w, h);
  const double scale = w / 128.0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double u = x / scale, v = y / scale;
      double r = 12000 + u * 250, g = 20000 + v * 250, b = 42000 - (u + v) * 100;
      const auto blend = [&](double t, double tr, double tg, double tb) {
        r += (tr - r) * t, g += (tg - g) * t, b += (tb - b) * t;
      };
      blend(std::clamp((16 - std::hypot(u - 40, v - 40)) / 4, 0.0, 1.0), 52000, 30000, 9000);
      blend(std::clamp((10 - std::hypot(u - 95, v - 60)) / 2, 0.0, 1.0), 8000, 40000, 20000);
      blend(std::clamp(std::min(u - 60, 72 - u) * scale / 3, 0.0, 1.0) * (v > 70), 6000, 6000, 6000);
      // Fine stripes, four pixels a period: detail a filter should keep.
      const double stripe = u > 100 && v < 30 ? 6000 * std::sin(x * 1.5708) : 0;
      image.PutPixel(x, y, CPixel16(uint16_t(r + stripe), uint16_t(g + stripe), uint16_t(b + stripe), 65535));
    }
}

void AddNoise(const CTarnholtImage16& clean, CTarnholtImage16& noisy, double sigma) {
  noisy.DuplicateFrom(&clean);
  std::mt19937 engine(80);
  std::normal_distribution<double> noise(0, sigma * 257);
  for (uint32_t i = 0; i < noisy.m_nTotalPixel; ++i)
    for (uint16_t* v : {&noisy.m_pBuffer[i].r, &noisy.m_pBuffer[i].g, &noisy.m_pBuffer[i].b})
      *v = uint16_t(std::clamp(std::lround(*v + noise(engine)), 0L, 65535L));
}

// PSNR over n samples of which every `step`-th from `offset` counts, peak `peak`.
template <class T>
double Psnr(const T* a, const T* b, size_t n, size_t step, size_t offset, double peak) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = offset; i < n; i += step, ++count) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return 10 * std::log10(peak * peak / (sum / double(count)));
}

double PsnrRGB(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  const auto* pa = reinterpret_cast<const uint16_t*>(a.m_pBuffer);
  const auto* pb = reinterpret_cast<const uint16_t*>(b.m_pBuffer);
  double sum = 0;
  for (size_t i = 0; i < size_t(a.m_nTotalPixel) * 4; ++i)
    if (i % 4 != 3) sum += (double(pa[i]) - pb[i]) * (double(pa[i]) - pb[i]);
  return 10 * std::log10(65535.0 * 65535.0 / (sum / (3.0 * a.m_nTotalPixel)));
}

struct SET {
  CTarnholtImage16 clean, noisy;
};

const SET& Set(uint32_t w, uint32_t h, double sigma) {
  static std::vector<std::pair<std::string, std::unique_ptr<SET>>> sets;
  const std::string key = std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(sigma);
  for (const auto& [k, set] : sets)
    if (k == key) return *set;
  auto set = std::make_unique<SET>();
  MakeScene(set->clean, w, h);
  AddNoise(set->clean, set->noisy, sigma);
  sets.emplace_back(key, std::move(set));
  return *sets.back().second;
}

double Ours(const SET& set, int amount, CTarnholtImage16& out) {
  PARAM p;
  p.m_nAmount = amount;
  p.m_bCleanColor = 1;
  CNoiseReductionNLM nr;
  const auto start = std::chrono::steady_clock::now();
  nr.RunSynchronously(const_cast<CTarnholtImage16*>(&set.noisy), &out, &p);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// G'MIC on .cimg files (planar 16-bit RGB) in a private folder; the seconds of the command and
// the PSNR gain of its output, or a negative time when gmic is missing or failed.
struct PEER {
  double seconds = -1, gain = 0;
};

PEER Gmic(const SET& set, double sigma) {
  PEER result;
  std::string folder = (std::filesystem::temp_directory_path() / "velmora-gmic-XXXXXX").string();
  if (!mkdtemp(folder.data())) return result;
  const uint32_t w = set.noisy.m_nWidth, h = set.noisy.m_nHeight;
  const size_t n = set.noisy.m_nTotalPixel;
  const std::string header =
      "1 unsigned_short little_endian\n" + std::to_string(w) + " " + std::to_string(h) + " 1 3\n";
  {
    std::vector<uint16_t> planes(n * 3);
    for (size_t i = 0; i < n; ++i) {
      planes[i] = set.noisy.m_pBuffer[i].r;
      planes[n + i] = set.noisy.m_pBuffer[i].g;
      planes[2 * n + i] = set.noisy.m_pBuffer[i].b;
    }
    std::ofstream out(folder + "/in.cimg", std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(planes.data()), std::streamsize(planes.size() * 2));
  }
  // gmic wants a home for its resources; it gets the private folder.
  const std::string args = "10," + std::to_string(sigma * 257) + ",5,6,1,1";
  result.seconds = RunSeconds({"env", "HOME=" + folder, "gmic", "-v", "-1", "-i", folder + "/in.cimg", "denoise", args,
                               "-o", folder + "/out.cimg,ushort"});
  std::ifstream in(folder + "/out.cimg", std::ios::binary);
  std::string line1, line2;
  std::getline(in, line1);
  std::getline(in, line2);
  std::vector<uint16_t> planes(n * 3);
  in.read(reinterpret_cast<char*>(planes.data()), std::streamsize(planes.size() * 2));
  if (result.seconds >= 0 && in) {
    CTarnholtImage16 out;
    out.DuplicateFrom(&set.noisy);
    for (size_t i = 0; i < n; ++i) {
      out.m_pBuffer[i].r = planes[i];
      out.m_pBuffer[i].g = planes[n + i];
      out.m_pBuffer[i].b = planes[2 * n + i];
    }
    result.gain = PsnrRGB(out, set.clean) - PsnrRGB(set.noisy, set.clean);
  } else {
    result.seconds = -1;
  }
  std::filesystem::remove_all(folder);
  return result;
}

#ifdef VELMORA_HAVE_OPENCV
// The 16-bit Y planes of the clean and noisy pictures.
void Luminance(const CTarnholtImage16& image, cv::Mat& y) {
  CTarnholtImage16 yuv;
  yuv.DuplicateFrom(&image);
  yuv.ToYUV();
  y.create(int(image.m_nHeight), int(image.m_nWidth), CV_16UC1);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) y.ptr<uint16_t>()[i] = yuv.m_pBuffer[i].r;
}

void Bytes(const CTarnholtImage16& image, cv::Mat& bgr) {
  bgr.create(int(image.m_nHeight), int(image.m_nWidth), CV_8UC3);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    bgr.data[3 * i] = uint8_t(p.b >> 8), bgr.data[3 * i + 1] = uint8_t(p.g >> 8),
                 bgr.data[3 * i + 2] = uint8_t(p.r >> 8);
  }
}

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PEER OpenCVLuminance(const SET& set, double sigma) {
  cv::Mat clean, noisy, out;
  Luminance(set.clean, clean);
  Luminance(set.noisy, noisy);
  // Independent noise on R, G and B leaves about two thirds of it in Y.
  const std::vector<float> h = {float(sigma * 257 * 0.67)};
  PEER r;
  r.seconds = Seconds([&] { cv::fastNlMeansDenoising(noisy, out, h, 7, 21, cv::NORM_L1); });
  const size_t n = set.clean.m_nTotalPixel;
  r.gain = Psnr(out.ptr<uint16_t>(), clean.ptr<uint16_t>(), n, 1, 0, 65535) -
           Psnr(noisy.ptr<uint16_t>(), clean.ptr<uint16_t>(), n, 1, 0, 65535);
  return r;
}

PEER OpenCVColored(const SET& set, double sigma) {
  cv::Mat clean, noisy, out;
  Bytes(set.clean, clean);
  Bytes(set.noisy, noisy);
  PEER r;
  r.seconds = Seconds([&] { cv::fastNlMeansDenoisingColored(noisy, out, float(sigma), float(sigma), 7, 21); });
  const size_t n = size_t(set.clean.m_nTotalPixel) * 3;
  r.gain = Psnr(out.data, clean.data, n, 1, 0, 255) - Psnr(noisy.data, clean.data, n, 1, 0, 255);
  return r;
}
#endif

void BM_NoiseReduction(benchmark::State& state) {
  const int amount = int(state.range(0));
  constexpr double sigma = 10;
  PoolScope pool(CAlgorithmThread::HelperCountFor(ProcessorCount()));
  const SET& set = Set(6000, 4000, sigma);
  CTarnholtImage16 out;
  double seconds = 0;
  for (auto _ : state) {
    seconds = Ours(set, amount, out);
    state.SetIterationTime(seconds);
  }
  state.counters["gain_db"] = PsnrRGB(out, set.clean) - PsnrRGB(set.noisy, set.clean);
  // The peers do not depend on the amount: measured once, shown on every row.
  static const struct PEERS {
    PEER gmic, luminance, colored;
  } peers = [&] {
    PEERS p;
    p.gmic = Gmic(set, sigma);
#ifdef VELMORA_HAVE_OPENCV
    p.luminance = OpenCVLuminance(set, sigma);
    p.colored = OpenCVColored(set, sigma);
#endif
    return p;
  }();
  const auto show = [&](const char* name, const PEER& p) {
    if (p.seconds < 0) return;
    state.counters[std::string(name) + "_ms"] = p.seconds * 1000;
    state.counters[std::string(name) + "_gain_db"] = p.gain;
    state.counters[std::string("ours/") + name] = seconds / p.seconds;
  };
  show("gmic", peers.gmic);
#ifdef VELMORA_HAVE_OPENCV
  show("cvY", peers.luminance);
  show("cvColored", peers.colored);
#endif
}
BENCHMARK(BM_NoiseReduction)->Arg(20)->Arg(60)->Arg(100)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Amount 60 with colour cleaning on one helper and on eight, without the peers: the
// eight-helper time over the one-helper time is printed after the table.
void BM_NoiseReductionOn(benchmark::State& state, int helpers) {
  PoolScope pool(helpers);
  const SET& set = Set(6000, 4000, 10);
  CTarnholtImage16 out;
  for (auto _ : state) state.SetIterationTime(Ours(set, 60, out));
}
BENCHMARK_CAPTURE(BM_NoiseReductionOn, 1helper, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NoiseReductionOn, 8helpers, 8)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Quality(benchmark::State& state) {
  const double sigma = double(state.range(0));
  PoolScope pool(CAlgorithmThread::HelperCountFor(ProcessorCount()));
  const SET& set = Set(1200, 800, sigma);
  const double noisy = PsnrRGB(set.noisy, set.clean);
  CTarnholtImage16 out;
  double seconds = 0;
  for (auto _ : state) {
    seconds = Ours(set, 60, out);
    state.SetIterationTime(seconds);
  }
  for (int amount : {20, 60, 100}) {
    Ours(set, amount, out);
    state.counters["ours" + std::to_string(amount) + "_gain_db"] = PsnrRGB(out, set.clean) - noisy;
  }
  CNoiseReductionNLM probe;
  const int automatic = probe.AutoGetAmount(const_cast<CTarnholtImage16*>(&set.noisy));
  Ours(set, automatic, out);
  state.counters["auto_amount"] = automatic;
  state.counters["ours_auto_gain_db"] = PsnrRGB(out, set.clean) - noisy;
  if (const PEER g = Gmic(set, sigma); g.seconds >= 0) state.counters["gmic_gain_db"] = g.gain;
#ifdef VELMORA_HAVE_OPENCV
  state.counters["cvY_gain_db"] = OpenCVLuminance(set, sigma).gain;
  state.counters["cvColored_gain_db"] = OpenCVColored(set, sigma).gain;
#endif
}
BENCHMARK(BM_Quality)->Arg(5)->Arg(10)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv, {{"BM_NoiseReductionOn/8helpers", "BM_NoiseReductionOn/1helper"}});
}
