#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ConvLayer.h"
#include "FlatLayer.h"
#include "GradientCheck.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {

using nntest::FillRandom;

CConvLayer* Conv(CNeuralNetwork& net, size_t i) { return static_cast<CConvLayer*>(net.m_rgpLayer[i]); }

TEST(ConvLayerTraining, GradientsMatchCentralDifferences) {
  struct Case { const wchar_t* script; int w, h, d; } cases[] = {
      {L"conv.2.3.2.SIGMOND", 6, 5, 2},
      // A later layer passes its sensitivity into a bordered map; an even filter; leaks.
      {L"conv.3.3.2.SIGMOND|conv.2.2.PRELU|conv.1.3.DIRECT", 8, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.script));
    CNeuralNetwork net;
    ASSERT_TRUE(net.CreateNetworkByScript(c.script));
    TarnholtSeed(3);
    net.InitWeights(-1, 0.5f, 1);
    nntest::CheckImageGradients(net, c.w, c.h, c.d, 11);
  }
}

// A 1 x 1 filter of weight 0.5 and bias 0 over a 2 x 1 input (1, 2) with the output
// sensitivity (0.25, -1) given: the gradient is eta x (0.25 x 1 - 1 x 2) / 2 and the bias
// step eta x (0.25 - 1) / 2.
struct OneWeight {
  CNeuralNetwork net;
  CConvLayer* layer;
  CNNImage input, given;
  static constexpr float kEta = 0.1f;
  static constexpr float kGradient = kEta * (0.25f - 2.0f) / 2;
  static constexpr float kBiasStep = kEta * (0.25f - 1.0f) / 2;
  OneWeight() {
    layer = static_cast<CConvLayer*>(net.NewLayer(NN_LAYER_CONV));
    EXPECT_TRUE(layer->CreateLayer(1, 1, 1, 1, DIRECT));
    const float w = 0.5f;
    layer->SetFilter(0, &w, 0);
    layer->OnWeightsChanged();
    layer->SetLearningSpeed(kEta);
    EXPECT_TRUE(input.Create(2, 1, 1) && given.Create(2, 1, 1));
    input.m_pData[0] = 1;
    input.m_pData[1] = 2;
    given.m_pData[0] = 0.25f;
    given.m_pData[1] = -1;
    EXPECT_TRUE(net.RunImageInput(&input));
    EXPECT_TRUE(layer->UpdateSensmapDirectly(&given));
  }
  float Weight() const { return layer->m_rgpNode[0]->m_rgWeight[0]; }
  float Bias() const { return layer->m_rgpNode[0]->m_fBias; }
};

TEST(ConvLayerTraining, ImmediateStepsCarryMomentum) {
  OneWeight one;
  ASSERT_TRUE(one.layer->AdjustWeights(false));
  EXPECT_FLOAT_EQ(one.Weight(), 0.5f + OneWeight::kGradient);
  EXPECT_FLOAT_EQ(one.Bias(), OneWeight::kBiasStep);
  // The packed copy follows, so the next run uses the new weight.
  EXPECT_EQ(one.layer->m_packedWeight.m_pData[0], one.Weight());
  ASSERT_TRUE(one.layer->AdjustWeights(false));
  EXPECT_FLOAT_EQ(one.Weight(), 0.5f + OneWeight::kGradient + 1.9f * OneWeight::kGradient);
  EXPECT_FLOAT_EQ(one.Bias(), 2 * OneWeight::kBiasStep);  // the bias has no momentum
}

