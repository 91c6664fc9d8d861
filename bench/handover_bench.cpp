// The hand-over's two big-image paths:
//
//   smart_extend/<MP>: SmartExtend as a background effect runs it, on a 12- and a 24-megapixel
//     layer (a textured photo) with an elliptical object over 20 % of it: the copy, the mask grown
//     by 2 pixels and the fill. The whole time the window stays blocked under the wait cursor
//     (over a second at 12 MP means it belongs under a progress box). thread_ms, the processor
//     time of the calling thread, is the figure a quiet machine would show.
//   exchange_read/24, exchange_write/24: reading and writing a 24-megapixel 4-channel exchange
//     file (192 MB) in the private temporary folder, with the sample conversions; the write goes
//     through the safe replace (synced before the rename). MB/s beside each.
//   plain_read/24, plain_write/24: the same bytes read and written (and synced) without any
//     conversion: the disk's share of the figures above.
//
//   build/bench/handover_bench
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ExtractionHandOver.h"
#include "Folders.h"
#include "ImageCore.h"
#include "PluginExchange.h"

namespace {

Size SizeFor(int megapixels) { return megapixels == 24 ? Size(6000, 4000) : Size(4000, 3000); }

void Photo(CTarnholtImage16* image, Size size) {
  image->Create(uint32_t(size.width), uint32_t(size.height));
  for (int y = 0; y < size.height; ++y) {
    CPixel16* row = image->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < size.width; ++x) {
      const double t = std::sin(x * 0.05) * std::cos(y * 0.07);
      row[x] = CPixel16(uint16_t(20000 + 9000 * t), uint16_t(26000 + 5000 * std::sin((x + y) * 0.02)),
                        uint16_t(18000 + ((x * 7 + y * 13) % 97) * 60), 65535);
    }
  }
}

// An ellipse over 20 % of the picture, 255 inside.
void Object(CChannel8* mask, Size size) {
  mask->Create(uint32_t(size.width), uint32_t(size.height));
  const double a = size.width * 0.2523, b = size.height * 0.2523;  // pi a b = 0.2 w h
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const double dx = (x - size.width / 2.0) / a, dy = (y - size.height / 2.0) / b;
      mask->Set(uint32_t(x), uint32_t(y), dx * dx + dy * dy <= 1 ? 255 : 0);
    }
}

// This thread's processor time: on a busy machine the wall time grows, this does not.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SmartExtend(benchmark::State& state) {
  InitImageCore();
  const Size size = SizeFor(int(state.range(0)));
  CTarnholtImage16 layer;
  CChannel8 mask;
  Object(&mask, size);
  for (auto _ : state) {
    Photo(&layer, size);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadSeconds();
    const bool done = SmartExtend(&layer, &mask);
    state.SetIterationTime(Seconds(start));
    state.counters["thread_ms"] = (ThreadSeconds() - cpu) * 1e3;
    if (!done) state.SkipWithError("smart extend failed");
  }
}
BENCHMARK(BM_SmartExtend)->Name("smart_extend")->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1);

std::string BenchFile() { return PrivateTempFolder() + "/handover-bench.exchange"; }
constexpr Size k24MP(6000, 4000);
constexpr double kBytes = 9.0 + 6000.0 * 4000 * 8;

void Rate(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["MB/s"] = kBytes / 1e6 / seconds;
}

void BM_ExchangeWrite(benchmark::State& state) {
  InitImageCore();
  CTarnholtImage16 image;
  Photo(&image, k24MP);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!SaveExchangeFile(BenchFile(), &image)) state.SkipWithError("write failed");
    Rate(state, Seconds(start));
  }
}
BENCHMARK(BM_ExchangeWrite)->Name("exchange_write/24")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_ExchangeRead(benchmark::State& state) {
  InitImageCore();
  CTarnholtImage16 image;
  Photo(&image, k24MP);
  for (auto _ : state) {
    if (!SaveExchangeFile(BenchFile(), &image)) state.SkipWithError("write failed");
    CTarnholtImage16 read;
    const auto start = std::chrono::steady_clock::now();
    if (!LoadExchangeFile(BenchFile(), &read, nullptr)) state.SkipWithError("read failed");
    Rate(state, Seconds(start));
  }
}
BENCHMARK(BM_ExchangeRead)->Name("exchange_read/24")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_PlainWrite(benchmark::State& state) {
  const std::vector<uint8_t> bytes(size_t(kBytes), 7);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(BenchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool done = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!done) state.SkipWithError("write failed");
    Rate(state, Seconds(start));
  }
}
BENCHMARK(BM_PlainWrite)->Name("plain_write/24")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_PlainRead(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kBytes));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(BenchFile().c_str(), "rb");
    const bool done = file && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) std::fclose(file);
    if (!done) state.SkipWithError("read failed");
    Rate(state, Seconds(start));
  }
  unlink(BenchFile().c_str());
}
BENCHMARK(BM_PlainRead)->Name("plain_read/24")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
