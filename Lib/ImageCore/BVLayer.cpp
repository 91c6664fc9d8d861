#include "BVLayer.h"

#include <cstring>

#include "TextLayer.h"

std::atomic<int32_t> g_LayerID{0};

CBVLayer::CBVLayer() : m_nLayerID(g_LayerID++) {}

CBVLayer::~CBVLayer() { Free(); }

void CBVLayer::Lock(bool enter) {
  if (enter) {
    m_csLayer.Enter();
  } else {
    m_csLayer.Leave();
  }
}

void CBVLayer::Free() {
  wxCriticalSectionLocker lock(m_csLayer);
  m_Mask.Free();
  m_Bmp.Free();
}

bool CBVLayer::DuplicateFrom(CBVLayer* other) {
  if (!other) return false;
  if (!m_Bmp.DuplicateFrom(&other->m_Bmp)) return false;
  m_bFloat = other->m_bFloat;
  m_bVisible = other->m_bVisible;
  if (other->m_Mask.m_pBuffer) {
    if (!m_Mask.DuplicateFrom(&other->m_Mask)) return false;
  } else {
    m_Mask.Free();
  }
  m_nOpacity = other->m_nOpacity;
  m_nBlendMode = other->m_nBlendMode;
  m_ptOffset = other->m_ptOffset;
  std::memmove(m_szName, other->m_szName, sizeof(m_szName));
  return true;
}

Rect CBVLayer::GetRangeRect() const {
  if (!m_Bmp.m_pBuffer) return Rect();
  return Rect(m_ptOffset.x, m_ptOffset.y, int(m_Bmp.m_nWidth), int(m_Bmp.m_nHeight));
}

Rect CBVLayer::GetBoundingBox() const {
  if (!m_Bmp.m_pBuffer) return Rect();
  const int w = int(m_Bmp.m_nWidth), h = int(m_Bmp.m_nHeight);
  int left = w, top = h, right = 0, bottom = 0;
  for (int y = 0; y < h; ++y) {
    const CPixel16* row = m_Bmp.GetBuffer(0, uint32_t(y));
    int first = 0;
    while (first < w && row[first].a == 0) ++first;
    if (first == w) continue;
    int last = w - 1;
    while (row[last].a == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  Rect box(left, top, 0, 0);
  box.SetRight(right);
  box.SetBottom(bottom);
  return box;
}

bool CBVLayer::OptimizeFloat() {
  if (!m_bFloat) return true;
  if (!m_Bmp.m_pBuffer) return false;
  Rect box = GetBoundingBox();
  // A fully transparent layer normalises to the whole image and is kept as it is.
  NormalizeRect(box);
  if (box.width >= int(m_Bmp.m_nWidth) && box.height >= int(m_Bmp.m_nHeight)) return true;
  CTarnholtImage16 trimmed;
  if (!trimmed.Create(uint32_t(box.width), uint32_t(box.height))) return false;
  for (int y = 0; y < box.height; ++y) {
    std::memcpy(trimmed.GetBuffer(0, uint32_t(y)), m_Bmp.GetBuffer(uint32_t(box.x), uint32_t(box.y + y)),
                size_t(box.width) * sizeof(CPixel16));
  }
  m_Bmp.Swap(trimmed);
  m_ptOffset.x += box.x;
  m_ptOffset.y += box.y;
  return true;
}

wxSharedPtr<CBVLayer> CreateLayerByClassID(unsigned classId) {
  switch (classId) {
    case 0: return wxSharedPtr<CBVLayer>(new CBVLayer);
    case 1: return wxSharedPtr<CBVLayer>(new CTextLayer);
    default: return wxSharedPtr<CBVLayer>();
  }
}
