#include "ContentAwareScale.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "AlgorithmThread.h"

namespace {

constexpr unsigned int MISSING = UINT_MAX;

template <class T>
std::unique_ptr<T[]> NewCells(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// The energy of a cell from its 3 x 3 grey block: the stronger of the horizontal and the
// vertical difference of the outer thirds.
uint8_t CellEnergy(const uint8_t* pGray, size_t nStride) {
  const uint8_t* up = pGray - nStride;
  const uint8_t* down = pGray + nStride;
  const int h = std::abs(up[-1] + pGray[-1] + down[-1] - up[1] - pGray[1] - down[1]) / 3;
  const int v = std::abs(up[-1] + up[0] + up[1] - down[-1] - down[0] - down[1]) / 3;
  return uint8_t(std::min(std::max(h, v), 255));
}

uint8_t Protect(int nEnergy, int a) { return uint8_t((nEnergy * (255 - a) + a * 255) / 255); }

// Hands out the seam number to the n-th cell (from pCell on, nStep apart) still unnumbered.
void NumberFreeCell(uint16_t* pCell, size_t nStep, int n, uint16_t nSeam) {
  for (;; pCell += nStep) {
    if (*pCell) continue;
    if (n-- == 0) {
      *pCell = nSeam;
      return;
    }
  }
}


// Rows of the cumulative map one band run computes: each band then recomputes up to this many
// cells beyond its own columns on either side, so that it never waits for its neighbours.
constexpr int kBlockLines = 64;

}  // namespace

// body(first, last) on the parts of [0, n), one band of the helper pool per part; the parts of
// one run never read what another writes.
class CContentAwareBands : public CAlgorithm {
 public:
  // One part per helper, one without helpers.
  bool Init() {
    CAlgorithmThread* pool = g_AThread;
    const int parts = pool ? std::max(pool->HelperCount(), 1) : 1;
    return m_layout.Create(1, uint32_t(parts)) && (m_pSrcImage = &m_layout);
  }
  int Parts() const { return int(m_layout.m_nHeight); }
  bool Run(int n, const std::function<void(int, int)>& body) {
    m_n = n;
    m_pBody = &body;
    return SplitToTasks(0, 1) && ProcessAllTasks();
  }
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16*) override {
    pTask->pSrcImage = m_pSrcImage;
    return pSrcBlock->GetBuffer(0, 0) || pSrcBlock->Create(1, 1);
  }
  void PutBackBlock(CTarnholtImage16*, int, int, int) override {}
  void OnFinishTask(ALGORITHM_TASK*) override {}
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    const int64_t parts = Parts();
    const int first = int(pTask->nDstFrom * int64_t(m_n) / parts), last = int(pTask->nDstTo * int64_t(m_n) / parts);
    if (first < last) (*m_pBody)(first, last);
    return true;
  }

 private:
  CTarnholtImage16 m_layout;
  int m_n = 0;
  const std::function<void(int, int)>* m_pBody = nullptr;
};

namespace {

// Lines from..to-1 of a cumulative map for the cells first..last-1 of each line (n cells a line):
// M = energy + the least of the three neighbours of the line before, which is whole. Cells
// beyond the part are computed in a shrinking margin so that the part's own cells need nothing
// from another part of the same lines; only the part's cells are written. energy(line, cell)
// and cell(line, cell) address the maps.
template <class ENERGY, class CELL>
void CumulativeBlock(int from, int to, int first, int last, int n, ENERGY energy, CELL cell) {
  thread_local std::vector<uint32_t> before, now;
  before.resize(size_t(n));
  now.resize(size_t(n));
  const int margin = to - from - 1;
  int lo = std::max(first - margin, 0), hi = std::min(last + margin, n);
  // The first line's cells at either end read one more cell of the line before.
  for (int x = std::max(lo - 1, 0); x < std::min(hi + 1, n); ++x) before[size_t(x)] = cell(from - 1, x);
  for (int line = from; line < to; ++line) {
    for (int x = lo; x < hi; ++x) {
      uint32_t best = before[size_t(x)];
      if (x > 0) best = std::min(best, before[size_t(x) - 1]);
      if (x + 1 < n) best = std::min(best, before[size_t(x) + 1]);
      now[size_t(x)] = energy(line, x) + best;
    }
    for (int x = first; x < last; ++x) cell(line, x) = now[size_t(x)];
    std::swap(before, now);
    lo = std::max(lo, std::max(first - (to - line - 2), 0));
    hi = std::min(hi, std::min(last + (to - line - 2), n));
  }
}

}  // namespace

