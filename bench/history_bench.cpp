// Recording and replaying undo steps of a 24-megapixel (6000 x 4000) 16-bit document of three
// layers: a whole-document step, a one-layer step and a 1000 x 1000 rectangle step; and how soon
// after a 12 MP photo's rotation the status file lists the step (what a crash then keeps); and
// what a photo's first step keeps before the program changes the photo's file. The
// one-layer figures stand beside libvips writing the same layer as a deflate-compressed TIFF
// and reading it back, when vips is installed. The history's file lives in a private folder.
// Image records are compressed and decompressed on every processor the process may run on:
// pin the run (taskset -c 2-9 for 8) and read the count in the helpers column.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BVDoc.h"
#include "BVHistory.h"
#include "BenchFolder.h"
#include "CPU.h"
#include "BenchPeer.h"
#include "CameraJpeg.h"
#include "ColorSpace.h"
#include "Folders.h"
#include "GlobalData.h"
#include "RatioReporter.h"
#include "RecordStream.h"
#include "SimpleTransform.h"
#include "StatusFile.h"
#include "WideString.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;
const Rect kRect(2500, 1500, 1000, 1000);
constexpr double kMB = 1024.0 * 1024.0;

// Steps 0 (whole document), 1 (layer 1) and 2 (a rectangle of layer 1) recorded; the
// benchmarks that record go back to step 2 first, so the file stays the same size.
struct BENCH_HISTORY {
  CBVDoc doc;
  CBVHistory history;
  bool bReady = false;
};

// The temporary folder the history uses, instead of the user's own cache, called once; the
// program's data lets go of it before it is removed at exit.
void UsePrivateCache() {
  static const CBenchFolder folder;
  if (!folder.Ready()) return;
  folder.HoldProgramData();
  std::atexit([] { g_Data.Free(); });
}

bool AddPhotoLayer(CBVDoc& doc, uint32_t seed) {
  CTarnholtImage16 image;
  if (!image.Create(kWidth, kHeight)) return false;
  for (uint32_t y = 0; y < uint32_t(kHeight); ++y) {
    CPixel16* row = image.GetBuffer(0, y);
    for (uint32_t x = 0; x < uint32_t(kWidth); ++x) {
      const uint32_t d = Detail(x + seed, y);
      // Smooth ramps with a little noise, and coverage that is not all opaque.
      row[x] = CPixel16(uint16_t(x * 10 + (d & 0xFF)), uint16_t(y * 16 + (d >> 8 & 0xFF)),
                        uint16_t((x + y) * 6 + (d >> 16 & 0xFF)), uint16_t(seed == 0 ? 65535 : (x * 11) & 0xFFFF));
    }
  }
  return doc.AddImageLayer(&image, L"layer", -1) > 0;
}

BENCH_HISTORY& Shared() {
  static BENCH_HISTORY* shared = [] {
    UsePrivateCache();
    auto* b = new BENCH_HISTORY;
    b->bReady = AddPhotoLayer(b->doc, 0) && AddPhotoLayer(b->doc, 1) && AddPhotoLayer(b->doc, 2) &&
                b->history.Create(&b->doc) && b->history.Backup(255, -1, L"open", false, 0, nullptr, 0) &&
                b->history.Backup(12, 1, L"layer", false, 0, nullptr, 0) &&
                b->history.Backup(13, 1, L"rect", false, 16, reinterpret_cast<const unsigned char*>(&kRect), 0);
    return b;
  }();
  return *shared;
}

double LayerBytes() { return double(kWidth) * kHeight * sizeof(CPixel16); }

void Report(benchmark::State& state, double pixelBytes, double seconds, uint32_t stepSize) {
  state.SetBytesProcessed(int64_t(double(state.iterations()) * pixelBytes));
  state.counters["ms"] = seconds * 1000;
  state.counters["MB/s"] = pixelBytes / kMB / seconds;
  state.counters["step_MB"] = stepSize / kMB;
  state.counters["helpers"] = ProcessorCount();
}

