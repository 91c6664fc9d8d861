#include "NNAlgorithm.h"

#include <algorithm>
#include <atomic>

#include "ColorSpace.h"
#include "ConvLayer.h"

namespace {
std::atomic<int> g_nForcedPatchSize{0};
constexpr int kMinBandRows = 16;

// The output tensor of the last layer; null when the network does not end in a layer with
// filters (only those leave an image behind).
const CNNImage* LastOutput(const CNeuralNetwork& network) {
  if (network.m_rgpLayer.empty()) return nullptr;
  const CLayer* last = network.m_rgpLayer.back();
  if (last->m_type != NN_LAYER_CONV && last->m_type != NN_LAYER_DECONV) return nullptr;
  return &static_cast<const CConvLayer*>(last)->m_output;
}
}  // namespace

void CNNAlgorithm::ForcePatchSizeForTest(int nSize) { g_nForcedPatchSize = std::max(nSize, 0); }

bool CNNAlgorithm::LoadNetwork(const wchar_t* path) {
  m_Network.Free();
  if (m_Network.Load(path)) return true;
  // A file that failed part-way leaves no half network behind.
  m_Network.Free();
  return false;
}

bool CNNAlgorithm::DoAlgorithm() {
  if (m_Network.m_rgpLayer.empty() || !m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage) return false;
  if (!PrepareInput()) return false;
  m_nOverlap = (m_Network.GetCNNImageShrink() + 1) / 2;
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  m_nPatchSize = g_nForcedPatchSize > 0 ? std::min<int>(g_nForcedPatchSize, w) : DecideBestPatchSize(120, 130, w, h);
  // The bands are the parallel work; the network's own column threads would only compete.
  m_Network.DisableMultiCore();
  // Bands as high as the patch is wide; a picture narrower than the network's context still
  // gets bands that make rows of their own.
  const int rows = std::max(m_nPatchSize, 2 * m_nOverlap + kMinBandRows);
  if (!SplitToTasks(m_nOverlap, rows) || !ProcessAllTasks()) return false;
  return AfterProcess();
}

bool CNNAlgorithm::DoProcess(ALGORITHM_TASK* pTask) {
  CNeuralNetwork network;
  if (!network.DuplicateFrom(&m_Network)) return false;
  const int w = int(m_pSrcImage->m_nWidth);
  const int top = pTask->nDstFrom, bottom = pTask->nDstTo;
  CNNImage input;
  for (int x = 0; x < w; x += m_nPatchSize) {
    if (AssertAbort()) return false;
    const Rect patch(x, top, std::min(x + m_nPatchSize, w) - x, bottom - top);
    const Rect grown(patch.x - m_nOverlap, patch.y - m_nOverlap, patch.width + 2 * m_nOverlap,
                     patch.height + 2 * m_nOverlap);
    if (!PreparePatch(&input, grown) || !network.RunImageInput(&input)) return false;
    const CNNImage* output = LastOutput(network);
    if (!output || !PutbackPatch(output, patch)) return false;
  }
  return true;
}

int CNNAlgorithm::DecideBestPatchSize(int lo, int hi, int width, int height) {
  int best = lo;
  double bestFill = 0;
  for (int p = lo; p <= hi; ++p) {
    const double fill = std::min(double(width % p) / p, double(height % p) / p);
    if (fill > bestFill) {
      bestFill = fill;
      best = p;
    }
  }
  return std::min(best, width);
}

bool CNNAlgorithm::BuildGrayscaleChannel(const CTarnholtImage16* pImage, CChannel8* pGray) {
  if (!pImage || !pImage->m_pBuffer || !pGray->Create(pImage->m_nWidth, pImage->m_nHeight)) return false;
  const CPixel16* in = pImage->m_pBuffer;
  uint8_t* out = pGray->m_pBuffer;
  for (uint32_t i = 0; i < pImage->m_nTotalPixel; ++i) out[i] = g_sRGBTab[in[i].GetGray2()];
  return true;
}

bool CNNAlgorithm::PutbackGrayscaleChannel(CTarnholtImage16* pImage, const CChannel8* pGray) {
  if (!pImage || !pImage->m_pBuffer || !pGray || !pGray->m_pBuffer || pGray->m_nWidth != pImage->m_nWidth ||
      pGray->m_nHeight != pImage->m_nHeight) {
    return false;
  }
  pImage->ToYUV();
  CPixel16* p = pImage->m_pBuffer;
  const uint8_t* gray = pGray->m_pBuffer;
  for (uint32_t i = 0; i < pImage->m_nTotalPixel; ++i) p[i].r = g_sRGB[gray[i]];  // Y sits in r
  pImage->ToRGB();
  return true;
}

bool CNNDeLensBlur::PrepareInput() {
  return m_chResult.Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight) &&
         BuildGrayscaleChannel(m_pSrcImage, &m_chGray);
}

bool CNNDeLensBlur::PreparePatch(CNNImage* pInput, const Rect& rect) { return pInput->CreateFrom(&m_chGray, rect, false); }

bool CNNDeLensBlur::PutbackPatch(const CNNImage* pOutput, const Rect& rect) {
  const int h = int(m_chResult.m_nHeight);
  const int bottom = std::min(rect.y + rect.height, h);
  // A replaced weight file of another shrink must not make this read outside the output.
  if (!pOutput->m_pData || pOutput->m_nWidth < rect.width || pOutput->m_nHeight < bottom - rect.y) return false;
  for (int y = rect.y; y < bottom; ++y) {
    const float* in = pOutput->GetBuffer(0, y - rect.y);
    uint8_t* out = m_chResult.GetBuffer(uint32_t(rect.x), uint32_t(y));
    for (int i = 0; i < rect.width; ++i) {
      // Written so that a value that is not a number becomes 0.
      const float v = 255.0f * in[int64_t(i) * pOutput->m_nDepth];
      out[i] = v > 0 ? uint8_t(std::min(v, 255.0f)) : 0;
    }
  }
  return true;
}

bool CNNDeLensBlur::AfterProcess() {
  return m_pDstImage->DuplicateFrom(m_pSrcImage) && PutbackGrayscaleChannel(m_pDstImage, &m_chResult);
}
