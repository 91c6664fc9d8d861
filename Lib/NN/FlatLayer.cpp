/*
 * Runs and trains a fully connected layer on batches, one sample per row. Forward keeps a pointer
 * to its input batch; UpdateSensmap then derives the sensitivities from a target or from the next
 * flat layer, and UpdateWeights combines both into weight steps, at once or gathered between
 * OnBeginAcc and OnEndAcc. ReverseToConvLayer hands the sensitivities to a convolution in front.
 * Sensitivities must be passed back through all layers before weights move. The vector code keeps
 * the scalar code's order of additions, because float sums depend on it.
 */
#include "FlatLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ConvLayer.h"
#include "TarnholtAssert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void CConnectNode::InitWeights(int n) {
  // The weight count and m_nInputs have to agree, since Forward takes its length from m_nInputs.
  m_rgWeight.clear();
  for (int i = 0; i < n; ++i) m_rgWeight.push_back(SmallStartWeight());
  m_nInputs = n;
  m_fBias = 0;
}

// Handles a single sample; the layer's batch Forward does not call it but forms its sums in the
// same order. A node without a network uses vector width 1.
float CConnectNode::Forward(const float* pInput) {
  const int width = m_pNetwork ? m_pNetwork->m_cpu.m_nVectorWidth : 1;
  m_fSum = DotProduct(m_rgWeight.data(), pInput, m_nInputs, width) + m_fBias;
  m_fOutput = ConvertValue(m_fSum);
  return m_fOutput;
}

// With nInputs 0 the width comes from the previous layer's node count; without such a layer the
// call is refused. Arguments are checked before Free, so a refused call keeps the existing layer.
bool CFlatLayer::CreateLayer(int nNodes, int nInputs, const CFlatLayer* pPrev, ACTIVATE_FUNC acf) {
  if (nNodes < 1 || nInputs < 0) return false;
  const int inputs = nInputs > 0 ? nInputs : (pPrev ? pPrev->m_nNodeCount : 0);
  if (inputs < 1) return false;
  Free();
  m_nInputSize = inputs;
  for (int j = 0; j < nNodes; ++j) {
    auto* node = new CConnectNode;
    node->m_pNetwork = m_pNetwork;
    node->m_pLayer = this;
    node->m_acf = acf;
    node->InitWeights(inputs);
    m_rgpNode.push_back(node);
  }
  m_nNodeCount = nNodes;
  return true;
}

void CFlatLayer::Free() {
  for (CConnectNode* node : m_rgpNode) {
    node->Free();
    delete node;
  }
  m_rgpNode.clear();
  // The shapes go with the nodes, so a later CreateLayer never meets momentum memory or
  // accumulators of another shape.
  m_nInputSize = m_nNodeCount = 0;
  m_output.Free();
  m_sensmap.Free();
  m_oldDelta.Free();
  m_accDelta.Free();
  // Without a last input UpdateWeights refuses to run, so a new Forward must come first.
  m_pLastInput = nullptr;
}

// Copies weights, biases, leak rates and the training factors. Remembered weight changes are not
// taken over, so the copy's first step starts without momentum.
bool CFlatLayer::DuplicateFrom(const CLayer* pSource) {
  if (!pSource || pSource->m_type != NN_LAYER_FLAT) return false;
  const auto* src = static_cast<const CFlatLayer*>(pSource);
  if (src->m_rgpNode.empty()) return false;
  Free();
  m_nInputSize = src->m_nInputSize;
  for (const CConnectNode* from : src->m_rgpNode) {
    auto* node = new CConnectNode;
    node->m_pNetwork = m_pNetwork;
    node->m_pLayer = this;
    node->m_acf = from->m_acf;
    node->m_fLeakRate = from->m_fLeakRate;
    node->m_rgWeight = from->m_rgWeight;
    node->m_nInputs = from->m_nInputs;
    node->m_fBias = from->m_fBias;
    m_rgpNode.push_back(node);
  }
  m_nNodeCount = int(m_rgpNode.size());
  m_fLearningSpeed = src->m_fLearningSpeed;
  m_fOldDeltaFactor = src->m_fOldDeltaFactor;
  return true;
}

