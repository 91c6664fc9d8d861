#include "Segment.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "GaussBlur.h"
#include "ImageCodec.h"
#include "RowBands.h"
#include "TarnholtNew.h"

namespace {

// Photos longer than this are seeded on a reduced copy with a longer side of SEED_SIDE.
constexpr uint32_t FULL_SEED_LIMIT = 640;
constexpr uint32_t SEED_SIDE = 512;

bool IsSegment(uint16_t v) { return v != 0 && v != CImageSegment::BORDER; }

// A level with fewer seeds grows in one queue on the calling thread.
constexpr size_t PARALLEL_SEEDS = 256;
// How many pixels ahead of the one it takes a flood fetches the rows around.
constexpr size_t PREFETCH_AHEAD = 16;

// The pixels a level's flood queues after its seeds, first in first out, in a ring that
// doubles when full: a flood queues many times the pixels it holds at once, and the ring stays
// in the cache where a list of every pixel queued would not.
class CSegmentRing {
 public:
  bool Empty() const { return m_nCount == 0; }
  size_t Size() const { return m_nCount; }
  // The i-th pixel from the next one out, i < Size().
  uint32_t Peek(size_t i) const { return m_Slots[(m_nHead + i) & (m_Slots.size() - 1)]; }
  uint32_t Pop() {
    const uint32_t p = m_Slots[m_nHead];
    m_nHead = (m_nHead + 1) & (m_Slots.size() - 1);
    --m_nCount;
    return p;
  }
  void Push(uint32_t p) {
    if (m_nCount == m_Slots.size()) Grow();
    m_Slots[(m_nHead + m_nCount) & (m_Slots.size() - 1)] = p;
    ++m_nCount;
  }

 private:
  void Grow() {
    std::vector<uint32_t> slots(m_Slots.size() * 2);
    for (size_t i = 0; i < m_nCount; ++i) slots[i] = m_Slots[(m_nHead + i) & (m_Slots.size() - 1)];
    m_Slots.swap(slots);
    m_nHead = 0;
  }
  std::vector<uint32_t> m_Slots = std::vector<uint32_t>(4096);
  size_t m_nHead = 0, m_nCount = 0;
};

}  // namespace

