// What a parallel loop costs beyond its work: a call with an empty body split into n chunks,
//   build/bench/parallel_for_bench
// on the workers that stay (ParallelFor) beside the same call on a thread started and joined for
// every chunk but the caller's, as the loop ran before its workers stayed.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "CPU.h"
#include "ParallelFor.h"

namespace {

void BM_ParallelForEmpty(benchmark::State& state) {
  const int chunks = int(state.range(0));
  const auto body = [](int first, int last) { benchmark::DoNotOptimize(first + last); };
  for (auto _ : state) ParallelFor(0, chunks, chunks, 1, body);
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_ParallelForEmpty)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StartedThreadsEmpty(benchmark::State& state) {
  const int chunks = int(state.range(0));
  const auto body = [](int first, int last) { benchmark::DoNotOptimize(first + last); };
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 1; i < chunks; ++i) threads.emplace_back(body, i, i + 1);
    body(0, 1);
    for (std::thread& thread : threads) thread.join();
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_StartedThreadsEmpty)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
