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
    const int lanes = LaneCount(n);
    float l[4];
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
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

void DotProduct4(const float* window, const float* kernels, int n, int nVectorWidth, float* out) {
  const float* k0 = kernels;
  const float* k1 = kernels + n;
  const float* k2 = kernels + 2 * n;
  const float* k3 = kernels + 3 * n;
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int i = 0;
  if (nVectorWidth == 4) {
    const int lanes = LaneCount(n);
    float l0[4], l1[4], l2[4], l3[4];
#if defined(__SSE2__)
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    for (; i < lanes; i += 4) {
      const __m128 w = _mm_loadu_ps(window + i);
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_loadu_ps(k0 + i)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_loadu_ps(k1 + i)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_loadu_ps(k2 + i)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_loadu_ps(k3 + i)));
    }
    _mm_storeu_ps(l0, a0);
    _mm_storeu_ps(l1, a1);
    _mm_storeu_ps(l2, a2);
    _mm_storeu_ps(l3, a3);
#else
    for (int k = 0; k < 4; ++k) l0[k] = l1[k] = l2[k] = l3[k] = 0;
    for (; i < lanes; i += 4) {
      for (int k = 0; k < 4; ++k) {
        const float w = window[i + k];
        l0[k] += w * k0[i + k];
        l1[k] += w * k1[i + k];
        l2[k] += w * k2[i + k];
        l3[k] += w * k3[i + k];
      }
    }
#endif
    s0 = AddLanes(l0);
    s1 = AddLanes(l1);
    s2 = AddLanes(l2);
    s3 = AddLanes(l3);
  }
  for (; i < n; ++i) {
    const float w = window[i];
    s0 += w * k0[i];
    s1 += w * k1[i];
    s2 += w * k2[i];
    s3 += w * k3[i];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

float SmallStartWeight() { return float(float((TarnholtRand() % 100) / 100000.0) - 0.0005); }

float RandomStartWeight(int nKind, float fScale, float fRange) {
  // Both draws are taken for every kind, so the kinds consume the generator alike.
  const float u1 = float((TarnholtRand() % 1000 + 1) / 1000.0);
  const float u2 = float((TarnholtRand() % 1000 + 1) / 1000.0);
  switch (nKind) {
    case 0: return u1 * fScale - fScale * 0.5f;
    case 1: return std::cos(float(u2 * 6.2831852)) * std::sqrt(-2.0f * std::log(u1)) * fScale;
    case 2: return float(u1 * fRange - fRange * 0.5);
  }
  return u1;
}

void SubtractMean(std::vector<float>* weights) {
  if (weights->empty()) return;
  float sum = 0;
  for (float v : *weights) sum += v;
  const float mean = sum / float(weights->size());
  for (float& v : *weights) v -= mean;
}

float CNNode::ConvertValue(float x) const {
  switch (m_acf) {
    case SIGMOND: return float(1.0 / (1.0 + std::pow(2.718281828, -double(x))));
    case RELU: return x > 0 ? x : 0;
    case RELU_LEAK: return x >= 0 ? x : float(0.05 * x);
    case PRELU: return x >= 0 ? x : m_fLeakRate * x;
    case DIRECT: return x;
  }
  return x;
}

float CNNode::InvConvertValue(float y, float s) {
  switch (m_acf) {
    case SIGMOND: return (1 - y) * y;
    case RELU: return y >= 0 ? 1.0f : 0.0f;
    case RELU_LEAK: return y > 0 ? 1.0f : 0.05f;
    case PRELU:
      m_fLeakGradSum += s * y;
      ++m_nLeakSamples;
      return y > 0 ? 1.0f : m_fLeakRate;
    case DIRECT: return 1;
  }
  return 0;
}

void CNNode::UpdateLeakRate() {
  // Without gathered samples only the momentum moves the rate.
  const double gradient = m_nLeakSamples > 0 ? double(m_fLeakGradSum) / m_nLeakSamples : 0.0;
  m_fLeakMomentum = float(gradient * 0.001 + m_fLeakMomentum * 0.8);
  m_fLeakRate = std::max(std::min(m_fLeakMomentum + m_fLeakRate, 0.8f), 0.0001f);
  m_fLeakGradSum = 0;
  m_nLeakSamples = 0;
}

int CNNode::VectorWidth() const { return m_pLayer ? m_pLayer->VectorWidth() : 1; }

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
  m_nOffsetWidth = m_nOffsetHeight = m_nOffsetDepth = 0;
  m_rgOffset.clear();
  if (!m_oldDelta.Create(nSize, nSize, nDepth)) return false;
  m_oldDelta.Clear();
  return true;
}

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

float CConvNode::Calculate(const float* values) const {
  float sum = 0;
  for (size_t i = 0; i < m_rgOffset.size(); ++i) sum += values[m_rgOffset[i]] * m_rgWeight[i];
  return ConvertValue(sum + m_fBias);
}

float CConvNode::CalculateDirectly(const float* values) const {
  return ConvertValue(m_fBias + DotProduct(values, m_rgWeight.data(), int(m_rgWeight.size()), VectorWidth()));
}

bool CConvNode::InitReverseWeight(int nFilter) {
  const auto* layer = static_cast<const CConvLayer*>(m_pLayer);
  if (!layer || !layer->m_sensmap.m_pData) return false;
  const CNNImage& map = layer->m_sensmap;
  const int s = m_nFilterSize, d = m_nInputDepth;
  if (int(m_rgWeight.size()) != s * s * d) return false;
  if (m_rgReverseWeight.size() < m_rgWeight.size()) {
    m_rgReverseWeight = m_rgWeight;
    m_rgReverseOffset.clear();
    for (int c = 0; c < d; ++c) {
      for (int i = 0; i < s; ++i) {
        for (int j = 0; j < s; ++j) m_rgReverseOffset.push_back(i * map.m_nLineSize + j * map.m_nDepth + nFilter);
      }
    }
  }
  for (int c = 0; c < d; ++c) {
    for (int j = 0; j < s; ++j) {
      for (int l = 0; l < s; ++l) m_rgReverseWeight[(c * s + j) * s + l] = m_rgWeight[((s * s - 1) - (j * s + l)) * d + c];
    }
  }
  return true;
}
