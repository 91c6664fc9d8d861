// Saving and opening a 24-megapixel (6000 x 4000) 16-bit document with alpha as a project
// file, the way the save dialog and the shell do it (the safe replace and its sync included),
// beside gzip -6 of the same raw 16-bit planes when gzip is installed (never required).
// gzip_ms and gunzip_ms are its best of three runs, gzip_bytes its output; ours/gzip and
// size/gzip put our time and size over its.
//
// Saving and opening the selections of a 24-megapixel canvas as a project file: the object's
// selection and, as a selection command leaves it, the one it replaced kept as a saved
// selection; no layer, so that the figures are the selections' alone. Beside gzip -6 of the
// same raw bytes, as above.
//
// Swapping a hidden edit page's three-layer 24-megapixel document out (swap file written, then
// the document freed) and in (read back), with the edit page's own calls, beside
// "vips tiffsave --compression deflate" of the same three layers and "vips copy" of those TIFF
// files back (BenchPeer.h; when libvips-tools is installed). peak_MB is the process's peak
// resident size during the call, peak_growth_MB that peak over the resident size before it.
//
// Records are compressed and decompressed on every processor the process may run on: pin the
// run (taskset -c 2-9 for 8) and read the count in the helpers column.
//
//   build/bench/payload_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchPeer.h"
#include "CPU.h"
#include "DocumentRecord.h"
#include "StorageBench.h"
#include "WideString.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

using RAW_PARTS = std::vector<std::pair<const void*, size_t>>;

// A photo-like layer with an extracted object's alpha, added on top; seeds give other noise.
bool MakeDocument(CBVDoc& doc, uint32_t seed = kObjectPhotoSeed) {
  CTarnholtImage16 image;
  return MakeObjectPhoto(&image, kWidth, kHeight, seed) && doc.AddImageLayer(&image, L"object", -1) > 0;
}

bool MakeLayerDocument(CBVDoc& doc) { return MakeDocument(doc); }
RAW_PARTS LayerBytes(const CBVDoc& doc) {
  const CTarnholtImage16& image = doc.GetLayer(0)->m_Bmp;
  return {{image.m_pBuffer, image.m_nBufferSize}};
}

// The object's selection from the photo's alpha (255 inside, a ramp of about 30 pixels, 0
// outside), and the object's core, where the alpha is opaque, kept as a saved selection cropped
// to its bounds, as the page keeps one; no layer.
bool MakeSelections(CBVDoc& doc) {
  CTarnholtImage16 photo;
  if (!MakeObjectPhoto(&photo, kWidth, kHeight) || !doc.m_Selection.Create(kWidth, kHeight)) return false;
  doc.m_sizeCavas = Size(kWidth, kHeight);
  uint32_t left = kWidth, top = kHeight, right = 0, bottom = 0;
  for (uint32_t y = 0; y < uint32_t(kHeight); ++y) {
    for (uint32_t x = 0; x < uint32_t(kWidth); ++x) {
      const uint16_t a = photo.GetBuffer(x, y)->a;
      doc.m_Selection.Set(x, y, uint8_t(a >> 8));
      if (a != 65535) continue;
      left = std::min(left, x), top = std::min(top, y);
      right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
    }
  }
  wxSharedPtr<SEL_MASK> core(new SEL_MASK);
  if (right <= left || !core->m_Mask.Create(right - left, bottom - top)) return false;
  for (uint32_t y = top; y < bottom; ++y) {
    for (uint32_t x = left; x < right; ++x) core->m_Mask.Set(x - left, y - top, photo.GetBuffer(x, y)->a == 65535 ? 255 : 0);
  }
  std::wcscpy(core->m_szName, L"Lastarea");
  core->m_ptOffset = Point(int(left), int(top));
  core->m_sizeCanvas = doc.m_sizeCavas;
  doc.m_rgpSelMasks.push_back(core);
  return true;
}
RAW_PARTS SelectionBytes(const CBVDoc& doc) {
  const CChannel8 &selection = doc.m_Selection, &core = doc.m_rgpSelMasks[0]->m_Mask;
  return {{selection.m_pBuffer, selection.m_nBufferSize}, {core.m_pBuffer, core.m_nBufferSize}};
}

