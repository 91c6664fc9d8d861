// Saving and opening a 24-megapixel (6000 x 4000) 16-bit document with alpha as a project
// file, the way the save dialog and the shell do it (the safe replace and its sync included),
// beside gzip -6 of the same raw 16-bit planes when gzip is installed (never required).
// gzip_ms and gunzip_ms are its best of three runs, gzip_bytes its output; ours/gzip and
// size/gzip put our time and size over its.
//
//   build/bench/payload_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DocumentRecord.h"
#include "StorageBench.h"
#include "WideString.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

// A photo-like layer with an extracted object's alpha.
bool MakeDocument(CBVDoc& doc) {
  CTarnholtImage16 image;
  return MakeObjectPhoto(&image, kWidth, kHeight) && doc.AddImageLayer(&image, L"object", -1) == 1;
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
  std::string Path(const std::string& name) const { return m_folder.Path(name); }

 private:
  CFixture() {
    if (!m_folder.Ready()) return;
    m_project = Utf8ToWide(Path("document.vlm"));
    m_bReady = MakeDocument(m_doc);
  }

  CBenchFolder m_folder;
  CBVDoc m_doc;
  std::wstring m_project;
  bool m_bReady = false;
};

// gzip -6 of the layer's raw planes, measured once per process.
const GZIP_FIGURES& Gzip() {
  static const GZIP_FIGURES figures = [] {
    CFixture& fixture = CFixture::Get();
    const CTarnholtImage16& image = fixture.Doc().GetLayer(0)->m_Bmp;
    return MeasureGzip(fixture.Path("planes.raw"), 6, {{image.m_pBuffer, image.m_nBufferSize}});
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

void BM_SaveProject(benchmark::State& state) {
  CFixture& fixture = CFixture::Get();
  if (!fixture.Ready()) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  const double ours = SecondsPerIteration(state, "the project file failed", [&] {
    return SaveProjectFile(fixture.ProjectPath().c_str(), &fixture.Doc(), nullptr);
  });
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
  const double ours = SecondsPerIteration(state, "the project file failed", [&] {
    return LoadProjectFile(fixture.ProjectPath().c_str(), &doc, nullptr);
  });
  if (ours < 0) return;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  ReportGzip(state, ours, Gzip().decompress, "gunzip");
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
