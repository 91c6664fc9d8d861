#include "FlatTrainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FlatLayer.h"
#include "TarnholtRandom.h"

namespace {

struct TrainerLayer {
  int nodes;
  ACTIVATE_FUNC acf;
};

// The same seeded network each time: random weights, a learning speed and momentum per layer.
void BuildTrainerNet(CNeuralNetwork* net, int inputs, const std::vector<TrainerLayer>& layers, int width) {
  TarnholtSeed(7);
  net->m_cpu.m_nVectorWidth = width;
  CFlatLayer* prev = nullptr;
  for (size_t i = 0; i < layers.size(); ++i) {
    auto* layer = static_cast<CFlatLayer*>(net->NewLayer(NN_LAYER_FLAT));
    ASSERT_TRUE(layer->CreateLayer(layers[i].nodes, i == 0 ? inputs : 0, prev, layers[i].acf));
    layer->InitWeights(0.4f, 1);
    for (CConnectNode* node : layer->m_rgpNode) node->m_fBias = float(TarnholtRand() % 200 - 100) / 400;
    layer->SetLearningSpeed(i + 1 == layers.size() ? 0.02f : 0.1f);
    layer->SetUseOldDelta(0.9f);
    prev = layer;
  }
}

// Every bit the training leaves: weights, biases, momentum memory, the last layer's error sums.
std::vector<uint32_t> TrainerState(const CNeuralNetwork& net) {
  std::vector<uint32_t> bits;
  const auto add = [&](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    bits.push_back(u);
  };
  for (const CLayer* layer : net.m_rgpLayer) {
    const auto* flat = static_cast<const CFlatLayer*>(layer);
    for (const CConnectNode* node : flat->m_rgpNode) {
      for (float w : node->m_rgWeight) add(w);
      add(node->m_fBias);
    }
    for (int j = 0; j < flat->m_oldDelta.m_nRows; ++j)
      for (int i = 0; i < flat->m_oldDelta.m_nStride; ++i) add(flat->m_oldDelta.GetData(j)[i]);
  }
  add(net.m_rgpLayer.back()->m_fSignalPower);
  add(net.m_rgpLayer.back()->m_fErrorPower);
  return bits;
}

// The trainer against the layers' own batch steps, to the bit, on both of its paths: shapes at
// the limits, the lane and one-by-one sums, short batches, leaks on both sides of zero, and a
// training taken up again over momentum the layers left.
TEST(FlatTrainer, StepsGiveTheLayersBits) {
  struct Case {
    int inputs;
    std::vector<TrainerLayer> layers;
    int width, rows;
  } const cases[] = {
      {9, {{8, RELU_LEAK}, {8, RELU_LEAK}, {8, RELU_LEAK}, {1, DIRECT}}, 4, 16},
      {9, {{8, RELU_LEAK}, {8, RELU_LEAK}, {8, RELU_LEAK}, {1, DIRECT}}, 1, 16},
      {16, {{3, RELU}, {8, RELU_LEAK}, {2, DIRECT}}, 4, 5},
      {1, {{1, RELU_LEAK}}, 4, 1},
      {5, {{6, DIRECT}, {4, RELU}, {8, RELU_LEAK}}, 4, 11},
  };
  const bool avx = __builtin_cpu_supports("avx");
  for (const Case& c : cases) {
    const int n0 = c.inputs, outs = c.layers.back().nodes;
    std::vector<float> inputs, targets;
    TarnholtSeed(11);
    for (int b = 0; b < 40; ++b) {
      for (int v = 0; v < c.rows * n0; ++v) inputs.push_back(float(TarnholtRand() % 2001 - 1000) / 700);
      for (int v = 0; v < c.rows * outs; ++v) targets.push_back(float(TarnholtRand() % 2));
    }
    CNeuralNetwork reference;
    BuildTrainerNet(&reference, n0, c.layers, c.width);
    CNNVector input, target;
    for (int b = 0; b < 40; ++b) {
      input.CreateFrom(inputs.data() + size_t(b) * c.rows * n0, n0, c.rows);
      target.CreateFrom(targets.data() + size_t(b) * c.rows * outs, outs, c.rows);
      ASSERT_TRUE(reference.RunVectorFwd(&input) && reference.RunVectorBwd(&target, false));
    }
    const std::vector<uint32_t> expected = TrainerState(reference);
    for (const bool eightLanes : {false, true}) {
      if (eightLanes && !avx) continue;
      CNeuralNetwork net;
      BuildTrainerNet(&net, n0, c.layers, c.width);
      // The first batches by the layers, so the trainer takes over their momentum.
      for (int b = 0; b < 3; ++b) {
        input.CreateFrom(inputs.data() + size_t(b) * c.rows * n0, n0, c.rows);
        target.CreateFrom(targets.data() + size_t(b) * c.rows * outs, outs, c.rows);
        ASSERT_TRUE(net.RunVectorFwd(&input) && net.RunVectorBwd(&target, false));
      }
      CFlatTrainer trainer;
      ASSERT_TRUE(trainer.Begin(&net));
      trainer.m_bAVX = eightLanes;
      for (int b = 3; b < 40; ++b)
        trainer.Step(inputs.data() + size_t(b) * c.rows * n0, targets.data() + size_t(b) * c.rows * outs, c.rows);
      ASSERT_TRUE(trainer.End());
      EXPECT_EQ(TrainerState(net), expected) << n0 << " inputs, width " << c.width << (eightLanes ? " AVX" : "");
    }
  }
}

// Networks it cannot hold are refused and left as they were.
TEST(FlatTrainer, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    int inputs;
    std::vector<TrainerLayer> layers;
  } const cases[] = {
      {"too many nodes", 4, {{9, RELU}, {1, DIRECT}}},
      {"too many inputs", 17, {{4, RELU}}},
      {"a leak with state", 4, {{4, PRELU}, {1, DIRECT}}},
      {"sigmoid", 4, {{4, SIGMOND}}},
  };
  for (const Case& c : cases) {
    CNeuralNetwork net;
    BuildTrainerNet(&net, c.inputs, c.layers, 4);
    const std::vector<uint32_t> before = TrainerState(net);
    CFlatTrainer trainer;
    EXPECT_FALSE(trainer.Begin(&net)) << c.what;
    EXPECT_FALSE(trainer.End()) << c.what;
    EXPECT_EQ(TrainerState(net), before) << c.what;
  }
  CNeuralNetwork empty;
  CFlatTrainer trainer;
  EXPECT_FALSE(trainer.Begin(&empty));
}

}  // namespace
