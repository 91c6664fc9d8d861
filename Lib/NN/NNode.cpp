/*
 * Does the arithmetic of single nodes: dot products, start weights, activations and the taps of a
 * convolution filter. The block versions of the dot product repeat DotProduct's order of
 * additions, since float sums depend on it. A filter is built by CreateRectFilter and then
 * evaluated in one of two ways: Calculate reads scattered taps through the offsets from
 * UpdateOffset, while CalculateDirectly takes values already lined up in weight order.
 * InitReverseWeight prepares the turned weights once the owning layer has a sensitivity map.
 */
#include "NNode.h"

#include <algorithm>
#include <cmath>

#include "ConvLayer.h"
#include "NeuralNetwork.h"
#include "TarnholtRandom.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Lane sums as ((l0 + l1) + l2) + l3.
inline float AddLanes(const float* l) { return ((l[0] + l[1]) + l[2]) + l[3]; }

// The number of products summed in lanes: blocks at i while i + 4 < n.
inline int LaneCount(int n) { return n > 0 ? 4 * ((n - 1) / 4) : 0; }
}  // namespace

float DotProduct(const float* a, const float* b, int n, int nVectorWidth) {
  float sum = 0;
  int i = 0;
  if (nVectorWidth == 4) {
    // The last block is left to the plain loop even when n is a multiple of 4: n = 8 sums 4
    // products in lanes and 4 singly, n = 9 sums 8 and 1, and n = 4 uses no lanes at all.
    const int lanes = LaneCount(n);
    float l[4];
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    // The unaligned load is needed because a and b may start at any float, such as a pixel in the
    // middle of a row.
    for (; i < lanes; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    _mm_storeu_ps(l, acc);
#else
    l[0] = l[1] = l[2] = l[3] = 0;
    for (; i < lanes; i += 4) {
      for (int k = 0; k < 4; ++k) l[k] += a[i + k] * b[i + k];
    }
#endif
    sum = AddLanes(l);
  }
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

namespace {
// W windows with four kernels each, every result added in the order DotProduct uses. The
// independent sums keep the adder busy where one sum would wait on its own last addition.
// Returns the index where the one-by-one tail starts and leaves the lane sums in sums.
template <int W>
int LaneBlock(const float* const* windows, const float* const* k, int n, float (*sums)[4]) {
  const int lanes = LaneCount(n);
  int i = 0;
  float l[W][4][4];
#if defined(__SSE2__)
  // Named accumulators: the compiler keeps them in registers only when they are not an array.
  __m128 a00 = _mm_setzero_ps(), a01 = a00, a02 = a00, a03 = a00;
  __m128 a10 = a00, a11 = a00, a12 = a00, a13 = a00;
  for (; i < lanes; i += 4) {
    // The four kernel blocks are loaded once per step and shared by both windows.
    const __m128 k0 = _mm_loadu_ps(k[0] + i), k1 = _mm_loadu_ps(k[1] + i);
    const __m128 k2 = _mm_loadu_ps(k[2] + i), k3 = _mm_loadu_ps(k[3] + i);
    const __m128 x0 = _mm_loadu_ps(windows[0] + i);
    a00 = _mm_add_ps(a00, _mm_mul_ps(x0, k0));
    a01 = _mm_add_ps(a01, _mm_mul_ps(x0, k1));
    a02 = _mm_add_ps(a02, _mm_mul_ps(x0, k2));
    a03 = _mm_add_ps(a03, _mm_mul_ps(x0, k3));
    // With W == 1 the caller supplies a single window and l has a single entry, so index 1 must
    // not be touched; if constexpr drops these lines from that instantiation.
    if constexpr (W == 2) {
      const __m128 x1 = _mm_loadu_ps(windows[1] + i);
      a10 = _mm_add_ps(a10, _mm_mul_ps(x1, k0));
      a11 = _mm_add_ps(a11, _mm_mul_ps(x1, k1));
      a12 = _mm_add_ps(a12, _mm_mul_ps(x1, k2));
      a13 = _mm_add_ps(a13, _mm_mul_ps(x1, k3));
    }
  }
  _mm_storeu_ps(l[0][0], a00);
  _mm_storeu_ps(l[0][1], a01);
  _mm_storeu_ps(l[0][2], a02);
  _mm_storeu_ps(l[0][3], a03);
  if constexpr (W == 2) {
    _mm_storeu_ps(l[1][0], a10);
    _mm_storeu_ps(l[1][1], a11);
    _mm_storeu_ps(l[1][2], a12);
    _mm_storeu_ps(l[1][3], a13);
  }
#else
  for (int w = 0; w < W; ++w) {
    for (int c = 0; c < 4; ++c) l[w][c][0] = l[w][c][1] = l[w][c][2] = l[w][c][3] = 0;
  }
  for (; i < lanes; i += 4) {
    for (int w = 0; w < W; ++w) {
      for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < 4; ++j) l[w][c][j] += windows[w][i + j] * k[c][i + j];
      }
    }
  }
#endif
  for (int w = 0; w < W; ++w) {
    for (int c = 0; c < 4; ++c) sums[w][c] = AddLanes(l[w][c]);
  }
  return i;
}

// The four kernels lie one after the other, n weights each. Results are written window by window,
// so outs[0] must not overlap the second window or the kernels.
template <int W>
void DotProductBlock(const float* const* windows, const float* kernels, int n, int nVectorWidth, float* const* outs) {
  static_assert(W == 1 || W == 2);
  const float* k[4] = {kernels, kernels + n, kernels + 2 * n, kernels + 3 * n};
  float sums[W][4] = {};
  // For a width other than 4 the tail starts at 0 and the zeroed sums are the starting values, so
  // the loop below does all the work one product at a time.
  const int tail = nVectorWidth == 4 ? LaneBlock<W>(windows, k, n, sums) : 0;
  for (int w = 0; w < W; ++w) {
    const float* x = windows[w];
    float s0 = sums[w][0], s1 = sums[w][1], s2 = sums[w][2], s3 = sums[w][3];
    // The remaining products are added singly onto the joined lane sum, as in DotProduct; summing
    // them apart and adding the total would round differently.
    for (int i = tail; i < n; ++i) {
      s0 += x[i] * k[0][i];
      s1 += x[i] * k[1][i];
      s2 += x[i] * k[2][i];
      s3 += x[i] * k[3][i];
    }
    outs[w][0] = s0;
    outs[w][1] = s1;
    outs[w][2] = s2;
    outs[w][3] = s3;
  }
}
}  // namespace