TEST(ConvLayerTraining, GatheredStepsApplyAtTheEnd) {
  OneWeight one;
  EXPECT_FALSE(one.layer->AdjustWeights(true));  // nothing to gather into yet
  one.net.StartStopAcc(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(one.layer->AdjustWeights(true));
  EXPECT_EQ(one.Weight(), 0.5f);
  EXPECT_EQ(one.Bias(), 0.0f);
  one.net.StartStopAcc(false);
  EXPECT_FLOAT_EQ(one.Weight(), 0.5f + 3 * OneWeight::kGradient);
  // The bias moves by its three learning-rate steps, as three immediate steps would move it.
  EXPECT_FLOAT_EQ(one.Bias(), 3 * OneWeight::kBiasStep);
  EXPECT_EQ(one.layer->m_packedWeight.m_pData[0], one.Weight());
  // The gathering is over: ending again changes nothing, gathering needs a new start.
  one.net.StartStopAcc(false);
  EXPECT_FLOAT_EQ(one.Weight(), 0.5f + 3 * OneWeight::kGradient);
  EXPECT_FALSE(one.layer->AdjustWeights(true));
}

TEST(ConvLayerTraining, ComparingWithTheTarget) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.2.3.1.SIGMOND"));
  TarnholtSeed(5);
  net.InitWeights(-1, 0.5f, 1);
  CConvLayer* layer = Conv(net, 0);
  CNNImage in;
  ASSERT_TRUE(in.Create(5, 4, 1));
  FillRandom(&in, 6);
  ASSERT_TRUE(net.RunImageInput(&in));
  const CNNImage& out = layer->m_output;

  // A target equal to the output leaves a zero map and no error; a larger target of more
  // channels is read in its top-left part.
  CNNImage big;
  ASSERT_TRUE(big.Create(out.m_nWidth + 2, out.m_nHeight + 1, 3));
  FillRandom(&big, 7);
  double squares = 0;
  for (int y = 0; y < out.m_nHeight; ++y) {
    for (int x = 0; x < out.m_nWidth; ++x) {
      for (int k = 0; k < 2; ++k) {
        big.GetBuffer(x, y)[k] = out.GetBuffer(x, y)[k];
        squares += double(out.GetBuffer(x, y)[k]) * out.GetBuffer(x, y)[k];
      }
    }
  }
  ASSERT_TRUE(layer->UpdateSensmap(&big, nullptr));
  EXPECT_EQ(layer->m_sensmap.m_nWidth, out.m_nWidth + 4);  // border S - 1 on each side
  EXPECT_EQ(layer->m_sensmap.m_nHeight, out.m_nHeight + 4);
  for (int i = 0; i < layer->m_sensmap.m_nSize / 4; ++i) ASSERT_EQ(layer->m_sensmap.m_pData[i], 0.0f) << i;
  EXPECT_EQ(layer->m_fErrorPower, 0.0f);
  EXPECT_NEAR(layer->m_fTargetPower, squares, 1e-5);

  // The sensitivity points from the output to the target, through the activation's slope.
  big.GetBuffer(1, 1)[1] += 0.5f;
  ASSERT_TRUE(layer->UpdateSensmap(&big, nullptr));
  const float y = out.GetBuffer(1, 1)[1];
  EXPECT_NEAR(layer->m_sensmap.GetBuffer(3, 3)[1], (1 - y) * y * 0.5f, 1e-6);
  EXPECT_NEAR(layer->m_fErrorPower, 0.25f, 1e-6);

  struct Case { const char* what; int w, h, d; } bad[] = {
      {"one channel short", out.m_nWidth, out.m_nHeight, 1},
      {"a column short", out.m_nWidth - 1, out.m_nHeight, 2},
      {"a row short", out.m_nWidth, out.m_nHeight - 1, 2},
  };
  for (const Case& c : bad) {
    CNNImage t;
    ASSERT_TRUE(t.Create(c.w, c.h, c.d));
    t.Clear();
    EXPECT_FALSE(layer->UpdateSensmap(&t, nullptr)) << c.what;
  }
  EXPECT_FALSE(layer->UpdateSensmap(nullptr, nullptr));
  CConvLayer neverRun;
  ASSERT_TRUE(neverRun.CreateLayer(1, 1, 1, 1, DIRECT));
  EXPECT_FALSE(neverRun.UpdateSensmap(&big, nullptr));
}

