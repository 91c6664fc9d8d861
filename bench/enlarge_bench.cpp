// The fractal three-times enlargement and the two-times enlargement built on it: speed on
// 2 MP -> 18 MP (three times, one thread; the advanced resize also on the helper pool) and
// 12 MP -> 48 MP (two times, on the helper pool), and quality on reduce-then-enlarge.
//   build/bench/enlarge_bench [--benchmark_filter=Quality]
// Quality: a generated photo-like picture is reduced by 3 (or 2) with area averaging and
// enlarged back; PSNR (16-bit, colour channels, 8 border pixels left out) against the original,
// beside a plain separable bicubic (Catmull-Rom) and Lanczos-3 of this file, the resampler's own
// bicubic, and ImageMagick's `-filter Lanczos -resize 300%` (200%) and `vips resize 3
// --kernel lanczos3` (2) when they are installed. The peers' times include writing and reading
// their 16-bit files.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchPool.h"
#include "ColorSpace.h"
#include "Enlarge2X.h"
#include "ImageSize.h"
#include "RunCommand.h"
#include "X3Enlarge.h"

namespace {

constexpr uint32_t W2MP = 1632, H2MP = 1224;  // 2 MP; the quality picture is 3 times this size

// Smooth shading, hard-edged discs and bars and, with detail, thin lines, fine periodic texture
// and a little noise: the mix of structures a photo holds.
void MakePicture(CTarnholtImage16& image, uint32_t w, uint32_t h, bool bDetail = true) {
  InitImageCore();  // the line thinning and the edge shrink judge the sRGB gray
  image.Create(w, h);
  uint32_t seed = 2024;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      double r = 12000 + 30000 * u, g = 9000 + 25000 * v, b = 20000 + 15000 * std::sin(6 * u + 3 * v);
      for (int k = 0; k < 9; ++k) {  // discs
        const double cx = 0.1 + 0.1 * k, cy = 0.5 + 0.35 * std::sin(k * 1.7), rad = 0.03 + 0.012 * k;
        if ((u - cx) * (u - cx) + (v - cy) * (v - cy) * (double(h) * h) / (double(w) * w) < rad * rad) {
          r = 50000 - 4000 * k;
          g = 6000 + 5000 * k;
          b = 30000 + 3000 * (k % 3);
        }
      }
      if ((x / 24) % 7 == 3 && v < 0.25) r = g = b = 2000;                 // bars
      if (bDetail && ((x + 2 * y) % 97 < 2 || (3 * x + h - y) % 131 < 1)) r = g = b = 60000;  // thin lines
      if (bDetail && v > 0.8) {  // fabric-like texture
        const double t = 6000 * std::sin(x * 0.9) * std::sin(y * 0.7);
        r += t;
        g += t;
        b += t;
      }
      seed = seed * 1664525u + 1013904223u;
      const double n = bDetail ? double(seed >> 22) - 512 : 0;  // +-512 noise
      image.PutPixel(x, y, CPixel16(uint16_t(std::clamp(r + n, 0.0, 65535.0)), uint16_t(std::clamp(g + n, 0.0, 65535.0)),
                                    uint16_t(std::clamp(b + n, 0.0, 65535.0)), 65535));
    }
  }
}

// The mean of every n x n block.
void AreaReduce(const CTarnholtImage16& src, CTarnholtImage16& dst, uint32_t n) {
  dst.Create(src.m_nWidth / n, src.m_nHeight / n);
  for (uint32_t y = 0; y < dst.m_nHeight; ++y) {
    for (uint32_t x = 0; x < dst.m_nWidth; ++x) {
      uint32_t s[4] = {0, 0, 0, 0};
      for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
          const CPixel16 p = src.GetPixel(n * x + i, n * y + j);
          s[0] += p.r, s[1] += p.g, s[2] += p.b, s[3] += p.a;
        }
      }
      const uint32_t d = n * n;
      dst.PutPixel(x, y, CPixel16(uint16_t(s[0] / d), uint16_t(s[1] / d), uint16_t(s[2] / d), uint16_t(s[3] / d)));
    }
  }
}

