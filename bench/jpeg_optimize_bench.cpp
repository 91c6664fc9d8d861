// The JPEG optimiser on a generated 24-megapixel photo with full-resolution chroma: the quality
// search for 200 KB and 1 MB from qualities 75 and 90, the adaptive table off and on, and the
// shrink search. Beside it in the same run, when installed: cjpeg -sample 1x1 -optimize at the
// quality we found, jpegoptim --size on a cjpeg quality-100 file, PSNR through ImageMagick and
// butteraugli, each against the generated photo.
//   build/bench/jpeg_optimize_bench [--benchmark_filter=Quality]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "JpegOptimize.h"
#include "RunCommand.h"
#include "WideString.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

// Sky, a horizon, shapes with hard edges, fine texture and sensor grain, the same on every run.
const CTarnholtImage8& Photo() {
  static CTarnholtImage8 photo;
  if (photo.m_pBuffer) return photo;
  if (!photo.Create(kWidth, kHeight)) std::abort();
  uint32_t seed = 2026;
  for (uint32_t y = 0; y < kHeight; ++y) {
    CPixel8* row = photo.GetBuffer(0, y);
    const double fy = double(y) / kHeight;
    for (uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8;
      const double fx = double(x) / kWidth;
      double r, g, b;
      if (fy < 0.45 + 0.05 * std::sin(fx * 11)) {
        r = 110 + 60 * fy, g = 150 + 50 * fy, b = 230 - 40 * fy;
      } else {
        const double texture = 25 * std::sin(x * 0.31 + std::sin(y * 0.07) * 3) * std::cos(y * 0.23);
        r = 90 + 40 * std::sin(fx * 17) + texture, g = 110 + 30 * std::cos(fy * 13) + texture, b = 60 + texture / 2;
      }
      const int cx = int(x % 900) - 450, cy = int(y % 700) - 350;
      if (cx * cx + cy * cy < 160 * 160) r += 80, g -= 30, b -= 20;
      const auto clamp = [grain](double v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
      row[x] = CPixel8(clamp(r), clamp(g), clamp(b), 255);
    }
  }
  return photo;
}

// The benchmark's files, in one private folder removed at exit.
class CFiles {
 public:
  static CFiles& Get() {
    static CFiles files;
    return files;
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

  // The photo as the peers read it: binary PPM, and PNG for butteraugli.
  const std::string& Ppm() {
    if (m_ppm.empty()) {
      const CTarnholtImage8& photo = Photo();
      std::ofstream out(Path("src.ppm"), std::ios::binary);
      out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      std::vector<char> line(size_t(kWidth) * 3);
      for (uint32_t y = 0; y < kHeight; ++y) {
        const CPixel8* row = photo.GetBuffer(0, y);
        for (uint32_t x = 0; x < kWidth; ++x) {
          line[3 * x] = char(row[x].r), line[3 * x + 1] = char(row[x].g), line[3 * x + 2] = char(row[x].b);
        }
        out.write(line.data(), std::streamsize(line.size()));
      }
      m_ppm = Path("src.ppm");
    }
    return m_ppm;
  }
  const std::string& Png() {
    if (m_png.empty() &&
        RunSeconds({"convert", Ppm(), "-define", "png:compression-level=1", Path("src.png")}) >= 0)
      m_png = Path("src.png");
    return m_png;
  }

 private:
  CFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-jpegopt-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_folder = pattern;
  }
  ~CFiles() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  std::string m_folder, m_ppm, m_png;
};

bool Installed(const char* tool) { return RunSeconds({"sh", "-c", std::string("command -v ") + tool}) >= 0; }

// A number a tool prints on its standard output, or -1.
double PrintedNumber(const std::vector<std::string>& args) {
  const std::string out = CFiles::Get().Path("number.txt");
  if (RunSeconds(args, out) < 0) return -1;
  double value = -1;
  std::ifstream in(out);
  in >> value;
  return in ? value : -1;
}

double Psnr(const std::string& jpeg) {
  return PrintedNumber({"convert", CFiles::Get().Ppm(), jpeg, "-metric", "PSNR", "-compare", "-format",
                        "%[distortion]", "info:"});
}

double Butteraugli(const std::string& jpeg) {
  static const bool installed = Installed("butteraugli");
  if (!installed || CFiles::Get().Png().empty()) return -1;
  return PrintedNumber({"butteraugli", CFiles::Get().Png(), jpeg});
}

double KB(const std::string& path) { return double(std::filesystem::file_size(path)) / 1024; }

// Limits from the first runs on an 8-core machine under load (quality search 4.2 to 6.2 s with
// 9 to 11 encodings, shrink search 1.6 to 1.8 s with 3): about twice the time, and the
// encodings a bisection over 1..100 can need (7, the first test or two, the decode, the file).
constexpr double kQualitySearchSeconds = 12, kShrinkSearchSeconds = 4;
constexpr int kMaxQualityEncodings = 11;

// Marks a figure over its limit where the table shows it.
void Limit(bool within, const std::string& what, std::string& over) {
  if (!within) over += (over.empty() ? "OVER LIMIT: " : ", ") + what;
}

void Quality(benchmark::State& state, const std::string& prefix, const std::string& file) {
  state.counters[prefix + "PSNR"] = Psnr(file);
  const double butteraugli = Butteraugli(file);
  if (butteraugli >= 0) state.counters[prefix + "butteraugli"] = butteraugli;
}

// One run of ours with full chroma, written to a file; false when it failed.
bool RunOurs(benchmark::State& state, CJpegOptimize& optimizer, uint8_t policy, int targetKB, int quality,
             bool adaptive, const std::string& path) {
  CTarnholtImage8 work;
  JPEG_OPTIMIZE_PARAM r;
  r.m_nQuality = quality;
  r.m_nHighColor = CJpegOptimize::CHROMA_FULL;
  r.m_bAdpQTable = adaptive;
  r.m_nSizePolicy = policy;
  r.m_nTargetKB = targetKB;
  r.m_nFlags = CJpegOptimize::FLAG_SAVE;
  const std::wstring wide = Utf8ToWide(path);
  std::wcsncpy(r.m_szSavePath, wide.c_str(), std::size(r.m_szSavePath) - 1);
  r.m_pSrc = r.m_pOrg = const_cast<CTarnholtImage8*>(&Photo());
  r.m_pDst = &work;
  if (optimizer.RunSynchronously(nullptr, nullptr, &r)) return true;
  state.SkipWithError("the optimiser failed");
  return false;
}

// Args: target in KB, requested quality, adaptive table.
void BM_QualitySearch(benchmark::State& state) {
  const int targetKB = int(state.range(0)), quality = int(state.range(1));
  const bool adaptive = state.range(2) != 0;
  CFiles& files = CFiles::Get();
  const std::string ours = files.Path("ours.jpg");
  Photo();
  CJpegOptimize optimizer;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!RunOurs(state, optimizer, CJpegOptimize::POLICY_QUALITY, targetKB, quality, adaptive, ours)) return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int found = optimizer.m_nFoundQuality ? optimizer.m_nFoundQuality : quality;
  state.counters["encodings"] = optimizer.m_nEncodings;
  state.counters["found_q"] = found;
  if (adaptive) state.counters["std_table"] = optimizer.m_bStdTable;
  state.counters["KB"] = KB(ours);
  state.counters["size/target"] = KB(ours) / targetKB;
  Quality(state, "", ours);
  std::string over;
  Limit(seconds <= kQualitySearchSeconds, "time", over);
  Limit(optimizer.m_nEncodings <= kMaxQualityEncodings, "encodings", over);
  // Quality 1 is the answer when nothing fits, and then the file need not.
  Limit(found == 1 || KB(ours) <= targetKB, "size", over);

  const std::string cjpeg = files.Path("cjpeg.jpg");
  const double cjpegSeconds = RunSeconds({"cjpeg", "-quality", std::to_string(found), "-sample", "1x1", "-optimize",
                                          "-outfile", cjpeg, files.Ppm()});
  if (cjpegSeconds >= 0) {
    state.counters["cjpeg_ms"] = cjpegSeconds * 1000;
    state.counters["cjpeg_KB"] = KB(cjpeg);
    Quality(state, "cjpeg_", cjpeg);
  }

  static const bool haveJpegoptim = Installed("jpegoptim");
  if (!haveJpegoptim) {
    state.SetLabel(over.empty() ? "jpegoptim not installed" : over);
    return;
  }
  state.SetLabel(over);
  const std::string source = files.Path("src.jpg"), squeezed = files.Path("jpegoptim.jpg");
  if (!std::filesystem::exists(source) &&
      RunSeconds({"cjpeg", "-quality", "100", "-sample", "1x1", "-outfile", source, files.Ppm()}) < 0)
    return;
  const double peerSeconds = RunSeconds({"jpegoptim", "--size=" + std::to_string(targetKB), "--stdout", source}, squeezed);
  if (peerSeconds < 0) {
    state.SetLabel("jpegoptim failed");
    return;
  }
  state.counters["jpegoptim_ms"] = peerSeconds * 1000;
  state.counters["jpegoptim_KB"] = KB(squeezed);
  Quality(state, "jpegoptim_", squeezed);
}