bool CImageSegment::BuildEdge(CTarnholtImage8* pImage, CChannel8* pEdge) {
  if (!pImage || !pImage->m_pBuffer) return false;
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  if (!pEdge->Create(w, h)) return false;
  // The grey of every row first: a row's edges read the grey of the rows beside it.
  const bool grey = RunRowBands(w, h, [&](int first, int last) {
    CPixel8* px = pImage->GetBuffer(0, uint32_t(first));
    for (size_t i = 0, n = size_t(last - first) * w; i < n; ++i) px[i].a = uint8_t(px[i].GetGray2());
    return true;
  });
  return grey && RunRowBands(w, h, [&](int first, int last) {
    for (uint32_t y = uint32_t(first); y < uint32_t(last); ++y) {
      unsigned char* out = pEdge->GetBuffer(0, y);
      if (y == 0 || y + 1 == h || w < 3) {
        std::memset(out, 255, w);
        continue;
      }
      out[0] = out[w - 1] = 255;
      const CPixel8* up = pImage->GetBuffer(0, y - 1);
      const CPixel8* row = pImage->GetBuffer(0, y);
      const CPixel8* down = pImage->GetBuffer(0, y + 1);
      for (uint32_t x = 1; x + 1 < w; ++x) {
        const int dh = PxDistance_Normal(GetAveragePx(up[x - 1], row[x - 1], down[x - 1]),
                                         GetAveragePx(up[x + 1], row[x + 1], down[x + 1]));
        const int dv = PxDistance_Normal(GetAveragePx(up[x - 1], up[x], up[x + 1]),
                                         GetAveragePx(down[x - 1], down[x], down[x + 1]));
        out[x] = uint8_t(std::min(255, std::max(dh, dv)));
      }
    }
    return true;
  });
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
  const int32_t step[4] = {-1, 1, -int32_t(w), int32_t(w)};  // left, right, upper, lower
  auto touchesSegment = [&](uint32_t p) {
    for (int32_t d : step)
      if (IsSegment(labels[p + d])) return true;
    return false;
  };
  const int firstLevel = m_nThreshold + 1;

  // Free inner pixels by edge value, in row order within each value. After a level has grown,
  // no free pixel at or below that level touches a segment, so a later level's seeding only
  // needs the free pixels of exactly its own edge value; a labelled pixel stays labelled. The
  // bands count and gather their own rows, joined in row order: the queues come out as one
  // scan makes them.
  const int bandRows = GatherBandRows(h);
  const size_t bands = (h + bandRows - 1) / bandRows;
  std::vector<std::array<uint32_t, 256>> offsets(bands);
  std::vector<std::vector<uint32_t>> firstQueue(bands);
  const bool counted = RunRowBands(w, h, [&](int first, int last) {
    std::array<uint32_t, 256>& count = offsets[size_t(first / bandRows)];
    std::vector<uint32_t>& queue = firstQueue[size_t(first / bandRows)];
    count.fill(0);
    for (uint32_t y = std::max(1u, uint32_t(first)); y < std::min(h - 1, uint32_t(last)); ++y)
      for (uint32_t p = y * w + 1, end = y * w + w - 1; p < end; ++p) {
        if (labels[p]) continue;
        ++count[edge[p]];
        if (edge[p] <= firstLevel && touchesSegment(p)) queue.push_back(p);
      }
    return true;
  }, bandRows);
  if (!counted) return false;
  size_t start[257] = {};
  for (int v = 0; v < 256; ++v) {
    size_t at = start[v];
    for (std::array<uint32_t, 256>& count : offsets) at += std::exchange(count[v], uint32_t(at));
    start[v + 1] = at;
  }
  CScratch<uint32_t> byEdge;
  if (!byEdge.Allocate(start[256])) return false;
  const bool sorted = RunRowBands(w, h, [&](int first, int last) {
    std::array<uint32_t, 256>& fill = offsets[size_t(first / bandRows)];
    for (uint32_t y = std::max(1u, uint32_t(first)); y < std::min(h - 1, uint32_t(last)); ++y)
      for (uint32_t p = y * w + 1, end = y * w + w - 1; p < end; ++p)
        if (!labels[p]) byEdge[fill[edge[p]]++] = p;
    return true;
  }, bandRows);
  if (!sorted) return false;

  // One level's flood from its seeds, first in first out: the seeds, then the pixels queued.
  auto grow = [&](const std::vector<uint32_t>& seeds, int t) {
    CSegmentRing queue;
    for (size_t next = 0; next < seeds.size() || !queue.Empty();) {
      // The pixels a few places on lie anywhere in the map: their rows are fetched ahead.
      const size_t seedsLeft = seeds.size() - next;
      if (PREFETCH_AHEAD < seedsLeft || PREFETCH_AHEAD - seedsLeft < queue.Size()) {
        const uint32_t a = PREFETCH_AHEAD < seedsLeft ? seeds[next + PREFETCH_AHEAD] : queue.Peek(PREFETCH_AHEAD - seedsLeft);
        __builtin_prefetch(&labels[a - w], 0);
        __builtin_prefetch(&labels[a], 1);
        __builtin_prefetch(&labels[a + w], 0);
        __builtin_prefetch(&edge[a - w], 0);
        __builtin_prefetch(&edge[a], 0);
        __builtin_prefetch(&edge[a + w], 0);
      }
      const uint32_t p = next < seeds.size() ? seeds[next++] : queue.Pop();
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
        if (labels[q] == 0 && edge[q] <= t) queue.Push(q);
      }
    }
  };

  // A level floods only the free pixels of edge up to its value, and each connected piece of
  // them apart from the others: the one queue, kept to one piece, is that piece's own flood
  // from its seeds in row order. So the pieces that lie within one band grow on the helpers,
  // each band's in one queue, and those across bands after them in one queue: the labels are
  // those of a single queue. A pixel's mark tells which kind of piece it lies in, this level:
  // 2 t inside a band, 2 t + 1 across.
  CScratch<uint16_t> mark;
  if (!mark.Allocate(uint64_t(w) * h) || !RunRowBands(w, h, [&](int first, int last) {
        std::fill_n(&mark[size_t(first) * w], size_t(last - first) * w, uint16_t(0));
        return true;
      }, bandRows)) {
    return false;
  }
  std::vector<std::vector<uint32_t>> across(bands);
  for (int t = firstLevel; t <= 255; ++t) {
    m_LookQueue.clear();
    if (t == firstLevel) {
      for (const std::vector<uint32_t>& queue : firstQueue) m_LookQueue.insert(m_LookQueue.end(), queue.begin(), queue.end());
      firstQueue.clear();
    } else {
      for (size_t i = start[t]; i < start[t + 1]; ++i) {
        const uint32_t p = byEdge[i];
        if (labels[p] == 0 && touchesSegment(p)) m_LookQueue.push_back(p);
      }
    }
    // A few seeds are not worth the bands.
    if (m_LookQueue.size() < PARALLEL_SEEDS) {
      grow(m_LookQueue, t);
      SetProgress(40);
      continue;
    }
    const uint16_t inside = uint16_t(2 * t), crossing = uint16_t(2 * t + 1);
    const bool grown = RunRowBands(w, h, [&](int first, int last) {
      const uint32_t from = uint32_t(first) * w, to = uint32_t(last) * w;
      const auto seeds = std::lower_bound(m_LookQueue.begin(), m_LookQueue.end(), from);
      std::vector<uint32_t> queue, piece;
      std::vector<uint32_t>& acrossSeeds = across[size_t(first / bandRows)];
      acrossSeeds.clear();
      for (auto seed = seeds; seed != m_LookQueue.end() && *seed < to; ++seed) {
        if (mark[*seed] != inside && mark[*seed] != crossing) {
          // The seed's piece, as far as it lies in the band's rows. Pixels outside them are
          // never written this level unless they belong to a piece across bands, which this
          // one then is.
          bool across = false;
          piece.assign(1, *seed);
          mark[*seed] = inside;
          for (size_t i = 0; i < piece.size(); ++i)
            for (int32_t d : step) {
              const uint32_t q = piece[i] + d;
              if (labels[q] != 0 || edge[q] > t) continue;
              if (q < from || q >= to || mark[q] == crossing) {
                across = true;
              } else if (mark[q] != inside) {
                mark[q] = inside;
                piece.push_back(q);
              }
            }
          if (across)
            for (uint32_t p : piece) mark[p] = crossing;
        }
        (mark[*seed] == crossing ? acrossSeeds : queue).push_back(*seed);
      }
      grow(queue, t);
      return true;
    }, bandRows);
    if (!grown) return false;
    m_LookQueue.clear();
    for (const std::vector<uint32_t>& seeds : across) m_LookQueue.insert(m_LookQueue.end(), seeds.begin(), seeds.end());
    grow(m_LookQueue, t);
    SetProgress(40);
  }
  m_LookQueue.clear();
  m_LookQueue.shrink_to_fit();
  return true;
}

