#include "Segment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "GaussBlur.h"
#include "ImageCodec.h"
#include "TarnholtNew.h"

namespace {

// Photos longer than this are seeded on a reduced copy with a longer side of SEED_SIDE.
constexpr uint32_t FULL_SEED_LIMIT = 640;
constexpr uint32_t SEED_SIDE = 512;

bool IsSegment(uint16_t v) { return v != 0 && v != CImageSegment::BORDER; }

}  // namespace

CPixel8 GetAveragePx(CPixel8 p, CPixel8 q, CPixel8 s) {
  CPixel8 out;
  out.r = uint8_t((p.r + q.r + s.r) / 3);
  out.g = uint8_t((p.g + q.g + s.g) / 3);
  out.b = uint8_t((p.b + q.b + s.b) / 3);
  out.a = uint8_t((p.a + q.a + s.a) / 3);
  return out;
}

int PxDistance_Normal(CPixel8 p, CPixel8 q) {
  return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
}

bool CImageSegment::BuildEdge(CTarnholtImage8* pImage, CChannel8* pEdge) {
  if (!pImage || !pImage->m_pBuffer) return false;
  pImage->BuildGrayChannel();
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  if (!pEdge->Create(w, h)) return false;
  std::memset(pEdge->m_pBuffer, 255, pEdge->m_nBufferSize);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const CPixel8* up = pImage->GetBuffer(0, y - 1);
    const CPixel8* row = pImage->GetBuffer(0, y);
    const CPixel8* down = pImage->GetBuffer(0, y + 1);
    unsigned char* out = pEdge->GetBuffer(0, y);
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int dh = PxDistance_Normal(GetAveragePx(up[x - 1], row[x - 1], down[x - 1]),
                                       GetAveragePx(up[x + 1], row[x + 1], down[x + 1]));
      const int dv = PxDistance_Normal(GetAveragePx(up[x - 1], up[x], up[x + 1]),
                                       GetAveragePx(down[x - 1], down[x], down[x + 1]));
      out[x] = uint8_t(std::min(255, std::max(dh, dv)));
    }
  }
  return true;
}

bool CImageSegment::InitGroupSeed(const CChannel8* pEdge, CChannel16* pLabels) {
  const uint32_t w = pEdge->m_nWidth, h = pEdge->m_nHeight;
  if (!pLabels->Create(w, h)) return false;
  std::memset(pLabels->m_pBuffer, 0, pLabels->m_nBufferSize);
  m_nGroupCount = 0;

  // Merges go through a union of numbers, the smaller one surviving, instead of rewriting
  // the merged segment's pixels at every merge: the labels come out the same.
  std::vector<uint16_t> parent(1);
  auto find = [&parent](uint16_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  uint16_t* labels = pLabels->m_pBuffer;
  const unsigned char* edge = pEdge->m_pBuffer;
  bool overflow = false;
  for (uint32_t y = 0; y < h && !overflow; ++y) {
    uint16_t c = 0;
    for (uint32_t x = 0; x < w; ++x) {
      const size_t p = size_t(y) * w + x;
      if (edge[p] > m_nThreshold) {
        c = 0;
        continue;
      }
      const uint16_t above = y > 0 && labels[p - w] ? find(labels[p - w]) : 0;
      if (c == 0) {
        if (above) {
          c = above;
        } else {
          if (parent.size() > size_t(MAX_GROUPS)) {
            overflow = true;
            break;
          }
          c = uint16_t(parent.size());
          parent.push_back(c);
        }
      } else if (above && above != c) {
        const uint16_t smaller = std::min(above, c), larger = std::max(above, c);
        parent[larger] = smaller;
        c = smaller;
      }
      labels[p] = c;
    }
  }
  for (uint32_t i = 0; i < pLabels->m_nTotalPixel; ++i)
    if (labels[i]) labels[i] = find(labels[i]);
  if (overflow) {
    m_nGroupCount = TOO_MANY_GROUPS;
    return true;
  }
  m_nGroupCount = int(parent.size()) - 1;
  for (uint32_t x = 0; x < w; ++x) labels[x] = labels[size_t(h - 1) * w + x] = BORDER;
  for (uint32_t y = 0; y < h; ++y) labels[size_t(y) * w] = labels[size_t(y) * w + w - 1] = BORDER;
  return true;
}

bool CImageSegment::GroupGrows() {
  const uint32_t w = m_Edge.m_nWidth, h = m_Edge.m_nHeight;
  if (w < 3 || h < 3) return true;
  uint16_t* labels = m_pLabelMap->m_pBuffer;
  const unsigned char* edge = m_Edge.m_pBuffer;

  // Inner pixels by edge value, in row order within each value. After a level has grown, no
  // free pixel at or below that level touches a segment, so a later level's seeding only
  // needs the pixels of exactly its own edge value.
  size_t start[257] = {};
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) ++start[edge[size_t(y) * w + x] + 1];
  for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
  CScratch<uint32_t> byEdge;
  if (!byEdge.Allocate(start[256])) return false;
  {
    size_t fill[256];
    std::copy(start, start + 256, fill);
    for (uint32_t y = 1; y + 1 < h; ++y)
      for (uint32_t x = 1; x + 1 < w; ++x) {
        const uint32_t p = y * w + x;
        byEdge[fill[edge[p]]++] = p;
      }
  }

  const int32_t step[4] = {-1, 1, -int32_t(w), int32_t(w)};  // left, right, upper, lower
  auto touchesSegment = [&](uint32_t p) {
    for (int32_t d : step)
      if (IsSegment(labels[p + d])) return true;
    return false;
  };
  m_LookQueue.clear();
  for (int t = m_nThreshold + 1; t <= 255; ++t) {
    m_LookQueue.clear();
    if (t == m_nThreshold + 1) {
      for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
          const uint32_t p = y * w + x;
          if (edge[p] <= t && labels[p] == 0 && touchesSegment(p)) m_LookQueue.push_back(p);
        }
    } else {
      for (size_t i = start[t]; i < start[t + 1]; ++i) {
        const uint32_t p = byEdge[i];
        if (labels[p] == 0 && touchesSegment(p)) m_LookQueue.push_back(p);
      }
    }
    for (size_t head = 0; head < m_LookQueue.size(); ++head) {
      const uint32_t p = m_LookQueue[head];
      if (labels[p] != 0) continue;
      uint16_t found = 0;
      bool meeting = false;
      for (int32_t d : step) {
        const uint16_t v = labels[p + d];
        if (!IsSegment(v)) continue;
        if (found && v != found) {
          meeting = true;
          break;
        }
        found = v;
      }
      if (meeting) {
        labels[p] = BORDER;
        continue;
      }
      if (!found) continue;
      labels[p] = found;
      for (int32_t d : step) {
        const uint32_t q = p + d;
        if (labels[q] == 0 && edge[q] <= t) m_LookQueue.push_back(q);
      }
    }
    SetProgress(40);
  }
  m_LookQueue.clear();
  m_LookQueue.shrink_to_fit();
  return true;
}

