#pragma once
// OpenCV beside our figures in the same process: an operation timed with OpenCV's own threads
// and on one thread, best of three after a warm-up call, and the counters that show those times
// and our ratio to them. Measured once per process and key: a benchmark body runs more than once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include <opencv2/core.hpp>

template <class CALL>
void ReportOpenCv(benchmark::State& state, double oursSeconds, const std::string& key, CALL call) {
  struct FIGURES {
    double all, one;
  };
  static std::map<std::string, FIGURES> measured;
  auto it = measured.find(key);
  if (it == measured.end()) {
    const auto best = [&] {
      call();
      double s = 1e30;
      for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        call();
        s = std::min(s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      return s;
    };
    const int threads = cv::getNumThreads();
    FIGURES f;
    f.all = best();
    cv::setNumThreads(1);
    f.one = best();
    cv::setNumThreads(threads);
    it = measured.emplace(key, f).first;
  }
  state.counters["opencv_ms"] = it->second.all * 1000;
  state.counters["opencv1_ms"] = it->second.one * 1000;
  state.counters["ours/opencv"] = oursSeconds / it->second.all;
  state.counters["ours/opencv1"] = oursSeconds / it->second.one;
}
