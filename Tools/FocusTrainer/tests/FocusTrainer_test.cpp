/*
 * Covers the trainer from a new network to a saved and scored one, with small settings that keep
 * the runs short. One test looks at the network before any training, the other trains twice from
 * the same settings and compares the files and scores.
 */
#include "FocusTrainer.h"

#include <gtest/gtest.h>

#include <string>

#include "ColorSpace.h"
#include "support/TestFolder.h"

namespace {

class FocusTrainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  CTestFolder m_folder;
};

TEST_F(FocusTrainerTest, TheNetworkStartsAsTheIdentity) {
  FOCUS_TRAINING settings;
  settings.nMaps = 4;
  settings.nLayers = 3;
  CNeuralNetwork network;
  ASSERT_TRUE(CreateFocusNetwork(&network, settings));
  // Each of the three 3 x 3 layers takes 2 pixels off, one per side.
  EXPECT_EQ(network.GetCNNImageShrink(), 6);
  // Inputs times filters times 9 for each layer: 36 + 144 + 36 = 216.
  EXPECT_EQ(FocusMultiplyAdds(network), 9 * 4 + 9 * 4 * 4 + 9 * 4);
  FOCUS_SCORE score;
  ASSERT_TRUE(ScoreFocusNetwork(network, 2, 2, 40, &score));
  EXPECT_NEAR(score.fResult, score.fBlurred, 0.05);
}

TEST_F(FocusTrainerTest, ASeedTrainsTheSameFileAndTrainingHelps) {
  FOCUS_TRAINING settings;
  settings.nSeed = 5;
  settings.nMaps = 4;
  settings.nLayers = 3;
  settings.nPatch = 24;
  settings.nSteps = 300;
  settings.fLearningSpeed = 0.05f;
  settings.nReportEvery = 100;
  FOCUS_SCORE score[2];
  for (int run = 0; run < 2; ++run) {
    // A new network for each run, so that the second does not go on from the first one's weights.
    CNeuralNetwork network;
    ASSERT_TRUE(CreateFocusNetwork(&network, settings));
    int reports = 0;
    ASSERT_TRUE(TrainFocusNetwork(&network, settings, [&](int step, double psnr) {
      // Counting inside the check ties the order to the step: the calls must come at 100, 200 and
      // 300.
      EXPECT_EQ(step, 100 * ++reports);
      EXPECT_GT(psnr, 10);
    }));
    EXPECT_EQ(reports, 3);
    ASSERT_TRUE(network.Save(m_folder.Wide(std::to_string(run)).c_str()));
    ASSERT_TRUE(ScoreFocusNetwork(network, 2, 4, 40, &score[run]));
  }
  EXPECT_EQ(FileBytes(m_folder.Path("0")), FileBytes(m_folder.Path("1")));
  EXPECT_EQ(score[0].fResult, score[1].fResult);
  // The runs are equal by now, so one score is enough to show the gain.
  EXPECT_GT(score[0].fResult, score[0].fBlurred + 0.1);
}

}  // namespace
