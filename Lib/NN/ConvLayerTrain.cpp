// Back-propagation through the convolution layer: sensitivity maps, the backward pass into the
// previous layer and the weight steps with momentum, at once or gathered.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ConvLayer.h"
#include "FlatLayer.h"
#include "LocalMaxLayer.h"
#include "PoolLayer.h"

// Copies row by row, since dst's rows are longer than src's by twice the border. m_nLineSize
// counts the floats of a whole source row, all channels included. Nothing here checks the fit: the
// callers have compared shapes or created src at the right size.
void CConvLayer::CopyIntoInterior(const CNNImage& src, CNNImage* dst, int nBorder) {
  for (int y = 0; y < src.m_nHeight; ++y) {
    std::memcpy(dst->GetBuffer(nBorder, nBorder + y), src.GetBuffer(0, y), size_t(src.m_nLineSize) * sizeof(float));
  }
}

// The border S - 1 makes a valid convolution of the map come out at the input's size, which is
// what ReverseRun relies on. With S = 3 and an input 10 wide, the output is 8 wide, the map 8 + 2
// x 2 = 12, and 12 - 3 + 1 = 10 again. It needs the output of a forward run and drops the values
// of the step before.
bool CConvLayer::MakeSensmap() {
  if (!m_output.m_pData) return false;
  m_nExpand = m_nFilterSize - 1;
  const int e = m_nExpand;
  if (!m_sensmap.Create(m_output.m_nWidth + 2 * e, m_output.m_nHeight + 2 * e, m_output.m_nDepth)) return false;
  // The passes that fill the map write its interior and leave the border alone, so the border must
  // be zeroed here or old values would leak into the backward convolution.
  m_sensmap.Clear();
  return true;
}

// Works in place, so it must run exactly once on a freshly filled map; a second call would
// multiply the derivative in again. InvConvertValue gets the sensitivity along with the output
// value, before the product overwrites it.
void CConvLayer::ApplyDerivative() {
  const int e = m_nExpand, f = m_output.m_nDepth;
  for (int y = 0; y < m_output.m_nHeight; ++y) {
    for (int x = 0; x < m_output.m_nWidth; ++x) {
      const float* out = m_output.GetBuffer(x, y);
      float* s = m_sensmap.GetBuffer(x + e, y + e);
      for (int k = 0; k < f; ++k) s[k] = m_rgpNode[k]->InvConvertValue(out[k], s[k]) * s[k];
    }
  }
}

// Each kind of next layer delivers the sum of its sensitivities through its weights or its
// pooling, without this layer's derivative, which is applied once at the end. The next layer must
// therefore have its own map ready and still hold its weights of before the step.
bool CConvLayer::UpdateSensmap(const CNNImage* pTarget, CLayer* pNext) {
  // The comparison is a virtual call, so a transposed convolution gets its scaled version here. It
  // multiplies the derivative in itself, which is why this path skips ApplyDerivative.
  if (!pNext) return pTarget && MakeSensmap() && CalculateSensMapByCompare(pTarget);
  if (!MakeSensmap()) return false;
  const int e = m_nExpand;
  bool ok = false;
  switch (pNext->m_type) {
    case NN_LAYER_FLAT: {
      // The fully connected layer's sensitivity means something here only when its last
      // batch was this layer's output.
      const auto* flat = static_cast<const CFlatLayer*>(pNext);
      // ReverseToConvLayer fills a tensor without a border, value for value in the order of the
      // flat input, so it needs a borderless image that is copied inward afterwards.
      CNNImage pulled;
      if (flat->m_pLastInput != &m_flatOutput ||
          !pulled.Create(m_output.m_nWidth, m_output.m_nHeight, m_output.m_nDepth)) {
        return false;
      }
      ok = flat->ReverseToConvLayer(&pulled);
      if (ok) CopyIntoInterior(pulled, &m_sensmap, e);
      break;
    }
    case NN_LAYER_POOL: ok = static_cast<const CPoolLayer*>(pNext)->ReverseRun(&m_sensmap, e); break;
    case NN_LAYER_UPSAMPLING: ok = static_cast<const CUpsamplingLayer*>(pNext)->ReverseRun(&m_sensmap, e); break;
    case NN_LAYER_LOCALMAX: ok = static_cast<CLocalMaxLayer*>(pNext)->ReverseRun(&m_sensmap, e); break;
    case NN_LAYER_CONV:
    // ReverseRun is virtual, so the one cast to the base serves both layer types and the
    // transposed convolution still runs its own backward pass.
    case NN_LAYER_DECONV: ok = static_cast<CConvLayer*>(pNext)->ReverseRun(&m_sensmap, e); break;
    default: break;
  }
  // A next layer that cannot pass its sensitivity back (shapes that do not fit, a pass that
  // never ran) fails the step instead of training this layer on zeros.
  if (!ok) return false;
  ApplyDerivative();
  return true;
}

