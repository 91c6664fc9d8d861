/*
 * Builds a stack of convolutions from a script, trains it on synthetic patches and scores it
 * through the deblurring filter. Training grows the input by the network's overlap, so that the
 * output has the size of the target patch, and reads the error before the weights are updated.
 * Targets and the starting bias both carry the same half level, because the filter truncates.
 * Scoring draws from another seed and works on a copy of the network.
 */
#include "FocusTrainer.h"

#include <cmath>
#include <string>

#include "Channel.h"
#include "ColorSpace.h"
#include "ConvLayer.h"
#include "NNAlgorithm.h"
#include "TarnholtRandom.h"

namespace {
// A plane of bytes as a tensor of byte / 255, the network's scale.
bool ToTensor(const std::vector<uint8_t>& bytes, int w, int h, const Rect& rect, CNNImage* out) {
  // The bytes must fill the plane exactly, w x h of them; rect then picks the part that becomes
  // the tensor.
  CChannel8 plane;
  if (!plane.Create(uint32_t(w), uint32_t(h))) return false;
  std::copy(bytes.begin(), bytes.end(), plane.m_pBuffer);
  return out->CreateFrom(&plane, rect, false);
}

// The deblurring filter truncates the output to whole levels, so the network learns its value
// half a level up: truncated, that rounds.
constexpr float kHalfLevel = 0.5f / 255;

// The cast is unchecked, so the network may hold convolutions only, as the script below makes
// them.
CConvLayer* Conv(CNeuralNetwork* network, size_t i) { return static_cast<CConvLayer*>(network->m_rgpLayer[i]); }
}  // namespace

bool CreateFocusNetwork(CNeuralNetwork* pNetwork, const FOCUS_TRAINING& s) {
  if (s.nLayers < 2 || s.nMaps < 1) return false;
  pNetwork->Free();
  const std::wstring maps = std::to_wstring(s.nMaps);
  std::wstring script = L"conv." + maps + L".3.1.RELU_LEAK";
  // The first and last layers are written outside the loop, hence the minimum of 2. Three layers
  // of 16 maps give conv.16.3.1.RELU_LEAK|conv.16.3.RELU_LEAK|conv.1.3.DIRECT.
  for (int i = 1; i + 1 < s.nLayers; ++i) script += L"|conv." + maps + L".3.RELU_LEAK";
  script += L"|conv.1.3.DIRECT";
  if (!pNetwork->CreateNetworkByScript(script.c_str())) return false;

  TarnholtSeed(s.nSeed);
  for (int i = 0; i < s.nLayers; ++i) {
    // Normal weights of deviation sqrt(2 / fan-in), as rectified layers want.
    const int fanIn = 9 * (i == 0 ? 1 : s.nMaps);
    pNetwork->InitWeights(i, float(std::sqrt(2.0 / fanIn)), 1);
  }
  // Channel 0 of every layer reads only channel 0 of the one before, through its centre tap;
  // the last layer reads nothing else. The inputs are positive, so the leaky layers pass it on.
  for (int i = 0; i < s.nLayers; ++i) {
    CConvLayer* conv = Conv(pNetwork, size_t(i));
    std::vector<float> weights(size_t(9) * conv->m_nInputDepth, 0.0f);
    // Weights are stored tap by tap with the channels side by side, so the centre, tap 4 of 0..8,
    // starts at 4 x depth: index 64 of 144 for 16 channels. This replaces the random filter 0 and
    // must come after InitWeights.
    weights[size_t(4) * conv->m_nInputDepth] = 1;
    conv->SetFilter(0, weights.data(), i + 1 == s.nLayers ? kHalfLevel : 0.0f);
  }
  for (int i = 0; i < s.nLayers; ++i) {
    if (!Conv(pNetwork, size_t(i))->OnWeightsChanged()) return false;
  }
  return true;
}

