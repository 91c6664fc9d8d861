/*
 * Turns a user's strokes into a keep mask and an outer mask, between which the undecided edge zone
 * lies. GrowStroke spreads stroke labels over a map of neighbour distances, reduced first for a
 * large image, until the inner pixels are labelled, then opens a zone around the region's border
 * that is wider where contrast is low. GrowStrokeByDrop starts from a finished segment map
 * instead: it gives border pixels to neighbouring segments, removes the segments a drop stroke
 * touches, and expands and shrinks the rest. The first route works through m_LabelMap and
 * m_DifMap, which must have the same size before Grow runs.
 */
#include "GrowStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ChannelOP.h"
#include "GaussBlur.h"
#include "ImageSize.h"
#include "Resample.h"
#include "RowBands.h"

namespace {

constexpr uint8_t KEEP_LABEL = CStrokeGrow::KEEP * 80;
constexpr int LAST_THRESHOLD = 260;  // every difference passes, 255 included
constexpr double FEATHER_RADIUS = 2.0;
// A label map's border between segments.
constexpr uint16_t BORDER_LABEL = 0xFFFF;

bool SameSize(const CChannel8& a, uint32_t w, uint32_t h) {
  return a.m_pBuffer && a.m_nWidth == w && a.m_nHeight == h;
}

}  // namespace

// Differences of 10 in a, 20 in r, 5 in g and 3 in b give 60 + 10 + 20 = 90. The sum is capped
// because a difference of 43 in a alone already exceeds a byte.
uint8_t PixelDistance(CPixel8 a, CPixel8 b) {
  const int d = 6 * std::abs(a.a - b.a) + std::abs(a.r - b.r) / 2 + 4 * std::max(std::abs(a.g - b.g), std::abs(a.b - b.b));
  return uint8_t(std::min(255, d));
}

// The largest of the three colour differences; alpha does not count, and no cap is needed.
uint8_t PixelDistance2(CPixel8 a, CPixel8 b) {
  return uint8_t(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}));
}

// Alpha is replaced by the feathered spread of r in each 3 x 3 window, so PixelDistance weighs
// local texture along with colour. The spread goes to a plane of its own because the windows still
// read yuv while it is filled.
bool CStrokeGrow::BuildDifMap(const CTarnholtImage16* pImage) {
  CTarnholtImage8 yuv;
  if (!pImage->To8Bit(&yuv, 1)) return false;
  yuv.ToYUV();
  const uint32_t w = yuv.m_nWidth, h = yuv.m_nHeight;
  CChannel8 range, feathered;
  if (!range.DuplicateFrom(&yuv, 3)) return false;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      uint8_t lo = 255, hi = 0;
      for (uint32_t yy = y - 1; yy <= y + 1; ++yy)
        for (uint32_t xx = x - 1; xx <= x + 1; ++xx) {
          const uint8_t luma = yuv.GetBuffer(xx, yy)->r;
          lo = std::min(lo, luma);
          hi = std::max(hi, luma);
        }
      range.Set(x, y, uint8_t(hi - lo));
    }
  CGaussBlur blur;
  blur.SetProgressInfo(nullptr, 0, 0);
  if (!blur.GaussBlurMask(&range, &feathered, FEATHER_RADIUS)) return false;
  for (uint32_t i = 0; i < yuv.m_nTotalPixel; ++i) yuv.m_pBuffer[i].a = feathered.m_pBuffer[i];

  return BuildNeighbourDistances(yuv, m_DifMap, PixelDistance);
}

// Picks one source pixel for each target pixel. Labels must not be averaged: the mean of 80 and
// 240 would be 160, a different label.
bool CStrokeGrow::ScaleDownMap(int w, int h) {
  CChannel8 small;
  if (!small.Create(w, h)) return false;
  const uint32_t W = m_LabelMap.m_nWidth, H = m_LabelMap.m_nHeight;
  for (uint32_t y = 0; y < small.m_nHeight; ++y) {
    const uint8_t* src = m_LabelMap.GetBuffer(0, uint32_t(uint64_t(y) * H / small.m_nHeight));
    uint8_t* dst = small.GetBuffer(0, y);
    for (uint32_t x = 0; x < small.m_nWidth; ++x) dst[x] = src[uint64_t(x) * W / small.m_nWidth];
  }
  m_LabelMap.Swap(small);
  return true;
}

