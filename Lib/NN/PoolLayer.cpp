/*
 * Shrinks tensors by pooling and doubles them again by upsampling, with values going forward and
 * sensitivities going backward. Max pooling notes in a position map which cell of a block won, and
 * the upsampling layer paired with it puts its values back on those cells. The pooling layer must
 * therefore run first, and its map must stay unchanged until the backward pass has used it.
 * Backward, UpdateSensmap has the next filter layer fill m_sensmap, and ReverseRun carries that
 * into a tensor the caller supplies.
 */
#include "PoolLayer.h"

#include <cstring>

#include "ConvLayer.h"
#include "TarnholtNew.h"

namespace {
// Stays below INT_MAX, so a size that passes the check fits the int m_nSize.
constexpr int64_t kMaxBytes = 0x7FFFFFF0;

// The interior of a map with a border of nExpand on every side.
int Interior(int side, int nExpand) { return side - 2 * nExpand; }
}  // namespace

bool CNNPosMap::Create(int w, int h, int d) {
  if (w < 1 || h < 1 || d < 1 || d > CNNImage::kMaxDepth) return false;
  // A map of the same shape is reused with its old content, so callers must overwrite the codes
  // they read or call Clear.
  if (m_pData && w == m_nWidth && h == m_nHeight && d == m_nDepth) return true;
  const int64_t size = int64_t(w) * h * d;
  if (size > kMaxBytes) return false;
  uint8_t* data = TarnholtNew(uint32_t(size));
  if (!data) return false;
  // The old buffer is released only once the new one exists; a failed allocation leaves the map as
  // it was.
  Free();
  m_pData = data;
  m_nWidth = w;
  m_nHeight = h;
  m_nDepth = d;
  m_nLineSize = w * d;
  m_nSize = int(size);
  return true;
}

void CNNPosMap::Free() {
  delete[] m_pData;
  m_pData = nullptr;
  m_nWidth = m_nHeight = m_nDepth = m_nLineSize = m_nSize = 0;
}

void CNNPosMap::Clear() {
  if (m_pData) std::memset(m_pData, 0, size_t(m_nSize));
}

