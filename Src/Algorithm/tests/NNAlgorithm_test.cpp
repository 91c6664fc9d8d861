#include "NNAlgorithm.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "ConvLayer.h"
#include "TarnholtRandom.h"
#include "WideString.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

// One 3 x 3 convolution that scales the centre pixel: the identity at 1.
void ScalingNetwork(CNeuralNetwork* network, float scale) {
  ASSERT_TRUE(network->CreateNetworkByScript(L"conv.1.3.1.DIRECT"));
  const float weights[9] = {0, 0, 0, 0, scale, 0, 0, 0, 0};
  auto* conv = static_cast<CConvLayer*>(network->m_rgpLayer[0]);
  conv->SetFilter(0, weights, 0);
  ASSERT_TRUE(conv->OnWeightsChanged());
}

// Two layers of random weights: every output pixel depends on a 5 x 5 window.
void RandomNetwork(CNeuralNetwork* network) {
  ASSERT_TRUE(network->CreateNetworkByScript(L"conv.4.3.1.RELU_LEAK|conv.1.3.DIRECT"));
  TarnholtSeed(5);
  network->InitWeights(-1, 0.4f, 1);
}

// Colours of low saturation over a range of greys, so that no YUV round trip clamps, and
// alpha of its own.
void Colourful(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) {
    const int grey = 20000 + 120 * ((x * 7 + y * 3) % 250);
    return CPixel16(uint16_t(grey + 20 * ((x * y) % 150)), uint16_t(grey), uint16_t(grey - 15 * ((x + 5 * y) % 180)),
                    uint16_t((x * 37 + y * 11) % 65536));
  });
}

// Counts its bands.
class CountingDeLensBlur : public CNNDeLensBlur {
 public:
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    ++m_nBands;
    return CNNDeLensBlur::DoProcess(pTask);
  }
  std::atomic<int> m_nBands{0};
};

class NNAlgorithmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  void TearDown() override { CNNAlgorithm::ForcePatchSizeForTest(0); }
};

TEST(NNAlgorithm, BestPatchSizeLeavesTheFullestLastPatch) {
  struct Case {
    int lo, hi, w, h, expected;
  } cases[] = {
      {120, 130, 50, 300, 50},    // narrower than the smallest patch: the width
      {120, 130, 240, 240, 121},  // 119 of 121 columns and rows in the last patch
      {120, 130, 120, 120, 120},  // 121 is best, held to the width
      {120, 130, 4000, 3000, 126},  // 94 of 126 across, 102 down
      {120, 130, 1000, 1000, 126},
      {100, 100, 300, 250, 100},  // no partial patch at all: the smallest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNNAlgorithm::DecideBestPatchSize(c.lo, c.hi, c.w, c.h), c.expected) << c.w << " x " << c.h;
  }
}

TEST_F(NNAlgorithmTest, WithoutANetworkTheRunFailsAtOnce) {
  CTarnholtImage16 source, out;
  Colourful(source, 20, 20);
  CNNDeLensBlur deblur;
  EXPECT_FALSE(deblur.RunSynchronously(&source, &out, nullptr));
  EXPECT_EQ(out.m_pBuffer, nullptr);
  EXPECT_EQ(deblur.m_chGray.m_pBuffer, nullptr);
}