namespace {
// dst[c * dstStride + r] = src[r * srcStride + c] for rows x cols values, four by four where
// whole blocks fit.
void Transpose(const float* src, int srcStride, float* dst, int dstStride, int rows, int cols) {
  int r = 0;
#if defined(__SSE2__)
  // For 6 rows of 5 values, one 4 x 4 block is turned by registers, the fifth value of rows 0 to 3
  // goes one by one, and rows 4 and 5 are left to the last loop.
  for (; r + 4 <= rows; r += 4) {
    const float* s = src + size_t(r) * srcStride;
    int c = 0;
    for (; c + 4 <= cols; c += 4) {
      __m128 a = _mm_loadu_ps(s + c), b = _mm_loadu_ps(s + srcStride + c);
      __m128 e = _mm_loadu_ps(s + 2 * srcStride + c), f = _mm_loadu_ps(s + 3 * srcStride + c);
      _MM_TRANSPOSE4_PS(a, b, e, f);
      // After the turn each register holds one source column of the four rows, which is a piece of
      // one destination row starting at position r.
      float* d = dst + size_t(c) * dstStride + r;
      _mm_storeu_ps(d, a);
      _mm_storeu_ps(d + dstStride, b);
      _mm_storeu_ps(d + 2 * size_t(dstStride), e);
      _mm_storeu_ps(d + 3 * size_t(dstStride), f);
    }
    for (; c < cols; ++c)
      for (int q = 0; q < 4; ++q) dst[size_t(c) * dstStride + r + q] = s[size_t(q) * srcStride + c];
  }
#endif
  for (; r < rows; ++r)
    for (int c = 0; c < cols; ++c) dst[size_t(c) * dstStride + r] = src[size_t(r) * srcStride + c];
}

// sums[r] = DotProduct(weights, row r, n, width) for every row, read from columns (value i of
// row r at columns[i * stride + r], stride a multiple of 4). The rows run side by side, four to
// a vector, while each row's own sum keeps exactly DotProduct's order: lane sums over blocks of
// four, the lanes added, then the tail one by one.
void ColumnDotProducts(const float* weights, const float* columns, int n, int stride, int nVectorWidth,
                       float* sums) {
  // The last one to four values go to the tail even when n is a multiple of 4: n = 10 gives 8 in
  // lanes and 2 in the tail, n = 8 gives 4 and 4. Any vector width but 4 puts everything in the
  // tail, which is then a plain sum in order.
  const int lanes = nVectorWidth == 4 && n > 0 ? 4 * ((n - 1) / 4) : 0;
  for (int r = 0; r < stride; r += 4) {
    const float* x = columns + r;
#if defined(__SSE2__)
    __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
    for (int i = 0; i < lanes; i += 4) {
      const float* v = x + size_t(i) * stride;
      l0 = _mm_add_ps(l0, _mm_mul_ps(_mm_set1_ps(weights[i]), _mm_loadu_ps(v)));
      l1 = _mm_add_ps(l1, _mm_mul_ps(_mm_set1_ps(weights[i + 1]), _mm_loadu_ps(v + stride)));
      l2 = _mm_add_ps(l2, _mm_mul_ps(_mm_set1_ps(weights[i + 2]), _mm_loadu_ps(v + 2 * stride)));
      l3 = _mm_add_ps(l3, _mm_mul_ps(_mm_set1_ps(weights[i + 3]), _mm_loadu_ps(v + 3 * stride)));
    }
    // The lanes must be added in this order; another grouping could round differently from
    // DotProduct.
    __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(l0, l1), l2), l3);
    for (int i = lanes; i < n; ++i)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weights[i]), _mm_loadu_ps(x + size_t(i) * stride)));
    _mm_storeu_ps(sums + r, sum);
#else
    // Without SSE2 the same lanes and the same tail are formed for one row at a time, so the order
    // of additions is that of the vector branch.
    for (int q = 0; q < 4; ++q) {
      float l[4] = {0, 0, 0, 0};
      for (int i = 0; i < lanes; i += 4)
        for (int k = 0; k < 4; ++k) l[k] += weights[i + k] * x[size_t(i + k) * stride + q];
      float sum = ((l[0] + l[1]) + l[2]) + l[3];
      for (int i = lanes; i < n; ++i) sum += weights[i] * x[size_t(i) * stride + q];
      sums[r + q] = sum;
    }
