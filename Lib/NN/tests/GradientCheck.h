#pragma once
// Central-difference checks of the engine's back-propagation. The loss is E = 1/2 sum (t - y)^2
// over the last layer's output; a sensitivity is -dE/d(value), and a weight step of a filter
// layer with learning speed eta is -eta / N x dE/dw, N being that layer's output pixel count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ConvLayer.h"
#include "NeuralNetwork.h"
#include "PoolLayer.h"
#include "TarnholtRandom.h"

namespace nntest {

// Values in -1 .. 1 from a fixed seed.
inline void FillRandom(CNNImage* t, uint32_t seed) {
  TarnholtSeed(seed);
  for (int i = 0; i < t->m_nSize / 4; ++i) t->m_pData[i] = RandomStartWeight(0, 2.0f, 0);
}

inline bool HasFilters(const CLayer* layer) {
  return layer->m_type == NN_LAYER_CONV || layer->m_type == NN_LAYER_DECONV;
}

// 1/2 sum (t - y)^2 over the values of y, t read at the same place.
inline double HalfSquaredError(const float* y, const float* t, int n) {
  double e = 0;
  for (int i = 0; i < n; ++i) e += 0.5 * (double(t[i]) - y[i]) * (double(t[i]) - y[i]);
  return e;
}

// The loss of an image run whose last layer is a filter layer; NaN when the run fails.
inline double ImageLoss(CNeuralNetwork& net, CNNImage* input, const CNNImage& target) {
  if (!net.RunImageInput(input)) return NAN;
  const CNNImage& out = static_cast<const CConvLayer*>(net.m_rgpLayer.back())->m_output;
  return HalfSquaredError(out.m_pData, target.m_pData, out.m_nSize / 4);
}

using Loss = std::function<double(CNeuralNetwork&)>;

// Where the maxima of the last run came from: across a change of these the loss has a kink.
inline std::vector<uint8_t> MaxPlaces(const CNeuralNetwork& net) {
  std::vector<uint8_t> places;
  for (const CLayer* layer : net.m_rgpLayer) {
    if (layer->m_type != NN_LAYER_POOL) continue;
    const auto* pool = static_cast<const CPoolLayer*>(layer);
    if (pool->m_nPoolType != CPoolLayer::kMaxPool || !pool->m_position.m_pData) continue;
    places.insert(places.end(), pool->m_position.m_pData, pool->m_position.m_pData + pool->m_position.m_nSize);
  }
  return places;
}

// Central differences of the loss in one value at a time. A difference across which a maximum
// moves to another place measures no derivative and is left out; the checks fail when more than
// a tenth of the values had to be left out.
class CentralDifferences {
 public:
  explicit CentralDifferences(Loss loss) : m_loss(std::move(loss)) {}
  ~CentralDifferences() { EXPECT_LE(m_nSkipped * 10, m_nChecked) << m_nSkipped << " of " << m_nChecked << " left out"; }

  // Expects analytic = -dE/d(*value); layer (if any) repacks after each change.
  void Expect(double analytic, CNeuralNetwork& net, float* value, CConvLayer* layer, const std::string& what) {
    const float keep = *value;
    auto at = [&](float v, std::vector<uint8_t>* places) {
      *value = v;
      if (layer) layer->OnWeightsChanged();
      const double e = m_loss(net);
      *places = MaxPlaces(net);
      return e;
    };
    std::vector<uint8_t> base, up, down;
    at(keep, &base);
    const double eUp = at(keep + kStep, &up);
    const double eDown = at(keep - kStep, &down);
    *value = keep;
    if (layer) layer->OnWeightsChanged();
    ++m_nChecked;
    if (up != base || down != base) {
      ++m_nSkipped;
      return;
    }
    const double numeric = -(eUp - eDown) / (2.0 * kStep);
    // Close enough for float runs: relative to the gradient, with a floor for small ones.
    EXPECT_NEAR(analytic, numeric, 2e-3 * (std::fabs(numeric) + 0.1)) << what;
  }

 private:
  static constexpr float kStep = 3e-3f;
  Loss m_loss;
  int m_nChecked = 0;
  int m_nSkipped = 0;
};

// Every weight and bias step of the filter layers of `trained`, which took one step with
// learning speed eta from the weights `probe` still has, against the loss on `probe`.
inline void ExpectWeightSteps(CNeuralNetwork& probe, const CNeuralNetwork& trained, float eta, const Loss& loss) {
  ASSERT_EQ(probe.m_rgpLayer.size(), trained.m_rgpLayer.size());
  CentralDifferences check(loss);
  for (size_t l = 0; l < probe.m_rgpLayer.size(); ++l) {
    if (!HasFilters(probe.m_rgpLayer[l])) continue;
    auto* layer = static_cast<CConvLayer*>(probe.m_rgpLayer[l]);
    const auto* after = static_cast<const CConvLayer*>(trained.m_rgpLayer[l]);
    const double n = after->m_output.m_nTotalPixel;
    for (size_t k = 0; k < layer->m_rgpNode.size(); ++k) {
      CConvNode* node = layer->m_rgpNode[k];
      const CConvNode* moved = after->m_rgpNode[k];
      const std::string where = "layer " + std::to_string(l) + " filter " + std::to_string(k);
      for (size_t m = 0; m < node->m_rgWeight.size(); ++m) {
        const double step = double(moved->m_rgWeight[m]) - node->m_rgWeight[m];
        check.Expect(step * n / eta, probe, &node->m_rgWeight[m], layer, where + " weight " + std::to_string(m));
      }
      const double step = double(moved->m_fBias) - node->m_fBias;
      check.Expect(step * n / eta, probe, &node->m_fBias, layer, where + " bias");
    }
  }
}

// The input sensitivity against the loss on `probe`.
inline void ExpectInputSens(CNeuralNetwork& probe, CNNImage* input, const CNNImage& sens, const Loss& loss) {
  ASSERT_EQ(sens.m_nSize, input->m_nSize);
  CentralDifferences check(loss);
  for (int i = 0; i < input->m_nSize / 4; ++i) {
    check.Expect(sens.m_pData[i], probe, &input->m_pData[i], nullptr, "input value " + std::to_string(i));
  }
}

// One image training step of `net` (learning speed 1 everywhere) on a random input and target,
// checked value by value against central differences of a copy.
inline void CheckImageGradients(CNeuralNetwork& net, int w, int h, int d, uint32_t seed) {
  CNeuralNetwork probe;
  ASSERT_TRUE(probe.DuplicateFrom(&net));
  CNNImage input, target, sens;
  ASSERT_TRUE(input.Create(w, h, d));
  FillRandom(&input, seed);
  ASSERT_TRUE(net.RunImageInput(&input));
  const CNNImage& out = static_cast<const CConvLayer*>(net.m_rgpLayer.back())->m_output;
  ASSERT_TRUE(target.Create(out.m_nWidth, out.m_nHeight, out.m_nDepth));
  FillRandom(&target, seed + 1);
  ASSERT_TRUE(sens.Create(w, h, d));
  for (CLayer* layer : net.m_rgpLayer) layer->SetLearningSpeed(1.0f);
  ASSERT_TRUE(net.RunImageTrainning(&target, &sens));
  const Loss loss = [&](CNeuralNetwork& n) { return ImageLoss(n, &input, target); };
  ExpectInputSens(probe, &input, sens, loss);
  ExpectWeightSteps(probe, net, 1.0f, loss);
}

}  // namespace nntest