TEST_F(NNAlgorithmTest, ABadWeightFileLoadsNothingAndTheRunFails) {
  CNeuralNetwork good;
  RandomNetwork(&good);
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("velmora_nnalg_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::wstring whole = Utf8ToWide((folder / "good.nnm").string().c_str());
  ASSERT_TRUE(good.Save(whole.c_str()));
  const auto size = std::filesystem::file_size(folder / "good.nnm");
  std::filesystem::copy_file(folder / "good.nnm", folder / "cut.nnm");
  std::filesystem::resize_file(folder / "cut.nnm", size - 7);  // the second layer is cut short
  {
    FILE* f = std::fopen((folder / "kind.nnm").c_str(), "wb");
    const unsigned char hostile[] = {1, 9, 0xFF, 0xFF, 0xFF, 0xFF};  // one layer of a kind that is none
    std::fwrite(hostile, 1, sizeof hostile, f);
    std::fclose(f);
  }
  CTarnholtImage16 source, out;
  Colourful(source, 20, 20);
  for (const char* name : {"cut.nnm", "kind.nnm", "missing.nnm"}) {
    CNNDeLensBlur deblur;
    EXPECT_FALSE(deblur.LoadNetwork(Utf8ToWide((folder / name).string().c_str()).c_str())) << name;
    EXPECT_TRUE(deblur.m_Network.m_rgpLayer.empty()) << name;
    EXPECT_FALSE(deblur.RunSynchronously(&source, &out, nullptr)) << name;
  }
  CNNDeLensBlur deblur;
  EXPECT_TRUE(deblur.LoadNetwork(whole.c_str()));
  EXPECT_TRUE(deblur.RunSynchronously(&source, &out, nullptr));
  std::filesystem::remove_all(folder);
}

TEST_F(NNAlgorithmTest, OnlyTheLuminanceChanges) {
  CTarnholtImage16 source, out;
  Colourful(source, 60, 40);
  CNNDeLensBlur deblur;
  ScalingNetwork(&deblur.m_Network, 0.8f);
  ASSERT_TRUE(deblur.RunSynchronously(&source, &out, nullptr));
  CTarnholtImage16 before, after;
  ASSERT_TRUE(before.DuplicateFrom(&source));
  ASSERT_TRUE(after.DuplicateFrom(&out));
  before.ToYUV();
  after.ToYUV();
  // Two integer round trips through YUV lose a few units of 65535, far below an 8-bit level.
  constexpr int kRoundTrip = 16;
  int darker = 0;
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
    ASSERT_EQ(out.m_pBuffer[i].a, source.m_pBuffer[i].a) << i;
    EXPECT_NEAR(after.m_pBuffer[i].g, before.m_pBuffer[i].g, kRoundTrip) << i;  // U
    EXPECT_NEAR(after.m_pBuffer[i].b, before.m_pBuffer[i].b, kRoundTrip) << i;  // V
    // The plane's sRGB luminance, scaled and truncated, back in linear light.
    const int gray = g_sRGBTab[source.m_pBuffer[i].GetGray2()];
    const float scaled = 255.0f * (0.8f * float(gray / 255.0));
    EXPECT_NEAR(after.m_pBuffer[i].r, g_sRGB[int(scaled)], kRoundTrip) << i;
    darker += after.m_pBuffer[i].r < before.m_pBuffer[i].r;
  }
  EXPECT_GT(darker, int(source.m_nTotalPixel) * 9 / 10);
}

TEST_F(NNAlgorithmTest, NarrowAndLowImagesAreOneColumnOrOneBand) {
  struct Case {
    uint32_t w, h;
    int patch, bands;
  } cases[] = {
      {50, 300, 50, 7},     // bands of 50 source rows make 46 destination rows each
      {3, 300, 3, 19},      // narrower than the context: bands of 16 rows nonetheless
      {300, 100, 120, 1},   // no higher than the patch: one band of the whole image
      {300, 122, 123, 1},
      {300, 250, 126, 3},   // 122 rows a band
  };
  for (const Case& c : cases) {
    CTarnholtImage16 source, out;
    Colourful(source, c.w, c.h);
    CountingDeLensBlur deblur;
    RandomNetwork(&deblur.m_Network);
    ASSERT_TRUE(deblur.RunSynchronously(&source, &out, nullptr));
    EXPECT_EQ(deblur.m_nPatchSize, c.patch) << c.w << " x " << c.h;
    EXPECT_EQ(deblur.m_nOverlap, 2);
    EXPECT_EQ(deblur.m_nBands, c.bands) << c.w << " x " << c.h;
  }
}

TEST_F(NNAlgorithmTest, SmallerPatchesAndManyBandsGiveTheSameResult) {
  CTarnholtImage16 source;
  Colourful(source, 310, 270);
  CTarnholtImage16 reference;
  {
    CNNDeLensBlur deblur;
    RandomNetwork(&deblur.m_Network);
    ASSERT_TRUE(deblur.RunSynchronously(&source, &reference, nullptr));
  }
  PoolScope pool(3);
  for (int patch : {37, 64, 500}) {
    CNNAlgorithm::ForcePatchSizeForTest(patch);
    CNNDeLensBlur deblur;
    RandomNetwork(&deblur.m_Network);
    CTarnholtImage16 out;
    ASSERT_TRUE(deblur.RunSynchronously(&source, &out, nullptr));
    EXPECT_EQ(deblur.m_nPatchSize, std::min(patch, 310));
    EXPECT_TRUE(SameImage(out, reference)) << patch;
  }
}

TEST_F(NNAlgorithmTest, AnOutputThatDoesNotCoverThePatchFailsTheRun) {
  // Pooling halves the output, so it covers only part of every patch.
  CNNDeLensBlur deblur;
  ASSERT_TRUE(deblur.m_Network.CreateNetworkByScript(L"conv.2.3.1.RELU|pool.2|conv.1.3.DIRECT"));
  TarnholtSeed(3);
  deblur.m_Network.InitWeights(-1, 0.4f, 1);
  CTarnholtImage16 source, out;
  Colourful(source, 80, 60);
  EXPECT_FALSE(deblur.RunSynchronously(&source, &out, nullptr));
}

}  // namespace