#endif
  }
}
#if defined(__SSE2__)
// CNNode::InvConvertValue of four outputs, for an activation without state (not PRELU).
inline __m128 Derivative4(int acf, __m128 y) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  switch (acf) {
    case SIGMOND: return _mm_mul_ps(_mm_sub_ps(one, y), y);
    // An output of exactly 0 counts as active here and gives 1, whereas the leaky form below uses
    // a strict comparison and gives 0.05 for it.
    case RELU: return _mm_and_ps(_mm_cmpge_ps(y, zero), one);
    case RELU_LEAK: {
      const __m128 above = _mm_cmpgt_ps(y, zero);
      return _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, _mm_set1_ps(0.05f)));
    }
  }
  return one;
}
#endif
}  // namespace

// Turning the batch puts equal inputs of neighbouring rows side by side, so one weight can be
// multiplied with four rows at once. The pointer to pInput is kept, so the batch must stay alive
// and unchanged until UpdateWeights has used it.
bool CFlatLayer::Forward(CNNVector* pInput) {
  if (m_rgpNode.empty() || !pInput || !pInput->m_pData || pInput->m_nStride != m_nInputSize) return false;
  const int rows = pInput->m_nRows, n = m_nInputSize;
  if (!m_output.Create(m_nNodeCount, rows)) return false;
  const int width = m_pNetwork ? m_pNetwork->m_cpu.m_nVectorWidth : 1;
  // The batch turned on its side, rows padded with zeros to whole vectors, and so the outputs;
  // the padding's values are never stored.
  const int stride = (rows + 3) & ~3;
  m_columns.assign(size_t(n) * stride, 0.0f);
  m_outputs.resize(size_t(m_nNodeCount) * stride);
  Transpose(pInput->m_pData, n, m_columns.data(), stride, rows, n);
  for (int j = 0; j < m_nNodeCount; ++j) {
    CConnectNode* node = m_rgpNode[j];
    float* out = m_outputs.data() + size_t(j) * stride;
    ColumnDotProducts(node->m_rgWeight.data(), m_columns.data(), n, stride, width, out);
    // The node keeps the sum and output of the last row, as if the rows had been run one after the
    // other. The sum has to be read before ConvertValues overwrites the buffer.
    node->m_fSum = out[rows - 1] + node->m_fBias;
    node->ConvertValues(out, rows, node->m_fBias);
    node->m_fOutput = out[rows - 1];
  }
  Transpose(m_outputs.data(), stride, m_output.m_pData, m_nNodeCount, m_nNodeCount, rows);
  m_pLastInput = pInput;
  return true;
}

// Returns the activation that all nodes share, for use in Derivative4, or -1 when the nodes differ
// or the activation is PRELU. The caller then takes each derivative from the node itself.
int CFlatLayer::SharedStatelessActivation() const {
  if (m_rgpNode.empty()) return -1;
  const ACTIVATE_FUNC acf = m_rgpNode[0]->m_acf;
  if (acf == PRELU || !IsActivation(acf)) return -1;
  for (const CConnectNode* node : m_rgpNode)
    if (node->m_acf != acf) return -1;
  return acf;
}