// Queues the unlabelled inner pixels that have a labelled neighbour closer than the threshold.
// Leaving out the outermost rows and columns keeps p - w and p + w inside the buffer. The channel
// tested for each side follows the layout BuildNeighbourDistances writes.
void CStrokeGrow::InitLookupTable(int nThreshold) {
  m_GrowQueue.clear();
  const uint32_t w = m_LabelMap.m_nWidth, h = m_LabelMap.m_nHeight;
  const uint8_t* label = m_LabelMap.m_pBuffer;
  const CPixel8* dif = m_DifMap.m_pBuffer;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const uint32_t p = y * w + x;
      if (label[p]) continue;
      const CPixel8 d = dif[p];
      if ((label[p - w] && d.a < nThreshold) || (label[p + w] && d.r < nThreshold) ||
          (label[p - 1] && d.g < nThreshold) || (label[p + 1] && d.b < nThreshold))
        m_GrowQueue.push_back(p);
    }
}

// Floods outwards from the labels under a rising threshold, so similar neighbours join before
// contrasting ones: a step of distance 10 is first crossed at t = 12. The last threshold passes
// every distance, so one label that touches the inner area is enough to fill it; with none, the
// loop simply runs out.
void CStrokeGrow::Grow() {
  const uint32_t w = m_LabelMap.m_nWidth, h = m_LabelMap.m_nHeight;
  if (w < 3 || h < 3) return;
  uint8_t* label = m_LabelMap.m_pBuffer;
  const CPixel8* dif = m_DifMap.m_pBuffer;
  size_t unlabelled = 0;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) unlabelled += label[y * w + x] == 0;
  for (int t = 4; t <= LAST_THRESHOLD && unlabelled; t += 4) {
    InitLookupTable(t);
    // An index, not an iterator, because the body appends to the vector and may reallocate it.
    for (size_t head = 0; head < m_GrowQueue.size(); ++head) {
      const uint32_t p = m_GrowQueue[head];
      // A pixel can be queued by several neighbours; the first visit labels it.
      if (label[p]) continue;
      const uint32_t x = p % w, y = p / w;
      // Never yields 0: a pixel is queued only beside a labelled one, and labels are not taken
      // back. That keeps the unlabelled count exact.
      label[p] = label[p - w] ? label[p - w] : label[p + w] ? label[p + w] : label[p - 1] ? label[p - 1] : label[p + 1];
      --unlabelled;
      const CPixel8 d = dif[p];
      if (y < h - 2 && !label[p + w] && d.r < t) m_GrowQueue.push_back(p + w);
      if (y > 1 && !label[p - w] && d.a < t) m_GrowQueue.push_back(p - w);
      if (x < w - 2 && !label[p + 1] && d.b < t) m_GrowQueue.push_back(p + 1);
      if (x > 1 && !label[p - 1] && d.g < t) m_GrowQueue.push_back(p - 1);
    }
  }
  m_GrowQueue.clear();
}