// Separable resampling by an integer factor with pixel centres aligned (source pixel x lies on
// destination position factor * x + (factor - 1) / 2: 3x + 1 at three times, as in the fractal
// enlargement), edge pixels repeated.
void KernelEnlarge(const CTarnholtImage16& src, CTarnholtImage16& dst, int factor, double support,
                   const std::function<double(double)>& kernel) {
  const int w = int(src.m_nWidth), h = int(src.m_nHeight), W = w * factor, H = h * factor;
  struct Taps {
    int first;
    std::vector<double> weights;
  };
  auto taps = [&](int N) {
    std::vector<Taps> t{size_t(N)};
    for (int X = 0; X < N; ++X) {
      const double c = (X + 0.5) / factor - 0.5;
      t[size_t(X)].first = int(std::floor(c - support)) + 1;
      double sum = 0;
      for (int k = t[size_t(X)].first; k <= int(std::floor(c + support)); ++k) {
        t[size_t(X)].weights.push_back(kernel(c - k));
        sum += t[size_t(X)].weights.back();
      }
      for (double& wt : t[size_t(X)].weights) wt /= sum;
    }
    return t;
  };
  const std::vector<Taps> tx = taps(W), ty = taps(H);
  std::vector<float> mid(size_t(W) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int X = 0; X < W; ++X) {
      double s[3] = {0, 0, 0};
      for (size_t k = 0; k < tx[size_t(X)].weights.size(); ++k) {
        const CPixel16 p = src.GetPixelSafe(tx[size_t(X)].first + int(k), y);
        const double wt = tx[size_t(X)].weights[k];
        s[0] += wt * p.r, s[1] += wt * p.g, s[2] += wt * p.b;
      }
      for (int c = 0; c < 3; ++c) mid[(size_t(y) * W + X) * 3 + c] = float(s[c]);
    }
  }
  dst.Create(uint32_t(W), uint32_t(H));
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      double s[3] = {0, 0, 0};
      for (size_t k = 0; k < ty[size_t(Y)].weights.size(); ++k) {
        const int y = std::clamp(ty[size_t(Y)].first + int(k), 0, h - 1);
        const double wt = ty[size_t(Y)].weights[k];
        for (int c = 0; c < 3; ++c) s[c] += wt * mid[(size_t(y) * W + X) * 3 + c];
      }
      auto q = [](double v) { return uint16_t(std::clamp(std::lround(v), 0L, 65535L)); };
      dst.PutPixel(uint32_t(X), uint32_t(Y), CPixel16(q(s[0]), q(s[1]), q(s[2]), 65535));
    }
  }
}

double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}
double Lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

double Psnr(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight) return 0;
  constexpr uint32_t border = 8;
  double se = 0;
  uint64_t n = 0;
  for (uint32_t y = border; y + border < a.m_nHeight; ++y) {
    for (uint32_t x = border; x + border < a.m_nWidth; ++x) {
      const CPixel16 p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      const double d[3] = {double(p.r) - q.r, double(p.g) - q.g, double(p.b) - q.b};
      se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      n += 3;
    }
  }
  return se > 0 ? 10 * std::log10(65535.0 * 65535.0 * double(n) / se) : 99;
}

