// Forward run of a six-layer 3 x 3 convolution stack of 16 to 32 maps, the size of the patch
// filters' networks, on one thread, and training steps of image and fully connected networks. With OpenBLAS present the same stack also runs as im2col
// plus sgemm, and the figures are printed side by side with their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ConvLayer.h"
#include "FlatLayer.h"
#include "NeuralNetwork.h"
#include "TarnholtRandom.h"

#ifdef VELMORA_HAVE_OPENBLAS
#include <cblas-openblas.h>
#endif

namespace {

const wchar_t kStack[] =
    L"conv.16.3.1.RELU_LEAK|conv.32.3.RELU_LEAK|conv.32.3.RELU_LEAK|conv.32.3.RELU_LEAK|"
    L"conv.16.3.RELU_LEAK|conv.1.3.DIRECT";

struct Stack {
  CNeuralNetwork net;
  CNNImage input;
  explicit Stack(int side) {
    TarnholtSeed(1);
    net.CreateNetworkByScript(kStack);
    // Normal weights scaled to the filter size keep the activations near 1 through the stack.
    for (size_t i = 0; i < net.m_rgpLayer.size(); ++i) {
      const auto* layer = static_cast<const CConvLayer*>(net.m_rgpLayer[i]);
      const int n = layer->m_nFilterSize * layer->m_nFilterSize * layer->m_nInputDepth;
      net.InitWeights(int(i), std::sqrt(2.0f / float(n)), 1);
    }
    net.DisableMultiCore();
    input.Create(side, side, 1);
    for (int i = 0; i < side * side; ++i) input.m_pData[i] = float((i * 37) % 101) / 101.0f;
  }
  const CNNImage& Output() { return static_cast<CConvLayer*>(net.m_rgpLayer.back())->m_output; }
};

void BM_ConvStack(benchmark::State& state) {
  Stack s(int(state.range(0)));
  for (auto _ : state) {
    if (!s.net.RunImageInput(&s.input)) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(s.Output().m_pData);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ConvStack)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// One image training step (forward run, sensitivities from the last layer to the first, weight
// steps) of a network given by a script, on one thread.
struct TrainingStep {
  CNeuralNetwork net;
  CNNImage input, target;
  TrainingStep(const wchar_t* script, int side) {
    TarnholtSeed(2);
    net.CreateNetworkByScript(script);
    net.InitWeights(-1, 0.1f, 1);
    net.DisableMultiCore();
    input.Create(side, side, 1);
    for (int i = 0; i < side * side; ++i) input.m_pData[i] = float((i * 37) % 101) / 101.0f;
    net.RunImageInput(&input);
    const CNNImage& out = static_cast<const CConvLayer*>(net.m_rgpLayer.back())->m_output;
    target.Create(out.m_nWidth, out.m_nHeight, out.m_nDepth);
    target.Clear();
  }
  bool Step() { return net.RunImageInput(&input) && net.RunImageTrainning(&target, nullptr); }
};

void BM_ConvStackTrainingStep(benchmark::State& state) {
  TrainingStep t(kStack, int(state.range(0)));
  for (auto _ : state) {
    if (!t.Step()) state.SkipWithError("step failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ConvStackTrainingStep)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// A stride-2 transposed convolution between two convolutions: its backward pass evaluates the
// convolution only where input pixels were placed, a quarter of the expanded tensor.
void BM_DeconvTrainingStep(benchmark::State& state) {
  TrainingStep t(L"conv.16.3.1.RELU_LEAK|dconv.16.3.2.RELU_LEAK|conv.1.3.DIRECT", int(state.range(0)));
  for (auto _ : state) {
    if (!t.Step()) state.SkipWithError("step failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_DeconvTrainingStep)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// One training step (forward, back-propagation, weight steps with momentum) of a 9-8-8-8-1
// fully connected network on a batch of 16, the stroke grower's shape and batch: it trains one
// such step after another, 100,000 samples and more per stroke.
void BM_FlatTrainingStep(benchmark::State& state) {
  TarnholtSeed(3);
  CNeuralNetwork net;
  const int nodes[4] = {8, 8, 8, 1};
  CFlatLayer* prev = nullptr;
  for (int i = 0; i < 4; ++i) {
    auto* layer = static_cast<CFlatLayer*>(net.NewLayer(NN_LAYER_FLAT));
    layer->CreateLayer(nodes[i], i == 0 ? 9 : 0, prev, i == 3 ? DIRECT : RELU_LEAK);
    layer->InitWeights(0.2f, 1);
    layer->SetLearningSpeed(i == 3 ? 0.02f : 0.1f);
    layer->SetUseOldDelta(0.9f);
    prev = layer;
  }
  constexpr int kBatch = 16, kBatches = 64;
  std::vector<float> inputs(size_t(kBatches) * kBatch * 9), targets(size_t(kBatches) * kBatch);
  for (size_t i = 0; i < inputs.size(); ++i) inputs[i] = float(TarnholtRand() % 1000) / 1000.0f;
  for (size_t i = 0; i < targets.size(); ++i) targets[i] = inputs[i * 9] + inputs[i * 9 + 4] > 1.0f ? 1.0f : 0.0f;
  CNNVector input, target;
  int b = 0;
  for (auto _ : state) {
    input.CreateFrom(inputs.data() + size_t(b) * kBatch * 9, 9, kBatch);
    target.CreateFrom(targets.data() + size_t(b) * kBatch, 1, kBatch);
    if (!net.RunVectorFwd(&input) || !net.RunVectorBwd(&target, false)) state.SkipWithError("step failed");
    b = (b + 1) % kBatches;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FlatTrainingStep);

#ifdef VELMORA_HAVE_OPENBLAS
// The same layers as im2col (one row of S x S x D values in tap order per output pixel) times
// the packed filters, bias and leaky activation afterwards.
struct BlasStack {
  Stack s;
  std::vector<std::vector<float>> outputs;
  std::vector<float> columns;
  explicit BlasStack(int side) : s(side) {}

  const std::vector<float>& Run() {
    const float* in = s.input.m_pData;
    int w = s.input.m_nWidth, h = s.input.m_nHeight, d = s.input.m_nDepth;
    outputs.resize(s.net.m_rgpLayer.size());
    for (size_t l = 0; l < s.net.m_rgpLayer.size(); ++l) {
      const auto* layer = static_cast<const CConvLayer*>(s.net.m_rgpLayer[l]);
      const int k = layer->m_nFilterSize, f = int(layer->m_rgpNode.size()), n = k * k * d;
      const int ow = w - k + 1, oh = h - k + 1;
      columns.resize(size_t(ow) * oh * n);
      float* col = columns.data();
      for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
          for (int j = 0; j < k; ++j) col = std::copy_n(in + (size_t(y + j) * w + x) * d, k * d, col);
        }
      }
      std::vector<float>& out = outputs[l];
      out.resize(size_t(ow) * oh * f);
      cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, ow * oh, f, n, 1.0f, columns.data(), n,
                  layer->m_packedWeight.m_pData, n, 0.0f, out.data(), f);
      for (size_t p = 0; p < size_t(ow) * oh; ++p) {
        for (int c = 0; c < f; ++c) {
          float& v = out[p * f + c];
          v = layer->m_rgpNode[c]->ConvertValue(v + layer->m_bias.m_pData[c]);
        }
      }
      in = out.data();
      w = ow, h = oh, d = f;
    }
    return outputs.back();
  }
};

void BM_ConvStackOpenBLAS(benchmark::State& state) {
  openblas_set_num_threads(1);
  BlasStack b(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(b.Run().data());
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ConvStackOpenBLAS)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// Both ways compute the same network: the largest difference of the outputs relative to the
// largest output.
float LargestDifference(int side) {
  BlasStack b(side);
  const std::vector<float>& theirs = b.Run();
  b.s.net.RunImageInput(&b.s.input);
  const CNNImage& ours = b.s.Output();
  float diff = 0, top = 1e-30f;
  for (size_t i = 0; i < theirs.size(); ++i) {
    diff = std::max(diff, std::fabs(theirs[i] - ours.m_pData[i]));
    top = std::max(top, std::fabs(theirs[i]));
  }
  return diff / top;
}
#endif

// Keeps each run's time per iteration so that the two ways can be set side by side.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef VELMORA_HAVE_OPENBLAS
  std::printf("\n%-8s %12s %12s %8s %12s\n", "patch", "engine ms", "OpenBLAS ms", "ratio", "rel. diff");
  for (int side : {64, 128, 256}) {
    const std::string arg = "/" + std::to_string(side);
    const auto ours = reporter.m_times.find("BM_ConvStack" + arg);
    const auto theirs = reporter.m_times.find("BM_ConvStackOpenBLAS" + arg);
    if (ours == reporter.m_times.end() || theirs == reporter.m_times.end()) continue;
    std::printf("%-8s %12.2f %12.2f %8.2f %12.2g\n", (std::to_string(side) + "^2").c_str(), ours->second,
                theirs->second, ours->second / theirs->second, double(LargestDifference(side)));
  }
#else
  std::printf("\nOpenBLAS was not found at configure time: no im2col + sgemm figures.\n");
#endif
  benchmark::Shutdown();
  return 0;
}
