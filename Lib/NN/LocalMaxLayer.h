#pragma once
// The local maximum layer: an N x N window slides over the input one pixel at a time, only
// where it lies wholly inside, so the tensor shrinks by N - 1 and keeps its depth. Channel 0
// of each output pixel is the mean of its window, every other channel the window's maximum,
// whose place is recorded for the backward pass.
#include "NeuralNetwork.h"
#include "PoolLayer.h"

class CLocalMaxLayer : public CLayer {
 public:
  // The offset table and the byte hit counts hold windows of at most 8 x 8.
  static constexpr int kMaxWindow = 8;

  CLocalMaxLayer() { m_type = NN_LAYER_LOCALMAX; }

  // The window size, 1..8; false for any other.
  bool Create(int nSize);
  // The record is one byte, the window size.
  bool Serialize(CNNArchive* pArchive) override;
  bool DuplicateFrom(const CLayer* pSource) override;

  bool Forward(const CNNImage* pInput);
  // m_sensmap through the next layer, a convolution or transposed convolution.
  bool UpdateSensmap(CLayer* pNext);
  // Carries m_sensmap into the interior of pSensmap (border nExpand, cleared by its owner):
  // channel 0 to every value of its window, the other channels to the recorded maximum; each
  // value that was reached ends as the mean of what reached it.
  bool ReverseRun(CNNImage* pSensmap, int nExpand);

  CNNImage m_output;
  CNNPosMap m_position;  // the maximum's place, row x N + column (0 for channel 0)
  CNNPosMap m_hitmap;    // how many windows reached each value of the last ReverseRun's map
  CNNImage m_sensmap;
  int m_nWindowSize = 0;
};