// 16-bit binary PPM, the one format both peers read and write without options.
bool WritePpm(const CTarnholtImage16& image, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n65535\n", image.m_nWidth, image.m_nHeight);
  std::vector<uint8_t> row(size_t(image.m_nWidth) * 6);
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    for (uint32_t x = 0; x < image.m_nWidth; ++x) {
      const CPixel16 p = image.GetPixel(x, y);
      const uint16_t v[3] = {p.r, p.g, p.b};
      for (int c = 0; c < 3; ++c) {
        row[size_t(x) * 6 + 2 * c] = uint8_t(v[c] >> 8);
        row[size_t(x) * 6 + 2 * c + 1] = uint8_t(v[c]);
      }
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

// Reads the next header number, skipping blanks and comment lines (vips writes one).
bool PpmNumber(FILE* f, unsigned& value) {
  int c = std::fgetc(f);
  while (c == '#' || std::isspace(c)) {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    }
    c = std::fgetc(f);
  }
  if (!std::isdigit(c)) return false;
  value = 0;
  for (; std::isdigit(c); c = std::fgetc(f)) value = value * 10 + unsigned(c - '0');
  return true;  // the one blank after the last number is consumed
}

bool ReadPpm(CTarnholtImage16& image, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned w = 0, h = 0, maxval = 0;
  const bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && PpmNumber(f, w) && PpmNumber(f, h) &&
                  PpmNumber(f, maxval) && w && h && image.Create(w, h);
  const int bytes = maxval > 255 ? 2 : 1;
  std::vector<uint8_t> row(size_t(w) * 3 * bytes);
  bool good = ok;
  for (uint32_t y = 0; good && y < h; ++y) {
    good = std::fread(row.data(), 1, row.size(), f) == row.size();
    for (uint32_t x = 0; good && x < w; ++x) {
      uint16_t v[3];
      for (int c = 0; c < 3; ++c) {
        const uint8_t* s = &row[(size_t(x) * 3 + c) * bytes];
        v[c] = bytes == 2 ? uint16_t(s[0] << 8 | s[1]) : uint16_t(s[0] * 257);
      }
      image.PutPixel(x, y, CPixel16(v[0], v[1], v[2], 65535));
    }
  }
  std::fclose(f);
  return good;
}

std::string TempPath(const char* name) { return "/tmp/velmora_enlarge_" + std::to_string(getpid()) + "_" + name; }

// Runs a peer on `in` at a factor of 2 or 3, times it and reads its output back; a negative
// time when it is missing.
double RunPeer(const std::string& peer, const CTarnholtImage16& in, CTarnholtImage16& out, int factor = 3) {
  const std::string inPath = TempPath("in.ppm"), outPath = TempPath("out.ppm");
  if (!WritePpm(in, inPath)) return -1;
  const std::string f = std::to_string(factor);
  const double seconds =
      peer == "imagemagick"
          ? RunSeconds({"convert", inPath, "-filter", "Lanczos", "-resize", f + "00%", "-depth", "16", outPath})
          : RunSeconds({"vips", "resize", inPath, outPath, f, "--kernel", "lanczos3"});
  const bool read = seconds >= 0 && ReadPpm(out, outPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  return read ? seconds : -1;
}

struct Config {
  const char* name;
  CX3Enlarge::_PARAM_ param;
};
CX3Enlarge::_PARAM_ Switches(int nTexture, int nDeblur, int bPeak, int bShrinkLine, int bSmooth) {
  CX3Enlarge::_PARAM_ p;
  p.nTexture = nTexture, p.nDeblur = nDeblur, p.bPeak = bPeak, p.bShrinkLine = bShrinkLine, p.bSmooth = bSmooth;
  return p;
}
// The advanced resize's switches, with and without peaks, and the 2x enlarger's.
const Config kConfigs[] = {
    {"advanced (clear edge)", Switches(0, 0, 0, 0, 0)},
    {"advanced (soft edge)", Switches(0, 0, 0, 0, 1)},
    {"peaks only", Switches(0, 0, 1, 0, 0)},
    {"2x enlarger's stages", Switches(40, 100, 1, 1, 0)},
    {"defaults", CX3Enlarge::_PARAM_()},
};

const CTarnholtImage16& Picture2MP() {
  static CTarnholtImage16 image;
  if (!image.m_pBuffer) MakePicture(image, W2MP, H2MP);
  return image;
}

void BM_Fractal_2MPto18MP(benchmark::State& state) {
  const Config& config = kConfigs[state.range(0)];
  state.SetLabel(config.name);
  CTarnholtImage16 dst;
  for (auto _ : state) {
    CX3Enlarge enlarger;
    enlarger.m_Param = config.param;
    if (!enlarger.FracalX3Enlarge(&Picture2MP(), &dst)) state.SkipWithError("enlargement failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W2MP * H2MP);
}

// The image-size dialog's default method on the same enlargement: the advanced resize, with its
// bands on the calling thread alone (0) or on one helper per processor (-1).
void BM_Advanced_2MPto18MP(benchmark::State& state) {
  PoolScope pool(int(state.range(0)));
  state.SetLabel(state.range(0) ? "helper pool" : "one thread");
  CTarnholtImage16 dst;
  for (auto _ : state) {
    CImageSize resize;
    if (!resize.AdvancedResize(&Picture2MP(), &dst, int(3 * W2MP), int(3 * H2MP))) state.SkipWithError("resize failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W2MP * H2MP);
}

void BM_Lanczos3_2MPto18MP(benchmark::State& state) {
  CTarnholtImage16 dst;
  for (auto _ : state) KernelEnlarge(Picture2MP(), dst, 3, 3, Lanczos3);
  state.SetItemsProcessed(int64_t(state.iterations()) * W2MP * H2MP);
}

void BM_Peer_2MPto18MP(benchmark::State& state) {
  const std::string peer = state.range(0) == 0 ? "imagemagick" : "vips";
  state.SetLabel(peer);
  CTarnholtImage16 dst;
  for (auto _ : state) {
    const double seconds = RunPeer(peer, Picture2MP(), dst);
    if (seconds < 0) {
      state.SkipWithError((peer + " is not installed").c_str());
      break;
    }
    state.SetIterationTime(seconds);  // includes the peer's file reading and writing
  }
}

// A quality picture (0 with fine detail, 1 shading and edges only) of 600 x 450 times the
// factor (2 or 3) and its reduction by that factor, made once.
struct QUALITY_PICTURES {
  CTarnholtImage16 original, reduced;
};
QUALITY_PICTURES& QualityPictures(int factor, int picture) {
  static QUALITY_PICTURES pictures[2][2];
  QUALITY_PICTURES& p = pictures[factor - 2][picture];
  if (!p.original.m_pBuffer) {
    MakePicture(p.original, uint32_t(factor * 600), uint32_t(factor * 450), picture == 0);
    AreaReduce(p.original, p.reduced, uint32_t(factor));
  }
  return p;
}

// One quality figure per method and picture: PSNR of reduce-by-3-then-enlarge against the
// original.
void BM_Quality(benchmark::State& state) {
  QUALITY_PICTURES& pictures = QualityPictures(3, int(state.range(1)));
  const CTarnholtImage16 &original = pictures.original, &reduced = pictures.reduced;
  const int method = int(state.range(0));
  CTarnholtImage16 enlarged;
  double seconds = 0;
  for (auto _ : state) {
    if (method < int(std::size(kConfigs))) {
      state.SetLabel(std::string("fractal ") + kConfigs[method].name);
      CX3Enlarge enlarger;
      enlarger.m_Param = kConfigs[method].param;
      if (!enlarger.FracalX3Enlarge(&reduced, &enlarged)) state.SkipWithError("enlargement failed");
    } else if (method == int(std::size(kConfigs))) {
      state.SetLabel("bicubic (Catmull-Rom)");
      KernelEnlarge(reduced, enlarged, 3, 2, CatmullRom);
    } else if (method == int(std::size(kConfigs)) + 1) {
      state.SetLabel("Lanczos-3");
      KernelEnlarge(reduced, enlarged, 3, 3, Lanczos3);
    } else if (method == int(std::size(kConfigs)) + 2) {
      state.SetLabel("the resampler's bicubic (B 0.8, C 0.3)");
      CImageSize resize;
      resize.BicubicResize(&reduced, &enlarged, int(3 * reduced.m_nWidth), int(3 * reduced.m_nHeight),
                           CImageSize::CUBIC_B, CImageSize::CUBIC_C);
    } else {
      const std::string peer = method == int(std::size(kConfigs)) + 3 ? "imagemagick" : "vips";
      state.SetLabel(peer);
      seconds = RunPeer(peer, reduced, enlarged);
      if (seconds < 0) state.SkipWithError((peer + " is not installed").c_str());
    }
  }
  state.counters["PSNR_dB"] = Psnr(original, enlarged);
}

// ---- two times ----

constexpr uint32_t W12MP = 4000, H12MP = 3000;

const CTarnholtImage16& Picture12MP() {
  static CTarnholtImage16 image;
  if (!image.m_pBuffer) MakePicture(image, W12MP, H12MP);
  return image;
}


// Default switches (texture 40), or with the texture off: range 1.
void BM_X2_12MPto48MP(benchmark::State& state) {
  PoolScope pool(-1);  // one helper per processor
  state.SetLabel(state.range(0) ? "texture off" : "default");
  const CTarnholtImage16& picture = Picture12MP();
  CTarnholtImage16 dst;
  for (auto _ : state) {
    C2XEnlarge enlarger;
    if (state.range(0)) enlarger.m_X3Param.nTexture = 0;
    if (!enlarger.RunSynchronously(const_cast<CTarnholtImage16*>(&picture), &dst, nullptr)) {
      state.SkipWithError("enlargement failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * W12MP * H12MP);
}

void BM_Peer_12MPto48MP(benchmark::State& state) {
  const std::string peer = state.range(0) == 0 ? "imagemagick" : "vips";
  state.SetLabel(peer + " Lanczos-3");
  const CTarnholtImage16& picture = Picture12MP();
  CTarnholtImage16 dst;
  for (auto _ : state) {
    const double seconds = RunPeer(peer, picture, dst, 2);
    if (seconds < 0) {
      state.SkipWithError((peer + " is not installed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// PSNR of reduce-by-2-then-enlarge against the original: the 2x enlarger with and without its
// texture, the kernels of this file, the advanced resize (which shrinks its 3x bands by
// bilinear sampling and edge-shrinks them) and the peers.
void BM_Quality2x(benchmark::State& state) {
  QUALITY_PICTURES& pictures = QualityPictures(2, int(state.range(1)));
  const CTarnholtImage16& original = pictures.original;
  CTarnholtImage16& reduced = pictures.reduced;
  PoolScope pool(-1);
  const int w = int(2 * reduced.m_nWidth), h = int(2 * reduced.m_nHeight);
  CTarnholtImage16 enlarged;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
      case 1: {
        state.SetLabel(state.range(0) ? "2x enlarger, texture off" : "2x enlarger");
        C2XEnlarge enlarger;
        if (state.range(0)) enlarger.m_X3Param.nTexture = 0;
        if (!enlarger.RunSynchronously(&reduced, &enlarged, nullptr)) state.SkipWithError("enlargement failed");
        break;
      }
      case 2: {
        state.SetLabel("advanced resize");
        CImageSize resize;
        if (!resize.AdvancedResize(&reduced, &enlarged, w, h)) state.SkipWithError("resize failed");
        break;
      }
      case 3:
        state.SetLabel("bicubic (Catmull-Rom)");
        KernelEnlarge(reduced, enlarged, 2, 2, CatmullRom);
        break;
      case 4:
        state.SetLabel("Lanczos-3");
        KernelEnlarge(reduced, enlarged, 2, 3, Lanczos3);
        break;
      default: {
        const std::string peer = state.range(0) == 5 ? "imagemagick" : "vips";
        state.SetLabel(peer);
        if (RunPeer(peer, reduced, enlarged, 2) < 0) state.SkipWithError((peer + " is not installed").c_str());
      }
    }
  }
  state.counters["PSNR_dB"] = Psnr(original, enlarged);
}

BENCHMARK(BM_X2_12MPto48MP)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_12MPto48MP)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Quality2x)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Fractal_2MPto18MP)->DenseRange(0, int(std::size(kConfigs)) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Advanced_2MPto18MP)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lanczos3_2MPto18MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_2MPto18MP)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Quality)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kConfigs)) + 4, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
