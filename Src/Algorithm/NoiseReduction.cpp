/*
 * Denoises luminance by moving pixels toward similar nearby blocks, then optionally cleans chroma.
 * DoAlgorithm works on a YUV copy of the source: BuildEdge measures edges and smooths Y,
 * PrepareSmallSrc halves the lookup planes in half mode, and the band tasks call ProcessBlock over
 * one grid. The planes must be complete before the bands start, because blocks read Y from them
 * and only the edge strength from m_imgWork, whose Y they write. SmartUVClean runs after the
 * blocks, and the result goes back to RGB in the destination.
 */
#include "NoiseReduction.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "NoiseReductionNLM.h"
#include "TarnholtNew.h"

namespace {
constexpr uint64_t NO_LIMIT = 2147483647;
// K at amount 100, which is 11; it sizes the fixed arrays in ProcessBlock.
constexpr int MAX_MATCHES = 100 / 10 + 1;
// The ramp has 256 steps, so a magnitude of 256 * 40 = 10240 or more counts as a full edge.
constexpr int EDGE_STEP = 40;  // edge magnitude per step of the strength ramp
}  // namespace

bool CNoiseReduction::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  SetProgress(1);
  CTarnholtImage16* src = m_pSrcImage;
  CTarnholtImage16* dst = m_pDstImage;
  if (!src || !src->m_pBuffer || !dst) return false;
  // The record comes from memory only, but K must stay within the match list.
  const int a = std::clamp(m_Param.m_nAmount, 0, 100);
  // Amount 90 gives 10 matches, chroma radius 9, chroma limit 15600 and 94 percent strength at
  // edges.
  m_nMatches = a / 10 + 1;
  m_nUVRadius = a / 15 + 3;
  m_nUVThreshold = a * 140 + 3000;
  m_nStrength = a * 60 / 100 + 40;
  if (m_Param.m_nMode == MODE_FINE) {
    m_nInset = 2;
    m_nSearchRadius = 3;
  } else if (m_Param.m_nMode == MODE_HALF) {
    m_nInset = 2;
    m_nSearchRadius = 2;
    // Only the block's own position is skipped: at half size even a direct neighbour lies two
    // photo pixels away.
    m_nMinOffset = 0;
  }

  // Copied first, so a small image already has its result on the early return, and the destination
  // has the source's alpha.
  if (!dst->DuplicateFrom(src)) return false;
  // Both sides must be small: a 3000 x 200 image is still processed.
  if (src->m_nWidth < MIN_SIDE && src->m_nHeight < MIN_SIDE) return true;
  if (!m_imgWork.DuplicateFrom(src)) return false;
  m_imgWork.ToYUV();
  if (AssertAbort()) return false;
  if (!m_chY.DuplicateFrom(&m_imgWork, 2) || !BuildEdge()) return false;
  // Must come before PrepareSmallSrc, which replaces m_chY with its half-size version.
  if (m_Param.m_nMode == MODE_HALF && !m_chOwnY.DuplicateFrom(&m_chY)) return false;
  if (!PrepareSmallSrc()) return false;
  if (AssertAbort()) return false;
  SetProgress(5);

  if (!m_Param.m_bSkipBlocks) {
    TempModifyProgressRange(5, m_Param.m_bCleanColor ? 60 : 90);
    // Bands of whole block rows keep one image-wide grid of blocks; every block reads the
    // untouched Y and writes only its own inner pixels, so the split never shows.
    const bool ran = SplitToTasks(0, 0, BLOCK - 2 * m_nInset) && ProcessAllTasks();
    // Restored before the result is checked, so a failed run leaves the progress range as it was
    // too.
    RecoverPreviousProg();
    if (!ran) return false;
  }
  if (m_Param.m_bCleanColor) {
    SetProgress(60);
    if (!SmartUVClean()) return false;
  }
  if (AssertAbort()) return false;

  // Y, U and V come back; alpha stays the source's (m_imgWork's holds the edges).
  for (uint32_t i = 0; i < dst->m_nTotalPixel; ++i) {
    const CPixel16& p = m_imgWork.m_pBuffer[i];
    dst->m_pBuffer[i].r = p.r;
    dst->m_pBuffer[i].g = p.g;
    dst->m_pBuffer[i].b = p.b;
  }
  dst->ToRGB();
  SetProgress(100);
  return true;
}

