#include "FlatTrainer.h"

#include <cstdint>
#include <cstring>

#include "FlatLayer.h"

namespace {
constexpr int kTrainLayers = 8;
constexpr int kTrainLanes = CFlatTrainer::MAX_NODES;

// The nodes of a layer side by side, eight lanes: the baseline's four-lane registers take two
// operations per vector, AVX one; every lane takes the operations a node's own sum takes.
typedef float TrainF __attribute__((vector_size(4 * kTrainLanes)));
typedef int32_t TrainI __attribute__((vector_size(4 * kTrainLanes)));
// Eight lanes in double as two halves: the compiler keeps a vector of one register's width in
// registers, a wider one it passes through memory.
typedef float TrainF4 __attribute__((vector_size(16)));
typedef double TrainD4 __attribute__((vector_size(32)));
struct TrainD {
  TrainD4 lo, hi;
  TrainD operator+(const TrainD& b) const { return {lo + b.lo, hi + b.hi}; }
  TrainD operator*(double b) const { return {lo * b, hi * b}; }
  TrainD operator/(double b) const { return {lo / b, hi / b}; }
};

inline TrainD TrainWiden(TrainF x) {
  return {__builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), TrainD4),
          __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), TrainD4)};
}

inline TrainF TrainNarrow(const TrainD& d) {
  return __builtin_shufflevector(__builtin_convertvector(d.lo, TrainF4), __builtin_convertvector(d.hi, TrainF4), 0, 1,
                                 2, 3, 4, 5, 6, 7);
}