TEST(ConvLayerTraining, ReverseRunWritesTheInputSensitivity) {
  OneWeight one;
  CConvLayer* layer = one.layer;
  // One 1 x 1 filter of weight w passes w x s back.
  CNNImage plain;
  ASSERT_TRUE(plain.Create(2, 1, 1));
  ASSERT_TRUE(layer->ReverseRun(&plain, 0));
  EXPECT_FLOAT_EQ(plain.m_pData[0], 0.5f * 0.25f);
  EXPECT_FLOAT_EQ(plain.m_pData[1], 0.5f * -1.0f);
  // Into a map with a border: the interior is written, the border keeps what it held.
  CNNImage bordered;
  ASSERT_TRUE(bordered.Create(2 + 4, 1 + 4, 1));
  for (int i = 0; i < bordered.m_nSize / 4; ++i) bordered.m_pData[i] = 7;
  ASSERT_TRUE(layer->ReverseRun(&bordered, 2));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = y == 2 && (x == 2 || x == 3);
      EXPECT_EQ(*bordered.GetBuffer(x, y), inside ? plain.m_pData[x - 2] : 7.0f) << x << "," << y;
    }
  }
  // Maps that do not fit the last input are refused.
  CNNImage wrong;
  ASSERT_TRUE(wrong.Create(3, 1, 1));
  EXPECT_FALSE(layer->ReverseRun(&wrong, 0));
  ASSERT_TRUE(wrong.Create(2, 1, 2));
  EXPECT_FALSE(layer->ReverseRun(&wrong, 0));
  // A run on another size makes the sensitivity map stale.
  CNNImage other;
  ASSERT_TRUE(other.Create(3, 1, 1));
  other.Clear();
  ASSERT_TRUE(one.net.RunImageInput(&other));
  EXPECT_FALSE(layer->ReverseRun(&other, 0));
  EXPECT_FALSE(layer->AdjustWeights(false));
}

TEST(ConvLayerTraining, SensmapScaleFromTheDecibelRatio) {
  struct Case { float target, error, scale; } cases[] = {
      {1000, 1, 2.5f},  // 30 dB, halfway between 20 and 40
      {1e5f, 1, 1},     // 50 dB
      {10, 1, 4},       // 10 dB
      {0, 1, 4},
      {5, 0, 1},        // no error at all
      {0, 0, 1},
  };
  for (const Case& c : cases) {
    CConvLayer layer;
    layer.m_fTargetPower = c.target;
    layer.m_fErrorPower = c.error;
    layer.UpdateSensmapScale(4, 20, 40);
    EXPECT_FLOAT_EQ(layer.m_fSensmapScale, c.scale) << c.target << "/" << c.error;
    EXPECT_FLOAT_EQ(layer.m_fTargetPower, c.target * 0.9f);
    EXPECT_FLOAT_EQ(layer.m_fErrorPower, c.error * 0.9f);
  }
}

// The two ways of taking a sensitivity from a following convolution give the same map, and the
// per-filter turned weights give the same input sensitivity as the packed backward pass.
TEST(ConvLayerTraining, BackwardVariantsAgree) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"conv.3.3.2.SIGMOND|conv.2.3.DIRECT"));
  TarnholtSeed(8);
  net.InitWeights(-1, 0.5f, 1);
  CNNImage in, target, inSens;
  ASSERT_TRUE(in.Create(7, 6, 2) && target.Create(3, 2, 2) && inSens.Create(7, 6, 2));
  FillRandom(&in, 9);
  FillRandom(&target, 10);
  ASSERT_TRUE(net.RunImageInput(&in));
  ASSERT_TRUE(net.BackwardSensmap(&target, &inSens));
  CConvLayer* first = Conv(net, 0);
  CConvLayer* second = Conv(net, 1);
  const std::vector<float> viaReverse(first->m_sensmap.m_pData, first->m_sensmap.m_pData + first->m_sensmap.m_nSize / 4);
  ASSERT_TRUE(first->CalculateSensMapByNextLayer(second));
  EXPECT_EQ(std::vector<float>(first->m_sensmap.m_pData, first->m_sensmap.m_pData + first->m_sensmap.m_nSize / 4),
            viaReverse);
  EXPECT_FALSE(second->CalculateSensMapByNextLayer(first));  // shapes that do not fit

  // The second layer's backward pass at (x, y) from its filters' turned weights.
  CNNImage passed;
  ASSERT_TRUE(passed.Create(5, 4, 3));
  ASSERT_TRUE(second->ReverseRun(&passed, 0));
  ASSERT_TRUE(second->InitReverseNodeWeight());
  const int s = 3, f = 2;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      std::vector<float> blocks;
      for (int k = 0; k < f; ++k) {
        for (int j = 0; j < s; ++j) {
          for (int i = 0; i < s; ++i) blocks.push_back(second->m_sensmap.GetBuffer(x + i, y + j)[k]);
        }
      }
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(second->InvCalculate(blocks.data(), c), passed.GetBuffer(x, y)[c], 1e-6);
    }
  }
  CConvLayer unmapped;
  ASSERT_TRUE(unmapped.CreateLayer(1, 1, 1, 1, DIRECT));
  EXPECT_FALSE(unmapped.InitReverseNodeWeight());
}

}  // namespace
