#include "AutoLevel.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "CurveFactory.h"
#include "TarnholtNew.h"

namespace {

constexpr int kLevels = CURVE_ENTRIES;
// The black point is searched no higher, the white point no lower: the two stay at least
// 10000 apart whatever the histogram.
constexpr int kHighestBlack = 30000;
constexpr int kLowestWhite = 40000;

// Histograms and the curve in one block.
struct Tables {
  uint32_t histogram[3][kLevels];
  unsigned short curve[CURVE_ENTRIES];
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

// Builds the levels curve between the histogram's points and applies it to the channels.
void Stretch(Tables& tables, const uint32_t* histogram, uint64_t cut, bool linear, CTarnholtImage16* pImage,
             std::initializer_list<int> channels) {
  CCurveFactory::MakeCurve(tables.curve, CCurveFactory::CURVE_RESET, 1, 1);
  CCurveFactory::MakeCurve(tables.curve, linear ? CCurveFactory::CURVE_LEVEL : CCurveFactory::CURVE_LEVEL8,
                           BlackPoint(histogram, cut), WhitePoint(histogram, cut));
  for (int channel : channels) CCurveFactory::ApplyCurve(tables.curve, pImage, channel, nullptr);
}

bool Level(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut, bool linear) {
  if (!pDst->DuplicateFrom(pSrc)) return false;
  Tables* tables;
  const std::unique_ptr<unsigned char[]> block = NewTables(tables);
  if (!tables) return false;
  const CPixel16* pixels = pDst->m_pBuffer;  // still the source's values
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
    ++tables->histogram[0][pixels[i].b];
    ++tables->histogram[1][pixels[i].g];
    ++tables->histogram[2][pixels[i].r];
  }
  // No cut below 0 (nor one that is not a number); a cut of every pixel or more clips as much as
  // the search limits allow.
  const double n = pDst->m_nTotalPixel;
  const double cut = dCut > 0 ? std::min(dCut * n / 1000, n) : 0.0;
  for (int channel = 0; channel < 3; ++channel) {
    Stretch(*tables, tables->histogram[channel], uint64_t(cut), linear, pDst, {channel});
  }
  return true;
}

bool Contrast(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut, bool linear) {
  if (!pDst->DuplicateFrom(pSrc)) return false;
  Tables* tables;
  const std::unique_ptr<unsigned char[]> block = NewTables(tables);
  if (!tables) return false;
  const CPixel16* pixels = pDst->m_pBuffer;
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) ++tables->histogram[0][pixels[i].GetGray2()];
  const uint64_t cut = uint64_t(std::max(nCut, 0)) * pDst->m_nTotalPixel / 1000;
  Stretch(*tables, tables->histogram[0], cut, linear, pDst, {0, 1, 2});
  return true;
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
