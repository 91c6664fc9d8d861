#include "ImageInpainting.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "AlgorithmThread.h"
#include "ChannelOP.h"
#include "RowBands.h"

namespace {

constexpr uint16_t MARK_BAND = 255;
constexpr uint16_t MARK_FILL = 128;
constexpr uint8_t HOLE = 128;  // mask bytes from here on are filled
// With helpers, a block's search goes in about this many strips of candidate rows, so that
// every helper has a few to take; without, in one. A search of fewer pixel comparisons than
// this (a fraction of a millisecond) costs less than handing it out and stays in one piece.
constexpr int SEARCH_STRIPS = 32;
constexpr uint64_t MIN_SPLIT_SEARCH = 1 << 17;

bool AnyAtLeast(const CChannel8& plane, uint8_t v) {
  return std::any_of(plane.m_pBuffer, plane.m_pBuffer + plane.m_nTotalPixel, [v](uint8_t b) { return b >= v; });
}

}  // namespace

bool CImageInpainting::DoAlgorithm() {
  const INPAINT_PARAM* pCaller = static_cast<const INPAINT_PARAM*>(m_pParam);
  if (!pCaller || !pCaller->m_pMask || !pCaller->m_pMask->m_pBuffer || !m_pSrcImage || !m_pSrcImage->m_pBuffer ||
      !m_pDstImage || pCaller->m_nRadius < 1 || pCaller->m_nRadius > MAX_RADIUS) {
    return false;
  }
  m_Param = *pCaller;
  GetBoundingBox();
  m_nMargin = m_Param.m_nRadius / 5;
  if (!NormalRangeValidCheck()) return false;
  if (m_nMaskPixels == 0) return m_pDstImage->DuplicateFrom(m_pSrcImage);
  if (!BorderCheck()) return FillThroughCanvas();
  SetProgress(1);
  m_nMargin = std::clamp(m_nMargin, 2, 8);
  if (m_Param.m_bFeather && !FeatherMask()) return false;
  if (!InitChannel()) return false;
  SetProgress(3);
  if (!CopySource()) return false;
  SetProgress(4);
  if (!CreateCoarse() || !Blocking()) return false;
  SetProgress(5);

  II_BLOCK* pBlock = ScanBlocks();
  if (m_Param.m_bIgnoreBlank && !PeekOutBoundaryBlocks()) return false;
  m_nProcessed = 0;
  m_bAborted = false;
  while (pBlock) {
    if (!FillOrder(pBlock)) return false;
    pBlock = ScanBlocks();
  }
  if (m_Param.m_bIgnoreBlank) FillIgnoreBlank();
  return true;
}

// Holes near the edge are filled on a canvas that puts every block window inside. Its margin
// is no picture: never a source, never compared, never filled.
bool CImageInpainting::FillThroughCanvas() {
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  // The radius itself is enough from R = 3 on; below, the margin's floor of 2 needs more.
  const int margin = std::max(m_Param.m_nRadius, BorderReach());
  CChannel8* pCallerMask = m_Param.m_pMask;
  CTarnholtImage16 canvas;
  CChannel8 canvasMask;
  if (!ExtendCavas(margin, &canvas, &canvasMask)) return false;
  SetProgress(10);
  m_Param.m_pMask = &canvasMask;
  CImageInpainting inner;
  inner.m_nCanvasMargin = margin;
  inner.SetProgressInfo(this, 10, 100);
  const bool bFilled = inner.RunSynchronously(&canvas, m_pDstImage, &m_Param);
  m_Param.m_pMask = pCallerMask;
  if (!bFilled) return false;
  // The filled canvas comes back through the destination; every row of the result is then
  // copied from it, so the source is not read again and may be the destination itself.
  canvas.Swap(*m_pDstImage);
  if (!m_pDstImage->Create(uint32_t(w), uint32_t(h))) return false;
  for (int y = 0; y < h; ++y) {
    std::memcpy(static_cast<void*>(m_pDstImage->GetBuffer(0, uint32_t(y))),
                canvas.GetBuffer(uint32_t(margin), uint32_t(margin + y)), size_t(w) * sizeof(CPixel16));
    if (m_Param.m_bFeather) {
      std::memcpy(pCallerMask->GetBuffer(0, uint32_t(y)), canvasMask.GetBuffer(uint32_t(margin), uint32_t(margin + y)),
                  size_t(w));
    }
  }
  return true;
}