// Expects m_LabelMap to hold 0 and 255 only. Both masks start as copies of it; around each border
// pixel of the 255 region a square is then cleared in the keep mask and filled in the outer one.
// Borders are found in the untouched map, so the order of the squares does not matter.
bool CStrokeGrow::MakeTrimap(CChannel8* pKeepMask, CChannel8* pOuterMask) {
  if (!pKeepMask->DuplicateFrom(&m_LabelMap) || !pOuterMask->DuplicateFrom(&m_LabelMap)) return false;
  const int w = int(m_LabelMap.m_nWidth), h = int(m_LabelMap.m_nHeight);
  const uint8_t* mask = m_LabelMap.m_pBuffer;
  std::vector<EXPAND_POINT> border;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const int p = y * w + x;
      if (mask[p] != 255 || (mask[p - 1] && mask[p + 1] && mask[p - w] && mask[p + w])) continue;
      unsigned sum = 0, n = 0;
      // The mean covers a 7 x 7 window cut at the image edge, four distances a pixel, so it
      // reaches at most 1020. The zeros of the map's outermost pixels count too.
      for (int yy = std::max(0, y - 3); yy <= std::min(h - 1, y + 3); ++yy)
        for (int xx = std::max(0, x - 3); xx <= std::min(w - 1, x + 3); ++xx) {
          const CPixel8 d = *m_DifMap.GetBuffer(xx, yy);
          sum += d.b + d.g + d.r + d.a;
          ++n;
        }
      border.push_back({uint16_t(x), uint16_t(y), uint16_t(sum / n)});
    }
  const int R = std::max(5, std::max(w, h) / 20);
  for (const EXPAND_POINT& pt : border) {
    // Weak contrast widens the square. With a longer side of 1000, R is 50: a mean of 0 gives 55,
    // 64 gives 50 / 16 + 5 = 8, and 128 or more gives 5.
    const int r = pt.nMeanDif >= 128 ? 5 : int(R * std::pow((128 - pt.nMeanDif) / 128.0, 4)) + 5;
    const int x0 = std::max(0, pt.x - r), x1 = std::min(w - 1, pt.x + r);
    for (int y = std::max(0, pt.y - r); y <= std::min(h - 1, pt.y + r); ++y) {
      std::memset(pKeepMask->GetBuffer(x0, y), 0, x1 - x0 + 1);
      std::memset(pOuterMask->GetBuffer(x0, y), 255, x1 - x0 + 1);
    }
  }
  return true;
}

bool CStrokeGrow::GrowStroke(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                             wxSharedPtr<CChannel8> outerMask, const CTarnholtImage16* pImage) {
  if (!strokes || !keepMask || !outerMask || !pImage || !pImage->m_pBuffer) return false;
  const uint32_t W = pImage->m_nWidth, H = pImage->m_nHeight;
  if (!SameSize(*strokes, W, H) || !m_LabelMap.DuplicateFrom(strokes.get())) return false;
  // Spreads the stroke values 1, 2 and 3 to 80, 160 and 240; 0 stays unlabelled. After Grow, only
  // 240 passes the test against 200.
  for (uint32_t i = 0; i < m_LabelMap.m_nTotalPixel; ++i) m_LabelMap.m_pBuffer[i] = uint8_t(m_LabelMap.m_pBuffer[i] * 80);

  const bool reduced = std::max(W, H) > FULL_SIZE_LIMIT;
  if (!reduced) {
    if (!BuildDifMap(pImage)) return false;
  } else {
    const int w = int(W > H ? REDUCED_SIDE : uint64_t(REDUCED_SIDE) * W / H);
    const int h = int(W > H ? uint64_t(REDUCED_SIDE) * H / W : REDUCED_SIDE);
    CTarnholtImage16 small;
    CImageSize size;
    size.SetProgressInfo(nullptr, 0, 0);
    if (!size.FastBilinearResize(pImage, &small, w, h) || !BuildDifMap(&small)) return false;
    // Takes the size the resize really produced, since Grow uses one index for both maps.
    if (!ScaleDownMap(int(small.m_nWidth), int(small.m_nHeight))) return false;
  }
  Grow();
  for (uint32_t i = 0; i < m_LabelMap.m_nTotalPixel; ++i) m_LabelMap.m_pBuffer[i] = m_LabelMap.m_pBuffer[i] > 200 ? 255 : 0;
  if (!MakeTrimap(keepMask.get(), outerMask.get())) return false;
  if (reduced) {
    for (CChannel8* mask : {keepMask.get(), outerMask.get()}) {
      // The mask is both the source and the target of the enlargement, so it is read from a copy.
      CChannel8 copy;
      if (!copy.DuplicateFrom(mask) || !ChannelFastResample(&copy, mask, int(W), int(H), 0, 0, -1, -1)) return false;
    }
  }
  return true;
}