unsigned int GetMinValue(unsigned int a, unsigned int b, unsigned int c) { return std::min({a, b, c}); }

int GetMinValuePos(unsigned int a, unsigned int b, unsigned int d) {
  if (a < b) return a < d ? -1 : 1;
  return b < d ? 0 : 1;
}

int GetIgnoreLength(const unsigned short* pCell, unsigned short nStep, unsigned short nLimit, unsigned short nEnd) {
  int n = 0;
  while (n < nLimit && *pCell > 0 && *pCell < nEnd) {
    ++n;
    pCell += nStep;
  }
  return n;
}

CPixel16 GetAveragePixel(const CPixel16* pPixel, int n, int nStep) {
  uint64_t b = 0, g = 0, r = 0, a = 0;
  for (int i = 0; i < n; ++i, pPixel += nStep) {
    b += pPixel->b;
    g += pPixel->g;
    r += pPixel->r;
    a += pPixel->a;
  }
  return CPixel16(uint16_t(r / n), uint16_t(g / n), uint16_t(b / n), uint16_t(a / n));
}

CContentAwareScale::CContentAwareScale() = default;

CContentAwareScale::~CContentAwareScale() { Free(); }

void CContentAwareScale::Free() {
  delete[] m_pHSeanMap;
  delete[] m_pVSeanMap;
  m_pHSeanMap = m_pVSeanMap = nullptr;
}

bool CContentAwareScale::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer) return false;
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  if (!m_param.bAnalyse && m_param.nx == w && m_param.ny == h) {
    SetProgress(100);
    return m_pDstImage && m_pDstImage->DuplicateFrom(m_pSrcImage);
  }
  if (m_param.bAnalyse) return AnalysePhoto();
  if (m_param.nx < 0 || m_param.ny < 0 || m_param.nx > w || m_param.ny > h || !m_pDstImage) return false;
  // Maps of a source of another size would be read out of bounds.
  if (m_nMapWidth != w / 2 || m_nMapHeight != h / 2) Free();
  if (!(m_param.nx < w ? m_pHSeanMap : m_pVSeanMap)) {
    // Analysed for every seam: a map ordered only down to this run's targets would make later
    // runs crop instead of carving.
    const _PARAM_ run = m_param;
    m_param.nx = m_param.ny = 0;
    const bool bAnalysed = AnalysePhoto();
    m_param = run;
    if (!bAnalysed) return false;
  }
  return ScaleByMap();
}

bool CContentAwareScale::AnalysePhoto() {
  Free();
  const bool bDone = [this] {
    if (!BuildGrayMap() || !BuildGradientMap()) return false;
    m_ProtectionMap.Free();
    if (m_param.pProtection) MergeProtection();
    const bool bProtected = m_ProtectionMap.m_pBuffer;
    CChannel8 gray, gradient, protection;
    if (!gray.DuplicateFrom(&m_GrayMap) || !gradient.DuplicateFrom(&m_GradientMap) ||
        (bProtected && !protection.DuplicateFrom(&m_ProtectionMap)))
      return false;
    SetProgress(10);
    if (AssertAbort() || !BuildHSeanMap(gray, gradient, bProtected ? &protection : nullptr) || AssertAbort())
      return false;
    SetProgress(55);
    if (!BuildVSeanMap()) return false;
    SetProgress(100);
    return true;
  }();
  // A half-numbered map would crop at the next run; without maps it analyses again.
  if (!bDone) Free();
  m_GrayMap.Free();
  m_GradientMap.Free();
  m_ProtectionMap.Free();
  return bDone;
}

