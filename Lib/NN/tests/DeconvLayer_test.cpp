/*
 * Checks transposed convolution layers in both forms, strided (CreateLayer) and padded
 * (CreateExtentLayer): the sizes they produce, their gradients, the comparison with a target, and
 * the stored record. The layer spreads its input over a larger map of zeros, m_expanded, and a
 * valid convolution over that map gives m_output. The sensitivity tests need a forward run first,
 * since m_sensmap and ReverseRun are tied to the size of the last run. The record tests use layers
 * that have never run.
 */
#include "DeconvLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GradientCheck.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {

using nntest::FillRandom;

// With input width n, stride t and size S, the expanded width is n * t + padBefore + padAfter and
// the output is S - 1 less. A strided layer has padBefore = (S - 1) mod t, which makes the loss a
// whole number of input pixels, and that number is m_nShrink. For size 5, stride 3, n = 4:
// padBefore 1, expanded 13, output 9, and (12 - 9) / 3 = 1. A negative shrink means the output
// grows.
TEST(DeconvLayer, Geometry) {
  struct Case {
    const char* what;
    bool padded;
    int size, strideOrBorder;
    bool ok;
    int padBefore = 0, padAfter = 0, shrink = 0, in = 0, expanded = 0, out = 0;
  } cases[] = {
      {"size 3, stride 2", false, 3, 2, true, 0, 0, 1, 5, 10, 8},
      {"size 3, stride 3", false, 3, 3, true, 2, 0, 0, 4, 14, 12},
      {"size 5, stride 2", false, 5, 2, true, 0, 0, 2, 5, 10, 6},
      {"size 5, stride 3", false, 5, 3, true, 1, 0, 1, 4, 13, 9},
      {"size 3, stride 1", false, 3, 1, true, 0, 0, 2, 5, 5, 3},
      {"size 4", false, 4, 2, false},
      {"stride 0", false, 3, 0, false},
      {"stride -2", false, 3, -2, false},
      {"stride 256", false, 3, 256, false},
      {"border 1 keeps the size", true, 3, 1, true, 1, 1, 0, 5, 7, 5},
      {"border 0 is a plain convolution", true, 3, 0, true, 0, 0, 2, 5, 5, 3},
      {"border 2 enlarges", true, 3, 2, true, 2, 2, -2, 5, 9, 7},
      {"an even size when padded", true, 4, 1, true, 1, 1, 1, 5, 7, 4},
      {"border -1", true, 3, -1, false},
  };
  for (const Case& c : cases) {
    CNeuralNetwork net;
    auto* layer = static_cast<CDeconvLayer*>(net.NewLayer(NN_LAYER_DECONV));
    const bool ok = c.padded ? layer->CreateExtentLayer(2, c.size, 1, c.strideOrBorder, DIRECT)
                             : layer->CreateLayer(2, c.size, 1, c.strideOrBorder, DIRECT);
    ASSERT_EQ(ok, c.ok) << c.what;
    if (!ok) continue;
    EXPECT_EQ(layer->m_nPadBefore, c.padBefore) << c.what;
    EXPECT_EQ(layer->m_nPadAfter, c.padAfter) << c.what;
    EXPECT_EQ(layer->m_nShrink, c.shrink) << c.what;
    EXPECT_EQ(net.GetCNNImageShrink(), c.shrink) << c.what;
    ASSERT_TRUE(layer->InitWeights(0.5f, 0));
    CNNImage in;
    ASSERT_TRUE(in.Create(c.in, c.in + 1, 1));
    // Values start at 1, so no input pixel can be mistaken for a filler zero, and they all differ,
    // so a swapped pair shows up.
    for (int i = 0; i < in.m_nTotalPixel; ++i) in.m_pData[i] = float(i + 1);
    ASSERT_TRUE(net.RunImageInput(&in)) << c.what;
    EXPECT_EQ(layer->m_expanded.m_nWidth, c.expanded) << c.what;
    EXPECT_EQ(layer->m_output.m_nWidth, c.out) << c.what;
    const int stride = c.padded ? 1 : c.strideOrBorder;
    // The input is one row taller than wide, which adds one stride of rows to the output; mixing
    // up width and height would fail here.
    EXPECT_EQ(layer->m_output.m_nHeight, c.out + stride) << c.what;
    // Input pixels sit stride apart after the zeros before them; everything else is 0.
    for (int y = 0; y < layer->m_expanded.m_nHeight; ++y) {
      for (int x = 0; x < layer->m_expanded.m_nWidth; ++x) {
        const int ix = x - c.padBefore, iy = y - c.padBefore;
        // The sign tests are needed because with border 2 and stride 1 the column ix = -2 also has
        // remainder 0. The upper bounds exclude the zeros after the last pixel.
        const bool placed = ix >= 0 && iy >= 0 && ix % stride == 0 && iy % stride == 0 && ix / stride < c.in &&
                            iy / stride < c.in + 1;
        const float expected = placed ? *in.GetBuffer(ix / stride, iy / stride) : 0.0f;
        ASSERT_EQ(*layer->m_expanded.GetBuffer(x, y), expected) << c.what << " " << x << "," << y;
      }
    }
  }
}