uint8_t* CNNPosMap::GetBuffer(int x, int y) const {
  if (!m_pData || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return nullptr;
  // Codes of one pixel lie side by side, then pixels, then rows. With width 10 and depth 8 a row
  // takes 80 bytes, and pixel (3, 2) starts at 2 x 80 + 3 x 8 = 184.
  return m_pData + int64_t(y) * m_nLineSize + int64_t(x) * m_nDepth;
}

// Pooling and upsampling layers get their sensitivity from the filter layer behind them. With no
// next layer, or one of another kind, back-propagation fails here.
bool ReverseThroughNextLayer(CLayer* pNext, CNNImage* pSensmap) {
  if (!pNext || (pNext->m_type != NN_LAYER_CONV && pNext->m_type != NN_LAYER_DECONV)) return false;
  return static_cast<CConvLayer*>(pNext)->ReverseRun(pSensmap, 0);
}

// The link points both ways, so whichever partner is destroyed first has to clear the other's
// pointer.
CPoolLayer::~CPoolLayer() {
  if (m_pLinkLayer) m_pLinkLayer->m_pLinkLayer = nullptr;
}

bool CPoolLayer::Create(int nPoolType) {
  if (nPoolType != kMaxPool && nPoolType != kAveragePool) return false;
  m_nPoolType = uint8_t(nPoolType);
  return true;
}

bool CPoolLayer::Serialize(CNNArchive* ar) {
  if (!ar->IsLoading()) {
    if ((m_nPoolType != kMaxPool && m_nPoolType != kAveragePool) || (m_nRatio != 2 && m_nRatio != 3)) return false;
    // One byte holds both settings, ratio in the high four bits and type in the low four: 0x31 is
    // ratio 3 with type 1. On reading, a high part of 0 stands for ratio 2.
    return ar->Write(uint8_t(m_nRatio << 4 | m_nPoolType));
  }
  uint8_t v = 0;
  if (!ar->Read(&v)) return false;
  const int type = v & 0x0F;
  const int ratio = (v >> 4) == 0 ? 2 : v >> 4;
  // Only blocks of 2 and 3 have loops; any other ratio would read past the tensors.
  if (ratio != 2 && ratio != 3) return false;
  if (!Create(type)) return false;
  m_nRatio = uint8_t(ratio);
  return true;
}

// Takes over the settings only. The link is left alone, because the source's partner belongs to
// another network.
bool CPoolLayer::DuplicateFrom(const CLayer* pSource) {
  if (!pSource || pSource->m_type != NN_LAYER_POOL) return false;
  const auto* src = static_cast<const CPoolLayer*>(pSource);
  m_nPoolType = src->m_nPoolType;
  m_nRatio = src->m_nRatio;
  return true;
}

bool CPoolLayer::Forward(const CNNImage* pInput) {
  const int r = m_nRatio;
  if (!pInput || !pInput->m_pData || (r != 2 && r != 3)) return false;
  if (m_nPoolType != kMaxPool && m_nPoolType != kAveragePool) return false;
  // Integer division drops rows and columns that do not fill a block: a width of 7 with ratio 2
  // gives 3 and ignores the last column. An input smaller than one block gives a size of 0, which
  // m_position.Create refuses.
  const int d = pInput->m_nDepth, w2 = pInput->m_nWidth / r, h2 = pInput->m_nHeight / r;
  if (!m_output.Create(w2, h2, d) || !m_position.Create(w2, h2, d)) return false;
  const int64_t row = pInput->m_nLineSize;
  for (int y = 0; y < h2; ++y) {
    for (int x = 0; x < w2; ++x) {
      const float* block = pInput->GetBuffer(r * x, r * y);
      float* out = m_output.GetBuffer(x, y);
      uint8_t* pos = m_position.GetBuffer(x, y);
      for (int k = 0; k < d; ++k) {
        const float* v = block + k;
        if (m_nPoolType == kAveragePool) {
          if (r == 2) {
            out[k] = (v[0] + v[d] + v[row] + v[row + d]) * 0.25f;
          } else {
            float sum = 0;
            for (int j = 0; j < 3; ++j) {
              for (int i = 0; i < 3; ++i) sum += v[j * row + i * d];
            }
            out[k] = float(sum / 9.0);
          }
          continue;
        }
        float best = v[0];
        int code = 0;
        for (int j = 0; j < r; ++j) {
          for (int i = 0; i < r; ++i) {
            // The strict comparison keeps the first of equal values. The code is row x r + column
            // within the block, so with ratio 3 the cell in row 2, column 1 gets 7; ReverseRun
            // takes it apart by division and remainder.
            if (v[j * row + i * d] > best) {
              best = v[j * row + i * d];
              code = j * r + i;
            }
          }
        }
        out[k] = best;
        pos[k] = uint8_t(code);
      }
    }
  }
  return true;
}

bool CPoolLayer::UpdateSensmap(CLayer* pNext) {
  // Needs a forward run, since the sensitivity has the shape of m_output.
  if (!m_output.m_pData || !m_sensmap.Create(m_output.m_nWidth, m_output.m_nHeight, m_output.m_nDepth)) return false;
  return ReverseThroughNextLayer(pNext, &m_sensmap);
}

// nExpand is the width of a border in pSensmap that is skipped on every side. With ratio 2, a
// tensor 9 wide and nExpand 1 has an interior of 7, which matches a sensitivity 3 wide.
bool CPoolLayer::ReverseRun(CNNImage* pSensmap, int nExpand) const {
  const int r = m_nRatio, d = m_sensmap.m_nDepth;
  if (!m_sensmap.m_pData || !pSensmap || !pSensmap->m_pData || nExpand < 0 || pSensmap->m_nDepth != d) return false;
  // The map covers the input this layer pooled, whose last rows and columns may not have
  // filled a block.
  if (Interior(pSensmap->m_nWidth, nExpand) / r != m_sensmap.m_nWidth ||
      Interior(pSensmap->m_nHeight, nExpand) / r != m_sensmap.m_nHeight) {
    return false;
  }
  if (m_nPoolType == kMaxPool && (m_position.m_nWidth != m_sensmap.m_nWidth ||
                                  m_position.m_nHeight != m_sensmap.m_nHeight || m_position.m_nDepth != d)) {
    return false;
  }
  const int64_t row = pSensmap->m_nLineSize;
  for (int y = 0; y < m_sensmap.m_nHeight; ++y) {
    for (int x = 0; x < m_sensmap.m_nWidth; ++x) {
      const float* s = m_sensmap.GetBuffer(x, y);
      const uint8_t* pos = m_position.GetBuffer(x, y);
      float* block = pSensmap->GetBuffer(nExpand + r * x, nExpand + r * y);
      for (int k = 0; k < d; ++k) {
        if (m_nPoolType == kAveragePool) {
          for (int j = 0; j < r; ++j) {
            for (int i = 0; i < r; ++i) block[j * row + i * d + k] = s[k];
          }
        } else {
          const int code = pos[k];
          // Only the winning cell is written. The block's other cells, like the border and
          // unfilled rows or columns, keep what the caller put there.
          block[(code / r) * row + (code % r) * d + k] = s[k];
        }
      }
    }
  }
  return true;
}

CUpsamplingLayer::~CUpsamplingLayer() {
  if (m_pLinkLayer) m_pLinkLayer->m_pLinkLayer = nullptr;
}

// Walks back to the nearest pooling layer that is still free, so pairs nest like brackets: after
// poolings A and B, the first upsampling takes B and the second takes A. Finding none is no error
// here; HasPartner reports it later.
bool CUpsamplingLayer::AutoLink(CNeuralNetwork* pNetwork) {
  if (!pNetwork) return true;
  for (auto it = pNetwork->m_rgpLayer.rbegin(); it != pNetwork->m_rgpLayer.rend(); ++it) {
    if ((*it)->m_type != NN_LAYER_POOL) continue;
    auto* pool = static_cast<CPoolLayer*>(*it);
    if (pool->m_pLinkLayer) continue;
    pool->m_pLinkLayer = this;
    m_pLinkLayer = pool;
    break;
  }
  return true;
}

bool CUpsamplingLayer::HasPartner() const { return m_pLinkLayer && m_pLinkLayer->m_nRatio == 2; }

// The layer has no bytes of its own in the weight file, in either direction; the call only checks
// the pair.
bool CUpsamplingLayer::Serialize(CNNArchive* /*pArchive*/) {
  // A doubling cannot mirror a pooling by 3, and without a partner it has nothing to mirror.
  return HasPartner();
}

// Nothing is copied, since NewLayer has already paired this layer within its own network.
bool CUpsamplingLayer::DuplicateFrom(const CLayer* pSource) {
  return pSource && pSource->m_type == NN_LAYER_UPSAMPLING;
}

bool CUpsamplingLayer::PartnerOffset(int w, int h, int* pOffX, int* pOffY) const {
  const CNNPosMap& pos = m_pLinkLayer->m_position;
  // The input may be smaller than the partner's map, because layers in between can lose their
  // edges. It is then centred: a map 20 wide and an input 16 wide give an offset of 2. An odd or
  // negative difference cannot be centred and is refused.
  const int offX = pos.m_nWidth - w, offY = pos.m_nHeight - h;
  if (offX < 0 || offY < 0 || offX % 2 != 0 || offY % 2 != 0) return false;
  *pOffX = offX / 2;
  *pOffY = offY / 2;
  return true;
}

bool CUpsamplingLayer::Forward(const CNNImage* pInput) {
  if (!pInput || !pInput->m_pData || !HasPartner()) return false;
  const CPoolLayer& partner = *m_pLinkLayer;
  const int w = pInput->m_nWidth, h = pInput->m_nHeight, d = pInput->m_nDepth;
  if (partner.m_nPoolType != CPoolLayer::kMaxPool && partner.m_nPoolType != CPoolLayer::kAveragePool) return false;
  int offX = 0, offY = 0;
  if (partner.m_nPoolType == CPoolLayer::kMaxPool &&
      (partner.m_position.m_nDepth != d || !PartnerOffset(w, h, &offX, &offY))) {
    return false;
  }
  if (!m_output.Create(2 * w, 2 * h, d)) return false;
  const int64_t row = m_output.m_nLineSize;
  // Max mode writes one cell of four, so the other three must be zero beforehand. Average mode
  // fills the whole block and needs no clearing.
  if (partner.m_nPoolType == CPoolLayer::kMaxPool) m_output.Clear();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* in = pInput->GetBuffer(x, y);
      float* block = m_output.GetBuffer(2 * x, 2 * y);
      if (partner.m_nPoolType == CPoolLayer::kAveragePool) {
        for (int k = 0; k < d; ++k) block[k] = block[d + k] = block[row + k] = block[row + d + k] = in[k];
        continue;
      }
      const uint8_t* pos = partner.m_position.GetBuffer(offX + x, offY + y);
      // With ratio 2 the code is row x 2 + column, so the high bit picks the row and the low bit
      // the column: code 3 is the lower right cell.
      for (int k = 0; k < d; ++k) block[(pos[k] >> 1) * row + (pos[k] & 1) * d + k] = in[k];
    }
  }
  return true;
}

