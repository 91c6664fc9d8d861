#include "ConvLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "GradientCheck.h"
#include "TarnholtRandom.h"

namespace {

// A network of one convolution layer with the given weights for filter k, tap (x, y, c):
// weight(k, x, y, c), bias(k).
struct ConvNet {
  CNeuralNetwork net;
  CConvLayer* layer = nullptr;
  ConvNet(int f, int s, int d, ACTIVATE_FUNC acf, int width) {
    net.m_cpu.m_nVectorWidth = width;
    layer = static_cast<CConvLayer*>(net.NewLayer(NN_LAYER_CONV));
    EXPECT_TRUE(layer->CreateLayer(f, s, d, 1, acf));
  }
};

using nntest::FillRandom;

TEST(ConvLayer, CreateLayerLimitsAndBalancedStart) {
  TarnholtSeed(5);
  struct Case { int f, s, d, step; bool ok; } cases[] = {
      {16, 3, 1, 1, true}, {1, 90, 1, 1, false}, {1, 20, 20, 1, true}, {0, 3, 1, 1, false},
      {256, 1, 1, 1, false}, {1, 3, 256, 1, false}, {1, 0, 1, 1, false}, {2, 3, 1, 0, false}, {2, 3, 1, 2, false},
  };
  for (const Case& c : cases) {
    CConvLayer layer;
    EXPECT_EQ(layer.CreateLayer(c.f, c.s, c.d, c.step, RELU), c.ok) << c.f << " " << c.s << " " << c.d << " " << c.step;
    if (!c.ok) {
      EXPECT_TRUE(layer.m_rgpNode.empty());
      continue;
    }
    ASSERT_EQ(int(layer.m_rgpNode.size()), c.f);
    EXPECT_EQ(layer.GetInputNumber(), c.s * c.s * c.d * c.f);
    for (const CConvNode* node : layer.m_rgpNode) {
      ASSERT_EQ(int(node->m_rgWeight.size()), c.s * c.s * c.d);
      EXPECT_NEAR(std::accumulate(node->m_rgWeight.begin(), node->m_rgWeight.end(), 0.0), 0.0, 1e-6);
      EXPECT_EQ(node->m_pLayer, &layer);
    }
  }
  CConvLayer empty;
  EXPECT_EQ(empty.GetInputNumber(), 0);
}

TEST(ConvLayer, RunShapesAndRefusals) {
  ConvNet c(16, 3, 1, RELU, 4);
  ASSERT_TRUE(c.layer->InitWeights(0.2f, 0));
  CNNImage in;
  ASSERT_TRUE(in.Create(10, 10, 1));
  in.Clear();
  ASSERT_TRUE(c.layer->Run(&in));
  EXPECT_EQ(c.layer->m_output.m_nWidth, 8);
  EXPECT_EQ(c.layer->m_output.m_nHeight, 8);
  EXPECT_EQ(c.layer->m_output.m_nDepth, 16);
  EXPECT_EQ(c.layer->m_pLastInput, &in);

  // Too small or of another depth: refused, and the last output stays.
  CNNImage small, deep;
  ASSERT_TRUE(small.Create(2, 2, 1));
  ASSERT_TRUE(deep.Create(10, 10, 3));
  EXPECT_FALSE(c.layer->Run(&small));
  EXPECT_FALSE(c.layer->Run(&deep));
  EXPECT_EQ(c.layer->m_output.m_nWidth, 8);

  // Filters made by CreateLayer alone have no packed weights yet and cannot run.
  ConvNet unpacked(2, 3, 1, RELU, 4);
  EXPECT_FALSE(unpacked.layer->Run(&in));
}

TEST(ConvLayer, OneByOneIdentityCopiesTheChannel) {
  ConvNet c(2, 1, 3, DIRECT, 4);
  const float pickGreen[3] = {0, 1, 0}, pickRed[3] = {0, 0, 1};
  c.layer->SetFilter(0, pickGreen, 0);
  c.layer->SetFilter(1, pickRed, 0);
  ASSERT_TRUE(c.layer->OnWeightsChanged());
  CNNImage in;
  ASSERT_TRUE(in.Create(5, 4, 3));
  FillRandom(&in, 1);
  ASSERT_TRUE(c.layer->Run(&in));
  ASSERT_EQ(c.layer->m_output.m_nWidth, 5);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(c.layer->m_output.GetBuffer(x, y)[0], in.GetBuffer(x, y)[1]);
      EXPECT_EQ(c.layer->m_output.GetBuffer(x, y)[1], in.GetBuffer(x, y)[2]);
    }
  }
}