// Sides through the first network: 6, 4 after the convolution, 4 * 2 - 2 = 6 after the strided
// layer, 4 at the end. Through the second: 4, 4 with border 1, then 4 * 3 + 2 - 2 = 12.
TEST(DeconvLayer, GradientsMatchCentralDifferences) {
  struct Case { const wchar_t* script; int side; } cases[] = {
      // A strided layer between convolutions passes its sensitivity into a bordered map.
      {L"conv.2.3.1.SIGMOND|dconv.2.3.2.SIGMOND|conv.1.3.DIRECT", 6},
      // A padded first layer writes the input sensitivity; a strided last one compares.
      {L"econv.2.3.1.1.SIGMOND|dconv.1.3.3.DIRECT", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.script));
    CNeuralNetwork net;
    ASSERT_TRUE(net.CreateNetworkByScript(c.script));
    TarnholtSeed(13);
    net.InitWeights(-1, 0.5f, 1);
    nntest::CheckImageGradients(net, c.side, c.side, 1, 14);
  }
}

TEST(DeconvLayer, ComparisonIsScaled) {
  CNeuralNetwork net;
  ASSERT_TRUE(net.CreateNetworkByScript(L"econv.1.3.1.1.DIRECT"));
  auto* layer = static_cast<CDeconvLayer*>(net.m_rgpLayer[0]);
  ASSERT_TRUE(layer->InitWeights(0.5f, 0));
  CNNImage in, target;
  ASSERT_TRUE(in.Create(3, 3, 1) && target.Create(3, 3, 1));
  FillRandom(&in, 1);
  FillRandom(&target, 2);
  ASSERT_TRUE(net.RunImageInput(&in));
  ASSERT_TRUE(layer->UpdateSensmap(&target, nullptr));
  // The map has a border of S - 1 = 2, so (3, 3) is output pixel (1, 1), index 1 * 3 + 1 = 4 in
  // the 3 x 3 target.
  const float once = *layer->m_sensmap.GetBuffer(3, 3);
  EXPECT_FLOAT_EQ(once, target.m_pData[4] - layer->m_output.m_pData[4]);
  layer->m_fSensmapScale = 2.5f;
  ASSERT_TRUE(layer->UpdateSensmap(&target, nullptr));
  EXPECT_FLOAT_EQ(*layer->m_sensmap.GetBuffer(3, 3), 2.5f * once);
  // One column narrower than the 3 x 3 output, so there is nothing to compare the last column
  // with.
  ASSERT_TRUE(target.Create(2, 3, 1));
  EXPECT_FALSE(layer->UpdateSensmap(&target, nullptr));
  // A map of another input size than the last run's is refused.
  CNNImage wrong;
  ASSERT_TRUE(wrong.Create(4, 3, 1));
  EXPECT_FALSE(layer->ReverseRun(&wrong, 0));
}

