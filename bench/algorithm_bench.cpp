// The helper pool against OpenMP's parallel loop, on one per-pixel 16-bit kernel:
//   build/bench/algorithm_bench --benchmark_filter=24MP
// Speed-up = the serial figure / the parallel one (real time). The band-run figures show what
// one band run of a 1 MP image costs beyond its pixels, and the page faults a run causes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "Algorithm.h"
#include "AlgorithmThread.h"
#include "BenchPool.h"

namespace {

// A smoothstep contrast curve on each colour channel: a few multiplies per sample, the weight
// of a typical tone adjustment.
inline uint16_t Curve(uint32_t v) {
  const uint64_t s = uint64_t(v) * v >> 16;
  const uint64_t c = s * v >> 16;
  return uint16_t(3 * s - 2 * c);
}

inline void KernelRows(const CTarnholtImage16& in, CTarnholtImage16& out, uint32_t y0, uint32_t y1) {
  const CPixel16* pIn = in.GetBuffer(0, y0);
  CPixel16* pOut = out.GetBuffer(0, y0);
  const size_t n = size_t(y1 - y0) * in.m_nWidth;
  for (size_t i = 0; i < n; ++i) {
    const CPixel16 p = pIn[i];
    pOut[i] = CPixel16(Curve(p.r), Curve(p.g), Curve(p.b), p.a);
  }
}

class CCurveAlgorithm : public CAlgorithm {
 public:
  CCurveAlgorithm() { m_bBandsWriteAlpha = true; }  // the kernel writes all four channels
  bool DoAlgorithm() override { return SplitToTasks(0, 0) && ProcessAllTasks(); }
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    if (m_bEmpty) return true;
    KernelRows(*pTask->pSrcImage, *pTask->pDstImage, 0, pTask->pSrcImage->m_nHeight);
    return true;
  }
  bool m_bEmpty = false;  // bands that do nothing: the framework's own cost
};

struct Images {
  Images(uint32_t w, uint32_t h) {
    src.Create(w, h);
    dst.Create(w, h);
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) src.m_pBuffer[i] = CPixel16(uint16_t(i), uint16_t(i * 7), uint16_t(i * 13), 65535);
  }
  CTarnholtImage16 src;
  CTarnholtImage16 dst;
};

constexpr uint32_t W24 = 6000, H24 = 4000;
constexpr uint32_t W1 = 1000, H1 = 1000;

Images& Big() {
  static Images images(W24, H24);
  return images;
}
Images& Small() {
  static Images images(W1, H1);
  return images;
}

// Minor page faults of the whole process so far.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Pool(benchmark::State& state, Images& images, bool bEmpty) {
  PoolScope pool(int(state.range(0)));
  CCurveAlgorithm algorithm;
  algorithm.m_bEmpty = bEmpty;
  const long faults = PageFaults();
  for (auto _ : state) {
    if (!algorithm.RunSynchronously(&images.src, &images.dst, nullptr)) state.SkipWithError("band run failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * images.src.m_nTotalPixel);
  state.counters["faults_per_run"] = double(PageFaults() - faults) / double(state.iterations());
}

void OpenMP(benchmark::State& state, Images& images) {
  const int threads = int(state.range(0));
  const int height = int(images.src.m_nHeight);
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int y = 0; y < height; ++y) KernelRows(images.src, images.dst, uint32_t(y), uint32_t(y + 1));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * images.src.m_nTotalPixel);
}

void BM_24MP_Serial(benchmark::State& state) {
  Images& images = Big();
  for (auto _ : state) {
    KernelRows(images.src, images.dst, 0, images.src.m_nHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * images.src.m_nTotalPixel);
}
void BM_24MP_Pool(benchmark::State& state) { Pool(state, Big(), false); }
void BM_24MP_OpenMP(benchmark::State& state) { OpenMP(state, Big()); }
void BM_1MP_BandRun_Pool(benchmark::State& state) { Pool(state, Small(), false); }
void BM_1MP_BandRun_EmptyBands(benchmark::State& state) { Pool(state, Small(), true); }
void BM_1MP_OpenMP(benchmark::State& state) { OpenMP(state, Small()); }

BENCHMARK(BM_24MP_Serial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_Pool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24MP_OpenMP)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_1MP_BandRun_Pool)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_1MP_BandRun_EmptyBands)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_1MP_OpenMP)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
