#pragma once
// Central-difference checks of the engine's back-propagation. The loss is E = 1/2 sum (t - y)^2
// over the last layer's output; a sensitivity is -dE/d(value), and a weight step of a filter
// layer with learning speed eta is -eta / N x dE/dw, N being that layer's output pixel count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ConvLayer.h"
#include "NeuralNetwork.h"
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

constexpr float kStep = 1e-2f;

inline double Difference(const Loss& loss, CNeuralNetwork& net, float* value, bool repack, CConvLayer* layer) {
  const float keep = *value;
  *value = keep + kStep;
  if (repack) layer->OnWeightsChanged();
  const double up = loss(net);
  *value = keep - kStep;
  if (repack) layer->OnWeightsChanged();
  const double down = loss(net);
  *value = keep;
  if (repack) layer->OnWeightsChanged();
  return (up - down) / (2.0 * kStep);
}

// Close enough for float runs: relative to the gradient, with a floor for small ones.
inline void ExpectClose(double analytic, double numeric, const std::string& what) {
  EXPECT_NEAR(analytic, numeric, 2e-3 * (std::fabs(numeric) + 0.05)) << what;
}

// Every weight and bias step of the filter layers of `trained`, which took one step with
// learning speed eta from the weights `probe` still has, against the loss on `probe`.
inline void ExpectWeightSteps(CNeuralNetwork& probe, const CNeuralNetwork& trained, float eta, const Loss& loss) {
  ASSERT_EQ(probe.m_rgpLayer.size(), trained.m_rgpLayer.size());
  for (size_t l = 0; l < probe.m_rgpLayer.size(); ++l) {
    if (!HasFilters(probe.m_rgpLayer[l])) continue;
    auto* layer = static_cast<CConvLayer*>(probe.m_rgpLayer[l]);
    const auto* after = static_cast<const CConvLayer*>(trained.m_rgpLayer[l]);
    const double n = after->m_output.m_nTotalPixel;
    for (size_t k = 0; k < layer->m_rgpNode.size(); ++k) {
      CConvNode* node = layer->m_rgpNode[k];
      for (size_t m = 0; m < node->m_rgWeight.size(); ++m) {
        const double step = double(after->m_rgpNode[k]->m_rgWeight[m]) - node->m_rgWeight[m];
        const double numeric = Difference(loss, probe, &node->m_rgWeight[m], true, layer);
        ExpectClose(step * n / eta, -numeric,
                    "layer " + std::to_string(l) + " filter " + std::to_string(k) + " weight " + std::to_string(m));
      }
      const double step = double(after->m_rgpNode[k]->m_fBias) - node->m_fBias;
      const double numeric = Difference(loss, probe, &node->m_fBias, true, layer);
      ExpectClose(step * n / eta, -numeric, "layer " + std::to_string(l) + " filter " + std::to_string(k) + " bias");
    }
  }
}

// The input sensitivity against the loss on `probe`.
inline void ExpectInputSens(CNeuralNetwork& probe, CNNImage* input, const CNNImage& sens, const Loss& loss) {
  ASSERT_EQ(sens.m_nSize, input->m_nSize);
  for (int i = 0; i < input->m_nSize / 4; ++i) {
    const double numeric = Difference(loss, probe, &input->m_pData[i], false, nullptr);
    ExpectClose(sens.m_pData[i], -numeric, "input value " + std::to_string(i));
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