bool CUpsamplingLayer::UpdateSensmap(CLayer* pNext) {
  if (!m_output.m_pData || !m_sensmap.Create(m_output.m_nWidth, m_output.m_nHeight, m_output.m_nDepth)) return false;
  return ReverseThroughNextLayer(pNext, &m_sensmap);
}

bool CUpsamplingLayer::ReverseRun(CNNImage* pSensmap, int nExpand) const {
  if (!HasPartner() || !m_sensmap.m_pData || !pSensmap || !pSensmap->m_pData || nExpand < 0) return false;
  const CPoolLayer& partner = *m_pLinkLayer;
  const int w = Interior(pSensmap->m_nWidth, nExpand), h = Interior(pSensmap->m_nHeight, nExpand);
  const int d = m_sensmap.m_nDepth;
  // The interior of pSensmap must have the size of this layer's input, which is half of m_sensmap
  // on both sides.
  if (2 * w != m_sensmap.m_nWidth || 2 * h != m_sensmap.m_nHeight || pSensmap->m_nDepth != d) return false;
  if (partner.m_nPoolType != CPoolLayer::kMaxPool && partner.m_nPoolType != CPoolLayer::kAveragePool) return false;
  int offX = 0, offY = 0;
  if (partner.m_nPoolType == CPoolLayer::kMaxPool &&
      (partner.m_position.m_nDepth != d || !PartnerOffset(w, h, &offX, &offY))) {
    return false;
  }
  const int64_t row = m_sensmap.m_nLineSize;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* block = m_sensmap.GetBuffer(2 * x, 2 * y);
      float* out = pSensmap->GetBuffer(nExpand + x, nExpand + y);
      if (partner.m_nPoolType == CPoolLayer::kAveragePool) {
        for (int k = 0; k < d; ++k) out[k] = (block[k] + block[d + k] + block[row + k] + block[row + d + k]) * 0.25f;
        continue;
      }
      const uint8_t* pos = partner.m_position.GetBuffer(offX + x, offY + y);
      // Reads back the very cell that Forward filled, using the same offsets and codes. If the
      // partner pooled another image in between, the values would come from the wrong cells.
      for (int k = 0; k < d; ++k) out[k] = block[(pos[k] >> 1) * row + (pos[k] & 1) * d + k];
    }
  }
  return true;
}
