/*
 * Manages a layer's pixels and mask: releasing them, copying them from another layer and trimming
 * them to what is visible. Trimming scans alpha in parallel bands for a bounding box, copies that
 * box into a fresh image and swaps it in, so a failed copy leaves the layer as it was. Of these
 * methods only Free takes m_csLayer itself; a caller that copies or trims a layer shared with
 * another thread has to hold the lock.
 */
#include "BVLayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "CPU.h"
#include "ParallelFor.h"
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

namespace {
// Rows per band of a scan or copy: a band of a few hundred kilobytes at the least.
constexpr int kBandRows = 64;
}  // namespace

Rect CBVLayer::VisibleBounds(const CTarnholtImage16& image) {
  const int w = int(image.m_nWidth), h = int(image.m_nHeight);
  // Inverted start values let min and max work from the first hit, and a band without visible
  // pixels changes nothing when merged.
  int left = w, top = h, right = 0, bottom = 0;
  std::mutex merged;
  ParallelFor(0, h, ProcessorCount(), kBandRows, [&](int first, int last) {
    int l = w, t = h, r = 0, b = 0;
    for (int y = first; y < last; ++y) {
      const CPixel16* row = image.GetBuffer(0, uint32_t(y));
      int from = 0;
      while (from < w && row[from].a == 0) ++from;
      if (from == w) continue;
      // Needs no lower bound, since row[from] is known to have alpha and stops the walk.
      int to = w - 1;
      while (row[to].a == 0) --to;
      l = std::min(l, from);
      r = std::max(r, to + 1);
      t = std::min(t, y);
      b = y + 1;
    }
    // Taken once per band, after its rows are scanned, so bands hardly wait for each other.
    const std::lock_guard<std::mutex> lock(merged);
    left = std::min(left, l);
    right = std::max(right, r);
    top = std::min(top, t);
    bottom = std::max(bottom, b);
  });
  Rect box(left, top, 0, 0);
  box.SetRight(right);
  box.SetBottom(bottom);
  return box;
}

bool CBVLayer::CopyArea(const CTarnholtImage16& image, const Rect& box, CTarnholtImage16* to) {
  if (!to->Create(uint32_t(box.width), uint32_t(box.height))) return false;
  ParallelFor(0, box.height, ProcessorCount(), kBandRows, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      std::memcpy(to->GetBuffer(0, uint32_t(y)), image.GetBuffer(uint32_t(box.x), uint32_t(box.y + y)),
                  size_t(box.width) * sizeof(CPixel16));
    }
  });
  return true;
}

bool CBVLayer::OptimizeFloat() {
  if (!m_bFloat) return true;
  if (!m_Bmp.m_pBuffer) return false;
  Rect box = GetBoundingBox();
  // A fully transparent layer normalises to the whole image and is kept as it is.
  NormalizeRect(box);
  if (box.width >= int(m_Bmp.m_nWidth) && box.height >= int(m_Bmp.m_nHeight)) return true;
  CTarnholtImage16 trimmed;
  if (!CopyArea(m_Bmp, box, &trimmed)) return false;
  m_Bmp.Swap(trimmed);
  // The box is in layer pixels, so its corner adds to the offset: with offset 30 and box.x 10, old
  // column 10 becomes column 0 at offset 40, the same canvas place.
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