inline TrainF TrainLoad(const float* p) {
  TrainF v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void TrainStore(float* p, TrainF v) { std::memcpy(p, &v, sizeof v); }

// CNNode::ConvertValue lane by lane.
inline TrainF TrainActivate(int acf, TrainF x) {
  switch (acf) {
    case RELU: return x > 0 ? x : TrainF{};
    // float(0.05 * double(x)) is x / 20 rounded once, for every float x (tried on all of them):
    // x / 20 never lies near enough to a midpoint between floats for the rounding to double to
    // show.
    case RELU_LEAK: return x >= 0 ? x : x / 20.0f;
  }
  return x;
}

// CNNode::InvConvertValue lane by lane, from the outputs.
inline TrainF TrainDerivative(int acf, TrainF y) {
  const TrainF one = TrainF{} + 1.0f;
  switch (acf) {
    case RELU: return y >= 0 ? one : TrainF{};
    case RELU_LEAK: return y > 0 ? one : TrainF{} + 0.05f;
  }
  return one;
}

// RunVectorFwd and RunVectorBwd(targets, false) of one batch. The orders are the layers': each
// node's sum in DotProduct's lanes, each sensitivity over the next layer's nodes from the first,
// each gradient over the rows from the first, the bias gradients in double.
inline void TrainStepBody(CFlatTrainer::Layer* layers, int count, const float* inputs, const float* targets,
                          int rows, float& signal, float& error) {
  constexpr int M = CFlatTrainer::MAX_ROWS;
  // The outputs and sensitivities of every layer row by row, a lane per node.
  alignas(32) float act[kTrainLayers][M][kTrainLanes];
  alignas(32) float sens[kTrainLayers][M][kTrainLanes];
  const int n0 = layers[0].nInputs;
  const auto input = [&](int l, int r) -> const float* { return l == 0 ? inputs + size_t(r) * n0 : act[l - 1][r]; };

  for (int l = 0; l < count; ++l) {
    const CFlatTrainer::Layer& L = layers[l];
    const TrainF bias = TrainLoad(L.bias);
    for (int r = 0; r < rows; ++r) {
      const float* x = input(l, r);
      TrainF l0 = {}, l1 = {}, l2 = {}, l3 = {};
      for (int i = 0; i < L.nLanes; i += 4) {
        l0 = l0 + TrainLoad(L.weight[i]) * x[i];
        l1 = l1 + TrainLoad(L.weight[i + 1]) * x[i + 1];
        l2 = l2 + TrainLoad(L.weight[i + 2]) * x[i + 2];
        l3 = l3 + TrainLoad(L.weight[i + 3]) * x[i + 3];
      }
      TrainF sum = ((l0 + l1) + l2) + l3;
      for (int i = L.nLanes; i < L.nInputs; ++i) sum = sum + TrainLoad(L.weight[i]) * x[i];
      TrainStore(act[l][r], TrainActivate(L.acf, sum + bias));
    }
  }

  const int last = count - 1;
  {
    const CFlatTrainer::Layer& L = layers[last];
    const int nodes = L.nNodes;
    // Halving first keeps the sums a running measure of the last few batches.
    signal *= 0.5f;
    error *= 0.5f;
    const TrainI lane = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int r = 0; r < rows; ++r) {
      alignas(32) float t[kTrainLanes] = {};
      for (int j = 0; j < nodes; ++j) t[j] = targets[size_t(r) * nodes + j];
      for (int j = 0; j < nodes; ++j) {
        const float e = t[j] - act[last][r][j];
        signal += t[j] * t[j];
        error += e * e;
      }
      const TrainF y = TrainLoad(act[last][r]), e = TrainLoad(t) - y;
      TrainStore(sens[last][r], lane < nodes ? TrainDerivative(L.acf, y) * e : TrainF{});
    }
  }
  for (int l = last - 1; l >= 0; --l) {
    const CFlatTrainer::Layer& next = layers[l + 1];
    for (int r = 0; r < rows; ++r) {
      TrainF sum = {};
      for (int k = 0; k < next.nNodes; ++k) sum = sum + TrainLoad(next.byNode[k]) * sens[l + 1][r][k];
      TrainStore(sens[l][r], TrainDerivative(layers[l].acf, TrainLoad(act[l][r])) * sum);
    }
  }

  // Over a power of two rows the division is exact scaling, the same as a multiplication.
  const bool whole = (rows & (rows - 1)) == 0;
  const float inverse = 1.0f / float(rows);
  for (int l = 0; l < count; ++l) {
    CFlatTrainer::Layer& L = layers[l];
    const float eta = L.fEta, mu = L.fMu;
    TrainD biasSum = {};
    for (int r = 0; r < rows; ++r) biasSum = biasSum + TrainWiden(TrainLoad(sens[l][r]));
    const TrainD biasStep = whole ? biasSum * double(eta) * double(inverse) : biasSum * double(eta) / double(rows);
    TrainStore(L.bias, TrainNarrow(TrainWiden(TrainLoad(L.bias)) + biasStep));
    // The gradients, each over the rows in order. A single node's go input beside input (its
    // inputs a previous layer's whole rows of lanes); more nodes go side by side, four inputs at
    // a time whose sums are independent of one another.
    TrainF grad[CFlatTrainer::MAX_INPUTS];
    if (L.nNodes == 1 && l > 0) {
      TrainF g = {};
      for (int r = 0; r < rows; ++r) g = g + TrainLoad(input(l, r)) * sens[l][r][0];
      for (int i = 0; i < L.nInputs; ++i) grad[i] = TrainF{g[i]};
    } else {
      int i = 0;
      for (; i + 4 <= L.nInputs; i += 4) {
        TrainF g0 = {}, g1 = {}, g2 = {}, g3 = {};
        for (int r = 0; r < rows; ++r) {
          const float* x = input(l, r) + i;
          const TrainF s = TrainLoad(sens[l][r]);
          g0 = g0 + x[0] * s;
          g1 = g1 + x[1] * s;
          g2 = g2 + x[2] * s;
          g3 = g3 + x[3] * s;
        }
        grad[i] = g0;
        grad[i + 1] = g1;
        grad[i + 2] = g2;
        grad[i + 3] = g3;
      }
      for (; i < L.nInputs; ++i) {
        TrainF g = {};
        for (int r = 0; r < rows; ++r) g = g + input(l, r)[i] * TrainLoad(sens[l][r]);
        grad[i] = g;
      }
    }
    for (int i = 0; i < L.nInputs; ++i) {
      const TrainF step = whole ? eta * grad[i] * inverse : eta * grad[i] / float(rows);
      const TrainD delta = TrainWiden(mu * TrainLoad(L.oldDelta[i])) + TrainWiden(step);
      TrainStore(L.weight[i], TrainNarrow(TrainWiden(TrainLoad(L.weight[i])) + delta));
      TrainStore(L.oldDelta[i], TrainNarrow(delta));
    }
    // The first layer's weights are nobody's next weights.
    if (l > 0)
      for (int j = 0; j < L.nNodes; ++j)
        for (int i = 0; i < L.nInputs; ++i) L.byNode[j][i] = L.weight[i][j];
  }
}

__attribute__((flatten)) void TrainStepPlain(CFlatTrainer::Layer* layers, int count, const float* inputs,
                                             const float* targets, int rows, float& signal, float& error) {
  TrainStepBody(layers, count, inputs, targets, rows, signal, error);
}

