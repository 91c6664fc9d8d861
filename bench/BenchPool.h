#pragma once
// The helper pool of benchmark runs: a scope that installs nHelpers threads (0 runs every band on
// the calling thread) as the algorithm thread's pool, and the main of a benchmark program that
// uses one (the helpers are wxThreads, which need the library initialised).
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "AlgorithmThread.h"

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