// Into a plane of its own first, so a failed blur leaves the caller's mask as it was.
bool CImageInpainting::FeatherMask() {
  CChannel8 feathered;
  if (!CChannelOP::Feather(m_Param.m_pMask, &feathered, m_nMargin / 4.0)) return false;
  std::memcpy(m_Param.m_pMask->m_pBuffer, feathered.m_pBuffer, m_Param.m_pMask->m_nBufferSize);
  // The blur spills into a canvas margin; nothing may be pasted there.
  CChannel8& mask = *m_Param.m_pMask;
  for (uint32_t y = 0; y < mask.m_nHeight; ++y) {
    for (uint32_t x = 0; x < mask.m_nWidth; ++x) {
      if (!InPicture(int(x), int(y))) mask.Set(x, y, 0);
    }
  }
  return true;
}

bool CImageInpainting::InPicture(int x, int y) const {
  const int m = m_nCanvasMargin;
  return x >= m && y >= m && x < int(m_pSrcImage->m_nWidth) - m && y < int(m_pSrcImage->m_nHeight) - m;
}

void CImageInpainting::GetBoundingBox() {
  const CChannel8* pMask = m_Param.m_pMask;
  m_rcBound = CChannelOP::GetMaskBoundary(pMask);
  m_nMaskPixels = 0;
  for (int y = m_rcBound.GetTop(); y < m_rcBound.GetBottom(); ++y) {
    const uint8_t* row = pMask->GetBuffer(0, uint32_t(y));
    m_nMaskPixels += int(std::count_if(row + m_rcBound.GetLeft(), row + m_rcBound.GetRight(), [](uint8_t b) { return b; }));
  }
}

bool CImageInpainting::NormalRangeValidCheck() const {
  const CChannel8* pMask = m_Param.m_pMask;
  if (pMask->m_nWidth != m_pSrcImage->m_nWidth || pMask->m_nHeight != m_pSrcImage->m_nHeight) return false;
  return m_Param.m_bIgnoreBlank || int64_t(m_pSrcImage->m_nTotalPixel) >= 3 * int64_t(m_nMaskPixels);
}

bool CImageInpainting::BorderCheck() const {
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  const int d = BorderReach();
  return m_rcBound.GetLeft() >= d && m_rcBound.GetRight() <= w - d && m_rcBound.GetTop() >= d &&
         m_rcBound.GetBottom() <= h - d;
}

// A block window reaches M + R / 2 beyond the box. The margin is raised to 2 after the border
// test for radii below 10, so the larger of the margins before and after that decides.
int CImageInpainting::BorderReach() const { return std::max(m_nMargin, 2) + m_Param.m_nRadius / 2; }

bool CImageInpainting::ExtendCavas(int nMargin, CTarnholtImage16* pCanvas, CChannel8* pCanvasMask) const {
  const uint32_t w = m_pSrcImage->m_nWidth, h = m_pSrcImage->m_nHeight, m = uint32_t(nMargin);
  if (!pCanvas->Create(w + 2 * m, h + 2 * m) || !pCanvasMask->Create(w + 2 * m, h + 2 * m)) return false;
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel16(0, 0, 0, 65535));
  std::memset(pCanvasMask->m_pBuffer, 0, pCanvasMask->m_nBufferSize);
  for (uint32_t y = 0; y < h; ++y) {
    std::memcpy(static_cast<void*>(pCanvas->GetBuffer(m, m + y)), m_pSrcImage->GetBuffer(0, y), w * sizeof(CPixel16));
    std::memcpy(pCanvasMask->GetBuffer(m, m + y), m_Param.m_pMask->GetBuffer(0, y), w);
  }
  return true;
}

