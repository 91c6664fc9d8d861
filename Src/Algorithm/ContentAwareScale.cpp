#include "ContentAwareScale.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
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

// Waits until ready(): a short spin first, since the others are a few microseconds away, then
// giving the processor up.
template <class READY>
void Await(READY ready) {
  for (int i = 0; !ready(); ++i) {
    if (i < 4000) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

// Lines of the cumulative map in one block: each part of a block recomputes up to this many
// cells beyond its own on either side, so that it never waits for its neighbours in the block.
constexpr int kBlockLines = 16;

}  // namespace

// One band of the helper pool per helper (one without helpers), each running the same worker:
// the workers share the work out among themselves, so that it is all done whether one of them
// starts or all do.
class CContentAwareBands : public CAlgorithm {
 public:
  // With nBlocks block counters for the workers to share the work out by.
  bool Init(size_t nBlocks) {
    CAlgorithmThread* pool = g_AThread;
    const int workers = pool ? std::max(pool->HelperCount(), 1) : 1;
    m_rgTaken = std::vector<std::atomic<int>>(nBlocks);
    m_rgDone = std::vector<std::atomic<int>>(nBlocks);
    return m_layout.Create(1, uint32_t(workers)) && (m_pSrcImage = &m_layout);
  }
  int Workers() const { return int(m_layout.m_nHeight); }
  // False on an abort.
  bool Run(const std::function<void()>& worker) {
    m_pWorker = &worker;
    return SplitToTasks(0, 1) && ProcessAllTasks();
  }
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16*) override {
    pTask->pSrcImage = m_pSrcImage;
    return pSrcBlock->GetBuffer(0, 0) || pSrcBlock->Create(1, 1);
  }
  void PutBackBlock(CTarnholtImage16*, int, int, int) override {}
  void OnFinishTask(ALGORITHM_TASK*) override {}
  bool DoProcess(ALGORITHM_TASK*) override {
    (*m_pWorker)();
    return true;
  }

  std::vector<std::atomic<int>> m_rgTaken;  // parts of each block taken so far
  std::vector<std::atomic<int>> m_rgDone;   // and done

 private:
  CTarnholtImage16 m_layout;
  const std::function<void()>* m_pWorker = nullptr;
};

