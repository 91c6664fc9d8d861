#pragma once
// A console reporter that keeps each benchmark's time and prints, after the table, our time
// over a peer's for pairs measured in the same run. Of a benchmark's repetitions it keeps the
// fastest: what a neighbour's burst on the machine added to the others is not the code's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (ours, peer) benchmark names.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        const auto [kept, first] = m_ms.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
        if (!first) kept->second = std::min(kept->second, run.GetAdjustedRealTime());
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const auto& [ours, peer] : m_pairs) {
      const auto a = m_ms.find(ours), b = m_ms.find(peer);
      if (a == m_ms.end() || b == m_ms.end()) continue;
      std::printf("%-20s %8.1f ms   %-20s %8.1f ms   ratio %.2f\n", ours.c_str(), a->second, peer.c_str(),
                  b->second, a->second / b->second);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_pairs;
  std::map<std::string, double> m_ms;
};