bool CImageInpainting::InitChannel() {
  const CChannel8* pMask = m_Param.m_pMask;
  const uint32_t w = pMask->m_nWidth, h = pMask->m_nHeight;
  if (!m_chKnown.Create(w, h) || !m_chFill.Create(w, h)) return false;
  // Pixel by pixel, in bands of rows on the helper pool.
  const bool bSplit = RunRowBands(w, h, [&](int first, int last) {
    for (uint32_t y = uint32_t(first); y < uint32_t(last); ++y)
      for (uint32_t x = 0, i = y * w; x < w; ++x, ++i) {
        const bool hole = pMask->m_pBuffer[i] >= HOLE;
        m_chKnown.m_pBuffer[i] = hole || !InPicture(int(x), int(y)) ? 0 : 255;
        m_chFill.m_pBuffer[i] = hole ? 255 : 0;
      }
    return true;
  });
  // The band is the ring of known pixels that the blurred fill area reaches.
  if (!bSplit || !CChannelOP::Feather(&m_chFill, &m_chBand, m_nMargin / 1.3)) return false;
  return RunRowBands(w, h, [&](int first, int last) {
    for (size_t i = size_t(first) * w; i < size_t(last) * w; ++i) {
      uint8_t& band = m_chBand.m_pBuffer[i];
      band = m_chKnown.m_pBuffer[i] && band ? 255 : 0;
    }
    return true;
  });
}

bool CImageInpainting::CreateCoarse() {
  const int r = m_Param.m_nRadius;
  m_nCoarseScale = r < 12 ? 1 : r <= 24 ? 2 : 3;
  if (m_nCoarseScale == 1) return true;
  const uint32_t w = m_pDstImage->m_nWidth, h = m_pDstImage->m_nHeight, f = uint32_t(m_nCoarseScale);
  if (!m_bmpCoarse.Create(w / f, h / f)) return false;
  return UpdateCoraseBitmap(Rect(0, 0, int(w), int(h)), true);
}

// The picture's rows in bands on the helper pool: they are the source's until the blocks start.
bool CImageInpainting::CopySource() {
  const CTarnholtImage16* src = m_pSrcImage;
  CTarnholtImage16* dst = m_pDstImage;
  if (dst == src) return true;
  if (!dst->Create(src->m_nWidth, src->m_nHeight)) return false;
  return RunRowBands(src, [&](int first, int last) {
    std::memcpy(static_cast<void*>(dst->GetBuffer(0, uint32_t(first))), src->GetBuffer(0, uint32_t(first)),
                size_t(last - first) * src->m_nWidth * sizeof(CPixel16));
    return true;
  });
}

// Each coarse row reads only its own rows of the picture: the whole picture's go in bands on the
// helper pool, a pasted block's few in one, on the helper that pasted it.
bool CImageInpainting::UpdateCoraseBitmap(const Rect& rc, bool bBands) {
  const int f = m_nCoarseScale;
  const int cw = int(m_pDstImage->m_nWidth) / f, ch = int(m_pDstImage->m_nHeight) / f;
  const uint32_t area = uint32_t(f * f);
  const int cx0 = std::max(0, rc.GetLeft() / f - 1), cx1 = std::min(cw, rc.GetRight() / f + 2);
  const int cy0 = std::max(0, rc.GetTop() / f - 1), cy1 = std::min(ch, rc.GetBottom() / f + 2);
  if (cx1 <= cx0 || cy1 <= cy0) return true;
  if (!bBands) {
    UpdateCoarseRows(cx0, cx1, cy0, cy1, area);
    return true;
  }
  return RunRowBands(uint32_t(cx1 - cx0), uint32_t(cy1 - cy0), [&](int first, int last) {
    UpdateCoarseRows(cx0, cx1, cy0 + first, cy0 + last, area);
    return true;
  });
}

void CImageInpainting::UpdateCoarseRows(int cx0, int cx1, int cy0, int cy1, uint32_t area) {
  const int f = m_nCoarseScale;
  for (int cy = cy0; cy < cy1; ++cy) {
    for (int cx = cx0; cx < cx1; ++cx) {
      uint32_t sum[4] = {};
      for (int i = 0; i < f; ++i) {
        const CPixel16* p = m_pDstImage->GetBuffer(uint32_t(cx * f), uint32_t(cy * f + i));
        for (int j = 0; j < f; ++j) {
          sum[0] += p[j].b;
          sum[1] += p[j].g;
          sum[2] += p[j].r;
          sum[3] += p[j].a;
        }
      }
      CPixel16& out = *m_bmpCoarse.GetBuffer(uint32_t(cx), uint32_t(cy));
      out.b = uint16_t(sum[0] / area);
      out.g = uint16_t(sum[1] / area);
      out.r = uint16_t(sum[2] / area);
      out.a = uint16_t(sum[3] / area);
    }
  }
}

