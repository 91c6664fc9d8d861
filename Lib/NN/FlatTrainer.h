#pragma once
// Batch training of a small network of fully connected layers, each batch one forward and one
// backward step with the weights changed at once: the same operations in the same order as
// RunVectorFwd followed by RunVectorBwd(target, false), so the same bits, with the weights held
// packed between batches. A long training runs hundreds of thousands of batches of a few rows
// one after another, where the layers' own per-batch bookkeeping costs more than the sums.
#include <vector>

#include "NeuralNetwork.h"

class CFlatTrainer {
 public:
  static constexpr int MAX_NODES = 8;
  static constexpr int MAX_INPUTS = 16;
  static constexpr int MAX_ROWS = 16;

  // Takes the network's weights, biases and momentum memory. False (and nothing taken) unless
  // every layer is fully connected with at most MAX_NODES nodes and MAX_INPUTS inputs, its nodes
  // sharing one of RELU, RELU_LEAK and DIRECT.
  bool Begin(CNeuralNetwork* pNetwork);
  // One batch: rows x the first layer's inputs, rows x the last layer's nodes; 1 .. MAX_ROWS rows.
  void Step(const float* pInputs, const float* pTargets, int nRows);
  // Writes the weights, biases, momentum memory and the last layer's error measures back into
  // the network.
  bool End();

  // The eight-lane form of the processor's AVX; off, the two-lane one the baseline has.
  bool m_bAVX = false;

  // One layer packed: weights input by input over the nodes (nodes padded to MAX_NODES lanes),
  // the same node by node for the layer before it, biases and momentum memory.
  struct Layer {
    int nInputs = 0, nNodes = 0, nLanes = 0, acf = 0;
    float fEta = 0, fMu = 0;
    alignas(32) float weight[MAX_INPUTS][MAX_NODES] = {};
    alignas(32) float byNode[MAX_NODES][MAX_NODES] = {};
    alignas(32) float oldDelta[MAX_INPUTS][MAX_NODES] = {};
    alignas(32) float bias[MAX_NODES] = {};
  };

 private:
  CNeuralNetwork* m_pNetwork = nullptr;
  std::vector<Layer> m_rgLayer;
  float m_fSignalPower = 0, m_fErrorPower = 0;
};
