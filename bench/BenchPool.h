#pragma once
// The helper pool of benchmark runs: a scope that installs nHelpers threads (0 runs every band on
// the calling thread) as the algorithm thread's pool, and the main of a benchmark program that
// uses one (the helpers are wxThreads, which need the library initialised).
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <string>
#include <utility>
#include <vector>

#include "AlgorithmThread.h"
#include "CPU.h"
#include "RatioReporter.h"

class PoolScope {
 public:
  explicit PoolScope(int nHelpers) : m_pool(nullptr, nullptr, nHelpers) { g_AThread = &m_pool; }
  ~PoolScope() { g_AThread = nullptr; }

 private:
  CAlgorithmThread m_pool;
};

inline int RunPoolBenchmarks(int argc, char** argv) {
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The same, with the cores the run may use in the context and, after the table, our time over
// the other's for each pair of benchmark names (one helper over eight, ours over a peer's).
inline int RunPoolBenchmarks(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("cores", std::to_string(ProcessorCount()));
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