bool CImageInpainting::Blocking() {
  const int r = m_Param.m_nRadius, m = m_nMargin;
  const int bw = m_rcBound.GetWidth(), bh = m_rcBound.GetHeight();
  m_nBlockCols = (bw + r - 1) / r;
  m_nBlockRows = (bh + r - 1) / r;
  const int left = m_rcBound.GetLeft() - (r * m_nBlockCols - bw) / 2;
  const int top = m_rcBound.GetTop() - (r * m_nBlockRows - bh) / 2;
  m_rgBlocks.clear();
  m_rgBlocks.reserve(size_t(m_nBlockRows) * size_t(m_nBlockCols));
  for (int i = 0; i < m_nBlockRows; ++i) {
    for (int j = 0; j < m_nBlockCols; ++j) m_rgBlocks.push_back(II_BLOCK{Rect(left + j * r, top + i * r, r, r)});
  }
  const int s = SearchSide();
  if (!m_chBlendWeight.Create(uint32_t(s), uint32_t(s))) return false;
  // Rises from 0 over the first M rows and columns, is 255 across the block, and falls to
  // 255 / M at the last.
  std::vector<int> ramp(size_t(s), 255);
  for (int k = 0; k < s; ++k) {
    if (k < m) ramp[size_t(k)] = 255 * k / m;
    if (k > m + r) ramp[size_t(k)] = 255 * (s - k) / m;
  }
  for (int i = 0; i < s; ++i) {
    for (int j = 0; j < s; ++j) m_chBlendWeight.Set(uint32_t(j), uint32_t(i), uint8_t(ramp[size_t(i)] * ramp[size_t(j)] / 255));
  }
  m_rgOrder.clear();
  m_nNextOrder = 0;
  return true;
}

// Until the next rescan the blocks come in the order of this one's counts, most first and ties
// in grid order: rings from the hole's edge inward.
II_BLOCK* CImageInpainting::ScanBlocks() {
  const int m = m_nMargin;
  m_rgOrder.clear();
  m_nNextOrder = 0;
  for (size_t n = 0; n < m_rgBlocks.size(); ++n) {
    II_BLOCK& block = m_rgBlocks[n];
    if (block.bDone) continue;
    Rect window = block.rc;
    window.Inflate(m, m);
    int count = 0;
    bool known = true;
    for (int y = window.GetTop(); y < window.GetBottom(); ++y) {
      const uint8_t* band = m_chBand.GetBuffer(uint32_t(window.GetLeft()), uint32_t(y));
      const uint8_t* knownRow = m_chKnown.GetBuffer(uint32_t(window.GetLeft()), uint32_t(y));
      for (int x = 0; x < window.GetWidth(); ++x) {
        count += band[x] != 0;
        known = known && knownRow[x];
      }
    }
    if (known) {
      block.bDone = true;
      count = 0;
    }
    block.nBandCount = count;
    if (count > 0 && !block.bIgnore) m_rgOrder.push_back(int(n));
  }
  std::stable_sort(m_rgOrder.begin(), m_rgOrder.end(),
                   [this](int a, int b) { return m_rgBlocks[size_t(a)].nBandCount > m_rgBlocks[size_t(b)].nBandCount; });
  while (m_nNextOrder < m_rgOrder.size()) {
    II_BLOCK& block = m_rgBlocks[size_t(m_rgOrder[m_nNextOrder++])];
    if (!block.bDone && !block.bIgnore) return &block;
  }
  return nullptr;
}

bool CImageInpainting::PeekOutBoundaryBlocks() {
  CChannel8 soft;
  if (!CChannelOP::Feather(m_Param.m_pMask, &soft, 8.0)) return false;
  for (II_BLOCK& block : m_rgBlocks) {
    if (block.bDone || block.bIgnore) continue;
    bool across = false;
    for (int y = block.rc.GetTop(); y < block.rc.GetBottom() && !across; ++y) {
      const uint8_t* row = soft.GetBuffer(uint32_t(block.rc.GetLeft()), uint32_t(y));
      across = std::any_of(row, row + block.rc.GetWidth(), [](uint8_t v) { return v > 16 && v < 250; });
    }
    block.bIgnore = !across;
  }
  return true;
}