// Exactly one of pTarget and pNext must be given. From a next layer, a node's sensitivity is the
// sum of that layer's sensitivities times the weights leading to them, times this node's
// derivative; from a target, it is the error times the derivative.
bool CFlatLayer::UpdateSensmap(const CNNVector* pTarget, const CLayer* pNext) {
  if (!m_output.m_pData || (pTarget == nullptr) == (pNext == nullptr)) return false;
  const int rows = m_output.m_nRows, nodes = m_nNodeCount;
  if (pNext) {
    if (pNext->m_type != NN_LAYER_FLAT) return false;
    const auto* next = static_cast<const CFlatLayer*>(pNext);
    const bool nextMap = next->m_sensmap.m_pData != nullptr;
    // Both layers must hold the same batch size, and the next layer must have one input per node
    // here.
    if (next->m_nInputSize != nodes || (nextMap && next->m_sensmap.m_nRows != rows)) return false;
    if (!m_sensmap.Create(nodes, rows)) return false;
    // Each sum runs over the next layer's nodes in order from 0. Four of this layer's nodes go
    // side by side where they fit, and four rows at a time, whose sums do not wait on one another.
    const int count = nextMap ? next->m_nNodeCount : 0;
    // The next layer's weights are laid out in one block, one row per next node, so the weights
    // from four neighbouring nodes here can be loaded together.
    m_nextWeights.resize(size_t(count) * nodes);
    for (int k = 0; k < count; ++k)
      std::copy_n(next->m_rgpNode[k]->m_rgWeight.data(), nodes, m_nextWeights.data() + size_t(k) * nodes);
    const float* weights = m_nextWeights.data();
    const int shared = SharedStatelessActivation();
    for (int r = 0; r < rows; r += 4) {
      const int block = std::min(4, rows - r);
      const float* nextSens[4];
      float* sens[4];
      for (int q = 0; q < 4; ++q) {
        // A short last block repeats its last row; only its own rows are stored.
        const int row = r + std::min(q, block - 1);
        nextSens[q] = nextMap ? next->m_sensmap.GetData(row) : nullptr;
        sens[q] = m_sensmap.GetData(row);
      }
      int j = 0;
#if defined(__SSE2__)
      for (; j + 4 <= nodes; j += 4) {
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < count; ++k) {
          const __m128 w = _mm_loadu_ps(weights + size_t(k) * nodes + j);
          s0 = _mm_add_ps(s0, _mm_mul_ps(w, _mm_set1_ps(nextSens[0][k])));
          s1 = _mm_add_ps(s1, _mm_mul_ps(w, _mm_set1_ps(nextSens[1][k])));
          s2 = _mm_add_ps(s2, _mm_mul_ps(w, _mm_set1_ps(nextSens[2][k])));
          s3 = _mm_add_ps(s3, _mm_mul_ps(w, _mm_set1_ps(nextSens[3][k])));
        }
        const __m128 sums[4] = {s0, s1, s2, s3};
        // Just the block's own rows are stored. With 6 rows the second block has 2, and lanes 2
        // and 3 merely repeat row 5.
        for (int q = 0; q < block; ++q) {
          const __m128 sum = shared >= 0 ? _mm_mul_ps(Derivative4(shared, _mm_loadu_ps(m_output.GetData(r + q) + j)), sums[q])
                                         : sums[q];
          _mm_storeu_ps(sens[q] + j, sum);
        }
      }
#endif
      // The vector loop has already multiplied the derivative into its nodes when the activation
      // is shared. With 10 nodes the loop below then handles 8 and 9; otherwise it starts at 0.
      // Starting at 0 in both cases would apply the derivative twice.
      const int derived = shared >= 0 ? j : 0;
      for (; j < nodes; ++j)
        for (int q = 0; q < block; ++q) {
          float sum = 0;
          for (int k = 0; k < count; ++k) sum += weights[size_t(k) * nodes + j] * nextSens[q][k];
          sens[q][j] = sum;
        }
      for (int q = 0; q < block; ++q) {
        const float* out = m_output.GetData(r + q);
        for (j = derived; j < nodes; ++j) sens[q][j] = m_rgpNode[j]->InvConvertValue(out[j], sens[q][j]) * sens[q][j];
      }
    }
    return true;
  }
  if (pTarget->m_nStride != m_output.m_nStride || pTarget->m_nRows != rows || !pTarget->m_pData) return false;
  if (!m_sensmap.Create(nodes, rows)) return false;
  // Halving first keeps the sums a running measure of the last few batches.
  m_fSignalPower *= 0.5f;
  m_fErrorPower *= 0.5f;
  for (int r = 0; r < rows; ++r) {
    const float* out = m_output.GetData(r);
    const float* target = pTarget->GetData(r);
    float* sens = m_sensmap.GetData(r);
    for (int j = 0; j < nodes; ++j) {
      const float t = target[j], e = t - out[j];
      m_fSignalPower += t * t;
      m_fErrorPower += e * e;
      sens[j] = m_rgpNode[j]->InvConvertValue(out[j], e) * e;
    }
  }
  return true;
}