// AVX has no fused multiply-add, so the bits stay those of the baseline.
__attribute__((target("avx"), flatten)) void TrainStepAVX(CFlatTrainer::Layer* layers, int count,
                                                            const float* inputs, const float* targets, int rows,
                                                            float& signal, float& error) {
  TrainStepBody(layers, count, inputs, targets, rows, signal, error);
}
}  // namespace

bool CFlatTrainer::Begin(CNeuralNetwork* pNetwork) {
  m_pNetwork = nullptr;
  m_rgLayer.clear();
  if (!pNetwork || pNetwork->m_rgpLayer.empty() || pNetwork->m_rgpLayer.size() > size_t(kTrainLayers)) return false;
  const int width = pNetwork->m_cpu.m_nVectorWidth;
  std::vector<Layer> layers(pNetwork->m_rgpLayer.size());
  int inputs = 0;
  for (size_t l = 0; l < layers.size(); ++l) {
    const CLayer* layer = pNetwork->m_rgpLayer[l];
    if (layer->m_type != NN_LAYER_FLAT) return false;
    const auto* flat = static_cast<const CFlatLayer*>(layer);
    const int n = flat->m_nInputSize, nodes = flat->m_nNodeCount;
    if (nodes < 1 || nodes > MAX_NODES || n < 1 || n > MAX_INPUTS || (l > 0 && n != inputs)) return false;
    const ACTIVATE_FUNC acf = flat->m_rgpNode[0]->m_acf;
    if (acf != RELU && acf != RELU_LEAK && acf != DIRECT) return false;
    Layer& L = layers[l];
    L.nInputs = n;
    L.nNodes = nodes;
    L.nLanes = width == 4 ? 4 * ((n - 1) / 4) : 0;
    L.acf = acf;
    L.fEta = flat->m_fLearningSpeed;
    L.fMu = flat->m_fOldDeltaFactor;
    const CNNVector& old = flat->m_oldDelta;
    const bool keepOld = old.m_pData && old.m_nStride == n && old.m_nRows == nodes;
    for (int j = 0; j < nodes; ++j) {
      const CConnectNode* node = flat->m_rgpNode[j];
      if (node->m_acf != acf || int(node->m_rgWeight.size()) < n) return false;
      for (int i = 0; i < n; ++i) {
        L.weight[i][j] = node->m_rgWeight[i];
        if (i < MAX_NODES) L.byNode[j][i] = node->m_rgWeight[i];
        L.oldDelta[i][j] = keepOld ? old.GetData(j)[i] : 0.0f;
      }
      L.bias[j] = node->m_fBias;
    }
    inputs = nodes;
  }
  const CLayer* back = pNetwork->m_rgpLayer.back();
  m_fSignalPower = back->m_fSignalPower;
  m_fErrorPower = back->m_fErrorPower;
  m_rgLayer = std::move(layers);
  m_pNetwork = pNetwork;
  // The network's processor description decides, as it does for its vector width; the system
  // must also keep the AVX registers.
  static const bool systemAVX = __builtin_cpu_supports("avx");
  m_bAVX = pNetwork->m_cpu.m_bAVX && systemAVX;
  return true;
}

void CFlatTrainer::Step(const float* pInputs, const float* pTargets, int nRows) {
  if (!m_pNetwork || nRows < 1 || nRows > MAX_ROWS) return;
  (m_bAVX ? TrainStepAVX : TrainStepPlain)(m_rgLayer.data(), int(m_rgLayer.size()), pInputs, pTargets, nRows,
                                           m_fSignalPower, m_fErrorPower);
}

bool CFlatTrainer::End() {
  if (!m_pNetwork) return false;
  for (size_t l = 0; l < m_rgLayer.size(); ++l) {
    auto* flat = static_cast<CFlatLayer*>(m_pNetwork->m_rgpLayer[l]);
    const Layer& L = m_rgLayer[l];
    if (!flat->m_oldDelta.Create(L.nInputs, L.nNodes)) return false;
    for (int j = 0; j < L.nNodes; ++j) {
      CConnectNode* node = flat->m_rgpNode[j];
      float* old = flat->m_oldDelta.GetData(j);
      for (int i = 0; i < L.nInputs; ++i) {
        node->m_rgWeight[i] = L.weight[i][j];
        old[i] = L.oldDelta[i][j];
      }
      node->m_fBias = L.bias[j];
    }
  }
  CLayer* back = m_pNetwork->m_rgpLayer.back();
  back->m_fSignalPower = m_fSignalPower;
  back->m_fErrorPower = m_fErrorPower;
  m_pNetwork = nullptr;
  return true;
}