// out(x, y)[k] = act(DotProduct(window, filter k) + bias_k), the window gathered in tap order
// (row, column, channel).
float ReferenceConv(const CConvLayer& layer, const CNNImage& in, int x, int y, int k, int width) {
  const CConvNode& node = *layer.m_rgpNode[k];
  const int s = layer.m_nFilterSize, d = layer.m_nInputDepth;
  std::vector<float> window;
  for (int j = 0; j < s; ++j) {
    for (int i = 0; i < s; ++i) window.insert(window.end(), in.GetBuffer(x + i, y + j), in.GetBuffer(x + i, y + j) + d);
  }
  const float sum = DotProduct(window.data(), node.m_rgWeight.data(), int(window.size()), width);
  return node.ConvertValue(sum + node.m_fBias);
}

// The same value added product by product, for a check that does not lean on DotProduct.
float PlainConv(const CConvLayer& layer, const CNNImage& in, int x, int y, int k) {
  const CConvNode& node = *layer.m_rgpNode[k];
  const int s = layer.m_nFilterSize, d = layer.m_nInputDepth;
  double sum = node.m_fBias;
  for (int j = 0; j < s; ++j) {
    for (int i = 0; i < s; ++i) {
      for (int c = 0; c < d; ++c) sum += double(in.GetBuffer(x + i, y + j)[c]) * node.m_rgWeight[(j * s + i) * d + c];
    }
  }
  return node.ConvertValue(float(sum));
}

TEST(ConvLayer, RunMatchesAPlainConvolutionOnEveryPathAndThreadCount) {
  // Five filters (a group of four and one alone), 3 x 3 over 3 channels, leaky activation.
  for (int width : {1, 4}) {
    ConvNet c(5, 3, 3, RELU_LEAK, width);
    TarnholtSeed(7);
    ASSERT_TRUE(c.layer->InitWeights(0.5f, 1));
    for (int k = 0; k < 5; ++k) c.layer->m_rgpNode[k]->m_fBias = 0.1f * float(k - 2);
    ASSERT_TRUE(c.layer->OnWeightsChanged());
    CNNImage in;
    ASSERT_TRUE(in.Create(13, 9, 3));
    FillRandom(&in, 2);
    c.net.DisableMultiCore();
    ASSERT_TRUE(c.layer->Run(&in));
    const CNNImage& out = c.layer->m_output;
    ASSERT_EQ(out.m_nWidth, 11);
    ASSERT_EQ(out.m_nHeight, 7);
    for (int y = 0; y < out.m_nHeight; ++y) {
      for (int x = 0; x < out.m_nWidth; ++x) {
        for (int k = 0; k < 5; ++k) {
          // Bit for bit the dot product of the window, and close to the sum in double.
          ASSERT_EQ(out.GetBuffer(x, y)[k], ReferenceConv(*c.layer, in, x, y, k, width)) << x << "," << y << "," << k;
          ASSERT_NEAR(out.GetBuffer(x, y)[k], PlainConv(*c.layer, in, x, y, k), 1e-5) << x << "," << y << "," << k;
        }
      }
    }
    // Spread over threads, every value is the same to the last bit.
    std::vector<float> single(out.m_pData, out.m_pData + out.m_nSize / 4);
    c.net.m_bMultiCore = true;
    CNNImage wide;
    ASSERT_TRUE(wide.Create(1200, 9, 3));  // enough work to use several threads
    FillRandom(&wide, 2);
    for (int y = 0; y < 9; ++y) std::copy(in.GetBuffer(0, y), in.GetBuffer(0, y) + 13 * 3, wide.GetBuffer(0, y));
    ASSERT_TRUE(c.layer->Run(&wide));
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 11; ++x) {
        for (int k = 0; k < 5; ++k) ASSERT_EQ(c.layer->m_output.GetBuffer(x, y)[k], single[(y * 11 + x) * 5 + k]);
      }
    }
  }
}

TEST(ConvLayer, PackedAndTurnedWeightLayout) {
  ConvNet c(2, 2, 2, DIRECT, 1);
  for (int k = 0; k < 2; ++k) {
    std::vector<float> w(8);
    for (int m = 0; m < 8; ++m) w[size_t(m)] = float(k * 100 + m);
    c.layer->SetFilter(k, w.data(), float(k) + 0.5f);
  }
  ASSERT_TRUE(c.layer->OnWeightsChanged());
  EXPECT_EQ(c.layer->m_packedWeight.GetData(0)[8 + 3], 103.0f);
  EXPECT_EQ(c.layer->m_bias.m_pData[1], 1.5f);
  // Entry ((c * S + j) * S + i) * F + k is filter k's weight at tap (S-1-i, S-1-j, c).
  const int s = 2, d = 2, f = 2;
  for (int ch = 0; ch < d; ++ch) {
    for (int j = 0; j < s; ++j) {
      for (int i = 0; i < s; ++i) {
        for (int k = 0; k < f; ++k) {
          const float expected = float(k * 100 + ((s - 1 - j) * s + (s - 1 - i)) * d + ch);
          EXPECT_EQ(c.layer->m_reverseWeight.GetData(0)[((ch * s + j) * s + i) * f + k], expected);
        }
      }
    }
  }
}