// Takes the strongest of four directional differences as a pixel's edge, then averages the pixel
// with its two neighbours along that edge. The untouched copy feeds both passes, so no smoothed
// value enters another pixel's mean.
bool CNoiseReduction::BuildEdge() {
  const int w = int(m_chY.m_nWidth), h = int(m_chY.m_nHeight);
  CChannel16 original;
  CScratch<uint8_t> directions;
  if (!m_chEdge.Create(uint32_t(w), uint32_t(h)) || !original.DuplicateFrom(&m_chY) ||
      !directions.Allocate(uint64_t(w) * uint64_t(h))) {
    return false;
  }
  std::fill_n(m_chEdge.m_pBuffer, m_chEdge.m_nTotalPixel, uint16_t(0));
  // Direction 0 marks the border. It matches no crossing direction of an inner pixel, so border
  // neighbours always join the mean.
  std::fill_n(&directions[0], size_t(w) * size_t(h), uint8_t(0));
  const auto at = [&](int x, int y) { return int(original.m_pBuffer[size_t(y) * size_t(w) + size_t(x)]); };
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int nw = at(x - 1, y - 1), n = at(x, y - 1), ne = at(x + 1, y - 1);
      const int we = at(x - 1, y), e = at(x + 1, y);
      const int sw = at(x - 1, y + 1), s = at(x, y + 1), se = at(x + 1, y + 1);
      const std::array<int, 4> d = {std::abs(nw + n + ne - sw - s - se), std::abs(nw + we + sw - ne - e - se),
                                    std::abs(nw + we + n - se - e - s), std::abs(ne + n + e - sw - s - we)};
      // The first largest wins a tie.
      const int best = int(std::max_element(d.begin(), d.end()) - d.begin());
      // Three 16-bit samples a side can differ by 196605, which would wrap without the cap.
      const uint16_t magnitude = uint16_t(std::min(d[size_t(best)], 65535));
      m_chEdge.Set(uint32_t(x), uint32_t(y), magnitude);
      m_imgWork.GetBuffer(uint32_t(x), uint32_t(y))->a = magnitude;
      directions[size_t(y) * size_t(w) + size_t(x)] = uint8_t(best + 1);
    }

  // Along the edge: a neighbour whose own edge crosses this one is left out.
  static constexpr int ALONG[5][4] = {{0, 0, 0, 0}, {-1, 0, 1, 0}, {0, -1, 0, 1}, {1, -1, -1, 1}, {-1, -1, 1, 1}};
  // Directions pair up as 1 with 2 (horizontal, vertical) and 3 with 4 (the diagonals). At a
  // corner this keeps the other edge's pixels out of the mean.
  static constexpr uint8_t CROSSING[5] = {0, 2, 1, 4, 3};
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const uint8_t dir = directions[size_t(y) * size_t(w) + size_t(x)];
      int sum = at(x, y), count = 1;
      for (int side = 0; side < 2; ++side) {
        const int nx = x + ALONG[dir][side * 2], ny = y + ALONG[dir][side * 2 + 1];
        if (directions[size_t(ny) * size_t(w) + size_t(nx)] == CROSSING[dir]) continue;
        sum += at(nx, ny);
        ++count;
      }
      const uint16_t mean = uint16_t(sum / count);
      m_chY.Set(uint32_t(x), uint32_t(y), mean);
      // The working image needs the smoothed Y as well: pixels that no block writes keep this
      // value.
      m_imgWork.GetBuffer(uint32_t(x), uint32_t(y))->r = mean;
    }
  return true;
}

bool CNoiseReduction::PrepareSmallSrc() {
  if (m_Param.m_nMode != MODE_HALF) return true;
  return PrepareSmall2(&m_chEdge) && PrepareSmall2(&m_chY);
}

bool CNoiseReduction::PrepareSmall2(CChannel16* plane) {
  const uint32_t w = plane->m_nWidth / 2, h = plane->m_nHeight / 2;
  CChannel16 half;
  if (!half.Create(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* top = plane->GetBuffer(0, 2 * y);
    const uint16_t* bottom = plane->GetBuffer(0, 2 * y + 1);
    uint16_t* out = half.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x)
      out[x] = uint16_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) >> 2);
  }
  plane->Swap(half);
  return true;
}

void CNoiseReduction::GetSrcXY(int* x, int* y) const {
  if (m_Param.m_nMode != MODE_HALF) return;
  *x /= 2;
  *y /= 2;
}

bool CNoiseReduction::DoProcess(ALGORITHM_TASK* pTask) {
  const int w = int(m_imgWork.m_nWidth), h = int(m_imgWork.m_nHeight);
  // The step equals the width a block writes, so the inner squares tile without gaps or overlap:
  // an inset of 1 writes 3 x 3 pixels every 3, an inset of 2 one pixel every 1.
  const int step = BLOCK - 2 * m_nInset;
  // The last block rows are those of the whole image, whichever band holds them.
  const int end = std::min(pTask->nDstTo, h - BLOCK);
  for (int y = pTask->nDstFrom; y < end; y += step) {
    for (int x = 0; x < w - BLOCK; x += step) ProcessBlock(x, y);
    // An abort ends the band early but still returns true; DoAlgorithm polls again before it uses
    // the result.
    if (AssertAbort()) break;
  }
  return true;
}