bool TrainFocusNetwork(CNeuralNetwork* pNetwork, const FOCUS_TRAINING& s,
                       const std::function<void(int, double)>& report) {
  // Half the shrink, rounded up, goes on each side. A shrink of 12 gives an overlap of 6, and a
  // patch of 48 needs an input of 60.
  const int overlap = (pNetwork->GetCNNImageShrink() + 1) / 2;
  const int side = s.nPatch + 2 * overlap;
  CNNImage input, target;
  double windowError = 0;
  int64_t windowCount = 0;
  for (int step = 0; step < s.nSteps; ++step) {
    const float speed = s.fLearningSpeed * (1.0f - 0.9f * float(step) / float(std::max(s.nSteps, 1)));
    for (CLayer* layer : pNetwork->m_rgpLayer) layer->SetLearningSpeed(speed);
    // The step is the sample's number and starts at 0 in every call, so training on from a saved
    // file with the same seed meets the same patches again.
    const FOCUS_SAMPLE sample = MakeFocusSample(s.nSeed, step, side, side, -1, s.fRadiusPower);
    if (!ToTensor(sample.blurred, side, side, Rect(0, 0, side, side), &input) ||
        !ToTensor(sample.sharp, side, side, Rect(overlap, overlap, s.nPatch, s.nPatch), &target) ||
        !pNetwork->RunImageInput(&input)) {
      return false;
    }
    for (int i = 0; i < target.m_nTotalPixel; ++i) target.m_pData[i] += kHalfLevel;
    const CNNImage& out = Conv(pNetwork, pNetwork->m_rgpLayer.size() - 1)->m_output;
    if (out.m_nWidth != s.nPatch || out.m_nHeight != s.nPatch) return false;
    for (int i = 0; i < out.m_nTotalPixel; ++i) {
      // The output is compared before RunImageTrainning, so the reported figure describes the
      // network as it was before this step's update.
      const double e = double(out.m_pData[i]) - target.m_pData[i];
      windowError += e * e;
    }
    windowCount += out.m_nTotalPixel;
    if (!pNetwork->RunImageTrainning(&target, nullptr)) return false;
    if (s.nReportEvery > 0 && (step + 1) % s.nReportEvery == 0) {
      // Squared errors are pooled over the window before the logarithm is taken. Values are on a
      // 0..1 scale, so the peak is 1.
      report(step + 1, windowError > 0 ? 10 * std::log10(double(windowCount) / windowError) : 99.0);
      windowError = 0;
      windowCount = 0;
    }
  }
  return true;
}

int64_t FocusMultiplyAdds(const CNeuralNetwork& network) {
  int64_t total = 0;
  for (const CLayer* layer : network.m_rgpLayer) {
    if (layer->m_type != NN_LAYER_CONV) return -1;
    const auto* conv = static_cast<const CConvLayer*>(layer);
    // Filter area times input channels times output channels. Six layers of 16 maps give 144 + 4 x
    // 2304 + 144 = 9504.
    total += int64_t(conv->m_nFilterSize) * conv->m_nFilterSize * conv->m_nInputDepth * int64_t(conv->m_rgpNode.size());
  }
  return total;
}

bool ScoreFocusNetwork(const CNeuralNetwork& network, float fRadius, int nImages, int nSize, FOCUS_SCORE* pScore) {
  CNNDeLensBlur deblur;
  if (!deblur.m_Network.DuplicateFrom(&network)) return false;
  const int border = (network.GetCNNImageShrink() + 1) / 2;
  *pScore = FOCUS_SCORE();
  for (int n = 0; n < nImages; ++n) {
    // The same numbers are used for any radius, so scores at different radii compare the same
    // scenes.
    const FOCUS_SAMPLE sample = MakeFocusSample(kFocusHeldOutSeed, n, nSize, nSize, fRadius);
    CTarnholtImage16 image, result;
    if (!image.Create(uint32_t(nSize), uint32_t(nSize))) return false;
    for (int i = 0; i < nSize * nSize; ++i) {
      // The filter takes 16-bit colour, so the byte goes through the table into three equal
      // channels; the result comes back through the reverse table.
      const uint16_t v = g_sRGB[sample.blurred[size_t(i)]];
      image.m_pBuffer[i] = CPixel16(v, v, v);
    }
    if (!deblur.RunSynchronously(&image, &result, nullptr)) return false;
    std::vector<uint8_t> luminance(size_t(nSize) * nSize);
    for (size_t i = 0; i < luminance.size(); ++i) luminance[i] = g_sRGBTab[result.m_pBuffer[i].GetGray2()];
    // This averages the decibel values of the images. After a failed run the score holds the sums
    // so far.
    pScore->fBlurred += FocusPSNR(sample.sharp.data(), sample.blurred.data(), nSize, nSize, border) / nImages;
    pScore->fResult += FocusPSNR(sample.sharp.data(), luminance.data(), nSize, nSize, border) / nImages;
  }
  return true;
}
