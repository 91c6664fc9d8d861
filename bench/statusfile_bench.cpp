// Rewriting the crash-recovery status file, which the user-interface thread does after every
// history step: 10 open documents of 100 steps each (about 1.2 MB). The whole write (encoding,
// a sibling file, fsync and rename) beside the encoding alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "StatusFile.h"
#include "StorageBench.h"
#include "WideString.h"

namespace {
// Builds a fixed set of step histories in memory, then times either writing them to a status file
// in the benchmark's own folder or only encoding them. Both benchmarks build the same data before
// their timed loops, so the setup is not measured. One vector owns the histories, and the code
// under test receives a second vector of plain pointers to them.
constexpr int kDocuments = 10, kSteps = 100;

std::vector<std::unique_ptr<CBVHistory>> MakeHistories(const CBenchFolder& folder) {
  std::vector<std::unique_ptr<CBVHistory>> histories;
  for (int d = 0; d < kDocuments; ++d) {
    auto history = std::make_unique<CBVHistory>();
    const std::wstring path = Utf8ToWide(folder.Path("his" + std::to_string(d) + ".bvtmp"));
    std::copy(path.begin(), path.end(), history->m_szTempFile);
    for (int s = 0; s < kSteps; ++s) {
      HIS_HEAD step;
      step.szLabel[0] = L'x';
      // Steps lie end to end: step 3 starts at 12288 and its 4096 bytes end at 16384, where step 4
      // starts.
      step.nOffset = uint32_t(s) * 4096;
      step.nSize = 4096;
      step.nType = s ? HIS_HEAD::kLayer : HIS_HEAD::kDocument;
      history->m_rgSteps.push_back(step);
    }
    histories.push_back(std::move(history));
  }
  return histories;
}

// The pointers are borrowed, so the owning vector must outlive the view.
std::vector<const CBVHistory*> View(const std::vector<std::unique_ptr<CBVHistory>>& histories) {
  std::vector<const CBVHistory*> view;
  for (const auto& h : histories) view.push_back(h.get());
  return view;
}

void BM_StatusFileRewrite(benchmark::State& state) {
  CBenchFolder folder;
  const auto histories = MakeHistories(folder);
  const std::vector<const CBVHistory*> view = View(histories);
  const std::string path = folder.Path(kStatusFileName);
  for (auto _ : state) {
    if (!WriteStatusFile(path, view)) state.SkipWithError("the status file could not be written");
  }
  // Encoded once more after the timed loop, just for its size, which holds for each iteration
  // because the histories do not change.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(EncodeStatusFile(view).size()));
}
// Wall time, since a thread waiting in fsync uses little processor time.
BENCHMARK(BM_StatusFileRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatusFileEncode(benchmark::State& state) {
  CBenchFolder folder;
  const auto histories = MakeHistories(folder);
  const std::vector<const CBVHistory*> view = View(histories);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeStatusFile(view));
}
BENCHMARK(BM_StatusFileEncode)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