// Keeps the K nearest candidates sorted by distance, then blends their inner pixels with the
// block's own. In half mode the block comes from the full-size Y and the candidates from the
// half-size planes.
void CNoiseReduction::ProcessBlock(int x, int y) {
  const CChannel16& ownY = m_Param.m_nMode == MODE_HALF ? m_chOwnY : m_chY;
  int sx = x, sy = y;
  GetSrcXY(&sx, &sy);
  const int radius = m_nSearchRadius;
  const int planeW = int(m_chY.m_nWidth), planeH = int(m_chY.m_nHeight);
  const int k = std::clamp(m_nMatches, 1, MAX_MATCHES);

  struct MATCH {
    uint64_t nDistance;
    int cx, cy;
  };
  std::array<MATCH, MAX_MATCHES> best;
  int n = 0;
  uint64_t limit = NO_LIMIT;
  // The upper bounds are exclusive, so offsets run from -radius to radius - 2. Half mode's radius
  // of 2 leaves at most 8 candidates, so the list may end up shorter than K.
  const int cy0 = std::max(0, sy - radius), cy1 = std::min(sy + radius - 1, planeH - BLOCK);
  const int cx0 = std::max(0, sx - radius), cx1 = std::min(sx + radius - 1, planeW - BLOCK);
  for (int cy = cy0; cy < cy1; ++cy)
    for (int cx = cx0; cx < cx1; ++cx) {
      if (std::abs(cx - sx) + std::abs(cy - sy) <= m_nMinOffset) continue;
      uint64_t distance = 0;
      // The sum only grows, so a candidate already past the limit is dropped between rows.
      for (int j = 0; j < BLOCK && distance <= limit; ++j) {
        const uint16_t* own = ownY.GetBuffer(uint32_t(x), uint32_t(y + j));
        const CPixel16* edges = m_imgWork.GetBuffer(uint32_t(x), uint32_t(y + j));
        const uint16_t* other = m_chY.GetBuffer(uint32_t(cx), uint32_t(cy + j));
        const uint16_t* otherEdges = m_chEdge.GetBuffer(uint32_t(cx), uint32_t(cy + j));
        for (int i = 0; i < BLOCK; ++i)
          distance += uint64_t(std::abs(int(own[i]) - int(other[i])) + std::abs(int(edges[i].a) - int(otherEdges[i])));
      }
      if (distance >= limit) continue;
      // Ahead of the first larger entry; equal ones stay in front.
      int at = 0;
      while (at < n && best[size_t(at)].nDistance <= distance) ++at;
      if (at == k) continue;
      n = std::min(n + 1, k);
      for (int i = n - 1; i > at; --i) best[size_t(i)] = best[size_t(i - 1)];
      best[size_t(at)] = {distance, cx, cy};
      // Until the list is full every candidate is admitted; from then on a newcomer must beat the
      // worst entry.
      if (n == k) limit = best[size_t(n - 1)].nDistance;
    }
  if (n == 0) return;

  // Weights reach thousands and K + 1 terms of 16-bit values pass 32 bits: 64-bit sums.
  const uint64_t spread = best[size_t(n - 1)].nDistance + best[0].nDistance + 1;
  std::array<uint64_t, MAX_MATCHES> weights;
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    weights[size_t(i)] = (spread - best[size_t(i)].nDistance) / 100 + 1;
    total += weights[size_t(i)];
  }
  // The block itself weighs as much as its best match; with the weights 51 and 11 the total is
  // 113.
  const uint64_t own = weights[0];
  total += own;
  for (int row = m_nInset; row <= BLOCK - 1 - m_nInset; ++row) {
    CPixel16* out = m_imgWork.GetBuffer(uint32_t(x), uint32_t(y + row));
    const uint16_t* in = ownY.GetBuffer(uint32_t(x), uint32_t(y + row));
    for (int col = m_nInset; col <= BLOCK - 1 - m_nInset; ++col) {
      const int64_t value = in[col];
      uint64_t sum = uint64_t(value) * own;
      for (int i = 0; i < n; ++i)
        sum += weights[size_t(i)] * *m_chY.GetBuffer(uint32_t(best[size_t(i)].cx + col), uint32_t(best[size_t(i)].cy + row));
      const int64_t mean = int64_t(sum / total);
      // Flat pixels take the whole step, strong edges m_nStrength percent of it.
      const int t = std::clamp(256 - int(out[col].a) / EDGE_STEP, 0, 256);
      // An edge of 5120 gives t = 128; at strength 94 that is (94 * 128 + 100 * 128) >> 8 = 97
      // percent.
      const int64_t percent = (m_nStrength * (256 - t) + 100 * t) >> 8;
      // Signed arithmetic, since the mean may lie below the value. At no more than 100 percent the
      // result stays between the two and fits 16 bits.
      out[col].r = uint16_t(value + (mean - value) * percent / 100);
    }
  }
}

bool CNoiseReduction::SmartUVClean() {
  // The non-local-means filter's colour pass, run on the working image with this run's
  // window; it restores the full-size Y afterwards.
  CNoiseReductionNLM colour;
  colour.SetProgressInfo(this, 0, 100);
  // One image serves as source and destination. It must already be YUV, as the pass called here
  // does no conversion; it also puts back alpha, which holds the edges.
  colour.m_pSrcImage = colour.m_pDstImage = &m_imgWork;
  colour.m_nUVRadius = m_nUVRadius;
  colour.m_nUVThreshold = m_nUVThreshold;
  return colour.SmartUVClean();
}