bool CImageSegment::BlockOptimize() {
  const uint32_t w = m_pLabelMap->m_nWidth, h = m_pLabelMap->m_nHeight;
  uint16_t* labels = m_pLabelMap->m_pBuffer;
  const int bandRows = GatherBandRows(h);
  std::vector<std::vector<uint32_t>> bandCounts((h + bandRows - 1) / bandRows);
  const bool counted = RunRowBands(w, h, [&](int first, int last) {
    std::vector<uint32_t>& count = bandCounts[size_t(first / bandRows)];
    count.assign(65536, 0);
    for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) ++count[labels[i]];
    return true;
  }, bandRows);
  if (!counted) return false;
  std::vector<uint32_t> count(65536, 0);
  for (const std::vector<uint32_t>& band : bandCounts)
    for (size_t v = 0; v < count.size(); ++v) count[v] += band[v];
  const bool dissolved = RunRowBands(w, h, [&](int first, int last) {
    for (uint32_t y = std::max(1u, uint32_t(first)); y < std::min(h - 1, uint32_t(last)); ++y)
      for (uint32_t x = 1; x + 1 < w; ++x) {
        uint16_t& v = labels[size_t(y) * w + x];
        if (v == BORDER || count[v] < uint32_t(MIN_SEGMENT_PIXELS)) v = 0;
      }
    return true;
  });
  return dissolved && GroupGrows();
}

bool CImageSegment::SegmentInit(const CTarnholtImage8* pImage, CChannel16* pLabels) {
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  // Seeding writes every label.
  if (std::max(w, h) <= FULL_SEED_LIMIT) return InitGroupSeed(&m_Edge, pLabels);
  if (!pLabels->Create(w, h)) return false;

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
  return RunRowBands(w, h, [&](int first, int last) {
    for (uint32_t y = uint32_t(first); y < uint32_t(last); ++y) {
      const uint16_t* src = smallLabels.GetBuffer(0, uint32_t(uint64_t(y) * sh / h));
      uint16_t* dst = pLabels->GetBuffer(0, y);
      for (uint32_t x = 0; x < w; ++x) dst[x] = src[column[x]];
    }
    return true;
  });
}

int CImageSegment::Segment(const CTarnholtImage8* pImage, CChannel16* pLabels, int nThreshold) {
  return Seed(pImage, pLabels, nThreshold) ? Grow() : 0;
}

bool CImageSegment::Seed(const CTarnholtImage8* pImage, CChannel16* pLabels, int nThreshold) {
  if (!pImage || !pImage->m_pBuffer || !pLabels) return false;
  m_nThreshold = nThreshold;
  {
    CTarnholtImage8 blurred;
    CGaussBlur blur;
    blur.SetProgressInfo(this, 0, 0);
    if (!blur.GaussBlur8(pImage, &blurred, 1.5) || !BuildEdge(&blurred, &m_Edge)) return false;
  }
  m_pLabelMap = pLabels;
  return SegmentInit(pImage, pLabels) && m_nGroupCount <= MAX_GROUPS;
}

int CImageSegment::Grow() { return GroupGrows() && BlockOptimize() ? m_nGroupCount : 0; }

bool CImageSegment::DoAlgorithm() {
  CChannel16* pLabels = static_cast<CChannel16*>(m_pParam);
  if (!pLabels || !m_pSrcImage || !m_pSrcImage->m_pBuffer) return false;
  CTarnholtImage8 copy;
  if (!To8BitInRowBands(*m_pSrcImage, &copy, 1) || !Seed(&copy, pLabels, 12)) return false;
  // Only the seeding reads the photo: the growing goes without its copy.
  copy.Free();
  const bool grown = Grow() != 0;
  // A page keeps its run for the next map: the edge map, a byte per pixel, goes with the run.
  m_Edge.Free();
  return grown;
}