// libvips on the same layer: saving it as deflate TIFF and reading that back, best of three,
// measured once per run.
void ReportVipsLayer(benchmark::State& state, double ours, bool save) {
  BENCH_HISTORY& b = Shared();
  const CTarnholtImage16& layer = b.doc.GetLayer(1)->m_Bmp;
  if (!PeerReady(state, "layer.v", layer.m_pBuffer, layer.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16")) return;
  CPeer& peer = CPeer::Get();
  static const double saveSeconds =
      BestSeconds({"vips", "tiffsave", peer.Path("layer.v"), peer.Path("layer.tif"), "--compression", "deflate"});
  static const double loadSeconds = BestSeconds({"vips", "copy", peer.Path("layer.tif"), peer.Path("back.v")});
  ReportVipsSeconds(state, ours, save ? saveSeconds : loadSeconds);
}

// Seconds per recorded step, each recorded after step 2 again so the file does not grow, and
// below the promotion sum so that a layer step stays one.
template <class F>
double SecondsPerBackup(benchmark::State& state, BENCH_HISTORY& b, F backup) {
  double total = 0;
  for (auto _ : state) {
    b.history.m_nCurStep = 2;
    b.history.m_dChangedArea = 0;
    const auto start = std::chrono::steady_clock::now();
    if (!backup()) {
      state.SkipWithError("Backup failed");
      return 0;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / double(state.iterations());
}

void BM_BackupWholeDocument(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds =
      SecondsPerBackup(state, b, [&] { return b.history.Backup(255, -1, L"all", false, 0, nullptr, 0); });
  if (seconds > 0) Report(state, 3 * LayerBytes(), seconds, b.history.m_rgSteps.back().nSize);
}
BENCHMARK(BM_BackupWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RestoreWholeDocument(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(b.history.RestoreStep(0)); });
  Report(state, 3 * LayerBytes(), seconds, b.history.m_rgSteps[0].nSize);
}
BENCHMARK(BM_RestoreWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BackupLayer(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds =
      SecondsPerBackup(state, b, [&] { return b.history.Backup(12, 1, L"layer", false, 0, nullptr, 0); });
  if (seconds <= 0) return;
  Report(state, LayerBytes(), seconds, b.history.m_rgSteps.back().nSize);
  ReportVipsLayer(state, seconds, true);
}
BENCHMARK(BM_BackupLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RestoreLayer(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(b.history.RestoreStep(1)); });
  Report(state, LayerBytes(), seconds, b.history.m_rgSteps[1].nSize);
  ReportVipsLayer(state, seconds, false);
}
BENCHMARK(BM_RestoreLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BackupRectangle(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds = SecondsPerBackup(state, b, [&] {
    return b.history.Backup(13, 1, L"rect", false, 16, reinterpret_cast<const unsigned char*>(&kRect), 0);
  });
  if (seconds > 0) {
    Report(state, double(kRect.width) * kRect.height * sizeof(CPixel16), seconds, b.history.m_rgSteps.back().nSize);
  }
}
BENCHMARK(BM_BackupRectangle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreRectangle(benchmark::State& state) {
  BENCH_HISTORY& b = Shared();
  if (!b.bReady) return state.SkipWithError("could not set up the history");
  const double seconds = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(b.history.RestoreStep(2)); });
  Report(state, double(kRect.width) * kRect.height * sizeof(CPixel16), seconds, b.history.m_rgSteps[2].nSize);
}
BENCHMARK(BM_RestoreRectangle)->Unit(benchmark::kMillisecond)->UseRealTime();
// From the end of a 12 MP (4000 x 3000) photo's rotation to the status file listing its step,
// as the program records it: the whole document, then the list rewritten. A crash after that
// brings the rotation back.
void BM_RotateStepListed12MP(benchmark::State& state) {
  UsePrivateCache();
  CBVDoc doc;
  CBVHistory history;
  CTarnholtImage16 image;
  if (!image.Create(4000, 3000)) return state.SkipWithError("no memory for the photo");
  for (uint32_t y = 0; y < 3000; ++y) {
    CPixel16* row = image.GetBuffer(0, y);
    for (uint32_t x = 0; x < 4000; ++x) {
      const uint32_t d = Detail(x, y);
      row[x] = CPixel16(uint16_t(x * 16 + (d & 0xFF)), uint16_t(y * 21 + (d >> 8 & 0xFF)), uint16_t((x + y) * 9), 65535);
    }
  }
  const std::string status = PrivateTempFolder() + "/" + kStatusFileName;
  if (doc.AddImageLayer(&image, L"photo", -1) != 1 || !history.Create(&doc) ||
      !history.Backup(255, -1, L"open", false, 0, nullptr, 0) || !WriteStatusFile(status, {&history})) {
    return state.SkipWithError("could not set up the history");
  }
  double total = 0;
  for (auto _ : state) {
    history.m_nCurStep = 0;
    if (!CSimpleTransform().RotateRight(&doc)) return state.SkipWithError("the rotation failed");
    const auto start = std::chrono::steady_clock::now();
    if (!history.Backup(255, -1, L"rotate", true, 2, nullptr, 0) || !WriteStatusFile(status, {&history}))
      return state.SkipWithError("the step was not recorded");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["listed_ms"] = total * 1000 / double(state.iterations());
  state.counters["helpers"] = ProcessorCount();
}
BENCHMARK(BM_RotateStepListed12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A 24 MP JPEG in the private folder, written once; "" when it cannot be.
const std::string& PhotoFile() {
  static const std::string path = [] {
    BENCH_HISTORY& b = Shared();
    CTarnholtImage8 picture;
    const std::string file = PrivateTempFolder() + "/photo.jpg";
    if (!b.bReady || !b.doc.GetLayer(0)->m_Bmp.DitherTo8Bit(&picture, 1)) return std::string();
    const std::string bytes = EncodeJpeg(picture, 92);
    return !bytes.empty() && WriteBytes(file, bytes) ? file : std::string();
  }();
  return path;
}

// The photo opened with its first step naming its file, as the open leaves it.
bool OpenPhotoFile(CBVDoc& doc, CBVHistory& history) {
  return !PhotoFile().empty() && doc.LoadFromFlatFile(Utf8ToWide(PhotoFile()).c_str()) && history.Create(&doc) &&
         history.Backup(HIS_HEAD::kPhotoFile, -1, L"open", false, 0, nullptr, 0) &&
         history.m_rgSteps[0].nType == HIS_HEAD::kPhotoFile;
}

// The first step of a 24 MP photo just opened, on the interface thread: its file named, a second
// link to it beside the history and the thread that reads its digest started; beside the
// photo read again and recorded into the history file, which a whole-document first step costs
// (ratio: ours over that).
void BM_PhotoFirstStep24MP(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CBVDoc>();
    auto history = std::make_unique<CBVHistory>();
    if (PhotoFile().empty() || !doc->LoadFromFlatFile(Utf8ToWide(PhotoFile()).c_str()) || !history->Create(doc.get()))
      return state.SkipWithError("could not open the photo");
    state.ResumeTiming();
    if (!history->Backup(HIS_HEAD::kPhotoFile, -1, L"open", false, 0, nullptr, 0) ||
        history->m_rgSteps[0].nType != HIS_HEAD::kPhotoFile) {
      return state.SkipWithError("the photo's file was not named");
    }
    state.PauseTiming();
    const std::string kept = history->KeptPhotoFile(), steps = WideToUtf8(history->GetTempFileName());
    history.reset();
    unlink(kept.c_str());
    unlink(steps.c_str());
    state.ResumeTiming();
  }
  state.counters["helpers"] = ProcessorCount();
}
BENCHMARK(BM_PhotoFirstStep24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the first step of a 24 MP photo keeps before the program changes the photo's file (a
// save over it, a tag write, a turn, a rename, a delete), on the interface thread: a copy of
// the file, beside what it once took, the photo read again and recorded into the history file
// (ratio: ours over that).
void BM_KeepPhotoFile24MP(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CBVDoc doc;
    CBVHistory history;
    if (!OpenPhotoFile(doc, history)) return state.SkipWithError("could not open the photo");
    state.ResumeTiming();
    if (!history.StorePhotoFile() || history.KeptPhotoFile().empty()) return state.SkipWithError("nothing kept");
    state.PauseTiming();
    unlink(history.KeptPhotoFile().c_str());
    unlink(WideToUtf8(history.GetTempFileName()).c_str());
    state.ResumeTiming();
  }
  state.counters["helpers"] = ProcessorCount();
}
BENCHMARK(BM_KeepPhotoFile24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadAndRecordPhoto24MP(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CBVDoc doc;
    CBVHistory history;
    if (!OpenPhotoFile(doc, history)) return state.SkipWithError("could not open the photo");
    FilePtr file = OpenExistingFile(WideToUtf8(history.GetTempFileName()), true);
    state.ResumeTiming();
    CBVDoc read;
    CRecordWriter writer(file.get());
    if (!file || !read.LoadFromFlatFile(Utf8ToWide(PhotoFile()).c_str()) || !read.Serialize(&writer, false) ||
        !writer.Flush()) {
      return state.SkipWithError("not recorded");
    }
    state.PauseTiming();
    file.reset();
    unlink(WideToUtf8(history.GetTempFileName()).c_str());
    state.ResumeTiming();
  }
  state.counters["helpers"] = ProcessorCount();
}
BENCHMARK(BM_ReadAndRecordPhoto24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitImageCore();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(Pairs{{"BM_KeepPhotoFile24MP", "BM_ReadAndRecordPhoto24MP"},
                                {"BM_PhotoFirstStep24MP", "BM_ReadAndRecordPhoto24MP"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
