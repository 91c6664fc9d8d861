#pragma once
// The transposed convolution: the input is spread into a larger, zero-filled tensor (pixels S
// apart, or inside a zero border) and the convolution of the base runs over that tensor.
// Training reuses the base's filters and weight steps.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ConvLayer.h"

// Head of the transposed convolution's record in the weight file, little-endian; the filters
// follow as in the convolution record (weights, bias, leak rate per filter).
struct NN_DECONV_RECORD {
  uint8_t nStride;        // 0 or 1: a padded layer
  uint8_t nFilterSize;
  uint16_t nInputDepth;   // a layer after a convolution takes its depth from that layer
  uint8_t nBorder;        // zero border of a padded layer, 0 for a strided one
  uint8_t nReserved;      // 0
  uint16_t nFilterCount;
  uint32_t nActivation;   // ACTIVATE_FUNC of the first filter
  uint32_t nWeightBytes;  // 4 x S x S x D x F
};
static_assert(std::is_standard_layout_v<NN_DECONV_RECORD>);
static_assert(sizeof(NN_DECONV_RECORD) == 16);
static_assert(offsetof(NN_DECONV_RECORD, nStride) == 0 && offsetof(NN_DECONV_RECORD, nFilterSize) == 1);
static_assert(offsetof(NN_DECONV_RECORD, nInputDepth) == 2 && offsetof(NN_DECONV_RECORD, nBorder) == 4);
static_assert(offsetof(NN_DECONV_RECORD, nReserved) == 5 && offsetof(NN_DECONV_RECORD, nFilterCount) == 6);
static_assert(offsetof(NN_DECONV_RECORD, nActivation) == 8 && offsetof(NN_DECONV_RECORD, nWeightBytes) == 12);

// For an input of width w (heights alike): expanded width = stride x w + m_nPadBefore +
// m_nPadAfter, output width = expanded width - filter size + 1 = stride x (w - m_nShrink).
class CDeconvLayer : public CConvLayer {
 public:
  // The record stores stride and border in one byte each.
  static constexpr int kMaxStride = 255;

  CDeconvLayer() { m_type = NN_LAYER_DECONV; }

  // Strided layer: input pixels nStride apart (1..255), an odd filter size.
  bool CreateLayer(int nFilters, int nSize, int nDepth, int nStride, ACTIVATE_FUNC acf);
  // Padded layer: stride 1 inside a zero border of nExtent (0..255) on every side.
  bool CreateExtentLayer(int nFilters, int nSize, int nDepth, int nExtent, ACTIVATE_FUNC acf);
  bool Serialize(CNNArchive* pArchive) override;
  bool DuplicateFrom(const CLayer* pSource) override;
  // As the base's, times m_fSensmapScale.
  bool CalculateSensMapByCompare(const CNNImage* pTarget) override;
  // The base's backward pass, evaluated only where Run placed input pixels.
  bool ReverseRun(CNNImage* pSensmap, int nExpand) override;

  // Forward run; the network calls it in place of the base's Run.
  bool Run(CNNImage* pInput);

  int m_nShrink = 0;     // input pixels the output lacks, at the input's scale
  int m_nPadBefore = 0;  // zero columns and rows before the first input pixel
  int m_nPadAfter = 0;   // zero columns and rows after the last input pixel
  CNNImage m_expanded;   // the expanded input of the last run

 private:
  bool Rebuild(int nFilters, int nSize, int nDepth, int nStride, int nBorder, ACTIVATE_FUNC acf);
  bool Build(int nFilters, int nSize, int nDepth, int nStride, int nExtent, ACTIVATE_FUNC acf);
};