void DotProduct4(const float* window, const float* kernels, int n, int nVectorWidth, float* out) {
  DotProductBlock<1>(&window, kernels, n, nVectorWidth, &out);
}

void DotProduct4x2(const float* window0, const float* window1, const float* kernels, int n, int nVectorWidth,
                   float* out0, float* out1) {
  const float* windows[2] = {window0, window1};
  float* outs[2] = {out0, out1};
  DotProductBlock<2>(windows, kernels, n, nVectorWidth, outs);
}

// A remainder of 73 gives 0.00073 - 0.0005 = 0.00023. The quotient is narrowed to float before the
// subtraction, which affects the last bits.
float SmallStartWeight() { return float(float((TarnholtRand() % 100) / 100000.0) - 0.0005); }

// The + 1 keeps both draws within 0.001 to 1, so the logarithm for kind 1 stays finite. For kind
// 0, u1 = 0.25 with scale 2 gives 0.5 - 1 = -0.5.
float RandomStartWeight(int nKind, float fScale, float fRange) {
  // Both draws are taken for every kind, so the kinds consume the generator alike.
  const float u1 = float((TarnholtRand() % 1000 + 1) / 1000.0);
  const float u2 = float((TarnholtRand() % 1000 + 1) / 1000.0);
  switch (nKind) {
    case 0: return u1 * fScale - fScale * 0.5f;
    // The smallest u1, 0.001, bounds the result at about 3.72 times fScale; u1 = 1 gives 0.
    case 1: return std::cos(float(u2 * 6.2831852)) * std::sqrt(-2.0f * std::log(u1)) * fScale;
    case 2: return float(u1 * fRange - fRange * 0.5);
  }
  return u1;
}