bool CImageSegment::BlockOptimize() {
  const uint32_t w = m_pLabelMap->m_nWidth, h = m_pLabelMap->m_nHeight;
  uint16_t* labels = m_pLabelMap->m_pBuffer;
  std::vector<uint32_t> count(65536, 0);
  for (uint32_t i = 0; i < m_pLabelMap->m_nTotalPixel; ++i) ++count[labels[i]];
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      uint16_t& v = labels[size_t(y) * w + x];
      if (v == BORDER || count[v] < uint32_t(MIN_SEGMENT_PIXELS)) v = 0;
    }
  return GroupGrows();
}

bool CImageSegment::SegmentInit(const CTarnholtImage8* pImage, CChannel16* pLabels) {
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  if (!pLabels->Create(w, h)) return false;
  std::memset(pLabels->m_pBuffer, 0, pLabels->m_nBufferSize);
  if (std::max(w, h) <= FULL_SEED_LIMIT) return InitGroupSeed(&m_Edge, pLabels);

  const uint32_t rw = w > h ? SEED_SIDE : uint32_t(uint64_t(SEED_SIDE) * w / h);
  const uint32_t rh = w > h ? uint32_t(uint64_t(SEED_SIDE) * h / w) : SEED_SIDE;
  CTarnholtImage8 small;
  CChannel8 smallEdge;
  CChannel16 smallLabels;
  // An area average: the reduced copy is always smaller.
  if (!CImageCodec::Resample(pImage, &small, int(rw), int(rh), true) || !BuildEdge(&small, &smallEdge))
    return false;
  if (!InitGroupSeed(&smallEdge, &smallLabels)) return false;
  const uint32_t sw = smallLabels.m_nWidth, sh = smallLabels.m_nHeight;
  std::vector<uint32_t> column(w);
  for (uint32_t x = 0; x < w; ++x) column[x] = uint32_t(uint64_t(x) * sw / w);
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* src = smallLabels.GetBuffer(0, uint32_t(uint64_t(y) * sh / h));
    uint16_t* dst = pLabels->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) dst[x] = src[column[x]];
  }
  return true;
}

int CImageSegment::Segment(const CTarnholtImage8* pImage, CChannel16* pLabels, int nThreshold) {
  if (!pImage || !pImage->m_pBuffer || !pLabels) return 0;
  m_nThreshold = nThreshold;
  {
    CTarnholtImage8 blurred;
    CGaussBlur blur;
    blur.SetProgressInfo(this, 0, 0);
    if (!blur.GaussBlur8(pImage, &blurred, 1.5) || !BuildEdge(&blurred, &m_Edge)) return 0;
  }
  m_pLabelMap = pLabels;
  if (!SegmentInit(pImage, pLabels) || m_nGroupCount > MAX_GROUPS) return 0;
  if (!GroupGrows() || !BlockOptimize()) return 0;
  return m_nGroupCount;
}

bool CImageSegment::DoAlgorithm() {
  CChannel16* pLabels = static_cast<CChannel16*>(m_pParam);
  if (!pLabels || !m_pSrcImage || !m_pSrcImage->m_pBuffer) return false;
  CTarnholtImage8 copy;
  if (!m_pSrcImage->To8Bit(&copy, 1)) return false;
  return Segment(&copy, pLabels, 12) != 0;
}