TEST(ConvLayer, InitWeightsKindsAndRanges) {
  // Before balancing kind 0 lies in +-scale/2 and kind 2 in +-scale x sqrt(6 / n_in); balancing
  // moves each filter by its mean, so the ranges are checked with that slack.
  struct Case { int kind; float scale; int f, s, d; double bound; } cases[] = {
      {0, 0.2f, 4, 5, 1, 0.1}, {2, 0.2f, 1, 10, 1, 0.2 * std::sqrt(0.06)}, {2, 1.0f, 4, 5, 1, std::sqrt(6.0 / 100)},
  };
  for (const Case& c : cases) {
    ConvNet net(c.f, c.s, c.d, RELU, 4);
    TarnholtSeed(9);
    ASSERT_TRUE(net.layer->InitWeights(c.scale, c.kind));
    for (const CConvNode* node : net.layer->m_rgpNode) {
      const auto [lo, hi] = std::minmax_element(node->m_rgWeight.begin(), node->m_rgWeight.end());
      EXPECT_LT(*hi - *lo, 2 * c.bound + 1e-6) << c.kind;
      EXPECT_GT(*hi - *lo, 1.5 * c.bound) << c.kind;  // the draws really spread over the range
      EXPECT_NEAR(std::accumulate(node->m_rgWeight.begin(), node->m_rgWeight.end(), 0.0), 0.0, 1e-5);
    }
    EXPECT_EQ(net.layer->m_packedWeight.m_nCount, c.s * c.s * c.d * c.f);
  }
  // Kind 1: a normal spread of deviation scale.
  ConvNet normal(8, 7, 8, RELU, 4);
  TarnholtSeed(10);
  ASSERT_TRUE(normal.layer->InitWeights(0.3f, 1));
  double sq = 0;
  int n = 0;
  for (const CConvNode* node : normal.layer->m_rgpNode) {
    for (float w : node->m_rgWeight) sq += double(w) * w, ++n;
  }
  EXPECT_NEAR(std::sqrt(sq / n), 0.3, 0.02);
}

TEST(ConvLayer, DuplicateGivesTheSameOutputAndSharesNothing) {
  ConvNet a(3, 3, 2, PRELU, 4);
  TarnholtSeed(12);
  ASSERT_TRUE(a.layer->InitWeights(0.4f, 1));
  a.layer->m_rgpNode[2]->m_fLeakRate = 0.3f;
  a.layer->m_rgpNode[1]->m_fBias = -0.2f;
  ASSERT_TRUE(a.layer->OnWeightsChanged());
  ConvNet b(1, 1, 1, DIRECT, 4);
  CConvLayer copy;
  copy.m_pNetwork = &b.net;
  ASSERT_TRUE(copy.DuplicateFrom(a.layer));
  CNNImage in;
  ASSERT_TRUE(in.Create(6, 5, 2));
  FillRandom(&in, 4);
  ASSERT_TRUE(a.layer->Run(&in));
  ASSERT_TRUE(copy.Run(&in));
  ASSERT_EQ(copy.m_output.m_nSize, a.layer->m_output.m_nSize);
  EXPECT_EQ(0, std::memcmp(copy.m_output.m_pData, a.layer->m_output.m_pData, size_t(copy.m_output.m_nSize)));
  EXPECT_NE(copy.m_rgpNode[0], a.layer->m_rgpNode[0]);
  EXPECT_EQ(copy.m_rgpNode[0]->m_pLayer, &copy);

  CConvLayer empty;
  EXPECT_FALSE(copy.DuplicateFrom(&empty));
}

TEST(ConvLayer, FilterStatistics) {
  ConvNet one(2, 1, 3, RELU, 1);
  EXPECT_EQ(one.layer->GetFilteLocStat(), 1.0f);
  EXPECT_EQ(one.layer->GetFilterUsageStat(nullptr), 1.0f);

  // 3 x 3 filters: centre weight 1, ring weights 0.5 (8 of them): sqrt(8 x 0.25 / 1) / 3.
  ConvNet ring(2, 3, 1, RELU, 1);
  const float w[9] = {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
  const float big[9] = {5, 5, 5, 5, 10, 5, 5, 5, 5};
  ring.layer->SetFilter(0, w, 0);
  ring.layer->SetFilter(1, big, 0);
  EXPECT_FLOAT_EQ(ring.layer->GetFilteLocStat(), float(std::sqrt(2.0 * (1 + 100) / (1 + 100)) / 3));
  // One of the two filters carries a norm above the root mean square.
  EXPECT_FLOAT_EQ(ring.layer->GetFilterParamStat(), 0.5f);
  // The next layer leans on channel 1 only: usage of filter 1 exceeds the RMS.
  ConvNet next(1, 1, 2, RELU, 1);
  const float lean[2] = {0.01f, 1.0f};
  next.layer->SetFilter(0, lean, 0);
  EXPECT_FLOAT_EQ(ring.layer->GetFilterUsageStat(next.layer), 0.5f);
}

}  // namespace