void CImageInpainting::CollectBand(const CTarnholtImage16& block, int nStride, std::vector<BAND_PIXEL>& band) {
  band.clear();
  for (uint32_t i = 0; i < block.m_nHeight; ++i) {
    for (uint32_t j = 0; j < block.m_nWidth; ++j) {
      const CPixel16 px = block.GetPixel(j, i);
      if (px.a == MARK_BAND) band.push_back({px, int32_t(i) * nStride + int32_t(j), int16_t(j), int16_t(i)});
    }
  }
}

bool CImageInpainting::PrepareBlock(II_BLOCK* pBlock, SEARCH& search) {
  const int s = SearchSide();
  CTarnholtImage16& window = search.block;
  if (window.m_nWidth != uint32_t(s) && !window.Create(uint32_t(s), uint32_t(s))) return false;
  const int x0 = pBlock->rc.GetLeft() - m_nMargin, y0 = pBlock->rc.GetTop() - m_nMargin;
  for (int i = 0; i < s; ++i) {
    const CPixel16* src = m_pDstImage->GetBuffer(uint32_t(x0), uint32_t(y0 + i));
    const uint8_t* band = m_chBand.GetBuffer(uint32_t(x0), uint32_t(y0 + i));
    const uint8_t* known = m_chKnown.GetBuffer(uint32_t(x0), uint32_t(y0 + i));
    CPixel16* out = window.GetBuffer(0, uint32_t(i));
    for (int j = 0; j < s; ++j) {
      out[j] = src[j];
      if (band[j]) {
        out[j].a = MARK_BAND;
      } else if (!known[j]) {
        out[j].a = MARK_FILL;
      }
    }
  }
  CollectBand(window, int(m_pDstImage->m_nWidth), search.band);
  if (m_nCoarseScale == 1) return true;
  const int cs = s / m_nCoarseScale;
  if (!search.resize.FastBilinearResize(&window, &search.coarseBlock, cs, cs)) return false;
  // Only coarse pixels whose reduced marker is still exactly the band's take part.
  CollectBand(search.coarseBlock, int(m_bmpCoarse.m_nWidth), search.coarseBand);
  return true;
}

void CImageInpainting::SumUnknown(SEARCH& search, const Rect& rc) const {
  search.sum = rc;
  const size_t w = size_t(rc.GetWidth()) + 1;
  search.unknownSum.assign(w * (size_t(rc.GetHeight()) + 1), 0);
  for (int y = 0; y < rc.GetHeight(); ++y) {
    const uint8_t* known = m_chKnown.GetBuffer(uint32_t(rc.GetLeft()), uint32_t(rc.GetTop() + y));
    const int32_t* above = &search.unknownSum[size_t(y) * w];
    int32_t* row = &search.unknownSum[size_t(y + 1) * w];
    int32_t run = 0;
    for (int x = 0; x < rc.GetWidth(); ++x) {
      run += known[x] == 0;
      row[x + 1] = above[x + 1] + run;
    }
  }
}

bool CImageInpainting::WindowKnown(const SEARCH& search, int x, int y) const {
  const int s = SearchSide();
  const size_t w = size_t(search.sum.GetWidth()) + 1;
  const size_t l = size_t(x - search.sum.GetLeft()), t = size_t(y - search.sum.GetTop());
  const int32_t* top = &search.unknownSum[t * w];
  const int32_t* bottom = &search.unknownSum[(t + size_t(s)) * w];
  return bottom[l + size_t(s)] - bottom[l] - top[l + size_t(s)] + top[l] == 0;
}

int CImageInpainting::ComparePosition(const SEARCH& search, int x, int y, int nStep, int nLimit) const {
  if (!WindowKnown(search, x, y)) return 0;
  const CPixel16* origin = m_pDstImage->GetBuffer(uint32_t(x), uint32_t(y));
  int sum = 1;
  for (const BAND_PIXEL& p : search.band) {
    if (nStep > 1 && (p.j % nStep || p.i % nStep)) continue;
    sum += GetPixelDif(p.px, origin[p.nOffset]);
    // A window's whole error stays far below INT_MAX / 2, so the doubled limit cannot overflow.
    if (sum > nLimit) return 2 * nLimit;
  }
  return sum;
}

