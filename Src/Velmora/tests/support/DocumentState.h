#pragma once
// Everything a document shows, to compare two states of it bit for bit: canvas, current layer,
// each layer's id, place and pixels, the selection and the number of saved selections.
#include <cstdint>
#include <vector>

#include "BVDoc.h"

struct DOC_STATE {
  Size canvas;
  int current = -1;
  std::vector<int32_t> ids;
  std::vector<Point> offsets;
  std::vector<std::vector<CPixel16>> pixels;
  std::vector<uint8_t> selection;
  size_t saved = 0;
  bool operator==(const DOC_STATE&) const = default;
};

inline DOC_STATE DocumentState(const CBVDoc& doc) {
  DOC_STATE s;
  s.canvas = doc.m_sizeCavas;
  s.current = doc.m_nCurLayer;
  s.saved = doc.m_rgpSelMasks.size();
  for (const auto& layer : doc.m_rgpLayers) {
    s.ids.push_back(layer->m_nLayerID);
    s.offsets.push_back(layer->m_ptOffset);
    const CTarnholtImage16& b = layer->m_Bmp;
    s.pixels.emplace_back(b.m_pBuffer, b.m_pBuffer + b.m_nTotalPixel);
  }
  if (doc.m_Selection.m_pBuffer) {
    s.selection.assign(doc.m_Selection.m_pBuffer, doc.m_Selection.m_pBuffer + doc.m_Selection.m_nBufferSize);
  }
  return s;
}
