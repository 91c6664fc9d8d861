#pragma once
// The smallest computing units of the network engine: the activations, the dot product every
// node and convolution runs on, the node base with its parametric leak, and one convolution
// filter.
#include <cmath>
#include <vector>

#include "NNImage.h"

class CLayer;

// The numbers are stored in the weight file and named in layer scripts.
enum ACTIVATE_FUNC : int {
  SIGMOND = 0,
  RELU = 1,
  RELU_LEAK = 2,
  PRELU = 3,
  DIRECT = 4,
};
// Whether a stored or scripted number names an activation.
inline bool IsActivation(int n) { return n >= SIGMOND && n <= DIRECT; }

// Sum of a[i] * b[i] for i < n. Width 1 adds the products one by one. Width 4 keeps four lane
// sums over the blocks starting at i while i + 4 < n, adds them as ((l0 + l1) + l2) + l3 and
// then adds the remaining 1 to 4 products one by one. The order is part of the result: stored
// networks and tests rely on it, so the vector path must add exactly as the plain one would.
float DotProduct(const float* a, const float* b, int n, int nVectorWidth);
// Four dot products of one window with four kernels (kernels[k * n ...]), each equal to
// DotProduct(window, kernels + k * n, n, nVectorWidth) to the last bit.
void DotProduct4(const float* window, const float* kernels, int n, int nVectorWidth, float* out);
// The same for two windows at once: out0 from window0, out1 from window1.
void DotProduct4x2(const float* window0, const float* window1, const float* kernels, int n, int nVectorWidth,
                   float* out0, float* out1);

// A new node's weight: one of -0.0005, -0.00049, ..., 0.00049.
float SmallStartWeight();
// A random start weight from two draws: kind 0 uniform in +-scale/2, 1 normal (Box-Muller)
// with deviation scale, 2 uniform in +-range/2, any other the first draw itself (0.001 .. 1).
float RandomStartWeight(int nKind, float fScale, float fRange);
// Subtracts the (float) mean of the weights from each of them; nothing for no weights.
void SubtractMean(std::vector<float>* weights);

class CNNode {
 public:
  virtual ~CNNode() = default;
  virtual void Free() {}

  // The activation of x. Inline: fully connected layers call it for every output.
  float ConvertValue(float x) const {
    switch (m_acf) {
      case SIGMOND: return float(1.0 / (1.0 + std::pow(2.718281828, -double(x))));
      case RELU: return x > 0 ? x : 0;
      case RELU_LEAK: return x >= 0 ? x : float(0.05 * x);
      case PRELU: return x >= 0 ? x : m_fLeakRate * x;
      case DIRECT: return x;
    }
    return x;
  }
  // values[i] = ConvertValue(values[i] + fBias) for n values, to the same bits.
  void ConvertValues(float* values, int n, float fBias) const;
  // The activation's derivative from its output y. For PRELU it also gathers s * y towards the
  // next leak-rate change. Inline: back-propagation calls it for every output.
  float InvConvertValue(float y, float s) {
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
  // Moves the PRELU leak rate by the gathered gradient, with momentum.
  void UpdateLeakRate();
  // The vector width of the network the node belongs to (1 without one).
  int VectorWidth() const;

  ACTIVATE_FUNC m_acf = RELU_LEAK;
  float m_fLeakRate = 0.05f;
  CLayer* m_pLayer = nullptr;  // owner, not owned
  float m_fLeakGradSum = 0;
  float m_fLeakMomentum = 0;
  int m_nLeakSamples = 0;
};

// One tap of a filter.
struct CONV_INPUT {
  int x;
  int y;
  int nChannel;
};

// One convolution filter: S x S taps (every step-th row and column) over D input channels.
class CConvNode : public CNNode {
 public:
  void Free() override { m_rgInputs.clear(); }

  // Taps in row, column, channel order with small random weights, bias 0 and a zero momentum
  // tensor. False for a size, depth or step below 1.
  bool CreateRectFilter(int nSize, int nDepth, int nStep, ACTIVATE_FUNC acf);
  // Tap offsets within tensors of this one's width and depth.
  void UpdateOffset(const CNNImage* image);
  // The activated output at the tensor position values (offsets from UpdateOffset).
  float Calculate(const float* values) const;
  // The activated output of a window whose tap values lie one after the other.
  float CalculateDirectly(const float* values) const;
  // This filter's weights turned by 180 degrees, channel by channel, with their offsets in the
  // owning layer's sensitivity map; nFilter is the filter's index in its layer. False while the
  // layer has no sensitivity map.
  bool InitReverseWeight(int nFilter);

  std::vector<CONV_INPUT> m_rgInputs;
  int m_nOffsetWidth = 0;   // the tensor shape m_rgOffset was built for
  int m_nOffsetHeight = 0;
  int m_nOffsetDepth = 0;
  int m_nFilterSize = 0;
  int m_nInputDepth = 0;
  int m_nStep = 0;
  std::vector<int> m_rgOffset;
  std::vector<float> m_rgWeight;
  std::vector<float> m_rgReverseWeight;
  std::vector<int> m_rgReverseOffset;
  int m_nLayerInputSize = 0;  // taps per input channel
  float m_fBias = 0;
  CNNImage m_oldDelta;  // last change of every weight
  CNNImage m_accDelta;  // accumulated weight gradients
  float m_fAccBias = 0;
};