// The given map holds plain sensitivities of the output, without border and without this layer's
// derivative, which is added here. The shape is compared before MakeSensmap, so a refused call
// leaves the present map untouched.
bool CConvLayer::UpdateSensmapDirectly(const CNNImage* pGiven) {
  if (!pGiven || !pGiven->m_pData || pGiven->m_nWidth != m_output.m_nWidth ||
      pGiven->m_nHeight != m_output.m_nHeight || pGiven->m_nDepth != m_output.m_nDepth || !MakeSensmap()) {
    return false;
  }
  CopyIntoInterior(*pGiven, &m_sensmap, m_nExpand);
  ApplyDerivative();
  return true;
}

bool CConvLayer::CalculateSensMapByCompare(const CNNImage* pTarget) { return CompareWithTarget(pTarget, 1.0f); }

// Also gathers the squared target and error sums that UpdateSensmapScale turns into a decibel
// ratio. They grow over calls until that method decays them, and fScale does not enter them. For t
// = 1 and an output of 0.8 the error is 0.2, so the target sum grows by 1 and the error sum by
// 0.04.
bool CConvLayer::CompareWithTarget(const CNNImage* pTarget, float fScale) {
  const int f = m_output.m_nDepth;
  // A target with more channels than there are filters is accepted; its extra channels are not
  // read.
  if (!pTarget || !pTarget->m_pData || pTarget->m_nDepth < f || pTarget->m_nWidth < m_output.m_nWidth ||
      pTarget->m_nHeight < m_output.m_nHeight) {
    return false;
  }
  const int e = m_nExpand;
  for (int y = 0; y < m_output.m_nHeight; ++y) {
    for (int x = 0; x < m_output.m_nWidth; ++x) {
      const float* t = pTarget->GetBuffer(x, y);
      const float* out = m_output.GetBuffer(x, y);
      float* s = m_sensmap.GetBuffer(x + e, y + e);
      for (int k = 0; k < f; ++k) {
        const float err = t[k] - out[k];
        m_fTargetPower += t[k] * t[k];
        m_fErrorPower += err * err;
        s[k] = m_rgpNode[k]->InvConvertValue(out[k], err) * err * fScale;
      }
    }
  }
  return true;
}

// The gradient for the input is the valid convolution of the bordered map with the filters turned
// by 180 degrees, with input channels taking the place of filters. The result lacks the previous
// layer's derivative, which that layer applies itself. It reads m_reverseWeight, so
// OnWeightsChanged must have run since the filters last changed.
bool CConvLayer::ReverseRun(CNNImage* pSensmap, int nExpand) {
  const CNNImage* in = m_pLastInput;
  const int s = m_nFilterSize;
  if (!in || !in->m_pData || !m_sensmap.m_pData || !pSensmap || !pSensmap->m_pData || nExpand < 0) return false;
  // The map must belong to the last run: a run on another size since then leaves it stale.
  if (m_sensmap.m_nWidth - s + 1 != in->m_nWidth || m_sensmap.m_nHeight - s + 1 != in->m_nHeight) return false;
  // _CoreConv takes its amount of work from the output's shape, so a wrong map size or a kernel
  // array of another shape must be refused before it reads.
  if (pSensmap->m_nWidth - 2 * nExpand != in->m_nWidth || pSensmap->m_nHeight - 2 * nExpand != in->m_nHeight ||
      pSensmap->m_nDepth != in->m_nDepth || m_sensmap.m_nDepth != int(m_rgpNode.size()) ||
      m_reverseWeight.m_nCount != s * s * in->m_nDepth * int(m_rgpNode.size())) {
    return false;
  }
  const float* turned = m_reverseWeight.GetData(0);
  // Without a border the target has exactly the input's shape and can be written directly.
  // Otherwise the result goes through a borderless image, because _CoreConv fills its whole
  // output.
  if (nExpand == 0) return _CoreConv(&m_sensmap, pSensmap, turned, 0, 0, 1, 0);
  CNNImage interior;
  if (!interior.Create(in->m_nWidth, in->m_nHeight, in->m_nDepth)) return false;
  if (!_CoreConv(&m_sensmap, &interior, turned, 0, 0, 1, 0)) return false;
  CopyIntoInterior(interior, pSensmap, nExpand);
  return true;
}

