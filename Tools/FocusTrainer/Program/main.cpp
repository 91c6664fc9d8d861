// velmora-focus-trainer: trains the focus network on synthetic defocus and writes its ".nnm"
// file, or scores an existing file on the held-out set.
//   velmora-focus-trainer --out FILE [--from FILE] [--seed N] [--steps N] [--patch N] [--maps N]
//                         [--layers N] [--speed F] [--radius-power F] [--threads N] [--report N]
//   velmora-focus-trainer --score FILE
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ColorSpace.h"
#include "FocusTrainer.h"
#include "WideString.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: velmora-focus-trainer --out FILE [--from FILE] [--seed N] [--steps N] [--patch N]\n"
               "                             [--maps N] [--layers N] [--speed F] [--radius-power F]\n"
               "                             [--threads N] [--report N]\n"
               "       velmora-focus-trainer --score FILE\n");
  return 2;
}

// Keeps the convolutions' threads to n of the processors this process may use.
void LimitThreads(int n) {
  cpu_set_t set, chosen;
  if (n < 1 || sched_getaffinity(0, sizeof set, &set) != 0) return;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof chosen, &chosen);
}

bool PrintScores(const CNeuralNetwork& network) {
  std::printf("radius  input dB  result dB  gain dB\n");
  for (float radius : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
    FOCUS_SCORE score;
    if (!ScoreFocusNetwork(network, radius, 24, 96, &score)) return false;
    std::printf("%6.1f  %8.2f  %9.2f  %7.2f\n", radius, score.fBlurred, score.fResult, score.fResult - score.fBlurred);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  InitImageCore();
  FOCUS_TRAINING settings;
  std::string out, score, from;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--out") out = value;
    else if (arg == "--score") score = value;
    else if (arg == "--seed") settings.nSeed = uint32_t(std::strtoul(value, nullptr, 10));
    else if (arg == "--steps") settings.nSteps = std::atoi(value);
    else if (arg == "--patch") settings.nPatch = std::atoi(value);
    else if (arg == "--maps") settings.nMaps = std::atoi(value);
    else if (arg == "--layers") settings.nLayers = std::atoi(value);
    else if (arg == "--speed") settings.fLearningSpeed = float(std::atof(value));
    else if (arg == "--threads") threads = std::atoi(value);
    else if (arg == "--report") settings.nReportEvery = std::atoi(value);
    else if (arg == "--radius-power") settings.fRadiusPower = float(std::atof(value));
    else if (arg == "--from") from = value;
    else return Usage();
  }
  LimitThreads(threads);
  CNeuralNetwork network;
  if (!score.empty()) {
    if (!network.Load(Utf8ToWide(score).c_str())) {
      std::fprintf(stderr, "cannot read %s\n", score.c_str());
      return 1;
    }
    return PrintScores(network) ? 0 : 1;
  }
  if (out.empty() || settings.nSteps < 1 || settings.nPatch < 1) return Usage();
  if (!from.empty()) {
    // Training goes on from an earlier run's file with these settings' data and speeds.
    if (!network.Load(Utf8ToWide(from).c_str())) {
      std::fprintf(stderr, "cannot read %s\n", from.c_str());
      return 1;
    }
  } else if (!CreateFocusNetwork(&network, settings)) {
    std::fprintf(stderr, "cannot build a network of that shape\n");
    return 1;
  }
  std::printf("shrink %d, %d weights per pixel\n", network.GetCNNImageShrink(), network.GetComplexLevel());
  const auto start = std::chrono::steady_clock::now();
  const bool trained = TrainFocusNetwork(&network, settings, [&](int step, double psnr) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("step %7d  train %.2f dB  %.0f s\n", step, psnr, seconds);
    std::fflush(stdout);
  });
  if (!trained || !network.Save(Utf8ToWide(out).c_str())) {
    std::fprintf(stderr, "training or writing %s failed\n", out.c_str());
    return 1;
  }
  return PrintScores(network) ? 0 : 1;
}
