#include "AutoLevel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "CurveFactory.h"
#include "RowBands.h"
#include "TarnholtNew.h"

namespace {

constexpr int kLevels = CURVE_ENTRIES;
// The black point is searched no higher, the white point no lower: the two stay at least
// 10000 apart whatever the histogram.
constexpr int kHighestBlack = 30000;
constexpr int kLowestWhite = 40000;

// Histograms and the curves in one block.
struct Tables {
  uint32_t histogram[3][kLevels];
  unsigned short curve[3][CURVE_ENTRIES];
};

std::unique_ptr<unsigned char[]> NewTables(Tables*& tables) {
  std::unique_ptr<unsigned char[]> block(TarnholtNew(uint32_t(sizeof(Tables))));
  tables = reinterpret_cast<Tables*>(block.get());
  if (tables) std::memset(tables, 0, sizeof(Tables));
  return block;
}

// The first level at which the count from the bottom exceeds the cut, and the highest at which
// the count from the top does.
int BlackPoint(const uint32_t* histogram, uint64_t cut) {
  uint64_t sum = 0;
  int level = 0;
  for (; level < kHighestBlack; ++level) {
    sum += histogram[level];
    if (sum > cut) break;
  }
  return level;
}

int WhitePoint(const uint32_t* histogram, uint64_t cut) {
  uint64_t sum = 0;
  int level = kLevels - 1;
  for (; level > kLowestWhite; --level) {
    sum += histogram[level];
    if (sum > cut) break;
  }
  return level;
}

// The curves an entry of which costs two powers in gamma space are made in bands of this many
// levels on the helper pool, a whole number of them to a curve.
constexpr int kCurveBandLevels = 4096;
static_assert(kLevels % kCurveBandLevels == 0);

// The levels curve of each of the first planes histograms, between its points.
bool MakeStretches(Tables& tables, int planes, uint64_t cut, bool linear) {
  int black[3], white[3];
  for (int p = 0; p < planes; ++p) {
    black[p] = BlackPoint(tables.histogram[p], cut);
    white[p] = WhitePoint(tables.histogram[p], cut);
  }
  return RunRowBands(1, uint32_t(planes * kLevels), [&](int first, int last) {
    const int p = first / kLevels, from = first % kLevels, to = from + (last - first);
    if (linear) {
      CCurveFactory::MakeLevelCurve(tables.curve[p], black[p], white[p], from, to);
    } else {
      CCurveFactory::MakeLevelCurve8(tables.curve[p], black[p], white[p], from, to);
    }
    return true;
  }, kCurveBandLevels);
}

// The pixels a counting band holds at least, and the most bands a count is cut into: each
// band counts into three planes of 65536 counts of its own.
constexpr int64_t kCountBandPixels = int64_t(1) << 20;
constexpr int64_t kMostCountBands = 32;
// The levels a band of the sum adds up over every counting band.
constexpr int kSumBandLevels = 4096;

// The blue, green and red histograms of pSrc, or with bGray its grey's in the first. Bands of
// rows on the helper pool count into histograms of their own, which bands of levels then add
// up: sums of counts do not depend on their order, so the total is the one pass's.
bool Count(const CTarnholtImage16* pSrc, bool bGray, Tables& tables) {
  const int planes = bGray ? 1 : 3;
  const size_t bandCounts = size_t(planes) * kLevels;
  const int64_t width = pSrc->m_nWidth, height = pSrc->m_nHeight;
  const int bandRows = int(std::min<int64_t>(
      std::max((kCountBandPixels + width - 1) / width, (height + kMostCountBands - 1) / kMostCountBands), height));
  const size_t bands = size_t((height + bandRows - 1) / bandRows);
  const std::unique_ptr<unsigned char[]> block(TarnholtNew(uint32_t(bands * bandCounts * sizeof(uint32_t))));
  if (!block) return false;
  uint32_t* const counts = reinterpret_cast<uint32_t*>(block.get());
  const bool counted = RunRowBands(pSrc, [&](int first, int last) {
    uint32_t* b = counts + size_t(first / bandRows) * bandCounts;
    std::memset(b, 0, bandCounts * sizeof(uint32_t));
    const CPixel16* pixels = pSrc->GetBuffer(0, uint32_t(first));
    const size_t n = size_t(last - first) * pSrc->m_nWidth;
    if (bGray) {
      for (size_t i = 0; i < n; ++i) ++b[pixels[i].GetGray2()];
    } else {
      uint32_t* g = b + kLevels;
      uint32_t* r = g + kLevels;
      for (size_t i = 0; i < n; ++i) {
        ++b[pixels[i].b];
        ++g[pixels[i].g];
        ++r[pixels[i].r];
      }
    }
    return true;
  }, bandRows);
  uint32_t* const total = tables.histogram[0];
  return counted && RunRowBands(1, uint32_t(bandCounts), [&](int first, int last) {
    for (size_t band = 0; band < bands; ++band) {
      const uint32_t* b = counts + band * bandCounts;
      for (int level = first; level < last; ++level) total[level] += b[level];
    }
    return true;
  }, kSumBandLevels);
}

// pDst (the source's size; it may be the source) becomes the source through curve[c] for colour
// channel c, alpha as it is: pixel by pixel, in bands of rows on the helper pool.
bool Apply(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, const unsigned short* const (&curve)[3]) {
  if (pDst != pSrc && !pDst->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  return RunRowBands(pSrc, [&](int first, int last) {
    const size_t from = size_t(first) * pSrc->m_nWidth, to = size_t(last) * pSrc->m_nWidth;
    const CPixel16* in = pSrc->m_pBuffer;
    CPixel16* out = pDst->m_pBuffer;
    for (size_t i = from; i < to; ++i)
      out[i] = CPixel16(curve[2][in[i].r], curve[1][in[i].g], curve[0][in[i].b], in[i].a);
    return true;
  });
}

bool Level(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut, bool linear) {
  if (!pSrc || !pSrc->GetBuffer(0, 0)) return false;
  Tables* tables;
  const std::unique_ptr<unsigned char[]> block = NewTables(tables);
  if (!tables || !Count(pSrc, false, *tables)) return false;
  // No cut below 0 (nor one that is not a number); a cut of every pixel or more clips as much as
  // the search limits allow.
  const double n = pSrc->m_nTotalPixel;
  const double cut = dCut > 0 ? std::min(dCut * n / 1000, n) : 0.0;
  return MakeStretches(*tables, 3, uint64_t(cut), linear) &&
         Apply(pSrc, pDst, {tables->curve[0], tables->curve[1], tables->curve[2]});
}

bool Contrast(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut, bool linear) {
  if (!pSrc || !pSrc->GetBuffer(0, 0)) return false;
  Tables* tables;
  const std::unique_ptr<unsigned char[]> block = NewTables(tables);
  if (!tables || !Count(pSrc, true, *tables)) return false;
  const uint64_t cut = uint64_t(std::max(nCut, 0)) * pSrc->m_nTotalPixel / 1000;
  return MakeStretches(*tables, 1, cut, linear) &&
         Apply(pSrc, pDst, {tables->curve[0], tables->curve[0], tables->curve[0]});
}

}  // namespace

bool CAutoLevel::AutoLevel(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut) {
  return Level(pSrc, pDst, dCut, false);
}
bool CAutoLevel::AutoLevel16(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut) {
  return Level(pSrc, pDst, dCut, true);
}
bool CAutoLevel::AutoContrast(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut) {
  return Contrast(pSrc, pDst, nCut, false);
}
bool CAutoLevel::AutoContrast16(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut) {
  return Contrast(pSrc, pDst, nCut, true);
}
