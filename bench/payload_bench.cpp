// Saving and opening a 24-megapixel (6000 x 4000) 16-bit document with alpha as a project
// file, the way the save dialog and the shell do it (the safe replace and its sync included),
// beside gzip -6 of the same raw 16-bit planes when gzip is installed (never required).
// gzip_ms and gunzip_ms are its best of three runs, gzip_bytes its output; ours/gzip and
// size/gzip put our time and size over its.
//
// Swapping a hidden edit page's three-layer 24-megapixel document out (swap file written, then
// the document freed) and in (read back), with the edit page's own calls, beside
// "vips tiffsave --compression deflate" of the same three layers and "vips copy" of those TIFF
// files back (BenchPeer.h; when libvips-tools is installed). peak_MB is the process's peak
// resident size during the call, peak_growth_MB that peak over the resident size before it.
//
//   build/bench/payload_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "DocumentRecord.h"
#include "RunCommand.h"
#include "WideString.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

// A small, fast generator: the noise only has to look like a sensor's, the same on every run.
uint32_t Noise(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A photo-like layer: smooth gradients with noise in the low bits, and an extracted object's
// alpha: opaque inside an ellipse, clear outside, a soft ramp between. Seeds give other noise.
bool MakeDocument(CBVDoc& doc, uint32_t seed = 2463534242u) {
  CTarnholtImage16 image;
  if (!image.Create(kWidth, kHeight)) return false;
  uint32_t state = seed;
  for (int y = 0; y < kHeight; ++y) {
    CPixel16* row = image.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t n = Noise(state);
      const double dx = (x - kWidth / 2) / 2400.0, dy = (y - kHeight / 2) / 1600.0;
      const double edge = (1.0 - (dx * dx + dy * dy)) * 40.0;  // about 30 pixels of ramp
      const int alpha = edge >= 1 ? 65535 : edge <= 0 ? 0 : int(edge * 65535);
      row[x] = CPixel16(uint16_t(x * 9 + (n & 511)), uint16_t(y * 14 + ((n >> 9) & 511)),
                        uint16_t((x + y) * 5 + ((n >> 18) & 511)), uint16_t(alpha));
    }
  }
  return doc.AddImageLayer(&image, L"object", -1) > 0;
}

class CFixture {
 public:
  static CFixture& Get() {
    static CFixture fixture;
    return fixture;
  }
  bool Ready() const { return m_bReady; }
  CBVDoc& Doc() { return m_doc; }
  const std::wstring& ProjectPath() const { return m_project; }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

 private:
  CFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    m_project = Utf8ToWide(Path("document.vlm"));
    m_bReady = MakeDocument(m_doc);
  }
  ~CFixture() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  CBVDoc m_doc;
  std::string m_folder;
  std::wstring m_project;
  bool m_bReady = false;
};

struct GZIP_FIGURES {
  double compress = -1, decompress = -1;
  uint64_t bytes = 0;
};

// gzip -6 of the layer's raw planes, measured once per process.
const GZIP_FIGURES& Gzip() {
  static const GZIP_FIGURES figures = [] {
    GZIP_FIGURES f;
    CFixture& fixture = CFixture::Get();
    const CTarnholtImage16& image = fixture.Doc().GetLayer(0)->m_Bmp;
    const std::string raw = fixture.Path("planes.raw"), packed = fixture.Path("planes.raw.gz");
    FILE* out = std::fopen(raw.c_str(), "wb");
    if (!out) return f;
    const bool written = std::fwrite(image.m_pBuffer, 1, image.m_nBufferSize, out) == image.m_nBufferSize;
    if (std::fclose(out) != 0 || !written) return f;
    for (int run = 0; run < 3; ++run) {
      const double c = RunSeconds({"gzip", "-6", "-c", raw}, packed);
      const double d = c < 0 ? -1 : RunSeconds({"gzip", "-d", "-c", packed});
      if (c < 0 || d < 0) return GZIP_FIGURES();
      if (f.compress < 0 || c < f.compress) f.compress = c;
      if (f.decompress < 0 || d < f.decompress) f.decompress = d;
    }
    f.bytes = std::filesystem::file_size(packed);
    std::filesystem::remove(raw);
    std::filesystem::remove(packed);
    return f;
  }();
  return figures;
}

void ReportGzip(benchmark::State& state, double oursSeconds, double gzipSeconds, const char* name) {
  const uint64_t ours = std::filesystem::file_size(WideToUtf8(CFixture::Get().ProjectPath()));
  state.counters["bytes"] = double(ours);
  const GZIP_FIGURES& gzip = Gzip();
  if (gzipSeconds < 0 || gzip.bytes == 0) {
    state.SetLabel("gzip not installed");
    return;
  }
  state.counters[std::string(name) + "_ms"] = gzipSeconds * 1000;
  state.counters["gzip_bytes"] = double(gzip.bytes);
  state.counters["ours/gzip"] = oursSeconds / gzipSeconds;
  state.counters["size/gzip"] = double(ours) / double(gzip.bytes);
  state.SetLabel(std::string(name) + " of the raw 16-bit planes");
}

template <class F>
double SecondsPerIteration(benchmark::State& state, F call) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!call()) {
      state.SkipWithError("the project file failed");
      return -1;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / double(state.iterations());
}