namespace {

// Rows from..to-1 of a cumulative map (n cells a row, compact) for the cells first..last-1 of
// each row: M = energy + the least of the three neighbours of the row before, which is whole.
// Cells beyond the part are computed in a shrinking margin so that the part's own cells need
// nothing from another part of the same rows; only the part's cells are written.
void CumulativeBlock(int from, int to, int first, int last, int n, const uint8_t* pEnergy, size_t nStride,
                     uint32_t* pM) {
  thread_local std::vector<uint32_t> before, now;
  before.resize(size_t(n));
  now.resize(size_t(n));
  const int margin = to - from - 1;
  int lo = std::max(first - margin, 0), hi = std::min(last + margin, n);
  // The first row's cells at either end read one more cell of the row before.
  const int readFrom = std::max(lo - 1, 0), readTo = std::min(hi + 1, n);
  std::copy(pM + size_t(from - 1) * n + readFrom, pM + size_t(from - 1) * n + readTo, before.data() + readFrom);
  for (int y = from; y < to; ++y) {
    const uint32_t* b = before.data();
    uint32_t* m = now.data();
    const uint8_t* e = pEnergy + size_t(y) * nStride;
    // The ends lack a neighbour; between them the loop has no branch.
    int x0 = lo, x1 = hi;
    if (x0 == 0) {
      m[0] = e[0] + (n > 1 ? std::min(b[0], b[1]) : b[0]);
      x0 = 1;
    }
    if (x1 == n && x1 > x0) {
      m[n - 1] = e[n - 1] + std::min(b[n - 2], b[n - 1]);
      x1 = n - 1;
    }
    for (int x = x0; x < x1; ++x) m[x] = e[x] + std::min(std::min(b[x - 1], b[x]), b[x + 1]);
    std::copy(m + first, m + last, pM + size_t(y) * n + first);
    std::swap(before, now);
    lo = std::max(lo, std::max(first - (to - y - 2), 0));
    hi = std::min(hi, std::min(last + (to - y - 2), n));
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

void CContentAwareScale::BuildMinEnergyMap(CContentAwareBands& bands, const CChannel8& gradient, uint32_t* pM, int cw,
                                           int ch, int nSeam) const {
  const size_t stride = gradient.m_nWidth;
  const uint8_t* energy = gradient.m_pBuffer;
  // Blocks of rows one after another, each in as many parts as there are workers: a worker
  // takes the next part of the block not yet taken, and goes on to the next block once every
  // part of this one is done (by whichever worker took it). The counts run on from seam to
  // seam: seam k's parts of a block are its k * parts-th to (k + 1) * parts-th.
  const int parts = bands.Workers(), end = (nSeam + 1) * parts;
  for (size_t b = 0; b < bands.m_rgTaken.size(); ++b) {
    const int from = 1 + int(b) * kBlockLines, to = std::min(from + kBlockLines, ch);
    for (int t = bands.m_rgTaken[b].load(std::memory_order_relaxed); t < end;) {
      if (!bands.m_rgTaken[b].compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) continue;
      const int part = t - nSeam * parts;
      CumulativeBlock(from, to, int(int64_t(part) * cw / parts), int(int64_t(part + 1) * cw / parts), cw, energy,
                      stride, pM);
      bands.m_rgDone[b].fetch_add(1, std::memory_order_release);
      t = bands.m_rgTaken[b].load(std::memory_order_relaxed);
    }
    Await([&] { return bands.m_rgDone[b].load(std::memory_order_acquire) >= end; });
  }
}

void CContentAwareScale::TrackSeanHorizontal(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection,
                                             uint16_t* pOrder, uint16_t* pColumn, const uint32_t* pM, int cw, int ch,
                                             int* pSeam) {
  const size_t stride = gray.m_nWidth;
  const uint32_t* last = pM + size_t(ch - 1) * cw;
  int x = int(std::min_element(last, last + cw) - last);  // the leftmost of equals
  const uint16_t nSeam = uint16_t(stride - cw + 1);
  for (int y = ch - 1; y >= 0; --y) {
    pSeam[y] = x;
    for (CChannel8* map : {&gray, &gradient, pProtection}) {
      if (!map) continue;
      uint8_t* row = map->GetBuffer(0, uint32_t(y));
      std::memmove(row + x, row + x + 1, size_t(cw - 1 - x));
    }
    uint16_t* column = pColumn + size_t(y) * stride;
    pOrder[size_t(y) * stride + column[x]] = nSeam;
    std::memmove(column + x, column + x + 1, size_t(cw - 1 - x) * sizeof(uint16_t));
    if (y > 0) {
      const uint32_t* next = pM + size_t(y - 1) * cw;
      x += GetMinValuePos(x > 0 ? next[x - 1] : MISSING, next[x], x + 1 < cw ? next[x + 1] : MISSING);
    }
  }
}

void CContentAwareScale::UpdateGradient(const CChannel8& gray, CChannel8& gradient, const CChannel8* pProtection,
                                        const int* pSeam, int cw, int ch) const {
  const size_t stride = gray.m_nWidth;
  const auto refresh = [&](int x, int y) {
    if (x < 1 || x > cw - 2 || y < 1 || y > ch - 2) return;
    const uint8_t energy = CellEnergy(gray.GetBuffer(x, y), stride);
    gradient.Set(x, y, pProtection ? Protect(energy, pProtection->Get(x, y)) : energy);
  };
  for (int y = 0; y + 1 < ch; ++y) {
    refresh(pSeam[y] - 1, y);
    refresh(pSeam[y], y);
  }
}

bool CContentAwareScale::OrderSeams(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection, uint16_t* pOrder,
                                    int nKeep, int nProgressFrom, int nProgressTo) {
  const int w = int(gray.m_nWidth), h = int(gray.m_nHeight);
  std::unique_ptr<uint32_t[]> cumulative = NewCells<uint32_t>(size_t(w) * h);
  std::unique_ptr<int[]> seam = NewCells<int>(size_t(h));
  // Where each cell still in the working maps lies in the full map.
  std::unique_ptr<uint16_t[]> column = NewCells<uint16_t>(size_t(w) * h);
  CContentAwareBands bands;
  if (!cumulative || !seam || !column || !bands.Init(size_t(h - 1 + kBlockLines - 1) / kBlockLines)) return false;
  for (size_t y = 0; y < size_t(h); ++y)
    for (int x = 0; x < w; ++x) column[y * w + x] = uint16_t(x);
  if (w <= nKeep) return true;
  uint32_t* pM = cumulative.get();
  std::copy_n(gradient.m_pBuffer, w, pM);
  // One band run for every seam: the workers build each seam's cumulative energy together; the
  // one that claims the seam after that tracks and removes it while the others wait for the
  // next, so that a worker that starts late, or alone, does whatever is left.
  std::atomic<int> seams{0}, tracked{-1};
  std::atomic<bool> bEnded{false}, bFailed{false};
  const std::function<void()> worker = [&] {
    for (int k = seams.load(std::memory_order_acquire); !bEnded.load(std::memory_order_acquire);
         k = seams.load(std::memory_order_acquire)) {
      const int cw = w - k;
      BuildMinEnergyMap(bands, gradient, pM, cw, h, k);
      int before = k - 1;
      if (!tracked.compare_exchange_strong(before, k, std::memory_order_acq_rel)) {
        Await([&] { return seams.load(std::memory_order_acquire) != k || bEnded.load(std::memory_order_acquire); });
        continue;
      }
      TrackSeanHorizontal(gray, gradient, pProtection, pOrder, column.get(), pM, cw, h, seam.get());
      UpdateGradient(gray, gradient, pProtection, seam.get(), cw, h);
      const int left = cw - 1;
      if (left % 100 == 0) {
        SetProgress(nProgressTo - left * (nProgressTo - nProgressFrom) / w);
        if (AssertAbort()) bFailed = true;
      }
      if (bFailed || left <= nKeep) {
        bEnded.store(true, std::memory_order_release);
        return;
      }
      std::copy_n(gradient.m_pBuffer, left, pM);
      seams.store(k + 1, std::memory_order_release);
    }
  };
  return bands.Run(worker) && bEnded && !bFailed;
}

bool CContentAwareScale::BuildHSeanMap(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection) {
  m_pHSeanMap = new (std::nothrow) uint16_t[size_t(m_nMapWidth) * m_nMapHeight]();
  return m_pHSeanMap && OrderSeams(gray, gradient, pProtection, m_pHSeanMap, m_param.nx / 2, 10, 55);
}

namespace {

// dst becomes src turned over its diagonal.
bool Transposed(const CChannel8& src, CChannel8& dst) {
  if (!dst.Create(src.m_nHeight, src.m_nWidth)) return false;
  for (uint32_t y = 0; y < src.m_nHeight; ++y) {
    const uint8_t* row = src.GetBuffer(0, y);
    for (uint32_t x = 0; x < src.m_nWidth; ++x) dst.m_pBuffer[size_t(x) * src.m_nHeight + y] = row[x];
  }
  return true;
}

}  // namespace

bool CContentAwareScale::BuildVSeanMap() {
  // Horizontal seams are the vertical seams of the maps turned over their diagonal: the energy,
  // the tie rules and the refresh are the same either way round, and the rows stay contiguous.
  const size_t mw = m_nMapWidth, mh = m_nMapHeight;
  const bool bProtected = m_ProtectionMap.m_pBuffer;
  CChannel8 gray, gradient, protection;
  std::unique_ptr<uint16_t[]> order = NewCells<uint16_t>(mw * mh);
  m_pVSeanMap = new (std::nothrow) uint16_t[mw * mh]();
  if (!order || !m_pVSeanMap || !Transposed(m_GrayMap, gray) || !Transposed(m_GradientMap, gradient) ||
      (bProtected && !Transposed(m_ProtectionMap, protection)) ||
      !OrderSeams(gray, gradient, bProtected ? &protection : nullptr, order.get(), m_param.ny / 2, 55, 100))
    return false;
  for (size_t x = 0; x < mw; ++x)
    for (size_t y = 0; y < mh; ++y) m_pVSeanMap[y * mw + x] = order[x * mh + y];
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
