#include "NNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ConvLayer.h"
#include "TarnholtRandom.h"

namespace {

TEST(NNode, ActivationsAndTheirDerivatives) {
  struct Case { ACTIVATE_FUNC acf; float x, y, derivativeAtY; } cases[] = {
      {SIGMOND, 0.0f, 0.5f, 0.25f},
      {SIGMOND, 2.0f, float(1.0 / (1.0 + std::pow(2.718281828, -2.0))), 0},
      {RELU, -3.0f, 0.0f, 1.0f},  // RELU's derivative is taken as 1 at y = 0
      {RELU, 2.0f, 2.0f, 1.0f},
      {RELU_LEAK, -2.0f, -0.1f, 0.05f},
      {RELU_LEAK, 0.0f, 0.0f, 0.05f},
      {RELU_LEAK, 3.0f, 3.0f, 1.0f},
      {PRELU, -2.0f, -0.1f, 0.05f},  // the default leak rate 0.05
      {DIRECT, -7.0f, -7.0f, 1.0f},
      {ACTIVATE_FUNC(9), -7.0f, -7.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CNNode node;
    node.m_acf = c.acf;
    const float y = node.ConvertValue(c.x);
    EXPECT_FLOAT_EQ(y, c.y) << c.acf << " at " << c.x;
    const float expected = c.acf == SIGMOND ? (1 - y) * y : c.derivativeAtY;
    EXPECT_FLOAT_EQ(node.InvConvertValue(y, 1.0f), expected) << c.acf << " at " << c.x;
  }
}

// The four-at-a-time activation must give the scalar one's bits, signed zeros and NaN included.
TEST(NNode, ConvertValuesMatchesConvertValueBitForBit) {
  const float nan = std::nanf("");
  const std::vector<float> inputs = {0.0f, -0.0f, 1.5f, -1.5f, 1e-30f, -1e-30f, -3.3e38f, 3.3e38f, nan, -7.25f, 0.1f};
  for (ACTIVATE_FUNC acf : {SIGMOND, RELU, RELU_LEAK, PRELU, DIRECT}) {
    CNNode node;
    node.m_acf = acf;
    node.m_fLeakRate = 0.37f;
    for (float bias : {0.0f, -0.25f}) {
      std::vector<float> values = inputs;
      node.ConvertValues(values.data(), int(values.size()), bias);
      for (size_t i = 0; i < inputs.size(); ++i) {
        const float expected = node.ConvertValue(inputs[i] + bias);
        uint32_t a, b;
        std::memcpy(&a, &values[i], 4);
        std::memcpy(&b, &expected, 4);
        EXPECT_EQ(a, b) << "activation " << acf << ", input " << inputs[i] << ", bias " << bias;
      }
    }
  }
}

TEST(NNode, LeakRateFollowsItsGradientWithMomentumAndLimits) {
  CNNode node;
  node.m_acf = PRELU;
  node.m_fLeakRate = 0.3f;
  node.InvConvertValue(-0.5f, 2.0f);  // gathers s * y = -1
  node.InvConvertValue(-0.5f, 2.0f);
  EXPECT_EQ(node.m_nLeakSamples, 2);
  node.UpdateLeakRate();
  EXPECT_FLOAT_EQ(node.m_fLeakMomentum, -0.001f);
  EXPECT_FLOAT_EQ(node.m_fLeakRate, 0.299f);
  EXPECT_EQ(node.m_nLeakSamples, 0);
  EXPECT_EQ(node.m_fLeakGradSum, 0.0f);

  // No samples: momentum alone moves the rate, up to 0.8 at most and down to 0.0001 at least.
  struct Case { float rate, momentum, expected; } cases[] = {{0.05f, 0.5f, 0.45f}, {0.6f, 0.5f, 0.8f}, {0.2f, -1.0f, 0.0001f}};
  for (const Case& c : cases) {
    node.m_fLeakRate = c.rate;
    node.m_fLeakMomentum = c.momentum;
    node.UpdateLeakRate();
    EXPECT_FLOAT_EQ(node.m_fLeakRate, c.expected) << c.rate << " " << c.momentum;
  }
}

TEST(DotProduct, LaneOrderIsBitExact) {
  // Products that cancel at 1e8, where a float steps by 8, so every order of the additions
  // leaves its own trace. With width 4, n = 9 sums 8 products in lanes and the 9th alone;
  // n = 8 uses the lanes for the first 4 only; n <= 4 adds all one by one.
  struct Case { std::vector<float> a; float lanes, plain; } cases[] = {
      // lanes (1e8, 3, -1e8, 5): ((1e8 + 3) - 1e8) + 5 = 5; one by one: 1e8 + 5 + 3 - 1e8 = 8
      {{1e8f, 0, -1e8f, 5, 0, 3, 0, 0, 0}, 5, 8},
      // lanes (1e8, 5, 0, 0) = 1e8 + 8, then -1e8 one by one; whole blocks would give 5
      {{1e8f, 5, 0, 0, -1e8f, 0, 0, 0}, 8, 8},
      {{5, 1e8f, -1e8f, 3}, 11, 11},
      {{2.5f}, 2.5f, 2.5f},
  };
  for (const Case& c : cases) {
    const std::vector<float> ones(c.a.size(), 1.0f);
    const int n = int(c.a.size());
    EXPECT_EQ(DotProduct(c.a.data(), ones.data(), n, 4), c.lanes) << n;
    EXPECT_EQ(DotProduct(c.a.data(), ones.data(), n, 1), c.plain) << n;
  }
  const float any = 1;
  EXPECT_EQ(DotProduct(&any, &any, 0, 4), 0.0f);

  // The four-kernel forms give each kernel's DotProduct to the last bit, on long random runs.
  TarnholtSeed(3);
  for (int n : {7, 9, 27, 288}) {
    std::vector<float> windows(static_cast<size_t>(2 * n)), kernels(static_cast<size_t>(4 * n));
    for (float& v : windows) v = RandomStartWeight(1, 1.0f, 0) * 100;
    for (float& v : kernels) v = RandomStartWeight(1, 1.0f, 0);
    const float* w0 = windows.data();
    const float* w1 = windows.data() + n;
    for (int width : {1, 4}) {
      float one[4], pair0[4], pair1[4];
      DotProduct4(w0, kernels.data(), n, width, one);
      DotProduct4x2(w0, w1, kernels.data(), n, width, pair0, pair1);
      for (int k = 0; k < 4; ++k) {
        const float* kernel = kernels.data() + k * n;
        EXPECT_EQ(one[k], DotProduct(w0, kernel, n, width)) << n;
        EXPECT_EQ(pair0[k], DotProduct(w0, kernel, n, width)) << n;
        EXPECT_EQ(pair1[k], DotProduct(w1, kernel, n, width)) << n;
      }
    }
  }
}

TEST(ConvNode, RectFilterTapsAndStartWeights) {
  TarnholtSeed(11);
  struct Case { int size, depth, step, taps, perChannel; } cases[] = {{3, 2, 1, 18, 9}, {3, 2, 2, 8, 4}, {1, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    CConvNode node;
    ASSERT_TRUE(node.CreateRectFilter(c.size, c.depth, c.step, RELU));
    EXPECT_EQ(int(node.m_rgInputs.size()), c.taps);
    EXPECT_EQ(node.m_nLayerInputSize, c.perChannel);
    EXPECT_EQ(node.m_fBias, 0.0f);
    EXPECT_EQ(node.m_acf, RELU);
    EXPECT_EQ(node.m_oldDelta.m_nSize, c.size * c.size * c.depth * 4);
    for (float w : node.m_rgWeight) {
      EXPECT_GE(w, -0.0005f);
      EXPECT_LE(w, 0.00049f + 1e-9f);
      EXPECT_NEAR(std::round((w + 0.0005) * 1e5), (w + 0.0005) * 1e5, 1e-3);
    }
  }
  // Taps run row by row, column by column, channel by channel.
  CConvNode node;
  ASSERT_TRUE(node.CreateRectFilter(3, 2, 2, RELU));
  EXPECT_EQ(node.m_rgInputs[3].x, 2);
  EXPECT_EQ(node.m_rgInputs[3].y, 0);
  EXPECT_EQ(node.m_rgInputs[3].nChannel, 1);
  EXPECT_EQ(node.m_rgInputs[4].y, 2);
  EXPECT_FALSE(node.CreateRectFilter(3, 2, 0, RELU));
  EXPECT_FALSE(node.CreateRectFilter(0, 2, 1, RELU));
}

TEST(ConvNode, CalculateByOffsetsMatchesTheContiguousWindow) {
  CNNImage image;
  ASSERT_TRUE(image.Create(4, 3, 2));
  for (int i = 0; i < image.m_nSize / 4; ++i) image.m_pData[i] = float(i % 7) - 2.5f;
  CConvNode node;
  ASSERT_TRUE(node.CreateRectFilter(2, 2, 1, DIRECT));
  for (size_t i = 0; i < node.m_rgWeight.size(); ++i) node.m_rgWeight[i] = float(i) * 0.5f - 1;
  node.m_fBias = 0.25f;
  node.UpdateOffset(&image);
  // The 2 x 2 window at pixel (1, 1), copied into tap order.
  std::vector<float> window;
  for (int y = 1; y <= 2; ++y) {
    for (int x = 1; x <= 2; ++x) window.insert(window.end(), image.GetBuffer(x, y), image.GetBuffer(x, y) + 2);
  }
  float expected = 0.25f;
  for (size_t i = 0; i < window.size(); ++i) expected += window[i] * node.m_rgWeight[i];
  EXPECT_FLOAT_EQ(node.Calculate(image.GetBuffer(1, 1)), expected);
  EXPECT_FLOAT_EQ(node.CalculateDirectly(window.data()), expected);
}

TEST(ConvNode, ReverseWeightsTurnEachChannel) {
  CNeuralNetwork net;
  auto* layer = static_cast<CConvLayer*>(net.NewLayer(NN_LAYER_CONV));
  ASSERT_TRUE(layer->CreateLayer(2, 2, 2, 1, DIRECT));
  CConvNode* node = layer->m_rgpNode[1];
  for (size_t i = 0; i < node->m_rgWeight.size(); ++i) node->m_rgWeight[i] = float(i);
  EXPECT_FALSE(node->InitReverseWeight(1));  // no sensitivity map yet
  ASSERT_TRUE(layer->m_sensmap.Create(5, 5, 2));
  ASSERT_TRUE(node->InitReverseWeight(1));
  // Weight (y * 2 + x) * 2 + c is tap (x, y, c); channel 0 turned: taps (1,1), (0,1), (1,0), (0,0).
  EXPECT_EQ(node->m_rgReverseWeight, (std::vector<float>{6, 4, 2, 0, 7, 5, 3, 1}));
  EXPECT_EQ(node->m_rgReverseOffset[1], 1 * 2 + 1);
  EXPECT_EQ(node->m_rgReverseOffset[2], 1 * layer->m_sensmap.m_nLineSize + 1);
}

}  // namespace