// Args: target in KB, requested quality.
void BM_ShrinkSearch(benchmark::State& state) {
  const int targetKB = int(state.range(0)), quality = int(state.range(1));
  const std::string ours = CFiles::Get().Path("shrunk.jpg");
  Photo();
  CJpegOptimize optimizer;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!RunOurs(state, optimizer, CJpegOptimize::POLICY_SHRINK, targetKB, quality, false, ours)) return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CTarnholtImage8 written;
  if (written.LoadFile(Utf8ToWide(ours).c_str())) {
    state.counters["width"] = written.m_nWidth;
    state.counters["height"] = written.m_nHeight;
  }
  state.counters["encodings"] = optimizer.m_nEncodings;
  state.counters["KB"] = KB(ours);
  state.counters["size/target"] = KB(ours) / targetKB;
  std::string over;
  Limit(seconds <= kShrinkSearchSeconds, "time", over);
  Limit(KB(ours) < 0.9 * targetKB, "size", over);
  state.SetLabel(over);
}

}  // namespace

BENCHMARK(BM_QualitySearch)
    ->ArgsProduct({{200, 1024}, {75, 90}, {0, 1}})
    ->ArgNames({"KB", "q", "adaptive"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ShrinkSearch)
    ->ArgsProduct({{200, 1024}, {90}})
    ->ArgNames({"KB", "q"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  InitImageCore();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