// A document made once per process, its project file in a private folder, and gzip -6 of the
// raw bytes its records hold, measured once.
class CFixture {
 public:
  static CFixture& Layer() {
    static CFixture fixture(MakeLayerDocument, LayerBytes, "the raw 16-bit planes");
    return fixture;
  }
  static CFixture& Selections() {
    static CFixture fixture(MakeSelections, SelectionBytes, "the raw selections");
    return fixture;
  }
  bool Ready() const { return m_bReady; }
  CBVDoc& Doc() { return m_doc; }
  const std::wstring& ProjectPath() const { return m_project; }
  const char* RawName() const { return m_pRawName; }
  const GZIP_FIGURES& Gzip() {
    if (!m_bGzipMeasured) m_gzip = MeasureGzip(m_folder.Path("raw"), 6, m_fnRaw(m_doc));
    m_bGzipMeasured = true;
    return m_gzip;
  }

 private:
  CFixture(bool (*make)(CBVDoc&), RAW_PARTS (*raw)(const CBVDoc&), const char* rawName)
      : m_fnRaw(raw), m_pRawName(rawName) {
    if (!m_folder.Ready()) return;
    m_project = Utf8ToWide(m_folder.Path("document.vlm"));
    m_bReady = make(m_doc);
  }

  CBenchFolder m_folder;
  CBVDoc m_doc;
  std::wstring m_project;
  RAW_PARTS (*m_fnRaw)(const CBVDoc&);
  const char* m_pRawName;
  GZIP_FIGURES m_gzip;
  bool m_bGzipMeasured = false;
  bool m_bReady = false;
};

void ReportGzip(benchmark::State& state, CFixture& fixture, double oursSeconds, bool save) {
  const uint64_t ours = std::filesystem::file_size(WideToUtf8(fixture.ProjectPath()));
  state.counters["bytes"] = double(ours);
  state.counters["helpers"] = ProcessorCount();
  const GZIP_FIGURES& gzip = fixture.Gzip();
  const double gzipSeconds = save ? gzip.compress : gzip.decompress;
  if (gzipSeconds < 0 || gzip.bytes == 0) {
    state.SetLabel("gzip not installed");
    return;
  }
  const std::string name = save ? "gzip" : "gunzip";
  state.counters[name + "_ms"] = gzipSeconds * 1000;
  state.counters["gzip_bytes"] = double(gzip.bytes);
  state.counters["ours/gzip"] = oursSeconds / gzipSeconds;
  state.counters["size/gzip"] = double(ours) / double(gzip.bytes);
  state.SetLabel(name + " of " + fixture.RawName());
}

void SaveProject(benchmark::State& state, CFixture& fixture) {
  if (!fixture.Ready()) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  const double ours = SecondsPerIteration(state, "the project file failed", [&] {
    return SaveProjectFile(fixture.ProjectPath().c_str(), &fixture.Doc(), nullptr);
  });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  ReportGzip(state, fixture, ours, true);
}

void OpenProject(benchmark::State& state, CFixture& fixture) {
  if (!fixture.Ready() || !SaveProjectFile(fixture.ProjectPath().c_str(), &fixture.Doc(), nullptr)) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  CBVDoc doc;
  const double ours = SecondsPerIteration(state, "the project file failed", [&] {
    return LoadProjectFile(fixture.ProjectPath().c_str(), &doc, nullptr);
  });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  ReportGzip(state, fixture, ours, false);
}

void BM_SaveProject(benchmark::State& state) { SaveProject(state, CFixture::Layer()); }
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenProject(benchmark::State& state) { OpenProject(state, CFixture::Layer()); }
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveSelections(benchmark::State& state) { SaveProject(state, CFixture::Selections()); }
BENCHMARK(BM_SaveSelections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenSelections(benchmark::State& state) { OpenProject(state, CFixture::Selections()); }
BENCHMARK(BM_OpenSelections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    m_swap = Utf8ToWide(m_folder.Path("pagemem.bvtmp"));
    // The swap file is one the temporary-file service made before it is written.
    m_bReady = m_folder.Ready() && bool(std::ofstream(m_folder.Path("pagemem.bvtmp"))) && MakeDocument(m_doc, 1u) && MakeDocument(m_doc, 2u) && MakeDocument(m_doc, 3u);
  }

  CBenchFolder m_folder;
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
      const double s = tiffsave
                           ? BestSeconds({"vips", "tiffsave", name + ".v", name + ".tif", "--compression", "deflate"})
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
