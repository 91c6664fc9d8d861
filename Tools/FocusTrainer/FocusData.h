#pragma once
// Synthetic defocus data for the focus network: procedural sharp scenes (edges and shapes at
// every angle, thin lines, text-like strokes, gradients, noise textures) blurred by a disc in
// linear light and turned into 8-bit sRGB luminance with a little noise. A sample depends only
// on the set's seed and its own number, so any part of a set can be made again, in any order.
#include <cstdint>
#include <vector>

struct FOCUS_SAMPLE {
  int nWidth = 0;
  int nHeight = 0;
  float fRadius = 0;       // of the disc, in pixels; 0 leaves the scene sharp
  float fNoise = 0;        // deviation of the added noise, in 8-bit levels
  std::vector<uint8_t> sharp;    // w x h, row after row
  std::vector<uint8_t> blurred;  // the same scene defocused and noisy
};

// Seeds of the shipped run's training data and of the held-out set the checks use.
constexpr uint32_t kFocusTrainSeed = 20261217;
constexpr uint32_t kFocusHeldOutSeed = 77000001;

constexpr float kFocusMinRadius = 0.5f;
constexpr float kFocusMaxRadius = 4.0f;

// Sample nIndex of the set nSeed at w x h. A radius below 0 draws one in the training range,
// min + (max - min) x u^fRadiusPower for a uniform u (a power above 1 favours small radii, so that
// the network learns to leave sharp detail as it is), and the noise up to 1.5 levels; otherwise
// the scene is blurred by that radius with noise of 1 level (none at radius 0). The scene itself
// does not depend on the radius.
FOCUS_SAMPLE MakeFocusSample(uint32_t nSeed, int64_t nIndex, int w, int h, float fRadius = -1,
                             float fRadiusPower = 2);

// Luminance PSNR in decibels (8-bit peak) of b against a over the w x h planes without a border
// of nBorder pixels; 99 for planes alike.
double FocusPSNR(const uint8_t* a, const uint8_t* b, int w, int h, int nBorder);