// The gradient of one weight is the sum, over all output positions, of the filter's sensitivity
// times the input value that weight was multiplied with, divided by the number of positions. All
// shapes are checked and all gradients computed before a weight changes, so a failure up to that
// point leaves the filters as they were.
bool CConvLayer::AdjustWeights(bool bAccumulate) {
  const CNNImage* in = m_pLastInput;
  const int s = m_nFilterSize, d = m_nInputDepth, f = int(m_rgpNode.size()), e = m_nExpand;
  const int outW = m_output.m_nWidth, outH = m_output.m_nHeight;
  if (!in || !in->m_pData || in->m_nDepth != d || f == 0 || !m_sensmap.m_pData ||
      m_sensmap.m_nWidth != outW + 2 * e || m_sensmap.m_nHeight != outH + 2 * e || m_sensmap.m_nDepth != f ||
      in->m_nWidth != outW + s - 1 || in->m_nHeight != outH + s - 1) {
    return false;
  }
  const int n = s * s * d;
  for (const CConvNode* node : m_rgpNode) {
    // m_nSize counts bytes, hence 4 for each of the n floats.
    if (int(node->m_rgWeight.size()) != n || node->m_oldDelta.m_nSize != n * 4) return false;
    if (bAccumulate && node->m_accDelta.m_nSize != n * 4) return false;
  }
  const int count = outW * outH;
  const float total = float(count), eta = m_fLearningSpeed;
  const int width = VectorWidth();

  // Every filter's sensitivity as one plane, and each shifted input channel taken once for all
  // filters; everything is gathered before the first weight moves.
  std::unique_ptr<CNNImage[]> sens(new CNNImage[size_t(f)]);
  std::vector<float> gradient(size_t(f) * n);
  std::vector<float> bias(static_cast<size_t>(f));
  for (int k = 0; k < f; ++k) {
    // The plane starts at (e, e), so the zero border stays out of the sums and the values line up
    // with the output positions.
    if (!sens[k].CreateChannelFrom(&m_sensmap, k, e, e, outW, outH)) return false;
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += sens[k].m_pData[i];
    // This is the plain mean of the sensitivities; the learning rate comes in where the bias
    // moves, whereas the weight gradients below already contain it.
    bias[size_t(k)] = sum / total;
  }
  CNNImage shifted;
  for (int y = 0; y < s; ++y) {
    for (int x = 0; x < s; ++x) {
      for (int c = 0; c < d; ++c) {
        // Tap (x, y) saw the input shifted by (x, y), so its partner is the output-sized window
        // starting there. The input is outW + s - 1 wide, so the largest shift, s - 1, ends
        // exactly at the last column.
        if (!shifted.CreateChannelFrom(in, c, x, y, outW, outH)) return false;
        // This is the tap's place in the filter, in row, column, channel order. With s = 3 and d =
        // 2, row 1, column 2, channel 1 gives (1 x 3 + 2) x 2 + 1 = 11.
        const int m = (y * s + x) * d + c;
        for (int k = 0; k < f; ++k) {
          gradient[size_t(k) * n + m] = eta * DotProduct(sens[k].m_pData, shifted.m_pData, count, width) / total;
        }
      }
    }
  }

  for (int k = 0; k < f; ++k) {
    CConvNode* node = m_rgpNode[k];
    const float* g = gradient.data() + size_t(k) * n;
    if (bAccumulate) {
      for (int m = 0; m < n; ++m) node->m_accDelta.m_pData[m] += g[m];
      // The bias gathers its learning-rate step like the weights do, so a gathered update
      // moves it as far as the same steps taken one by one.
      node->m_fAccBias += eta * bias[size_t(k)];
      continue;
    }
    float* old = node->m_oldDelta.m_pData;
    for (int m = 0; m < n; ++m) {
      // The sensitivity is built from target minus output, so the step is added. With momentum
      // 0.9, an old change of 0.01 and a gradient step of 0.002 give 0.009 + 0.002 = 0.011, which
      // is also remembered for the next step.
      const float change = old[m] * m_fMomentum + g[m];
      node->m_rgWeight[size_t(m)] += change;
      old[m] = change;
    }
    // The bias moves without momentum.
    node->m_fBias += eta * bias[size_t(k)];
  }
  // Runs read the packed copies, so without this rebuild the new weights would have no effect. A
  // gathering pass leaves the weights alone and needs none.
  if (!bAccumulate && !OnWeightsChanged()) return false;
  if (m_rgpNode[0]->m_acf == PRELU) {
    for (CConvNode* node : m_rgpNode) node->UpdateLeakRate();
  }
  return true;
}

// Starts every gathering from zero and discards what an unfinished one had collected. Weights and
// remembered changes stay as they are.
void CConvLayer::OnBeginAcc() {
  const int s = m_nFilterSize, d = m_nInputDepth;
  for (CConvNode* node : m_rgpNode) {
    if (node->m_accDelta.Create(s, s, d)) node->m_accDelta.Clear();
    node->m_fAccBias = 0;
  }
}

