// Decoding a 24-megapixel JPEG at full size and DC-only (1/8 scale), beside libjpeg-turbo's own
// djpeg at full size and at "-scale 1/8 -dct fast" when djpeg is installed.
//   build/bench/jpeg_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CxFile.h"
#include "CxImage.h"
#include "CxImageJPG.h"
#include "RatioReporter.h"

extern char** environ;

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

std::string g_testFile;

// A photograph-like test picture: soft gradients and a little grain, encoded once.
const std::string& TestFile() {
  if (g_testFile.empty()) {
    CxImage image;
    image.Create(kWidth, kHeight, 24);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = image.GetBits(y);
      for (uint32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 28) - 8;
        const double fx = double(x) / kWidth, fy = double(y) / kHeight;
        row[3 * x] = uint8_t(std::clamp(int(90 + 80 * std::sin(9 * fx + 4 * fy)) + grain, 0, 255));
        row[3 * x + 1] =
            uint8_t(std::clamp(int(120 + 90 * std::cos(7 * fy - 3 * fx)) + grain, 0, 255));
        row[3 * x + 2] =
            uint8_t(std::clamp(int(140 + 100 * std::sin(13 * fx * fy)) + grain, 0, 255));
      }
    }
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("velmora_jpeg_bench_" + std::to_string(getpid()) + ".jpg"))
                                 .string();
    if (!image.Save(file.c_str(), CXIMAGE_FORMAT_JPG)) std::abort();
    g_testFile = file;
  }
  return g_testFile;
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs the program without a shell and waits for it.
void Run(const std::vector<std::string>& args, benchmark::State& state) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError("djpeg failed");
}

void BM_DecodeFull(benchmark::State& state) {
  const std::string& file = TestFile();
  for (auto _ : state) {
    CxImage image;
    if (!image.Load(file.c_str(), CXIMAGE_FORMAT_JPG)) state.SkipWithError(image.GetLastError());
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

void BM_DecodeDCOnly(benchmark::State& state) {
  const std::string& file = TestFile();
  for (auto _ : state) {
    CxIOFile in;
    CxImageJPG image;
    if (!in.Open(file.c_str(), "rb") || !image.DecodeDCOnly(&in))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

void BM_Djpeg(benchmark::State& state) {
  const std::string djpeg = FindProgram("djpeg");
  for (auto _ : state) Run({djpeg, "-outfile", "/dev/null", TestFile()}, state);
}

void BM_DjpegScale8Fast(benchmark::State& state) {
  const std::string djpeg = FindProgram("djpeg");
  for (auto _ : state)
    Run({djpeg, "-scale", "1/8", "-dct", "fast", "-outfile", "/dev/null", TestFile()}, state);
}

}  // namespace

BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDCOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!FindProgram("djpeg").empty()) {
    benchmark::RegisterBenchmark("BM_Djpeg", BM_Djpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_DjpegScale8Fast", BM_DjpegScale8Fast)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_DecodeFull", "BM_Djpeg"}, {"BM_DecodeDCOnly", "BM_DjpegScale8Fast"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  if (!g_testFile.empty()) std::remove(g_testFile.c_str());
  benchmark::Shutdown();
  return 0;
}
