#include "FlatLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "TarnholtRandom.h"

namespace {

struct Shape { int nodes, inputs; ACTIVATE_FUNC acf; };

// A network of fully connected layers; inputs 0 takes the previous layer's node count.
CFlatLayer* AddLayer(CNeuralNetwork* net, int nodes, int inputs, ACTIVATE_FUNC acf) {
  auto* prev = net->m_rgpLayer.empty() ? nullptr : static_cast<CFlatLayer*>(net->m_rgpLayer.back());
  auto* layer = static_cast<CFlatLayer*>(net->NewLayer(NN_LAYER_FLAT));
  EXPECT_TRUE(layer->CreateLayer(nodes, inputs, prev, acf));
  return layer;
}

CFlatLayer* Layer(CNeuralNetwork& net, size_t i) { return static_cast<CFlatLayer*>(net.m_rgpLayer[i]); }

void SetWeights(CFlatLayer* layer, const std::vector<std::vector<float>>& w, const std::vector<float>& bias) {
  for (size_t j = 0; j < w.size(); ++j) {
    layer->m_rgpNode[j]->m_rgWeight = w[j];
    layer->m_rgpNode[j]->m_fBias = bias[j];
  }
}

void SetRows(CNNVector* v, int stride, const std::vector<float>& values) {
  ASSERT_TRUE(v->Create(stride, int(values.size()) / stride));
  std::copy(values.begin(), values.end(), v->m_pData);
}

TEST(FlatLayer, CreateLayerInputsAndStartWeights) {
  CNeuralNetwork net;
  CFlatLayer* first = AddLayer(&net, 8, 9, RELU_LEAK);
  CFlatLayer* second = AddLayer(&net, 8, 0, RELU_LEAK);
  EXPECT_EQ(second->m_nInputSize, 8);
  EXPECT_EQ(first->m_nInputSize, 9);
  for (const CConnectNode* node : first->m_rgpNode) {
    ASSERT_EQ(node->m_rgWeight.size(), 9u);
    EXPECT_EQ(node->m_nInputs, 9);
    EXPECT_EQ(node->m_fBias, 0.0f);
    EXPECT_EQ(node->m_acf, RELU_LEAK);
    for (float w : node->m_rgWeight) {
      EXPECT_GE(w, -0.0005f);
      EXPECT_LE(w, 0.00049f + 1e-9f);
    }
  }
  CFlatLayer alone;
  EXPECT_FALSE(alone.CreateLayer(8, 0, nullptr, RELU));
  EXPECT_FALSE(alone.CreateLayer(0, 9, nullptr, RELU));
  EXPECT_TRUE(alone.m_rgpNode.empty());
}

TEST(FlatLayer, MomentumFactorIsCapped) {
  struct Case { float in, out; } cases[] = {{0.9f, 0.9f}, {1.5f, 0.99f}, {0.99f, 0.99f}, {0, 0}};
  for (const Case& c : cases) {
    CFlatLayer layer;
    layer.SetUseOldDelta(c.in);
    EXPECT_EQ(layer.m_fOldDeltaFactor, c.out) << c.in;
  }
}

TEST(FlatLayer, ForwardComputesEveryRowAndRefusesNarrowInput) {
  CNeuralNetwork net;
  CFlatLayer* layer = AddLayer(&net, 2, 3, RELU);
  SetWeights(layer, {{1, 2, 3}, {-1, 0, 1}}, {0.5f, -10});
  CNNVector in;
  SetRows(&in, 3, {1, 1, 1, 2, 0, -1});
  ASSERT_TRUE(layer->Forward(&in));
  ASSERT_EQ(layer->m_output.m_nRows, 2);
  EXPECT_EQ(layer->m_output.GetData(0)[0], 6.5f);
  EXPECT_EQ(layer->m_output.GetData(0)[1], 0.0f);  // -10 cut by RELU
  EXPECT_EQ(layer->m_output.GetData(1)[0], 0.0f);  // -0.5 cut
  EXPECT_EQ(layer->m_rgpNode[1]->m_fSum, -13.0f);
  EXPECT_EQ(layer->m_pLastInput, &in);
  CNNVector narrow, none;
  SetRows(&narrow, 2, {1, 1});
  EXPECT_FALSE(layer->Forward(&narrow));
  EXPECT_FALSE(layer->Forward(&none));
}

// The layer runs its rows in blocks side by side; every output must still equal the node's own
// forward on that row to the last bit, for both vector widths, around the block and lane edges.
TEST(FlatLayer, BatchedForwardMatchesTheNodesForwardBitForBit) {
  struct Case { int inputs, rows; };
  const Case cases[] = {{1, 1}, {4, 15}, {5, 16}, {8, 17}, {9, 33}, {13, 3}, {37, 40}};
  for (int width : {1, 4})
    for (const Case& c : cases) {
      CNeuralNetwork net;
      net.m_cpu.m_nVectorWidth = width;
      TarnholtSeed(uint32_t(c.inputs * 100 + c.rows));
      CFlatLayer* layer = AddLayer(&net, 5, c.inputs, RELU_LEAK);
      layer->InitWeights(0.5f, 1);
      for (CConnectNode* node : layer->m_rgpNode) node->m_fBias = float(TarnholtRand() % 200 - 100) / 300;
      std::vector<float> values(size_t(c.inputs) * c.rows);
      for (float& v : values) v = float(TarnholtRand() % 20001 - 10000) / 7777;
      CNNVector in;
      SetRows(&in, c.inputs, values);
      ASSERT_TRUE(layer->Forward(&in));
      for (int r = 0; r < c.rows; ++r)
        for (int j = 0; j < 5; ++j) {
          const float expected = layer->m_rgpNode[j]->Forward(in.GetData(r));
          EXPECT_EQ(layer->m_output.GetData(r)[j], expected)
              << "width " << width << ", " << c.inputs << " inputs, row " << r << ", node " << j;
        }
    }
}

// One DIRECT node over 2 inputs, a batch of 2 rows with sensitivities 1 and 3:
// gradient (1 x 1 + 3 x 3, 2 x 1 + 4 x 3) = (10, 14), bias gradient 1 + 3.
struct TwoRowBatch {
  CNeuralNetwork net;
  CFlatLayer* layer;
  CNNVector in;
  TwoRowBatch(float momentum) {
    layer = AddLayer(&net, 1, 2, DIRECT);
    SetWeights(layer, {{0, 0}}, {0});
    layer->SetLearningSpeed(1.0f);
    layer->SetUseOldDelta(momentum);
    SetRows(&in, 2, {1, 2, 3, 4});
    EXPECT_TRUE(layer->Forward(&in));
    SetSensitivity();
  }
  void SetSensitivity() {
    EXPECT_TRUE(layer->m_sensmap.Create(1, 2));
    layer->m_sensmap.m_pData[0] = 1;
    layer->m_sensmap.m_pData[1] = 3;
  }
  std::vector<float> Weights() const {
    auto w = layer->m_rgpNode[0]->m_rgWeight;
    w.push_back(layer->m_rgpNode[0]->m_fBias);
    return w;
  }
};

TEST(FlatLayer, UpdateWeightsDividesByTheBatchAndCarriesMomentum) {
  TwoRowBatch immediate(0.9f);
  ASSERT_TRUE(immediate.layer->UpdateWeights(false));
  EXPECT_EQ(immediate.Weights(), (std::vector<float>{5, 7, 2}));
  // The same gradient again: the change is 0.9 x the first change plus the same step.
  ASSERT_TRUE(immediate.layer->UpdateWeights(false));
  EXPECT_THAT(immediate.Weights(), testing::Pointwise(testing::FloatEq(), std::vector<float>{5 + 9.5f, 7 + 13.3f, 4}));

  // Gathering divides only the bias gradient by the rows; applying adds the sums as they are.
  TwoRowBatch gathered(0.0f);
  ASSERT_FALSE(gathered.layer->UpdateWeights(true));  // no accumulator yet
  ASSERT_TRUE(gathered.layer->OnBeginAcc());
  ASSERT_TRUE(gathered.layer->UpdateWeights(true));
  ASSERT_TRUE(gathered.layer->UpdateWeights(true));
  EXPECT_EQ(gathered.Weights(), (std::vector<float>{0, 0, 0}));
  const float* acc = gathered.layer->m_accDelta.GetData(0);
  EXPECT_EQ(std::vector<float>(acc, acc + 3), (std::vector<float>{20, 28, 4}));
  gathered.layer->OnEndAcc();
  EXPECT_EQ(gathered.Weights(), (std::vector<float>{20, 28, 4}));
}

TEST(FlatLayer, EndingAnEmptyGatheringChangesNothing) {
  TwoRowBatch batch(0.9f);
  ASSERT_TRUE(batch.layer->OnBeginAcc());
  batch.layer->OnEndAcc();  // before any update: the momentum memory is made, all zero
  EXPECT_EQ(batch.Weights(), (std::vector<float>{0, 0, 0}));
  ASSERT_TRUE(batch.layer->UpdateWeights(false));
  EXPECT_EQ(batch.Weights(), (std::vector<float>{5, 7, 2}));
}

TEST(FlatLayer, UpdateSensmapFromTargetAndFromNextLayer) {
  CNeuralNetwork net;
  CFlatLayer* hidden = AddLayer(&net, 2, 1, RELU_LEAK);
  CFlatLayer* out = AddLayer(&net, 1, 0, DIRECT);
  SetWeights(hidden, {{1}, {-1}}, {0, 0});
  SetWeights(out, {{2, 3}}, {0.5f});
  CNNVector in, target, shortTarget;
  SetRows(&in, 1, {1, 2});
  SetRows(&target, 1, {4, 0});
  SetRows(&shortTarget, 1, {4});
  ASSERT_TRUE(net.RunVectorFwd(&in));
  // Outputs: row 0: 2 x 1 + 3 x (-0.05) + 0.5 = 2.35; row 1: 4 - 0.3 + 0.5 = 4.2.
  EXPECT_FLOAT_EQ(out->m_output.m_pData[0], 2.35f);
  EXPECT_FALSE(out->UpdateSensmap(&shortTarget, nullptr));
  EXPECT_FALSE(out->UpdateSensmap(&target, hidden));  // exactly one source
  out->m_fSignalPower = 8;
  out->m_fErrorPower = 2;
  ASSERT_TRUE(out->UpdateSensmap(&target, nullptr));
  EXPECT_FLOAT_EQ(out->m_sensmap.m_pData[0], 4 - 2.35f);
  EXPECT_FLOAT_EQ(out->m_sensmap.m_pData[1], -4.2f);
  // The sums are halved first, then take this batch.
  EXPECT_FLOAT_EQ(out->m_fSignalPower, 4 + 16);
  EXPECT_FLOAT_EQ(out->m_fErrorPower, 1 + 1.65f * 1.65f + 4.2f * 4.2f);
  ASSERT_TRUE(hidden->UpdateSensmap(nullptr, out));
  // Back through the weights, times the leaky derivative (1 above 0, 0.05 below).
  EXPECT_FLOAT_EQ(hidden->m_sensmap.GetData(0)[0], 2 * 1.65f);
  EXPECT_FLOAT_EQ(hidden->m_sensmap.GetData(0)[1], 0.05f * 3 * 1.65f);
  EXPECT_FLOAT_EQ(hidden->m_sensmap.GetData(1)[0], 2 * -4.2f);

  // Into the convolution output before the layer: the first row's sensitivity through the weights.
  CNNImage map, wrong;
  ASSERT_TRUE(map.Create(1, 1, 2));
  ASSERT_TRUE(wrong.Create(1, 1, 3));
  ASSERT_TRUE(out->ReverseToConvLayer(&map));
  EXPECT_FLOAT_EQ(map.m_pData[0], 2 * 1.65f);
  EXPECT_FLOAT_EQ(map.m_pData[1], 3 * 1.65f);
  EXPECT_FALSE(out->ReverseToConvLayer(&wrong));
}

// A hidden layer's sensitivities go four nodes and four rows at a time; each must still be the
// node's own derivative times its sum over the next layer's nodes in order, to the last bit, for
// every activation, for nodes that do not all share one, and around the block edges (6 nodes, 5
// rows). Outputs straddle 0 and include 0 itself.
TEST(FlatLayer, HiddenSensitivitiesEqualTheNodesOwnToTheBit) {
  const struct Case {
    ACTIVATE_FUNC acf;
    bool mixed;  // the first node has another activation
  } cases[] = {{SIGMOND, false}, {RELU, false}, {RELU_LEAK, false}, {PRELU, false}, {DIRECT, false}, {RELU_LEAK, true}};
  for (const Case& c : cases) {
    TarnholtSeed(44);
    CNeuralNetwork net;
    CFlatLayer* hidden = AddLayer(&net, 6, 3, c.acf);
    CFlatLayer* next = AddLayer(&net, 5, 0, DIRECT);
    hidden->InitWeights(1.0f, 1);
    next->InitWeights(1.0f, 1);
    if (c.mixed) hidden->m_rgpNode[0]->m_acf = SIGMOND;
    CNNVector in, target;
    SetRows(&in, 3, {0.2f, -0.9f, 0.4f, -0.7f, 0.1f, 0.5f, 0.3f, 0.3f, -0.8f, 0, 0, 0, 0.6f, 0.6f, -0.1f});
    SetRows(&target, 5, std::vector<float>(25, 0.25f));
    ASSERT_TRUE(net.RunVectorFwd(&in));
    ASSERT_TRUE(next->UpdateSensmap(&target, nullptr));
    ASSERT_TRUE(hidden->UpdateSensmap(nullptr, next));
    for (int r = 0; r < 5; ++r)
      for (int j = 0; j < 6; ++j) {
        float sum = 0;
        for (int k = 0; k < 5; ++k) sum += next->m_rgpNode[k]->m_rgWeight[j] * next->m_sensmap.GetData(r)[k];
        CConnectNode probe = *hidden->m_rgpNode[j];
        const float expected = probe.InvConvertValue(hidden->m_output.GetData(r)[j], sum) * sum;
        EXPECT_EQ(hidden->m_sensmap.GetData(r)[j], expected) << c.acf << (c.mixed ? " mixed" : "") << " row " << r << " node " << j;
      }
  }
}

TEST(FlatLayer, WrongTargetShapeFailsAndLeavesTheWeights) {
  CNeuralNetwork net;
  AddLayer(&net, 3, 2, RELU_LEAK);
  AddLayer(&net, 1, 0, DIRECT);
  CNNVector in, target;
  SetRows(&in, 2, {1, 2, 3, 4});
  SetRows(&target, 1, {1, 0, 1});
  const auto before = Layer(net, 0)->m_rgpNode[0]->m_rgWeight;
  ASSERT_TRUE(net.RunVectorFwd(&in));
  EXPECT_FALSE(net.RunVectorBwd(&target, false));
  EXPECT_EQ(Layer(net, 0)->m_rgpNode[0]->m_rgWeight, before);
}

// E = sum over rows and outputs of (t - y)^2 / 2.
double HalfSquaredError(CNeuralNetwork& net, CNNVector* in, const CNNVector& target) {
  EXPECT_TRUE(net.RunVectorFwd(in));
  const CNNVector& y = Layer(net, net.m_rgpLayer.size() - 1)->m_output;
  double e = 0;
  for (int i = 0; i < y.m_nCount; ++i) e += 0.5 * double(target.m_pData[i] - y.m_pData[i]) * (target.m_pData[i] - y.m_pData[i]);
  return e;
}

TEST(FlatLayer, BackPropagationFollowsTheErrorGradient) {
  // Without momentum and with learning speed 1, one step changes each weight by -dE/dw / R.
  CNeuralNetwork net;
  TarnholtSeed(21);
  const Shape shapes[] = {{4, 3, SIGMOND}, {3, 0, RELU_LEAK}, {2, 0, DIRECT}};
  for (const Shape& s : shapes) {
    CFlatLayer* layer = AddLayer(&net, s.nodes, s.inputs, s.acf);
    layer->InitWeights(0.8f, 1);
    layer->SetLearningSpeed(1.0f);
    for (CConnectNode* node : layer->m_rgpNode) node->m_fBias = 0.1f;
  }
  CNNVector in, target;
  SetRows(&in, 3, {0.2f, 0.9f, 0.4f, 0.7f, 0.1f, 0.5f, 0.3f, 0.3f, 0.8f});
  SetRows(&target, 2, {1, 0, 0, 1, 0.5f, 0.5f});
  const int rows = 3;

  std::vector<std::vector<std::vector<float>>> before;
  for (size_t l = 0; l < net.m_rgpLayer.size(); ++l) {
    before.emplace_back();
    for (const CConnectNode* node : Layer(net, l)->m_rgpNode) {
      auto w = node->m_rgWeight;
      w.push_back(node->m_fBias);
      before.back().push_back(w);
    }
  }
  auto restore = [&] {
    for (size_t l = 0; l < before.size(); ++l) {
      for (size_t j = 0; j < before[l].size(); ++j) {
        CConnectNode* node = Layer(net, l)->m_rgpNode[j];
        node->m_rgWeight.assign(before[l][j].begin(), before[l][j].end() - 1);
        node->m_fBias = before[l][j].back();
      }
    }
  };
  ASSERT_TRUE(net.RunVectorFwd(&in));
  ASSERT_TRUE(net.RunVectorBwd(&target, false));
  std::vector<std::vector<std::vector<float>>> after;
  for (size_t l = 0; l < net.m_rgpLayer.size(); ++l) {
    after.emplace_back();
    for (const CConnectNode* node : Layer(net, l)->m_rgpNode) {
      auto w = node->m_rgWeight;
      w.push_back(node->m_fBias);
      after.back().push_back(w);
    }
  }
  const double h = 1e-3;
  for (size_t l = 0; l < before.size(); ++l) {
    for (size_t j = 0; j < before[l].size(); ++j) {
      for (size_t i = 0; i < before[l][j].size(); ++i) {
        restore();
        CConnectNode* node = Layer(net, l)->m_rgpNode[j];
        float& p = i + 1 < before[l][j].size() ? node->m_rgWeight[i] : node->m_fBias;
        p = float(before[l][j][i] + h);
        const double up = HalfSquaredError(net, &in, target);
        p = float(before[l][j][i] - h);
        const double down = HalfSquaredError(net, &in, target);
        const double expected = -(up - down) / (2 * h) / rows;
        const double step = double(after[l][j][i]) - before[l][j][i];
        EXPECT_NEAR(step, expected, 2e-3 * std::max(1.0, std::fabs(expected))) << "layer " << l << " node " << j << " weight " << i;
      }
    }
  }
}

TEST(FlatLayer, InitWeightsKindsAreBalanced) {
  CNeuralNetwork net;
  CFlatLayer* layer = AddLayer(&net, 64, 50, RELU_LEAK);
  TarnholtSeed(2);
  ASSERT_TRUE(layer->InitWeights(0.2f, 1));
  double sq = 0;
  int n = 0;
  for (const CConnectNode* node : layer->m_rgpNode) {
    EXPECT_NEAR(std::accumulate(node->m_rgWeight.begin(), node->m_rgWeight.end(), 0.0), 0.0, 1e-5);
    EXPECT_EQ(node->m_fBias, 0.0f);
    for (float w : node->m_rgWeight) sq += double(w) * w, ++n;
  }
  EXPECT_NEAR(std::sqrt(sq / n), 0.2, 0.01);
  // Kind 2 over 50 inputs: each weight within +-scale x sqrt(6 / 50), before and after balancing.
  ASSERT_TRUE(layer->InitWeights(1.0f, 2));
  const float bound = float(std::sqrt(6.0 / 50));
  for (const CConnectNode* node : layer->m_rgpNode) {
    const auto [lo, hi] = std::minmax_element(node->m_rgWeight.begin(), node->m_rgWeight.end());
    EXPECT_LT(*hi - *lo, 2 * bound + 1e-6f);
  }
}

TEST(FlatLayer, CopiedNetworkGivesTheOriginalsOutputsAndTrainsAlone) {
  CNeuralNetwork net;
  TarnholtSeed(8);
  for (const Shape& s : {Shape{8, 9, RELU_LEAK}, Shape{8, 0, PRELU}, Shape{1, 0, SIGMOND}}) {
    CFlatLayer* layer = AddLayer(&net, s.nodes, s.inputs, s.acf);
    layer->InitWeights(0.5f, 1);
    layer->SetUseOldDelta(0.8f);
    layer->SetLearningSpeed(0.05f);
  }
  Layer(net, 1)->m_rgpNode[3]->m_fLeakRate = 0.2f;
  Layer(net, 2)->m_rgpNode[0]->m_fBias = 0.3f;
  CNeuralNetwork copy;
  ASSERT_TRUE(copy.DuplicateFrom(&net));
  ASSERT_EQ(copy.m_rgpLayer.size(), 3u);
  EXPECT_EQ(Layer(copy, 1)->m_fOldDeltaFactor, 0.8f);
  EXPECT_EQ(Layer(copy, 1)->m_fLearningSpeed, 0.05f);
  EXPECT_EQ(Layer(copy, 2)->m_nInputSize, 8);

  CNNVector in, target;
  std::vector<float> rows;
  for (int i = 0; i < 16 * 9; ++i) rows.push_back(float(i % 13) / 13.0f - 0.3f);
  SetRows(&in, 9, rows);
  SetRows(&target, 1, std::vector<float>(16, 1.0f));
  ASSERT_TRUE(net.RunVectorFwd(&in));
  ASSERT_TRUE(copy.RunVectorFwd(&in));
  const CNNVector& a = Layer(net, 2)->m_output;
  const CNNVector& b = Layer(copy, 2)->m_output;
  EXPECT_EQ(std::vector<float>(a.m_pData, a.m_pData + 16), std::vector<float>(b.m_pData, b.m_pData + 16));

  // Training the copy leaves the original as it was.
  const auto original = Layer(net, 0)->m_rgpNode[0]->m_rgWeight;
  ASSERT_TRUE(copy.RunVectorBwd(&target, false));
  EXPECT_EQ(Layer(net, 0)->m_rgpNode[0]->m_rgWeight, original);
  EXPECT_NE(Layer(copy, 0)->m_rgpNode[0]->m_rgWeight, original);
}

// Nine features of a pixel as the stroke grower gives them: the 3 x 3 mean colour, then the
// vertical and the horizontal range of each colour. Keep strokes lie where 0.6 r + 0.4 g - b
// is above 0.02, drop strokes where it is below -0.02; the ranges are texture noise that the
// network has to learn to ignore.
void MakeSample(bool keep, float* features) {
  auto unit = [] { return float(TarnholtRand() % 10000) / 10000.0f; };
  float r, g, b, side;
  do {
    r = unit();
    g = unit();
    b = unit();
    side = 0.6f * r + 0.4f * g - b;
  } while (keep ? side < 0.02f : side > -0.02f);
  features[0] = r;
  features[1] = g;
  features[2] = b;
  for (int i = 3; i < 9; ++i) features[i] = 0.05f * unit();
}

TEST(FlatLayer, StrokeGrowerNetworkLearnsASeparableColourRule) {
  TarnholtSeed(2024);
  CNeuralNetwork net;
  const Shape shapes[] = {{8, 9, RELU_LEAK}, {8, 0, RELU_LEAK}, {8, 0, RELU_LEAK}, {1, 0, DIRECT}};
  for (size_t i = 0; i < 4; ++i) {
    CFlatLayer* layer = AddLayer(&net, shapes[i].nodes, shapes[i].inputs, shapes[i].acf);
    layer->InitWeights(0.2f, 1);
    layer->SetLearningSpeed(i < 3 ? 0.1f : 0.02f);
    layer->SetUseOldDelta(0.9f);
  }
  const int n = 2000;
  std::vector<float> features(static_cast<size_t>(n) * 9);
  std::vector<bool> keep(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    keep[size_t(i)] = TarnholtRand() % 2 == 0;
    MakeSample(keep[size_t(i)], &features[size_t(i) * 9]);
  }
  CNNVector in, target;
  ASSERT_TRUE(in.Create(9, 16));
  ASSERT_TRUE(target.Create(1, 16));
  net.m_nTrainCount = 0;
  // 100,000 samples in batches of 16, wrapping around the sample list.
  int firstGoodBatch = -1;
  for (int d = 0; d < 100000; d += 16) {
    int start = d % n;
    if (start + 16 >= n) start = n - 16;
    for (int r = 0; r < 16; ++r) {
      in.SetStride(r, &features[size_t(start + r) * 9]);
      target.Set(r, 0, keep[size_t(start + r)] ? 1.0f : 0.0f);
    }
    ASSERT_TRUE(net.RunVectorFwd(&in));
    ASSERT_TRUE(net.RunVectorBwd(&target, false));
    if (firstGoodBatch < 0 && net.m_rgpLayer.back()->GetLastPSNR() > 28.0f) firstGoodBatch = d / 16;
  }
  EXPECT_GT(net.m_rgpLayer.back()->GetLastPSNR(), 28.0f);
  // Well inside the budget of 6,250 batches.
  EXPECT_GE(firstGoodBatch, 0);
  EXPECT_LT(firstGoodBatch, 1000);

  // Fresh samples are told apart.
  int right = 0;
  for (int i = 0; i < 16 * 20; ++i) {
    const bool k = i % 2 == 0;
    MakeSample(k, in.GetData(i % 16));
    if (i % 16 == 15) {
      ASSERT_TRUE(net.RunVectorFwd(&in));
      const CNNVector& out = Layer(net, 3)->m_output;
      for (int r = 0; r < 16; ++r) right += (out.GetData(r)[0] > 0.5f) == (r % 2 == 0);
    }
  }
  EXPECT_GE(right, 16 * 20 - 2);
}

}  // namespace
