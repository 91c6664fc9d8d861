#pragma once
// The fully connected layer: nodes with one weight per input value, a bias and an activation,
// run on batches of rows (samples). It learns by gradient descent with momentum, after every
// batch or gathered over several batches.
#include "NeuralNetwork.h"

class CFlatLayer;

class CConnectNode : public CNNode {
 public:
  // n start weights in -0.0005 .. 0.00049, bias 0.
  void InitWeights(int n);
  // The activated weighted sum of the first m_nInputs values.
  float Forward(const float* pInput);

  float m_fSum = 0;     // last weighted sum with the bias, before activation
  float m_fOutput = 0;  // last activated output
  int m_nInputs = 0;
  CNeuralNetwork* m_pNetwork = nullptr;  // read for its vector width
  std::vector<float> m_rgWeight;
  float m_fBias = 0;
};

class CFlatLayer : public CLayer {
 public:
  CFlatLayer() { m_type = NN_LAYER_FLAT; }
  ~CFlatLayer() override { Free(); }

  // nNodes nodes of nInputs inputs each (nInputs 0: one per node of pPrev).
  bool CreateLayer(int nNodes, int nInputs, const CFlatLayer* pPrev, ACTIVATE_FUNC acf);
  // Frees the nodes; the layer then has no inputs and no nodes.
  void Free() override;
  // Weights, biases, activations, leak rates, learning speed and momentum factor of another
  // fully connected layer; the copy starts without momentum memory.
  bool DuplicateFrom(const CLayer* pSource) override;

  // m_output row r = the nodes' outputs on input row r. The input rows must hold at least
  // m_nInputSize values.
  bool Forward(CNNVector* pInput);
  // The sensitivity of every output, from the target batch (last layer) or from the next
  // fully connected layer; exactly one of the two is given.
  bool UpdateSensmap(const CNNVector* pTarget, const CLayer* pNext);
  // The sensitivity of the convolution output before this layer, from the first row of this
  // layer's sensitivity; pSensMap must hold exactly m_nInputSize values.
  bool ReverseToConvLayer(CNNImage* pSensMap) const;
  // Applies the batch's weight change (bAccumulate: adds it to m_accDelta only).
  bool UpdateWeights(bool bAccumulate);
  // Clears the accumulator for a new gathering.
  bool OnBeginAcc();
  // Applies the gathered change.
  void OnEndAcc();

  // Random start: kind 0 uniform in +-scale/2, 1 normal with deviation scale, 2 uniform in
  // +-scale x sqrt(6 / (inputs + outputs)); then every node balanced to mean 0.
  bool InitWeights(float fScale, int nKind);
  void BalanceWeightsAverageMean();
  // The momentum factor, at most 0.99.
  void SetUseOldDelta(float f) { m_fOldDeltaFactor = f < 0.99f ? f : 0.99f; }

  std::vector<CConnectNode*> m_rgpNode;  // owned
  int m_nInputSize = 0;
  int m_nNodeCount = 0;
  CNNVector m_output;    // rows x m_nNodeCount
  CNNVector m_sensmap;   // same shape
  const CNNVector* m_pLastInput = nullptr;  // not owned
  CNNVector m_oldDelta;  // m_nNodeCount rows x m_nInputSize: the last change of every weight
  CNNVector m_accDelta;  // m_nNodeCount rows x (m_nInputSize + 1): gathered gradients, bias last
  float m_fOldDeltaFactor = 0;

 private:
  bool EnsureOldDelta();
  // The activation every node has when it is one whose derivative keeps no state, else -1.
  int SharedStatelessActivation() const;

  // Scratch of the batch steps, kept from one batch to the next: a training runs thousands of
  // small batches one after another.
  std::vector<float> m_columns, m_outputs;  // Forward's input and output turned on their side
  std::vector<float> m_nextWeights;         // UpdateSensmap: the next layer's weights, node by node
  std::vector<float> m_gradient;            // UpdateWeights: m_nNodeCount x m_nInputSize
  std::vector<double> m_biasGradient;       // UpdateWeights: one per node
};