// Momentum enters once for the whole sum. Two gathered steps of 0.01 with nothing remembered move
// a weight by 0.02, while taken one by one with momentum 0.9 they move it by 0.01 + 0.019 = 0.029.
void CConvLayer::OnEndAcc() {
  const int n = m_nFilterSize * m_nFilterSize * m_nInputDepth;
  bool changed = false;
  for (CConvNode* node : m_rgpNode) {
    // Without a gathering begun there is nothing to apply.
    if (node->m_accDelta.m_nSize != n * 4 || node->m_oldDelta.m_nSize != n * 4 || int(node->m_rgWeight.size()) != n) {
      continue;
    }
    const float* acc = node->m_accDelta.m_pData;
    float* old = node->m_oldDelta.m_pData;
    for (int m = 0; m < n; ++m) {
      const float change = old[m] * m_fMomentum + acc[m];
      node->m_rgWeight[size_t(m)] += change;
      old[m] = change;
    }
    // The gathered bias already contains the learning rate, so it is added unscaled.
    node->m_fBias += node->m_fAccBias;
    node->m_accDelta.Free();
    node->m_fAccBias = 0;
    changed = true;
  }
  if (changed) OnWeightsChanged();
}

// The map is not recreated, so its zero border from the earlier UpdateSensmap is kept and just the
// interior is replaced. A transposed convolution as next layer is refused, because its input
// pixels lie apart in its map and this pass steps by 1.
bool CConvLayer::CalculateSensMapByNextLayer(const CLayer* pNext) {
  if (!pNext || pNext->m_type != NN_LAYER_CONV) return false;
  const auto* next = static_cast<const CConvLayer*>(pNext);
  const int ns = next->m_nFilterSize, e = m_nExpand, f = m_output.m_nDepth;
  if (!m_output.m_pData || !next->m_sensmap.m_pData || next->m_sensmap.m_nWidth - ns + 1 != m_output.m_nWidth ||
      next->m_sensmap.m_nHeight - ns + 1 != m_output.m_nHeight || next->m_nInputDepth != f ||
      next->m_reverseWeight.m_nCount != ns * ns * f * next->m_sensmap.m_nDepth ||
      m_sensmap.m_nWidth != m_output.m_nWidth + 2 * e || m_sensmap.m_nHeight != m_output.m_nHeight + 2 * e ||
      m_sensmap.m_nDepth != f) {
    return false;
  }
  CNNImage pulled;
  if (!pulled.Create(m_output.m_nWidth, m_output.m_nHeight, f)) return false;
  if (!next->_CoreConv(&next->m_sensmap, &pulled, next->m_reverseWeight.GetData(0), 0, 0, 1, ns)) return false;
  CopyIntoInterior(pulled, &m_sensmap, e);
  ApplyDerivative();
  return true;
}

// With fTopScale 2, fLow 20 and fHigh 30, sums of 100 and 1 give 20 dB and the scale 2, while 25
// dB gives 1 x 5 / 10 + 1 = 1.5. A target sum of 0 with some error gives minus infinity and so the
// top scale.
void CConvLayer::UpdateSensmapScale(float fTopScale, float fLow, float fHigh) {
  // No error at all counts as a perfect match; it also keeps 0 / 0 out of the scale.
  const float psnr = m_fErrorPower > 0 ? 10.0f * std::log10(m_fTargetPower / m_fErrorPower) : INFINITY;
  // Both sums shrink by the same factor after the ratio is taken, so the ratio stays the same and
  // older comparisons merely count less against new ones.
  m_fTargetPower = float(m_fTargetPower * 0.9);
  m_fErrorPower = float(m_fErrorPower * 0.9);
  if (psnr > fHigh) {
    m_fSensmapScale = 1;
  } else if (psnr < fLow) {
    m_fSensmapScale = fTopScale;
  } else {
    m_fSensmapScale = float((double(fTopScale) - 1) * (double(fHigh) - psnr) / (double(fHigh) - fLow) + 1);
  }
}

bool CConvLayer::InitReverseNodeWeight() {
  for (size_t k = 0; k < m_rgpNode.size(); ++k) {
    if (!m_rgpNode[k]->InitReverseWeight(int(k))) return false;
  }
  return true;
}

// Each filter contributes the product of its own block with its turned weights for channel c.
// InitReverseNodeWeight must have prepared these. For 3 x 3 filters, channel 2 uses values 18 to
// 26, so fewer than 27 prepared values in some filter make the whole result 0.
float CConvLayer::InvCalculate(const float* pValues, int c) const {
  const int taps = m_nFilterSize * m_nFilterSize;
  if (c < 0 || c >= m_nInputDepth) return 0;
  float sum = 0;
  for (size_t k = 0; k < m_rgpNode.size(); ++k) {
    const std::vector<float>& turned = m_rgpNode[k]->m_rgReverseWeight;
    if (int(turned.size()) < (c + 1) * taps) return 0;
    sum += DotProduct(pValues + k * size_t(taps), turned.data() + size_t(c) * taps, taps, VectorWidth());
  }
  return sum;
}