bool CContentAwareScale::BuildGrayMap() {
  const uint32_t mw = m_pSrcImage->m_nWidth / 2, mh = m_pSrcImage->m_nHeight / 2;
  // Seam numbers are 16-bit; a source under 2 x 2 has no cells to order.
  if (mw == 0 || mh == 0 || mw > 0xFFFF || mh > 0xFFFF || !m_GrayMap.Create(mw, mh)) return false;
  m_nMapWidth = uint16_t(mw);
  m_nMapHeight = uint16_t(mh);
  for (uint32_t y = 0; y < mh; ++y) {
    const CPixel16* top = m_pSrcImage->GetBuffer(0, 2 * y);
    const CPixel16* bottom = m_pSrcImage->GetBuffer(0, 2 * y + 1);
    uint8_t* out = m_GrayMap.GetBuffer(0, y);
    for (uint32_t x = 0; x < mw; ++x) {
      const uint32_t sum = top[2 * x].GetGray2() + top[2 * x + 1].GetGray2() + bottom[2 * x].GetGray2() +
                           bottom[2 * x + 1].GetGray2();
      out[x] = uint8_t(sum / 1024);
    }
  }
  return true;
}

bool CContentAwareScale::BuildGradientMap() {
  const uint32_t mw = m_GrayMap.m_nWidth, mh = m_GrayMap.m_nHeight;
  if (!m_GradientMap.Create(mw, mh)) return false;
  std::memset(m_GradientMap.m_pBuffer, 0, m_GradientMap.m_nBufferSize);
  for (uint32_t y = 1; y + 1 < mh; ++y)
    for (uint32_t x = 1; x + 1 < mw; ++x) m_GradientMap.Set(x, y, CellEnergy(m_GrayMap.GetBuffer(x, y), mw));
  return true;
}

void CContentAwareScale::MergeProtection() {
  const CChannel8& mask = *m_param.pProtection;
  // A mask of another size cannot say which cells it covers.
  if (!mask.m_pBuffer || mask.m_nWidth != m_pSrcImage->m_nWidth || mask.m_nHeight != m_pSrcImage->m_nHeight) return;
  // Without the map the analysis goes on unprotected rather than fail.
  if (!m_ProtectionMap.Create(m_GradientMap.m_nWidth, m_GradientMap.m_nHeight)) return;
  for (uint32_t y = 0; y < m_GradientMap.m_nHeight; ++y) {
    uint8_t* energy = m_GradientMap.GetBuffer(0, y);
    uint8_t* protection = m_ProtectionMap.GetBuffer(0, y);
    for (uint32_t x = 0; x < m_GradientMap.m_nWidth; ++x) {
      protection[x] = mask.Get(2 * x, 2 * y);
      energy[x] = Protect(energy[x], protection[x]);
    }
  }
}

bool CContentAwareScale::BuildMinEnergyMap(CContentAwareBands& bands, const CChannel8& gradient, uint32_t* pM, int cw,
                                           int ch, bool bVerticalSeams) const {
  const size_t mw = m_nMapWidth;
  const uint8_t* energy = gradient.m_pBuffer;
  // Vertical seams run down the rows (compact at stride cw), horizontal ones along the columns.
  const int lines = bVerticalSeams ? ch : cw, n = bVerticalSeams ? cw : ch;
  const auto at = [=](int line, int x) {
    return bVerticalSeams ? std::pair(size_t(line) * mw + x, size_t(line) * cw + x)
                          : std::pair(size_t(x) * mw + line, size_t(x) * mw + line);
  };
  for (int x = 0; x < n; ++x) pM[at(0, x).second] = energy[at(0, x).first];
  for (int from = 1; from < lines; from += kBlockLines) {
    const int to = std::min(from + kBlockLines, lines);
    const std::function<void(int, int)> block = [&](int first, int last) {
      CumulativeBlock(from, to, first, last, n, [&](int line, int x) -> uint32_t { return energy[at(line, x).first]; },
                      [&](int line, int x) -> uint32_t& { return pM[at(line, x).second]; });
    };
    if (!bands.Run(n, block)) return false;
  }
  return true;
}