// Each input's sensitivity is the sum over the nodes of its weight times the node's sensitivity.
// It reads row 0 of the map, matching a convolution output passed in as one row. The convolution's
// own derivative is left to the caller, and the weights must still be those of before the step.
// pSensMap must not be null.
bool CFlatLayer::ReverseToConvLayer(CNNImage* pSensMap) const {
  TARNHOLT_ASSERT(pSensMap->m_nTotalPixel * pSensMap->m_nDepth == m_nInputSize);
  if (!pSensMap->m_pData || pSensMap->m_nTotalPixel * pSensMap->m_nDepth != m_nInputSize || !m_sensmap.m_pData) {
    return false;
  }
  const float* sens = m_sensmap.GetData(0);
  for (int i = 0; i < m_nInputSize; ++i) {
    float s = 0;
    for (int j = 0; j < m_nNodeCount; ++j) s += m_rgpNode[j]->m_rgWeight[i] * sens[j];
    pSensMap->m_pData[i] = s;
  }
  return true;
}

// The remembered changes are made when first needed and kept while the shape fits. They start at
// 0, so the first step is a plain gradient step.
bool CFlatLayer::EnsureOldDelta() {
  if (m_oldDelta.m_pData && m_oldDelta.m_nStride == m_nInputSize && m_oldDelta.m_nRows == m_nNodeCount) return true;
  if (!m_oldDelta.Create(m_nInputSize, m_nNodeCount)) return false;
  m_oldDelta.Clear();
  return true;
}

// Needs the batch of the last Forward and a map with as many rows. The gradients go into buffers
// first and the weights move in a separate loop. A gathering call leaves weights and remembered
// changes alone.
bool CFlatLayer::UpdateWeights(bool bAccumulate) {
  const CNNVector* in = m_pLastInput;
  if (!in || !in->m_pData || in->m_nStride != m_nInputSize || !m_sensmap.m_pData || in->m_nRows != m_sensmap.m_nRows) {
    return false;
  }
  // The accumulator has one column more than there are inputs; the last one holds the bias.
  if (bAccumulate && (m_accDelta.m_nStride != m_nInputSize + 1 || m_accDelta.m_nRows != m_nNodeCount)) return false;
  if (!EnsureOldDelta()) return false;
  const int rows = in->m_nRows, inputs = m_nInputSize;
  m_gradient.resize(size_t(m_nNodeCount) * inputs);
  m_biasGradient.resize(size_t(m_nNodeCount));
  const float* X = in->m_pData;
  const float* S = m_sensmap.m_pData;
  const int nodes = m_nNodeCount;
  // Every gradient sums its rows in order from 0: eight inputs side by side where they fit, then
  // four, then one by one, the sums held in registers over all rows; so does each bias, in double.
  for (int j = 0; j < nodes; ++j) {
    float* g = m_gradient.data() + size_t(j) * inputs;
    double bias = 0;
    // S holds one row per sample, so the sensitivities of node j lie one node count apart.
    for (int r = 0; r < rows; ++r) bias += S[size_t(r) * nodes + j];
    m_biasGradient[size_t(j)] = bias;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= inputs; i += 8) {
      __m128 a = _mm_setzero_ps(), b = a;
      for (int r = 0; r < rows; ++r) {
        const float* x = X + size_t(r) * inputs + i;
        const __m128 s = _mm_set1_ps(S[size_t(r) * nodes + j]);
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(x), s));
        b = _mm_add_ps(b, _mm_mul_ps(_mm_loadu_ps(x + 4), s));
      }
      _mm_storeu_ps(g + i, a);
      _mm_storeu_ps(g + i + 4, b);
    }
    for (; i + 4 <= inputs; i += 4) {
      __m128 a = _mm_setzero_ps();
      for (int r = 0; r < rows; ++r)
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(X + size_t(r) * inputs + i), _mm_set1_ps(S[size_t(r) * nodes + j])));
      _mm_storeu_ps(g + i, a);
    }