int CImageInpainting::ComparePositionInCoarse(const SEARCH& search, int x, int y, int nLimit) const {
  if (!WindowKnown(search, x, y)) return 0;
  const int f = m_nCoarseScale;
  const CPixel16* origin = m_bmpCoarse.GetBuffer(uint32_t(x / f), uint32_t(y / f));
  int sum = 1;
  for (const BAND_PIXEL& p : search.coarseBand) {
    sum += GetPixelDif(p.px, origin[p.nOffset]);
    if (sum > nLimit) return 2 * nLimit;
  }
  return sum;
}

// A search reads the destination, the known pixels and the reduced copy up to the searched
// area, 4 R around the block, and a few f beyond it; a paste writes the block's window, M
// around it, and the reduced pixels up to 3 f around it. Blocks further apart than both
// together neither read what the other writes nor write the same pixels.
int CImageInpainting::Reach() const {
  const int f = m_nCoarseScale;
  return 4 * m_Param.m_nRadius + 4 * f + 2 + std::max(m_nMargin, 3 * f) + 1;
}

bool CImageInpainting::Near(const Rect& a, const Rect& b) const {
  const int reach = Reach();
  return a.GetLeft() - reach < b.GetRight() && b.GetLeft() < a.GetRight() + reach &&
         a.GetTop() - reach < b.GetBottom() && b.GetTop() < a.GetBottom() + reach;
}

// Each block waits only for the blocks before it in the order within its reach: once they are
// filled, it sees what it would see in turn, and no block after it within reach starts before
// it is done. The blocks ready at once go to the helpers, the first in the order first; a block
// ready alone is searched on the job's thread, in strips on the helpers.
bool CImageInpainting::FillOrder(II_BLOCK* pFirst) {
  std::vector<int> entries{int(pFirst - m_rgBlocks.data())};
  for (size_t n = m_nNextOrder; n < m_rgOrder.size(); ++n) {
    const II_BLOCK& block = m_rgBlocks[size_t(m_rgOrder[n])];
    if (!block.bDone && !block.bIgnore) entries.push_back(m_rgOrder[n]);
  }
  m_nNextOrder = m_rgOrder.size();
  std::vector<int> position(m_rgBlocks.size(), -1);
  for (size_t i = 0; i < entries.size(); ++i) position[size_t(entries[i])] = int(i);
  // Calls visit(j) for every entry j within reach of entry i, in the grid around it.
  const int cells = Reach() / m_Param.m_nRadius + 1;
  const auto forNear = [&](int i, auto visit) {
    const int b = entries[size_t(i)], row = b / m_nBlockCols, column = b % m_nBlockCols;
    for (int y = std::max(row - cells, 0); y <= std::min(row + cells, m_nBlockRows - 1); ++y)
      for (int x = std::max(column - cells, 0); x <= std::min(column + cells, m_nBlockCols - 1); ++x) {
        const int other = y * m_nBlockCols + x, j = position[size_t(other)];
        if (j >= 0 && j != i && Near(m_rgBlocks[size_t(b)].rc, m_rgBlocks[size_t(other)].rc)) visit(j);
      }
  };
  std::vector<int> waiting(entries.size(), 0);  // entries before it within reach not yet done
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
  for (int i = 0; i < int(entries.size()); ++i) {
    forNear(i, [&](int j) { waiting[size_t(i)] += j < i; });
    if (waiting[size_t(i)] == 0) ready.push(i);
  }

  const int helpers = g_AThread && g_AThread->HaveMultiCore() ? std::max(g_AThread->HelperCount(), 1) : 1;
  if (m_nSearches < helpers) {
    m_pSearches = std::make_unique<SEARCH[]>(size_t(helpers));
    m_nSearches = helpers;
  }
  std::mutex lock;
  std::condition_variable changed;
  size_t done = 0;
  int running = 0;
  bool failed = false;
  // Fills entry i with the search k; false when the run must end.
  const auto fill = [&](int i, int k, bool bSplit) {
    II_BLOCK* pBlock = &m_rgBlocks[size_t(entries[size_t(i)])];
    Point source;
    const bool found = FindSource(pBlock, m_pSearches[size_t(k)], bSplit, &source);
    if (found) PasteBlock(source.x, source.y, pBlock);
    std::lock_guard guard(lock);
    if (!found && (!m_Param.m_bIgnoreBlank || m_bAborted)) failed = true;
    pBlock->bIgnore = pBlock->bIgnore || !found;
    pBlock->bDone = true;
    ++done;
    forNear(i, [&](int j) {
      if (j > i && --waiting[size_t(j)] == 0) ready.push(j);
    });
    SetProgress(int(5 + 95 * ++m_nProcessed / m_rgBlocks.size()));
    if (AssertAbort()) failed = true;
    return !failed;
  };
  // A helper's share: blocks while more than one is ready or another is being filled.
  const auto help = [&](int k) {
    std::unique_lock guard(lock);
    for (;;) {
      if (failed || (running == 0 && ready.size() <= 1)) break;
      if (ready.empty()) {
        changed.wait(guard);
        continue;
      }
      const int i = ready.top();
      ready.pop();
      ++running;
      guard.unlock();
      fill(i, k, false);
      guard.lock();
      --running;
      changed.notify_all();
    }
    changed.notify_all();
  };
  while (done < entries.size()) {
    if (helpers > 1 && ready.size() > 1) {
      if (!RunRowBands(
              1, uint32_t(helpers),
              [&](int first, int last) {
                for (int k = first; k < last; ++k) help(k);
                return true;
              },
              1)) {
        return false;  // aborted
      }
      if (failed) return false;
      continue;
    }
    // With one helper at most, strips would only hand the search back and forth.
    const int i = ready.top();
    ready.pop();
    if (!fill(i, 0, helpers > 1)) return false;
  }
  return true;
}

