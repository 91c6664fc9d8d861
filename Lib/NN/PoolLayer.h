#pragma once
// The layers that change a tensor's resolution: pooling shrinks it by 2 or 3, taking the
// maximum or the mean of each block, and upsampling doubles it again, tied to one earlier
// pooling layer whose kind it mirrors (blocks repeated after a mean, each value put back where
// the maximum came from after a maximum).
#include <cstdint>

#include "NeuralNetwork.h"

class CUpsamplingLayer;

// A byte tensor shaped like a CNNImage: byte c of pixel (x, y) sits at
// y * m_nLineSize + x * m_nDepth + c.
class CNNPosMap {
 public:
  CNNPosMap() = default;
  virtual ~CNNPosMap() { Free(); }
  CNNPosMap(const CNNPosMap&) = delete;
  CNNPosMap& operator=(const CNNPosMap&) = delete;

  // An unchanged shape keeps the array and its bytes. False, with nothing changed, for a width
  // or height below 1, a depth outside 1..255, 2 GiB or more, or no memory. New bytes are not
  // initialised.
  bool Create(int w, int h, int d);
  virtual void Free();
  void Clear();
  // The depth bytes of pixel (x, y); null outside the map or while it is empty.
  uint8_t* GetBuffer(int x, int y) const;
  uint8_t* GetBuffer() const { return m_nWidth > 0 && m_nHeight > 0 ? m_pData : nullptr; }

  uint8_t* m_pData = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nDepth = 0;
  int m_nLineSize = 0;  // bytes per row
  int m_nSize = 0;      // bytes in all
};

class CPoolLayer : public CLayer {
 public:
  static constexpr uint8_t kMaxPool = 1;
  static constexpr uint8_t kAveragePool = 2;

  CPoolLayer() { m_type = NN_LAYER_POOL; }
  // Unties the partner, whichever of the two goes first.
  ~CPoolLayer() override;

  // The pooling kind: kMaxPool or kAveragePool; false for any other.
  bool Create(int nPoolType);
  // The record is one byte: the kind in the low four bits, the ratio (2 or 3) in the high
  // four; a high nibble of 0 means 2.
  bool Serialize(CNNArchive* pArchive) override;
  bool DuplicateFrom(const CLayer* pSource) override;

  // m_output = the input pooled by m_nRatio (a remainder of rows or columns is dropped); for a
  // maximum, m_position gets where in its block each maximum was, row x ratio + column, the
  // first of equal values winning.
  bool Forward(const CNNImage* pInput);
  // m_sensmap through the next layer, a convolution or transposed convolution.
  bool UpdateSensmap(CLayer* pNext);
  // Spreads m_sensmap into the interior of pSensmap (border nExpand, cleared by its owner): a
  // mean's sensitivity goes unscaled to its whole block, a maximum's to the maximum's place.
  bool ReverseRun(CNNImage* pSensmap, int nExpand) const;

  CUpsamplingLayer* m_pLinkLayer = nullptr;  // the tied upsampling layer, not owned
  CNNImage m_output;
  CNNPosMap m_position;  // written by maximum pooling only
  CNNImage m_sensmap;
  uint8_t m_nPoolType = kMaxPool;
  uint8_t m_nRatio = 2;  // 2 or 3
};

class CUpsamplingLayer : public CLayer {
 public:
  CUpsamplingLayer() { m_type = NN_LAYER_UPSAMPLING; }
  ~CUpsamplingLayer() override;

  // Ties this layer, before it joins the network, to the latest pooling layer that has no
  // partner yet; without one the layer stays untied (and cannot run or be stored).
  bool AutoLink(CNeuralNetwork* pNetwork);
  // The record is empty; a layer is refused unless it has a partner that pools by 2.
  bool Serialize(CNNArchive* pArchive) override;
  // Nothing to copy: the copy finds its partner by AutoLink.
  bool DuplicateFrom(const CLayer* pSource) override;

  // m_output = the input doubled: each value repeated over its 2 x 2 block after a mean, or put
  // at the place the partner recorded (the rest of the block 0) after a maximum. The input may
  // be smaller than the partner's output by the border that valid convolutions between them
  // cut away, evenly on each side.
  bool Forward(const CNNImage* pInput);
  bool UpdateSensmap(CLayer* pNext);
  // Writes every interior value of pSensmap (border nExpand): the mean of its 2 x 2 block of
  // m_sensmap after a mean, the value at the recorded place after a maximum.
  bool ReverseRun(CNNImage* pSensmap, int nExpand) const;
  // Whether a partner exists and pools by 2, the only ratio a doubling can mirror.
  bool HasPartner() const;

  CPoolLayer* m_pLinkLayer = nullptr;  // the tied pooling layer, not owned
  CNNImage m_output;
  CNNImage m_sensmap;

 private:
  // The offset, in pixels on each side, of a tensor of width w within the partner's position
  // map; false when it is not a whole number of pixels.
  bool PartnerOffset(int w, int h, int* pOffX, int* pOffY) const;
};

// The next layer's sensitivity pass for the layers that keep no weights: it must be a
// convolution or transposed convolution, which writes every value of pSensmap.
bool ReverseThroughNextLayer(CLayer* pNext, CNNImage* pSensmap);