void BM_SaveProject(benchmark::State& state) {
  CFixture& fixture = CFixture::Get();
  if (!fixture.Ready()) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  const double ours = SecondsPerIteration(
      state, [&] { return SaveProjectFile(fixture.ProjectPath().c_str(), &fixture.Doc(), nullptr); });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  ReportGzip(state, ours, Gzip().compress, "gzip");
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenProject(benchmark::State& state) {
  CFixture& fixture = CFixture::Get();
  if (!fixture.Ready() || !SaveProjectFile(fixture.ProjectPath().c_str(), &fixture.Doc(), nullptr)) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  CBVDoc doc;
  const double ours =
      SecondsPerIteration(state, [&] { return LoadProjectFile(fixture.ProjectPath().c_str(), &doc, nullptr); });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  ReportGzip(state, ours, Gzip().decompress, "gunzip");
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The resident size now and at its peak since the last reset, in MB, from /proc.
double StatusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024;
  }
  return -1;
}
// Starts the peak over from the present resident size; false when the kernel cannot.
bool ResetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

// The page swap's document: three 24-megapixel layers, and its swap file.
class CSwapFixture {
 public:
  static CSwapFixture& Get() {
    static CSwapFixture fixture;
    return fixture;
  }
  bool Ready() const { return m_bReady; }
  CBVDoc& Doc() { return m_doc; }
  const std::wstring& SwapPath() const { return m_swap; }

 private:
  CSwapFixture() {
    m_swap = Utf8ToWide(CFixture::Get().Path("pagemem.bvtmp"));
    m_bReady = CFixture::Get().Ready() && MakeDocument(m_doc, 1u) && MakeDocument(m_doc, 2u) && MakeDocument(m_doc, 3u);
  }

  CBVDoc m_doc;
  std::wstring m_swap;
  bool m_bReady = false;
};

// libvips saving the same three layers as deflate TIFF files, or copying those back, summed
// over the layers, each the best of three runs; measured once per run.
void ReportVipsLayers(benchmark::State& state, double ours, bool save) {
  CSwapFixture& fixture = CSwapFixture::Get();
  CPeer& peer = CPeer::Get();
  for (int i = 0; i < 3; ++i) {
    const CTarnholtImage16& layer = fixture.Doc().GetLayer(i)->m_Bmp;
    const std::string name = "swap" + std::to_string(i) + ".v";
    if (!PeerReady(state, name, layer.m_pBuffer, layer.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16")) return;
  }
  // Summed over the layers; negative when a run failed.
  auto total = [&](bool tiffsave) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      const std::string name = peer.Path("swap" + std::to_string(i));
      const double s = tiffsave ? BestSeconds({"vips", "tiffsave", name + ".v", name + ".tif", "--compression", "deflate"})
                                : BestSeconds({"vips", "copy", name + ".tif", peer.Path("back.v")});
      if (s < 0) return -1.0;
      sum += s;
    }
    return sum;
  };
  static const double saveSeconds = total(true);
  static const double loadSeconds = saveSeconds > 0 ? total(false) : -1;
  ReportVipsSeconds(state, ours, save ? saveSeconds : loadSeconds);
}

// Times one swap direction per iteration; prepare, untimed, puts the document where the call
// expects it. Records the peak resident size of the timed calls.
template <class P, class F>
double SecondsPerSwap(benchmark::State& state, P prepare, F call) {
  double total = 0, peak = 0, growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool prepared = prepare();
    const double before = StatusMB("VmRSS:");
    const bool peakReset = ResetPeak();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const bool done = call();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!prepared || !done) {
      state.SkipWithError("the swap file failed");
      return -1;
    }
    if (peakReset) {
      const double hwm = StatusMB("VmHWM:");
      peak = std::max(peak, hwm);
      growth = std::max(growth, hwm - before);
    }
  }
  if (peak > 0) {
    state.counters["peak_MB"] = peak;
    state.counters["peak_growth_MB"] = growth;
  }
  return total / double(state.iterations());
}

// What leaving a page does with its document: the swap file written, then the document freed.
void BM_SwapOut(benchmark::State& state) {
  CSwapFixture& fixture = CSwapFixture::Get();
  if (!fixture.Ready()) return state.SkipWithError("out of memory or no temporary folder");
  CBVDoc doc;
  const wchar_t* path = fixture.SwapPath().c_str();
  const double ours = SecondsPerSwap(
      state, [&] { return doc.DuplicateFrom(&fixture.Doc()); },
      [&] {
        if (!WritePageSwapFile(path, &doc)) return false;
        doc.Free();
        return true;
      });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * 3 * kWidth * kHeight);
  state.counters["bytes"] = double(std::filesystem::file_size(WideToUtf8(fixture.SwapPath())));
  ReportVipsLayers(state, ours, true);
}
BENCHMARK(BM_SwapOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What showing the page again does: the document read back from its swap file.
void BM_SwapIn(benchmark::State& state) {
  CSwapFixture& fixture = CSwapFixture::Get();
  if (!fixture.Ready() || !WritePageSwapFile(fixture.SwapPath().c_str(), &fixture.Doc())) {
    return state.SkipWithError("out of memory or no temporary folder");
  }
  CBVDoc doc;
  const double ours = SecondsPerSwap(
      state,
      [&] {
        doc.Free();
        return true;
      },
      [&] { return ReadPageSwapFile(fixture.SwapPath().c_str(), &doc) && doc.GetLayerCount() == 3; });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * 3 * kWidth * kHeight);
  ReportVipsLayers(state, ours, false);
}
BENCHMARK(BM_SwapIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
