// The shipped focus network: its shape within what every reader of the weight file accepts and
// within the running-time budget, a faithful weight file, and a real gain on held-out images.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ColorSpace.h"
#include "ConvLayer.h"
#include "FocusTrainer.h"
#include "TestPaths.h"
#include "support/TestFolder.h"

namespace {

// Built before main runs, so ProgramDir() has to work without any set-up by the tests.
const std::filesystem::path kShipped = std::filesystem::path(ProgramDir()) / "NN" / "focus.nnm";

class FocusNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  // Each test loads its own copy of the network. A fatal failure here keeps the test body from
  // running on an empty one.
  void SetUp() override { ASSERT_TRUE(m_network.Load(Utf8ToWide(kShipped.string().c_str()).c_str())) << kShipped; }
  CNeuralNetwork m_network;
};

TEST_F(FocusNetworkTest, ShapeFitsTheReadersAndTheBudget) {
  EXPECT_LT(std::filesystem::file_size(kShipped), 1u << 20);
  ASSERT_FALSE(m_network.m_rgpLayer.empty());
  for (size_t i = 0; i < m_network.m_rgpLayer.size(); ++i) {
    const CLayer* layer = m_network.m_rgpLayer[i];
    // Fatal because the casts below rely on it; the cast of layer i - 1 was covered by the round
    // before.
    ASSERT_EQ(layer->m_type, NN_LAYER_CONV) << i;
    const auto* conv = static_cast<const CConvLayer*>(layer);
    const int filters = int(conv->m_rgpNode.size());
    EXPECT_EQ(conv->m_nFilterSize, 3) << i;
    // The layers must chain: the first reads one plane, and each later one takes as many inputs as
    // the layer before it has filters.
    EXPECT_EQ(conv->m_nInputDepth, i == 0 ? 1 : static_cast<const CConvLayer*>(m_network.m_rgpLayer[i - 1])->m_rgpNode.size())
        << i;
    // The last layer gives back a single plane; the 16 to 32 filters are asked of the layers
    // before it.
    if (i + 1 == m_network.m_rgpLayer.size()) {
      EXPECT_EQ(filters, 1);
    } else {
      EXPECT_GE(filters, 16) << i;
      EXPECT_LE(filters, 32) << i;
    }
    // One activation per layer: only the first filter's is stored.
    for (const CConvNode* node : conv->m_rgpNode) EXPECT_EQ(node->m_acf, conv->m_rgpNode[0]->m_acf) << i;
  }
  const int64_t multiplyAdds = FocusMultiplyAdds(m_network);
  const int shrink = m_network.GetCNNImageShrink();
  EXPECT_EQ(shrink % 2, 0);
  // Half the shrink, rounded up, must double back to the whole: 6 gives 3 and then 6, while 5
  // would give 3 and then 6.
  EXPECT_EQ((shrink + 1) / 2 * 2, shrink);
  // A 3 x 3 layer costs 9 x inputs x filters per pixel. With 16 filters, four inner layers make
  // 144 + 4 x 2304 + 144 = 9504, which fits; a fifth would go over.
  EXPECT_LE(multiplyAdds, 10000);
  std::printf("focus.nnm: %zu layers, shrink %d, %lld multiply-adds per pixel\n", m_network.m_rgpLayer.size(), shrink,
              static_cast<long long>(multiplyAdds));
}

TEST_F(FocusNetworkTest, SavingWritesTheFileAgainByteForByte) {
  CTestFolder folder;
  ASSERT_TRUE(m_network.Save(folder.Wide("a.nnm").c_str()));
  CNeuralNetwork again;
  ASSERT_TRUE(again.Load(folder.Wide("a.nnm").c_str()));
  ASSERT_TRUE(again.Save(folder.Wide("b.nnm").c_str()));
  // The first comparison shows that loading and saving lose nothing, the second that a file we
  // wrote loads back just as completely.
  EXPECT_EQ(FileBytes(folder.Path("a.nnm")), FileBytes(kShipped));
  EXPECT_EQ(FileBytes(folder.Path("b.nnm")), FileBytes(kShipped));
}

TEST_F(FocusNetworkTest, SharpensHeldOutImages) {
  std::printf("radius  input dB  result dB  gain dB\n");
  for (float radius : {0.0f, 1.0f, 2.0f, 3.0f}) {
    FOCUS_SCORE score;
    ASSERT_TRUE(ScoreFocusNetwork(m_network, radius, 12, 96, &score)) << radius;
    const double gain = score.fResult - score.fBlurred;
    std::printf("%6.1f  %8.2f  %9.2f  %7.2f\n", radius, score.fBlurred, score.fResult, gain);
    // With no blur there is nothing to gain, so the result itself is held to 35 dB: the network
    // must leave sharp pictures nearly alone.
    if (radius == 0) {
      EXPECT_GE(score.fResult, 35.0);
    } else {
      // Radius 2 has to gain more than 2 dB; 1 and 3 only have to improve.
      EXPECT_GT(gain, radius == 2 ? 2.0 : 0.0) << radius;
    }
  }
}

}  // namespace
