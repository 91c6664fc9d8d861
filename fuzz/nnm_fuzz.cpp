// The ".nnm" weight-file reader on arbitrary bytes: it must fail cleanly or give a network of
// known activations that writes back, reads again to the same bytes, runs and trains.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "DeconvLayer.h"
#include "LocalMaxLayer.h"
#include "NeuralNetwork.h"
#include "PoolLayer.h"

namespace {
// Keeps one input cheap: no tensor above this many values, no run above this much work.
constexpr int64_t kMaxValues = 1 << 20;
constexpr int64_t kMaxWork = 20000000;

// Whether a run on a side x side input stays within the limits, following the tensor's side
// and depth through the stack (a failing layer ends the walk: the run stops there too).
bool Cheap(const CNeuralNetwork& net, int side, int depth) {
  int64_t w = side, work = 0;
  for (const CLayer* layer : net.m_rgpLayer) {
    switch (layer->m_type) {
      case NN_LAYER_CONV:
      case NN_LAYER_DECONV: {
        const auto* conv = static_cast<const CConvLayer*>(layer);
        if (layer->m_type == NN_LAYER_DECONV) {
          const auto* deconv = static_cast<const CDeconvLayer*>(layer);
          w = w * deconv->m_nStride + deconv->m_nPadBefore + deconv->m_nPadAfter;
          if (w * w * depth > kMaxValues) return false;
        }
        w -= conv->m_nFilterSize - 1;
        depth = int(conv->m_rgpNode.size());
        work += w * w * conv->GetInputNumber();
        break;
      }
      case NN_LAYER_POOL: w /= static_cast<const CPoolLayer*>(layer)->m_nRatio; break;
      case NN_LAYER_UPSAMPLING: w *= 2; break;
      case NN_LAYER_LOCALMAX: w -= static_cast<const CLocalMaxLayer*>(layer)->m_nWindowSize - 1; break;
      default: return true;
    }
    if (w < 1) return true;
    if (w * w * depth > kMaxValues || work > kMaxWork) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CNeuralNetwork net;
  net.DisableMultiCore();
  CNNArchive in(data, size);
  if (!net.Serialize(&in)) return 0;
  // A loaded network runs only activations it knows.
  for (const CLayer* layer : net.m_rgpLayer) {
    if (layer->m_type != NN_LAYER_CONV && layer->m_type != NN_LAYER_DECONV) continue;
    for (const CConvNode* node : static_cast<const CConvLayer*>(layer)->m_rgpNode) {
      if (!IsActivation(node->m_acf)) __builtin_trap();
    }
  }

  CNNArchive out;
  if (!net.Serialize(&out)) __builtin_trap();
  CNeuralNetwork again;
  CNNArchive reread(out.Written().data(), out.Written().size());
  if (!again.Serialize(&reread)) __builtin_trap();
  CNNArchive out2;
  if (!again.Serialize(&out2) || out2.Written() != out.Written()) __builtin_trap();

  // A forward run on the smallest input that survives the stack, then a training step, when
  // they are cheap enough.
  const auto firstFilters = std::find_if(net.m_rgpLayer.begin(), net.m_rgpLayer.end(), [](const CLayer* l) {
    return l->m_type == NN_LAYER_CONV || l->m_type == NN_LAYER_DECONV;
  });
  if (firstFilters == net.m_rgpLayer.end()) return 0;
  const int depth = static_cast<const CConvLayer*>(*firstFilters)->m_nInputDepth;
  const int side = std::max(net.GetCNNImageShrink(), 0) + 2;
  if (side > 32 || !Cheap(net, side, depth)) return 0;
  CNNImage input;
  if (!input.Create(side, side, depth)) return 0;
  for (int i = 0; i < input.m_nSize / 4; ++i) input.m_pData[i] = float(i % 17) / 17.0f;
  if (!net.RunImageInput(&input)) return 0;

  const CLayer* last = net.m_rgpLayer.back();
  if (last->m_type != NN_LAYER_CONV && last->m_type != NN_LAYER_DECONV) return 0;
  const CNNImage& result = static_cast<const CConvLayer*>(last)->m_output;
  CNNImage target, sens;
  if (!target.Create(result.m_nWidth, result.m_nHeight, result.m_nDepth) || !sens.Create(side, side, depth)) return 0;
  target.Clear();
  net.RunImageTrainning(&target, firstFilters == net.m_rgpLayer.begin() ? &sens : nullptr);
  net.RunImageInput(&input);
  return 0;
}