// Weights 1, 2 and 6 have mean 3 and become -2, -1 and 3. The mean is computed completely before
// the first weight changes.
void SubtractMean(std::vector<float>* weights) {
  if (weights->empty()) return;
  float sum = 0;
  for (float v : *weights) sum += v;
  const float mean = sum / float(weights->size());
  for (float& v : *weights) v -= mean;
}

void CNNode::ConvertValues(float* values, int n, float fBias) const {
  int i = 0;
#if defined(__SSE2__)
  // The same operations as ConvertValue four at a time; the leak of RELU_LEAK is taken in
  // double, two values at a time, as the scalar form does.
  const __m128 bias = _mm_set1_ps(fBias), zero = _mm_setzero_ps(), rate = _mm_set1_ps(m_fLeakRate);
  const __m128d leak = _mm_set1_pd(0.05);
  auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
  // SIGMOND is left out because its power is computed only in scalar form; i then stays 0 and the
  // last loop converts all the values.
  if (m_acf == RELU || m_acf == RELU_LEAK || m_acf == PRELU || m_acf == DIRECT) {
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_add_ps(_mm_loadu_ps(values + i), bias);
      __m128 y = x;
      if (m_acf == RELU) {
        y = _mm_max_ps(x, zero);  // max gives its second operand for -0 and NaN, as x > 0 does
      } else if (m_acf == RELU_LEAK) {
        // Widening to double holds only two values per register, so the lower and upper pairs are
        // multiplied apart and joined again below. Multiplying in float by a rounded 0.05 could
        // give other last bits than ConvertValue.
        const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), leak));
        const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), leak));
        y = select(_mm_cmpge_ps(x, zero), x, _mm_movelh_ps(low, high));
      } else if (m_acf == PRELU) {
        y = select(_mm_cmpge_ps(x, zero), x, _mm_mul_ps(rate, x));
      }
      _mm_storeu_ps(values + i, y);
    }
  }
#endif
  // Takes the up to three values left over after the blocks of four, or all of them where no
  // vector path ran.
  for (; i < n; ++i) values[i] = ConvertValue(values[i] + fBias);
}

void CNNode::UpdateLeakRate() {
  // Without gathered samples only the momentum moves the rate.
  const double gradient = m_nLeakSamples > 0 ? double(m_fLeakGradSum) / m_nLeakSamples : 0.0;
  // A sum of 50 over 10 samples is a gradient of 5; from momentum 0 and rate 0.05 the momentum
  // becomes 0.005 and the rate 0.055. A following call without samples shrinks the momentum to
  // 0.004 and still raises the rate, to 0.059.
  m_fLeakMomentum = float(gradient * 0.001 + m_fLeakMomentum * 0.8);
  // The limits keep the rate positive and at most 0.8; the momentum itself is not limited.
  m_fLeakRate = std::max(std::min(m_fLeakMomentum + m_fLeakRate, 0.8f), 0.0001f);
  m_fLeakGradSum = 0;
  m_nLeakSamples = 0;
}

int CNNode::VectorWidth() const { return m_pLayer ? m_pLayer->VectorWidth() : 1; }

// Size 5 with step 2 visits rows and columns 0, 2 and 4, so depth 3 yields 27 taps and an
// m_nLayerInputSize of 9. Channels vary fastest, as they do within a CNNImage pixel.
bool CConvNode::CreateRectFilter(int nSize, int nDepth, int nStep, ACTIVATE_FUNC acf) {
  if (nSize < 1 || nDepth < 1 || nStep < 1) return false;
  m_rgInputs.clear();
  m_rgWeight.clear();
  for (int y = 0; y < nSize; y += nStep) {
    for (int x = 0; x < nSize; x += nStep) {
      for (int c = 0; c < nDepth; ++c) {
        m_rgInputs.push_back({x, y, c});
        m_rgWeight.push_back(SmallStartWeight());
      }
    }
  }
  m_acf = acf;
  m_fBias = 0;
  m_nFilterSize = nSize;
  m_nInputDepth = nDepth;
  m_nStep = nStep;
  m_nLayerInputSize = int(m_rgInputs.size()) / nDepth;
  // Forgetting the old shape and offsets makes the next UpdateOffset rebuild them for the new
  // taps.
  m_nOffsetWidth = m_nOffsetHeight = m_nOffsetDepth = 0;
  m_rgOffset.clear();
  if (!m_oldDelta.Create(nSize, nSize, nDepth)) return false;
  // Create neither initialises a new array nor resets a reused one, so the momentum must be
  // cleared here.
  m_oldDelta.Clear();
  return true;
}