bool CImageInpainting::FindSource(II_BLOCK* pBlock, SEARCH& search, bool bSplit, Point* pSource) {
  if (!PrepareBlock(pBlock, search)) return false;
  const int w = int(m_pDstImage->m_nWidth), h = int(m_pDstImage->m_nHeight);
  const int r = m_Param.m_nRadius, s = SearchSide(), f = m_nCoarseScale;
  Rect area = pBlock->rc;
  area.Inflate(4 * r, 4 * r);
  area.Intersect(Rect(0, 0, w, h));
  // The refinement may step f beyond the area; its windows stay inside the image.
  Rect summed = area;
  summed.Inflate(f, f);
  summed.Intersect(Rect(0, 0, w, h));
  SumUnknown(search, summed);

  // The first window in scan order with the least error, searched in strips of candidate rows
  // on the helper pool. A strip compares with the least error any strip has found so far as
  // its limit: a window it cuts short errs more than that, so it is no winner, and a window
  // erring no more comes out exact. The winner is the first window of the least error in the
  // first strip that found it, as the scan in one piece finds it.
  struct FOUND {
    int e = INT_MAX, x = -1, y = -1;
  };
  const int rows = std::max((area.GetHeight() - s + f - 1) / f, 0);
  if (rows == 0) return false;
  const int columns = std::max((area.GetWidth() - s + f - 1) / f, 0);
  const uint64_t work = uint64_t(rows) * uint64_t(columns) * (f == 1 ? search.band.size() : search.coarseBand.size());
  // A forced band height (tests) splits every search that may be split.
  const bool bStrips = bSplit && (work >= MIN_SPLIT_SEARCH || CAlgorithm::ForcedBandHeightForTest() > 0);
  const int strips = bStrips && g_AThread && g_AThread->HaveMultiCore() ? SEARCH_STRIPS : 1;
  const int stripRows = std::max(1, (rows + strips - 1) / strips);
  std::vector<FOUND> found(size_t((rows + stripRows - 1) / stripRows));
  std::atomic<int> least{INT_MAX};
  const auto scan = [&](int first, int last) {
    FOUND& mine = found[size_t(first / stripRows)];
    for (int row = first; row < last; ++row) {
      const int y = area.GetTop() + row * f;
      for (int x = area.GetLeft(); x < area.GetRight() - s; x += f) {
        const int limit = std::min(mine.e, least.load(std::memory_order_relaxed));
        const int e = f == 1 ? ComparePosition(search, x, y, 1, limit) : ComparePositionInCoarse(search, x, y, limit);
        if (e > 0 && e <= limit && e < mine.e) {
          mine = FOUND{e, x, y};
          int seen = least.load(std::memory_order_relaxed);
          while (e < seen && !least.compare_exchange_weak(seen, e, std::memory_order_relaxed)) {
          }
        }
      }
    }
    return true;
  };
  // In a batch the search is already one helper's piece of work, in one strip.
  const bool bSearched =
      bSplit ? RunRowBands(uint32_t(area.GetWidth()), uint32_t(rows), scan, stripRows) : scan(0, rows);
  // A band run ends early only on an abort, which it consumes: the run stops here.
  if (!bSearched) {
    m_bAborted = true;
    return false;
  }
  FOUND winner;
  for (const FOUND& strip : found)
    if (strip.e < winner.e) winner = strip;
  int bx = winner.x, by = winner.y;
  if (bx < 0) return false;

  const int cx = bx, cy = by;
  int best = INT_MAX;
  for (int y = std::max(cy - f, 0); y < std::min(cy + f + 1, h - s); ++y) {
    for (int x = std::max(cx - f, 0); x < std::min(cx + f + 1, w - s); ++x) {
      const int e = ComparePosition(search, x, y, 1, best);
      if (e > 0 && e < best) {
        best = e;
        bx = x;
        by = y;
      }
    }
  }
  *pSource = Point(bx, by);
  return true;
}