void CContentAwareScale::TrackSeanHorizontal(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection,
                                             const uint32_t* pM, int cw, int ch, int* pSeam) {
  const size_t mw = m_nMapWidth;
  const uint32_t* last = pM + size_t(ch - 1) * cw;
  int x = int(std::min_element(last, last + cw) - last);  // the leftmost of equals
  const uint16_t nSeam = uint16_t(mw - cw + 1);
  for (int y = ch - 1; y >= 0; --y) {
    pSeam[y] = x;
    for (CChannel8* map : {&gray, &gradient, pProtection}) {
      if (!map) continue;
      uint8_t* row = map->GetBuffer(0, uint32_t(y));
      std::memmove(row + x, row + x + 1, size_t(cw - 1 - x));
    }
    NumberFreeCell(m_pHSeanMap + size_t(y) * mw, 1, x, nSeam);
    if (y > 0) {
      const uint32_t* next = pM + size_t(y - 1) * cw;
      x += GetMinValuePos(x > 0 ? next[x - 1] : MISSING, next[x], x + 1 < cw ? next[x + 1] : MISSING);
    }
  }
}

void CContentAwareScale::TrackSeanVertical(const uint32_t* pM, int cw, int ch, int* pSeam) {
  const size_t mw = m_nMapWidth;
  int y = 0;
  for (int i = 1; i < ch; ++i)
    if (pM[size_t(i) * mw + cw - 1] < pM[size_t(y) * mw + cw - 1]) y = i;  // the topmost of equals
  const uint16_t nSeam = uint16_t(m_nMapHeight - ch + 1);
  for (int x = cw - 1; x >= 0; --x) {
    pSeam[x] = y;
    for (CChannel8* map : {&m_GrayMap, &m_GradientMap, &m_ProtectionMap}) {
      if (!map->m_pBuffer) continue;
      uint8_t* cell = map->GetBuffer(uint32_t(x), uint32_t(y));
      for (int i = y; i + 1 < ch; ++i, cell += mw) cell[0] = cell[mw];
    }
    NumberFreeCell(m_pVSeanMap + x, mw, y, nSeam);
    if (x > 0) {
      const uint32_t* next = pM + size_t(y) * mw + x - 1;
      y += GetMinValuePos(y > 0 ? next[-ptrdiff_t(mw)] : MISSING, *next, y + 1 < ch ? next[mw] : MISSING);
    }
  }
}

void CContentAwareScale::UpdateGradient(const CChannel8& gray, CChannel8& gradient, const CChannel8* pProtection,
                                        const int* pSeam, int cw, int ch, bool bVerticalSeams) const {
  const size_t mw = m_nMapWidth;
  const auto refresh = [&](int x, int y) {
    if (x < 1 || x > cw - 2 || y < 1 || y > ch - 2) return;
    const uint8_t energy = CellEnergy(gray.GetBuffer(x, y), mw);
    gradient.Set(x, y, pProtection ? Protect(energy, pProtection->Get(x, y)) : energy);
  };
  if (bVerticalSeams) {
    for (int y = 0; y + 1 < ch; ++y) {
      refresh(pSeam[y] - 1, y);
      refresh(pSeam[y], y);
    }
  } else {
    for (int x = 0; x + 1 < cw; ++x) {
      refresh(x, pSeam[x] - 1);
      refresh(x, pSeam[x]);
    }
  }
}

bool CContentAwareScale::BuildHSeanMap(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection) {
  const int mw = m_nMapWidth, mh = m_nMapHeight;
  const size_t cells = size_t(mw) * mh;
  std::unique_ptr<uint32_t[]> cumulative = NewCells<uint32_t>(cells);
  std::unique_ptr<int[]> seam = NewCells<int>(size_t(mh));
  m_pHSeanMap = new (std::nothrow) uint16_t[cells]();
  CContentAwareBands bands;
  if (!cumulative || !seam || !m_pHSeanMap || !bands.Init()) return false;
  for (int cw = mw; cw > m_param.nx / 2;) {
    if (!BuildMinEnergyMap(bands, gradient, cumulative.get(), cw, mh, true)) return false;
    TrackSeanHorizontal(gray, gradient, pProtection, cumulative.get(), cw, mh, seam.get());
    UpdateGradient(gray, gradient, pProtection, seam.get(), cw, mh, true);
    if (--cw % 100 == 0) {
      SetProgress(55 - cw * 45 / mw);
      if (AssertAbort()) return false;
    }
  }
  return true;
}