// Returns early while shape and tap count match the last call. In a tensor 10 wide and 3 deep a
// row has 30 floats, so the tap x = 1, y = 2, channel 1 gets offset 60 + 1 + 3 = 64.
void CConvNode::UpdateOffset(const CNNImage* image) {
  if (!image) return;
  if (image->m_nWidth == m_nOffsetWidth && image->m_nHeight == m_nOffsetHeight &&
      image->m_nDepth == m_nOffsetDepth && m_rgOffset.size() == m_rgInputs.size()) {
    return;
  }
  m_rgOffset.resize(m_rgInputs.size());
  for (size_t i = 0; i < m_rgInputs.size(); ++i) {
    const CONV_INPUT& t = m_rgInputs[i];
    m_rgOffset[i] = t.y * image->m_nLineSize + t.nChannel + t.x * image->m_nDepth;
  }
  m_nOffsetWidth = image->m_nWidth;
  m_nOffsetHeight = image->m_nHeight;
  m_nOffsetDepth = image->m_nDepth;
}

// UpdateOffset must have run for the tensor's shape first; with no offsets the result is just the
// activated bias. values is the window's top left pixel, and the taps must all lie inside the
// tensor. Products are added one by one whatever the vector width, so the last bits can differ
// from CalculateDirectly.
float CConvNode::Calculate(const float* values) const {
  float sum = 0;
  for (size_t i = 0; i < m_rgOffset.size(); ++i) sum += values[m_rgOffset[i]] * m_rgWeight[i];
  return ConvertValue(sum + m_fBias);
}

float CConvNode::CalculateDirectly(const float* values) const {
  return ConvertValue(m_fBias + DotProduct(values, m_rgWeight.data(), int(m_rgWeight.size()), VectorWidth()));
}

bool CConvNode::InitReverseWeight(int nFilter) {
  // The cast is unchecked, so the owner must be a CConvLayer; a missing owner stays null and is
  // refused on the next line.
  const auto* layer = static_cast<const CConvLayer*>(m_pLayer);
  if (!layer || !layer->m_sensmap.m_pData) return false;
  const CNNImage& map = layer->m_sensmap;
  const int s = m_nFilterSize, d = m_nInputDepth;
  // Turning the filter needs a weight at every position. Size 5 with step 2 and depth 3 has 27
  // weights instead of 75 and is refused.
  if (int(m_rgWeight.size()) != s * s * d) return false;
  if (m_rgReverseWeight.size() < m_rgWeight.size()) {
    m_rgReverseWeight = m_rgWeight;
    m_rgReverseOffset.clear();
    for (int c = 0; c < d; ++c) {
      for (int i = 0; i < s; ++i) {
        // The offset does not depend on c: for each input channel the filter reads the same
        // channel of the map, its own index nFilter.
        for (int j = 0; j < s; ++j) m_rgReverseOffset.push_back(i * map.m_nLineSize + j * map.m_nDepth + nFilter);
      }
    }
  }
  for (int c = 0; c < d; ++c) {
    for (int j = 0; j < s; ++j) {
      // The order changes from channel last to channel first while each plane is reversed. With s
      // = 3 and d = 2, the first turned weight of channel 1, index 9, comes from index 8 * 2 + 1 =
      // 17, the bottom right tap.
      for (int l = 0; l < s; ++l) m_rgReverseWeight[(c * s + j) * s + l] = m_rgWeight[((s * s - 1) - (j * s + l)) * d + c];
    }
  }
  return true;
}