#endif
    // Takes the inputs the vector loops left over, or all of them without SSE2, adding the rows in
    // the same order.
    for (; i < inputs; ++i) {
      float sum = 0;
      for (int r = 0; r < rows; ++r) sum += X[size_t(r) * inputs + i] * S[size_t(r) * nodes + j];
      g[i] = sum;
    }
  }
  const float eta = m_fLearningSpeed, mu = m_fOldDeltaFactor;
  for (int j = 0; j < m_nNodeCount; ++j) {
    const float* g = m_gradient.data() + size_t(j) * inputs;
    const double biasSum = m_biasGradient[size_t(j)];
    if (bAccumulate) {
      float* acc = m_accDelta.GetData(j);
      // The learning rate and the momentum are left to OnEndAcc.
      for (int i = 0; i < inputs; ++i) acc[i] += g[i];
      acc[inputs] += float(biasSum / rows);
      continue;
    }
    CConnectNode* node = m_rgpNode[j];
    float* old = m_oldDelta.GetData(j);
    for (int i = 0; i < inputs; ++i) {
      // Dividing by the rows makes the step a mean over the batch. With 4 rows, a gradient sum of
      // 0.8, a rate of 0.1, momentum 0.5 and an old change of 0.02, the step is 0.01 + 0.02 =
      // 0.03.
      const double delta = double(mu * old[i]) + double(eta * g[i] / float(rows));
      node->m_rgWeight[i] = float(node->m_rgWeight[i] + delta);
      old[i] = float(delta);
    }
    // The bias takes the mean step without momentum.
    node->m_fBias = float(node->m_fBias + eta * biasSum / rows);
  }
  return true;
}

// Must come before the first gathering UpdateWeights, which refuses accumulators of another shape.
bool CFlatLayer::OnBeginAcc() {
  if (!m_accDelta.Create(m_nInputSize + 1, m_nNodeCount)) return false;
  m_accDelta.Clear();
  return true;
}

// Applies the gathered sums as one step, with momentum on the weights but not on the bias. The
// accumulators keep their contents, so OnBeginAcc has to clear them before the next gathering.
void CFlatLayer::OnEndAcc() {
  if (m_accDelta.m_nStride != m_nInputSize + 1 || m_accDelta.m_nRows != m_nNodeCount || !EnsureOldDelta()) return;
  const float eta = m_fLearningSpeed, mu = m_fOldDeltaFactor;
  for (int j = 0; j < m_nNodeCount; ++j) {
    CConnectNode* node = m_rgpNode[j];
    const float* acc = m_accDelta.GetData(j);
    float* old = m_oldDelta.GetData(j);
    for (int i = 0; i < m_nInputSize; ++i) {
      const float delta = mu * old[i] + eta * acc[i];
      node->m_rgWeight[i] += delta;
      old[i] = delta;
    }
    node->m_fBias += eta * acc[m_nInputSize];
  }
}

// Biases are left as they are. The range handed to RandomStartWeight shrinks as the connections
// grow: 400 inputs and 200 from a following convolution give sqrt(6 / 600) = 0.1, times 2 and the
// scale. Other kinds of next layer add nothing to the count.
bool CFlatLayer::InitWeights(float fScale, int nKind) {
  int fanOut = 0;
  if (m_pNextLayer && (m_pNextLayer->m_type == NN_LAYER_CONV || m_pNextLayer->m_type == NN_LAYER_DECONV)) {
    fanOut = static_cast<const CConvLayer*>(m_pNextLayer)->GetInputNumber();
  }
  const float range = m_nInputSize + fanOut > 0 ? float(std::sqrt(6.0 / (m_nInputSize + fanOut)) * 2 * fScale) : 0.0f;
  for (CConnectNode* node : m_rgpNode) {
    for (float& w : node->m_rgWeight) w = RandomStartWeight(nKind, fScale, range);
  }
  // Must follow the drawing of the weights, since random values hardly ever average to exactly 0.
  BalanceWeightsAverageMean();
  return true;
}

// Each node is balanced on its own. With weights of mean 0, adding the same amount to all inputs
// leaves the node's sum unchanged apart from rounding. The bias is not part of the mean.
void CFlatLayer::BalanceWeightsAverageMean() {
  for (CConnectNode* node : m_rgpNode) SubtractMean(&node->m_rgWeight);
}