bool CContentAwareScale::BuildVSeanMap() {
  const int mw = m_nMapWidth, mh = m_nMapHeight;
  const size_t cells = size_t(mw) * mh;
  std::unique_ptr<uint32_t[]> cumulative = NewCells<uint32_t>(cells);
  std::unique_ptr<int[]> seam = NewCells<int>(size_t(mw));
  m_pVSeanMap = new (std::nothrow) uint16_t[cells]();
  CContentAwareBands bands;
  if (!cumulative || !seam || !m_pVSeanMap || !bands.Init()) return false;
  for (int ch = mh; ch > m_param.ny / 2;) {
    if (!BuildMinEnergyMap(bands, m_GradientMap, cumulative.get(), mw, ch, false)) return false;
    TrackSeanVertical(cumulative.get(), mw, ch, seam.get());
    UpdateGradient(m_GrayMap, m_GradientMap, m_ProtectionMap.m_pBuffer ? &m_ProtectionMap : nullptr, seam.get(), mw,
                   ch, false);
    if (--ch % 100 == 0) {
      SetProgress(100 - ch * 45 / mh);
      if (AssertAbort()) return false;
    }
  }
  return true;
}

bool CContentAwareScale::ScaleByMap() {
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  if (m_param.nx > w || m_param.ny > h) return false;
  const bool bWidth = m_param.nx < w;
  if (!m_pDstImage->Create(uint32_t(bWidth ? m_param.nx : w), uint32_t(bWidth ? h : m_param.ny))) return false;
  std::fill_n(m_pDstImage->m_pBuffer, m_pDstImage->m_nTotalPixel, CPixel16(0, 0, 0, 0));
  if (bWidth)
    ScaleHorizontal();
  else
    ScaleVertical();
  return true;
}

namespace {

// One line of a scaling run: n output pixels from the source line, walking the map line of
// nCells cells (nCellStep apart) and the source nPixelStep apart.
void ScaleLine(const uint16_t* pMap, int nCells, size_t nCellStep, uint16_t nEnd, const CPixel16* pSrc,
               size_t nPixelStep, CPixel16* pDst, size_t nDstStep, int n) {
  const auto ignored = [&](int p) {
    return GetIgnoreLength(pMap + size_t(p) * nCellStep, uint16_t(nCellStep), uint16_t(nCells - p), nEnd);
  };
  const auto mean = [&](int from, int count) {
    return GetAveragePixel(pSrc + size_t(from) * nPixelStep, count, int(nPixelStep));
  };
  int k = ignored(0), p = k, q = 2 * p;
  for (int j = 0; j < n; j += 2) {
    pDst[size_t(j) * nDstStep] = mean(q - k, k + 1);
    if (j + 1 >= n) break;
    const int kNext = ignored(p + 1);
    pDst[size_t(j + 1) * nDstStep] = mean(q + 1, kNext + 1);
    p += kNext + 1;
    q += 2 * kNext + 2;
    k = kNext;
  }
}

}  // namespace

void CContentAwareScale::ScaleHorizontal() {
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  const int mw = w / 2, mh = h / 2;
  const uint16_t nEnd = uint16_t(mw - m_param.nx / 2);
  for (int y = 0; y < h; ++y) {
    const int d = std::min(y / 2, mh - 1);
    ScaleLine(m_pHSeanMap + size_t(d) * mw, mw, 1, nEnd, m_pSrcImage->GetBuffer(0, uint32_t(y)), 1,
              m_pDstImage->GetBuffer(0, uint32_t(y)), 1, m_param.nx);
  }
}

void CContentAwareScale::ScaleVertical() {
  const int w = int(m_pSrcImage->m_nWidth), h = int(m_pSrcImage->m_nHeight);
  const int mw = w / 2, mh = h / 2;
  const uint16_t nEnd = uint16_t(mh - m_param.ny / 2);
  for (int x = 0; x < w; ++x) {
    const int d = std::min(x / 2, mw - 1);
    ScaleLine(m_pVSeanMap + d, mh, size_t(mw), nEnd, m_pSrcImage->GetBuffer(uint32_t(x), 0), size_t(w),
              m_pDstImage->GetBuffer(uint32_t(x), 0), size_t(w), m_param.ny);
  }
}
