// Recording and undoing mask steps on a 24-megapixel (6000 x 4000) working image with the
// keep/drop page's three channels: a full step, a whole-image step, a 512 x 512 rectangle and
// one channel. bytes is what one step adds to the history file. Beside each, gzip -1 of the
// same raw bytes when gzip is installed (never required): gzip_ms (or gunzip_ms for undo) is
// its best of three runs, gzip_bytes its output; ours/gzip and size/gzip put ours over its.
//
// Undo times GotoStep to a step of that kind, which is what Undo runs: the replay from the
// nearest full or whole-image step up to it.
//
// Whole images and channels are compressed and decompressed on every processor the process
// may run on: pin the run (taskset -c 2-9 for 8) and read the count in the helpers column.
//
//   build/bench/mask_history_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CPU.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "StorageBench.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr int kRestart = 255;
const Rect kPatch(2000, 1500, 512, 512);

enum STEP { STEP_FULL, STEP_WHOLE, STEP_RECT, STEP_CHANNEL };
const char* const kStepNames[] = {"full", "whole image", "512 x 512", "one channel"};

// The object photo, the keep and boundary channels inside and outside its alpha ramp, and a
// few stroke marks.
bool MakeDocument(CMaskDoc& doc) {
  CTarnholtImage16 image;
  if (!MakeObjectPhoto(&image, kWidth, kHeight)) return false;
  if (!doc.Create(&image) || !doc.PrepareMask(3)) return false;
  for (const wxSharedPtr<CChannel8>& channel : doc.m_rgpChannels) {
    if (!channel->Create(kWidth, kHeight)) return false;
  }
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const uint16_t a = doc.m_Image.m_pBuffer[i].a;
    doc.m_rgpChannels[0]->m_pBuffer[i] = a == 65535 ? 255 : 0;
    doc.m_rgpChannels[1]->m_pBuffer[i] = a > 0 ? 255 : 0;
    const uint32_t x = i % kWidth, y = i / kWidth;
    doc.m_rgpChannels[2]->m_pBuffer[i] = (y % 400 < 12 && x % 1000 < 700) ? uint8_t(1 + (x / 1000) % 3) : 0;
  }
  return true;
}

// The run's folder and document, made once.
struct FIXTURE {
  FIXTURE() {
    // The history's temporary files go to the run's folder, not the user's.
    bReady = folder.Ready() && setenv("XDG_CACHE_HOME", folder.Path("cache").c_str(), 1) == 0 && MakeDocument(doc);
  }
  CBenchFolder folder;
  CMaskDoc doc;
  bool bReady = false;
};

FIXTURE& Fixture() {
  static FIXTURE fixture;
  return fixture;
}

// The raw bytes a step of that kind stores.
std::vector<std::pair<const void*, size_t>> RawBytes(STEP step) {
  CMaskDoc& doc = Fixture().doc;
  const CTarnholtImage16& image = doc.m_Image;
  std::vector<std::pair<const void*, size_t>> parts;
  if (step == STEP_RECT) {
    for (int y = kPatch.GetTop(); y < kPatch.GetBottom(); ++y) {
      parts.emplace_back(image.GetBuffer(uint32_t(kPatch.x), uint32_t(y)), size_t(kPatch.width) * sizeof(CPixel16));
    }
    return parts;
  }
  if (step != STEP_CHANNEL) parts.emplace_back(image.m_pBuffer, image.m_nBufferSize);
  for (const wxSharedPtr<CChannel8>& channel : doc.m_rgpChannels) {
    if (step == STEP_FULL || channel == doc.m_rgpChannels[0]) {
      parts.emplace_back(channel->m_pBuffer, channel->m_nBufferSize);
    }
  }
  return parts;
}

// gzip -1 of a step's raw bytes, measured once per process and kind.
const GZIP_FIGURES& Gzip(STEP step) {
  static std::map<STEP, GZIP_FIGURES> measured;
  auto it = measured.find(step);
  if (it == measured.end()) {
    it = measured.emplace(step, MeasureGzip(Fixture().folder.Path("step.raw"), 1, RawBytes(step))).first;
  }
  return it->second;
}

void Report(benchmark::State& state, STEP step, double oursSeconds, uint64_t bytes, bool undo) {
  state.counters["bytes"] = double(bytes);
  state.counters["helpers"] = ProcessorCount();
  const GZIP_FIGURES& gzip = Gzip(step);
  const double gzipSeconds = undo ? gzip.decompress : gzip.compress;
  if (gzipSeconds < 0 || gzip.bytes == 0) {
    state.SetLabel(std::string(kStepNames[step]) + ", gzip not installed");
    return;
  }
  state.counters[undo ? "gunzip_ms" : "gzip_ms"] = gzipSeconds * 1000;
  state.counters["gzip_bytes"] = double(gzip.bytes);
  state.counters["ours/gzip"] = oursSeconds / gzipSeconds;
  state.counters["size/gzip"] = double(bytes) / double(gzip.bytes);
  state.SetLabel(kStepNames[step]);
}

bool Record(CMaskHistory& history, STEP step) {
  switch (step) {
    case STEP_FULL: return history.Backup(0, L"mask", 0, nullptr);
    case STEP_WHOLE: return history.Backup(2, L"mask", 0, nullptr);
    case STEP_RECT: return history.Backup(1, L"hisMaskPaint", 0, &kPatch);
    case STEP_CHANNEL: return history.Backup(3, L"polygon", 0, nullptr);
  }
  return false;
}

void BM_Backup(benchmark::State& state) {
  const STEP step = STEP(state.range(0));
  FIXTURE& fixture = Fixture();
  CMaskHistory history;
  if (!fixture.bReady || !history.Create(&fixture.doc) || !history.Backup(kRestart, L"start", 0, nullptr)) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  // Three recordings stay below every promotion, so each is stored as the kind asked for.
  const double ours = SecondsPerIteration(state, "the history failed", [&] { return Record(history, step); });
  if (ours < 0) return;
  Report(state, step, ours, history.m_rgIndex.back().nSize, false);
}
BENCHMARK(BM_Backup)->DenseRange(STEP_FULL, STEP_CHANNEL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Undo(benchmark::State& state) {
  const STEP step = STEP(state.range(0));
  FIXTURE& fixture = Fixture();
  CMaskHistory history;
  if (!fixture.bReady || !history.Create(&fixture.doc) || !history.Backup(kRestart, L"start", 0, nullptr) ||
      !Record(history, step)) {
    state.SkipWithError("out of memory or no temporary folder");
    return;
  }
  const double ours = SecondsPerIteration(state, "the history failed", [&] { return history.GotoStep(1); });
  if (ours < 0) return;
  Report(state, step, ours, history.m_rgIndex.back().nSize, true);
}
BENCHMARK(BM_Undo)->DenseRange(STEP_FULL, STEP_CHANNEL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