TEST(DeconvLayer, RecordBytesAndCopies) {
  // A padded layer of 16 filters 3 x 3 with border 1 over depth 8.
  CNeuralNetwork net;
  auto* padded = static_cast<CDeconvLayer*>(net.NewLayer(NN_LAYER_DECONV));
  ASSERT_TRUE(padded->CreateExtentLayer(16, 3, 8, 1, PRELU));
  TarnholtSeed(15);
  ASSERT_TRUE(padded->InitWeights(0.3f, 1));
  padded->m_rgpNode[3]->m_fBias = 0.25f;
  padded->m_rgpNode[3]->m_fLeakRate = 0.125f;
  CNNArchive out;
  ASSERT_TRUE(padded->Serialize(&out));
  const std::vector<uint8_t>& b = out.Written();
  ASSERT_EQ(b.size(), 16u + 16 * (72 + 2) * 4);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16),
            (std::vector<uint8_t>{1, 3, 8, 0, 1, 0, 16, 0, PRELU, 0, 0, 0, 0x00, 0x12, 0, 0}));  // 4608 bytes of weights
  float f[74];
  // Each filter takes 74 floats: 3 * 3 * 8 = 72 weights, then bias and leak rate. Filter 3
  // therefore starts at byte 16 + 3 * 296 = 904.
  std::memcpy(f, b.data() + 16 + 3 * 74 * 4, sizeof(f));
  EXPECT_EQ(f[0], padded->m_rgpNode[3]->m_rgWeight[0]);
  EXPECT_EQ(f[72], 0.25f);
  EXPECT_EQ(f[73], 0.125f);

  // Read back it is the same layer; so is a copy; a strided one keeps its stride.
  auto roundTrip = [](const std::vector<uint8_t>& bytes) {
    // An archive built on bytes reads and a default one writes, so comparing the two byte strings
    // covers every stored field at once.
    CDeconvLayer layer;
    CNNArchive in(bytes.data(), bytes.size());
    EXPECT_TRUE(layer.Serialize(&in));
    CNNArchive again;
    EXPECT_TRUE(layer.Serialize(&again));
    return again.Written();
  };
  EXPECT_EQ(roundTrip(b), b);
  CDeconvLayer copy;
  ASSERT_TRUE(copy.DuplicateFrom(padded));
  EXPECT_EQ(copy.m_nShrink, 0);
  CNNArchive copied;
  ASSERT_TRUE(copy.Serialize(&copied));
  EXPECT_EQ(copied.Written(), b);

  CDeconvLayer strided;
  ASSERT_TRUE(strided.CreateLayer(2, 3, 1, 3, DIRECT));
  CNNArchive s;
  ASSERT_TRUE(strided.Serialize(&s));
  EXPECT_EQ(s.Written()[0], 3);
  EXPECT_EQ(s.Written()[4], 0);
  EXPECT_EQ(roundTrip(s.Written()), s.Written());
  CDeconvLayer stridedCopy;
  ASSERT_TRUE(stridedCopy.DuplicateFrom(&strided));
  EXPECT_EQ(stridedCopy.m_nStride, 3);
  EXPECT_EQ(stridedCopy.m_nPadBefore, 2);

  // Byte 0 of 0 reads as a padded layer of stride 1; a strided record needs an odd size.
  std::vector<uint8_t> zero = s.Written();
  // Byte 0 holds the stride and byte 4 the border. With size 3 and border 2 the output is n + 4 -
  // 2, hence the shrink of -2 below.
  zero[0] = 0;
  zero[4] = 2;
  CDeconvLayer fromZero;
  CNNArchive zin(zero.data(), zero.size());
  ASSERT_TRUE(fromZero.Serialize(&zin));
  EXPECT_EQ(fromZero.m_nStride, 1);
  EXPECT_EQ(fromZero.m_nShrink, -2);
  // Copied from the strided record again, not from the altered one, so byte 0 is still 3 and the
  // odd-size rule applies.
  std::vector<uint8_t> even = s.Written();
  even[1] = 2;
  CDeconvLayer fromEven;
  CNNArchive ein(even.data(), even.size());
  EXPECT_FALSE(fromEven.Serialize(&ein));
}

}  // namespace