bool CStrokeGrow::GrowStrokeByDrop(wxSharedPtr<CChannel8> strokes, wxSharedPtr<CChannel8> keepMask,
                                   wxSharedPtr<CChannel8> outerMask, const CChannel16* pLabels) {
  if (!pLabels || !pLabels->m_pBuffer || !strokes || !keepMask || !outerMask) return false;
  const uint32_t w = pLabels->m_nWidth, h = pLabels->m_nHeight;
  if (!SameSize(*strokes, w, h)) return false;
  const uint16_t* orig = pLabels->m_pBuffer;
  CChannel16 resolved;
  if (!resolved.Create(w, h)) return false;
  uint16_t* v = resolved.m_pBuffer;
  // A border pixel takes the resolved value above, else the one to the left, else the original
  // below, else the one to the right: the pass in row order, in place. A pixel needs the row
  // above resolved, so each band first resolves its rows taking the row above its own as it
  // was; afterwards, band after band, only what a border pixel above the band resolved to can
  // change, and it spreads only down and to the right through border pixels.
  const auto resolve = [&](size_t p, uint32_t x, uint32_t y, const uint16_t* up) {
    if (y > 0 && up[p - w] != BORDER_LABEL) return up[p - w];
    if (x > 0 && v[p - 1] != BORDER_LABEL) return v[p - 1];
    if (y + 1 < h && orig[p + w] != BORDER_LABEL) return orig[p + w];
    if (x + 1 < w && orig[p + 1] != BORDER_LABEL) return orig[p + 1];
    return BORDER_LABEL;
  };
  // The segments a drop stroke touches, per band, as bits.
  const int bandRows = GatherBandRows(h);
  const size_t bands = (h + uint32_t(bandRows) - 1) / uint32_t(bandRows);
  // 1024 words of 64 bits hold one bit for each 16-bit label: label 130 is bit 2 of word 2. Each
  // band fills its own set, so the threads need no lock.
  std::vector<std::array<uint64_t, 1024>> bandDropped(bands);
  const bool first = RunRowBands(w, h, [&](int top, int bottom) {
    std::array<uint64_t, 1024>& dropped = bandDropped[size_t(top / bandRows)];
    dropped.fill(0);
    const uint8_t* stroke = strokes->m_pBuffer;
    for (size_t p = size_t(top) * w, end = size_t(bottom) * w; p < end; ++p)
      if (stroke[p] == DROP) dropped[orig[p] >> 6] |= uint64_t(1) << (orig[p] & 63);
    for (uint32_t y = uint32_t(top); y < uint32_t(bottom); ++y) {
      // The row above belongs to another band that may still be writing v, so the first row reads
      // orig there. The row below is read from orig in any case.
      const uint16_t* up = y == uint32_t(top) ? orig : v;
      for (uint32_t x = 0; x < w; ++x) {
        const size_t p = size_t(y) * w + x;
        v[p] = orig[p] == BORDER_LABEL ? resolve(p, x, y, up) : orig[p];
      }
    }
    return true;
  }, bandRows);
  if (!first) return false;
  std::vector<uint32_t> changed, next;
  for (uint32_t top = uint32_t(bandRows); top < h; top += uint32_t(bandRows)) {
    // The band took its upper neighbours as borders where they were: where one resolved.
    changed.clear();
    for (uint32_t x = 0; x < w; ++x) {
      const size_t p = size_t(top) * w + x;
      if (orig[p] == BORDER_LABEL && orig[p - w] == BORDER_LABEL && v[p - w] != BORDER_LABEL) changed.push_back(x);
    }
    for (uint32_t y = top; y < std::min(h, top + uint32_t(bandRows)) && !changed.empty(); ++y) {
      next.clear();
      // Each candidate in column order, and to its right for as long as values change.
      for (uint32_t x : changed) {
        // An earlier walk has already recomputed this column; next stays in ascending order, so
        // its last entry is the furthest one changed.
        if (!next.empty() && x <= next.back()) continue;
        for (; x < w; ++x) {
          const size_t p = size_t(y) * w + x;
          if (orig[p] != BORDER_LABEL) break;
          const uint16_t value = resolve(p, x, y, v);
          // An unchanged value cannot affect the pixel to its right; if that one's upper neighbour
          // changed, it is a candidate itself.
          if (value == v[p]) break;
          v[p] = value;
          next.push_back(x);
        }
      }
      changed.swap(next);
    }
  }
  std::array<uint64_t, 1024> dropped{};
  for (const std::array<uint64_t, 1024>& band : bandDropped)
    for (size_t i = 0; i < dropped.size(); ++i) dropped[i] |= band[i];
  // The mask: 128 where a border stayed, 0 on dropped segments, else 255; the outer mask is it
  // grown by 2, the keep mask that shrunk by 4. A band makes its rows from the mask's rows up
  // to 6 beyond them, as far as the whole mask's would reach.
  constexpr int GROW = 2, SHRINK = 4, REACH = GROW + SHRINK;
  if (!outerMask->Create(w, h) || !keepMask->Create(w, h)) return false;
  return RunRowBands(w, h, [&](int top, int bottom) {
    const int from = std::max(0, top - REACH), to = std::min(int(h), bottom + REACH);
    CChannel8 mask, outer, keep;
    if (!mask.Create(w, uint32_t(to - from))) return false;
    for (size_t i = 0, p = size_t(from) * w; i < mask.m_nTotalPixel; ++i, ++p)
      mask.m_pBuffer[i] = v[p] == BORDER_LABEL ? 128 : (dropped[v[p] >> 6] >> (v[p] & 63) & 1) ? 0 : 255;
    if (!CChannelOP::QuickExpand(&mask, &outer, GROW) || !CChannelOP::QuickShrink(&outer, &keep, SHRINK)) return false;
    // Skips the extra rows above the band: for top = 300, from is 294 and the copy starts 6 rows
    // in; for top = 0 it starts at once.
    const size_t offset = size_t(top - from) * w, count = size_t(bottom - top) * w;
    std::memcpy(outerMask->m_pBuffer + size_t(top) * w, outer.m_pBuffer + offset, count);
    std::memcpy(keepMask->m_pBuffer + size_t(top) * w, keep.m_pBuffer + offset, count);
    return true;
  }, bandRows);
}

// Stores the distance to the pixel above in a, below in r, left in g and right in b; Grow and
// InitLookupTable depend on this order. The outermost pixels lack a neighbour and stay 0. dst must
// not be src, whose pixels would be wiped before they are read.
bool BuildNeighbourDistances(const CTarnholtImage8& src, CTarnholtImage8& dst,
                             uint8_t (*distance)(CPixel8, CPixel8)) {
  const uint32_t w = src.m_nWidth, h = src.m_nHeight;
  if (!dst.Create(w, h)) return false;
  std::memset(static_cast<void*>(dst.m_pBuffer), 0, dst.m_nBufferSize);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const CPixel8* up = src.GetBuffer(0, y - 1);
    const CPixel8* row = src.GetBuffer(0, y);
    const CPixel8* down = src.GetBuffer(0, y + 1);
    CPixel8* out = dst.GetBuffer(0, y);
    for (uint32_t x = 1; x + 1 < w; ++x) {
      out[x].a = distance(up[x], row[x]);
      out[x].r = distance(down[x], row[x]);
      out[x].g = distance(row[x - 1], row[x]);
      out[x].b = distance(row[x + 1], row[x]);
    }
  }
  return true;
}