void CImageInpainting::PasteBlock(int x, int y, II_BLOCK* pBlock) {
  const int s = SearchSide();
  const int tx = pBlock->rc.GetLeft() - m_nMargin, ty = pBlock->rc.GetTop() - m_nMargin;
  const CChannel8* pMask = m_Param.m_pMask;
  // Row by row from the top: where the windows overlap, a later row reads pixels already blended.
  for (int i = 0; i < s; ++i) {
    const CPixel16* src = m_pDstImage->GetBuffer(uint32_t(x), uint32_t(y + i));
    CPixel16* dst = m_pDstImage->GetBuffer(uint32_t(tx), uint32_t(ty + i));
    const uint8_t* mask = pMask->GetBuffer(uint32_t(tx), uint32_t(ty + i));
    const uint8_t* weight = m_chBlendWeight.GetBuffer(0, uint32_t(i));
    uint8_t* known = m_chKnown.GetBuffer(uint32_t(tx), uint32_t(ty + i));
    uint8_t* band = m_chBand.GetBuffer(uint32_t(tx), uint32_t(ty + i));
    for (int j = 0; j < s; ++j) {
      const uint32_t a = uint32_t(mask[j]) * weight[j] / 255;
      if (a == 0) continue;
      const CPixel16 from = src[j];
      CPixel16& to = dst[j];
      to.r = uint16_t((from.r * a + to.r * (255 - a)) / 255);
      to.g = uint16_t((from.g * a + to.g * (255 - a)) / 255);
      to.b = uint16_t((from.b * a + to.b * (255 - a)) / 255);
      // A hole pixel under the ramp still holds part of what the hole held: it stays to be
      // filled, and its own block replaces it in full.
      if (known[j] || weight[j] == 255) {
        known[j] = 255;
        band[j] = 255;
      }
    }
  }
  if (m_nCoarseScale > 1) UpdateCoraseBitmap(pBlock->rc, false);
}

void CImageInpainting::FillIgnoreBlank() {
  for (uint32_t i = 0; i < m_chKnown.m_nTotalPixel; ++i) {
    if (!m_chKnown.m_pBuffer[i]) m_pDstImage->m_pBuffer[i] = CPixel16(0, 0, 0, 65535);
  }
}

int CImageInpainting::DecideBestRadius(CChannel8* pMask) {
  int r = 8;
  CChannel8 binary, blurred;
  if (!pMask || !binary.DuplicateFrom(pMask)) return r;
  for (uint32_t i = 0; i < binary.m_nTotalPixel; ++i) binary.m_pBuffer[i] = binary.m_pBuffer[i] >= HOLE ? 255 : 0;
  // Whether a blur of the radius still leaves a nearly saturated pixel.
  const auto saturated = [&] { return AnyAtLeast(blurred, 230); };
  do {
    if (!CChannelOP::Feather(&binary, &blurred, r)) return r;
    if (!saturated()) break;
    r *= 2;
  } while (r < 64);
  if (r == 8) return 8;
  int lo = r / 2, hi = r;
  r = (lo + hi) / 2;
  while (hi - lo > 1) {
    if (!CChannelOP::Feather(&binary, &blurred, r)) return r;
    if (saturated()) {
      lo = r;
    } else {
      hi = r;
    }
    r = (lo + hi) / 2;
  }
  return r;
}
