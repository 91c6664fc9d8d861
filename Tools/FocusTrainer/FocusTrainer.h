#pragma once
// The focus network and its training on the engine's own image training: a stack of valid 3 x 3
// convolutions from one channel of blurred luminance to one channel of sharp luminance, trained
// one synthetic patch per step. A run depends only on its settings: one seed, one machine, one
// file.
#include <cstdint>
#include <functional>

#include "FocusData.h"
#include "NeuralNetwork.h"

struct FOCUS_TRAINING {
  uint32_t nSeed = kFocusTrainSeed;  // the data's and the start weights'
  int nSteps = 30000;
  int nPatch = 48;   // side of a training target; the input is grown by the network's overlap
  int nMaps = 16;    // channels between the layers
  int nLayers = 6;   // convolutions, the last one to a single channel
  float fLearningSpeed = 0.02f;  // at the start; it falls linearly to a tenth at the end
  float fRadiusPower = 2;        // of the drawn disc radii (see MakeFocusSample)
  int nReportEvery = 1000;
};

// The network of the settings' shape: leaky rectified layers and a direct last one, random
// start weights from the seed, and channel 0 carrying the input through unchanged, so training
// starts from the identity and learns the correction.
bool CreateFocusNetwork(CNeuralNetwork* pNetwork, const FOCUS_TRAINING& settings);

// Runs the settings' steps on the network; report receives, every nReportEvery steps, the step
// count and the training patches' mean PSNR (dB) since the last report. False when a step fails.
bool TrainFocusNetwork(CNeuralNetwork* pNetwork, const FOCUS_TRAINING& settings,
                       const std::function<void(int, double)>& report);

// Multiply-adds per output pixel of a stack of convolutions, every layer counted at full size
// (their valid borders only save work); -1 for a network with other layers.
int64_t FocusMultiplyAdds(const CNeuralNetwork& network);

struct FOCUS_SCORE {
  double fBlurred = 0;  // mean luminance PSNR of the inputs against the sharp scenes
  double fResult = 0;   // the same after the network
};

// The held-out images of the radius (nImages of nSize x nSize) as 16-bit images through
// CNNDeLensBlur with a copy of the network, scored without the border the network reads
// beyond the image. Needs InitImageCore. False when a run fails.
bool ScoreFocusNetwork(const CNeuralNetwork& network, float fRadius, int nImages, int nSize, FOCUS_SCORE* pScore);
