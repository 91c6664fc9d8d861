/*
 * Enlarges a picture three times in each direction, so that a source pixel becomes a 3 x 3 block.
 * CreateDirMap first stores one word per source pixel with its line direction, the pattern of the
 * cell to its lower right and its peak strength, and the later steps read these words instead of
 * measuring again. The colour channels then pass one at a time through bilinear samples, peak
 * prediction, block interpolation and smoothing along the direction, while the fourth channel gets
 * the bilinear samples alone. Optional steps on the finished picture follow: peak rings,
 * smoothing, line shrinking, deblurring and grain.
 */
#include "X3Enlarge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "GaussBlur.h"
#include "IterAntiBlur.h"
#include "PatternProcess.h"
#include "TarnholtAssert.h"
#include "TarnholtRandom.h"

namespace {

inline uint16_t Clamp16(int v) { return uint16_t(std::clamp(v, 0, 65535)); }

// One sample of a line through the centre of a 5 x 5 window: pixel a moved w percent toward
// pixel b (w 0 is pixel a itself).
struct LineTap {
  // Offsets from the window's centre, y growing downwards. Direction 1 takes (-2, 0) moved 50
  // percent toward (-2, 1), which is a point half a pixel below the centre row: a slope of 1/4.
  int8_t ax, ay, bx, by, w;
};
#define TAP(x, y) {x, y, x, y, 0}
// The 16 line directions, turning from horizontal (0) through the rising diagonal (4),
// vertical (8) and the falling diagonal (12), in slopes of 1/4, 1/2 and 3/4 of a diagonal.
constexpr LineTap kLines[16][4] = {
    {TAP(-2, 0), TAP(-1, 0), TAP(1, 0), TAP(2, 0)},
    {{-2, 0, -2, 1, 50}, {-1, 0, -1, 1, 25}, {1, 0, 1, -1, 25}, {2, 0, 2, -1, 50}},
    {TAP(-2, 1), {-1, 0, -1, 1, 50}, {1, 0, 1, -1, 50}, TAP(2, -1)},
    {{-2, 1, -2, 2, 50}, {-1, 0, -1, 1, 75}, {1, 0, 1, -1, 75}, {2, -1, 2, -2, 50}},
    {TAP(-2, 2), TAP(-1, 1), TAP(1, -1), TAP(2, -2)},
    {{-2, 2, -1, 2, 50}, {-1, 1, 0, 1, 25}, {1, -1, 0, -1, 25}, {1, -2, 2, -2, 50}},
    {TAP(-1, 2), {-1, 1, 0, 1, 50}, {1, -1, 0, -1, 50}, TAP(1, -2)},
    {{-1, 2, 0, 2, 50}, {-1, 1, 0, 1, 75}, {1, -1, 0, -1, 75}, {0, -2, 1, -2, 50}},
    {TAP(0, -2), TAP(0, -1), TAP(0, 1), TAP(0, 2)},
    {{0, -2, -1, -2, 50}, {0, -1, -1, -1, 25}, {0, 1, 1, 1, 25}, {0, 2, 1, 2, 50}},
    {TAP(-1, -2), {0, -1, -1, -1, 50}, {0, 1, 1, 1, 50}, TAP(1, 2)},
    {{-1, -2, -2, -2, 50}, {0, -1, -1, -1, 75}, {0, 1, 1, 1, 75}, {1, 2, 2, 2, 50}},
    {TAP(-2, -2), TAP(-1, -1), TAP(1, 1), TAP(2, 2)},
    {{-2, -2, -2, -1, 50}, {-1, -1, -1, 0, 25}, {1, 1, 1, 0, 25}, {2, 2, 2, 1, 50}},
    {TAP(-2, -1), {-1, -1, -1, 0, 50}, {1, 1, 1, 0, 50}, TAP(2, 1)},
    {{-2, -1, -2, 0, 50}, {-1, -1, -1, 0, 75}, {1, 1, 1, 0, 75}, {2, 1, 2, 0, 50}},
};
#undef TAP

// Neighbouring pixel pairs of a 2 x 2 cell's four patterns, offsets from its top-left pixel.
struct PixelPair {
  int8_t ax, ay, bx, by;
};
// The offsets run from -1 to 2, which sets the range of cells CreateDirMap can measure. The counts
// of 7 and 6 pairs are also the divisors there, so that diagonal and straight patterns compare as
// means.
constexpr PixelPair kDiagonalPairs[2][7] = {
    // "/" through (1, 0) and (0, 1), with its two parallels
    {{1, -1, 0, 0}, {0, 0, -1, 1}, {2, -1, 1, 0}, {1, 0, 0, 1}, {0, 1, -1, 2}, {2, 0, 1, 1}, {1, 1, 0, 2}},
    // "\" through (0, 0) and (1, 1)
    {{-1, 0, 0, 1}, {0, 1, 1, 2}, {-1, -1, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 2}, {0, -1, 1, 0}, {1, 0, 2, 1}},
};
constexpr PixelPair kStraightPairs[2][6] = {
    {{-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 2, 0}, {-1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 2, 1}},  // horizontal
    {{0, -1, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 2}, {1, -1, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 2}},  // vertical
};

// Start value of the searches for a smallest measure. The comparisons are strict, so index 0
// stands if nothing falls below it.
constexpr int NO_MINIMUM = 16777215;

// A weighted mix of up to two samples around the current one, for the anti-aliasing.
struct Mix {
  // The result is (w1 * first + w2 * second) / div, and the weights add up to div so that flat
  // areas keep their level. A single-sample mix has w2 = 0 and its second offset on the current
  // sample, which is read but adds nothing.
  int8_t x1, y1, w1, x2, y2, w2, div;
};
constexpr Mix M1(int x, int y) { return {int8_t(x), int8_t(y), 1, 0, 0, 0, 1}; }
constexpr Mix M2(int x1, int y1, int x2, int y2) { return {int8_t(x1), int8_t(y1), 1, int8_t(x2), int8_t(y2), 1, 2}; }
constexpr Mix M4(int w1, int x1, int y1, int w2, int x2, int y2) {
  return {int8_t(x1), int8_t(y1), int8_t(w1), int8_t(x2), int8_t(y2), int8_t(w2), 4};
}
// Per direction the near pair u1, u2 one step and the far pair z1, z2 two steps along it, at
// the enlarged scale.
constexpr Mix kAlias[16][4] = {
    {M1(1, 0), M1(-1, 0), M1(2, 0), M1(-2, 0)},
    {M4(3, 1, 0, 1, 1, -1), M4(3, -1, 0, 1, -1, 1), M2(2, 0, 2, -1), M2(-2, 0, -2, 1)},
    {M2(1, 0, 1, -1), M2(-1, 0, -1, 1), M1(2, -1), M1(-2, 1)},
    {M4(1, 1, 0, 3, 1, -1), M4(1, -1, 0, 3, -1, 1), M2(2, -1, 2, -2), M2(-2, 1, -2, 2)},
    {M1(1, -1), M1(-1, 1), M1(1, -1), M1(-1, 1)},
    {M4(3, 1, -1, 1, 0, -1), M4(3, -1, 1, 1, 0, 1), M2(1, -2, 2, -2), M2(-1, 2, -2, 2)},
    {M2(1, -1, 0, -1), M2(-1, 1, 0, 1), M1(1, -2), M1(-1, 2)},
    {M4(1, 1, -1, 3, 0, -1), M4(1, -1, 1, 3, 0, 1), M2(1, -2, 0, -2), M2(-1, 2, 0, 2)},
    {M1(0, 1), M1(0, -1), M1(0, 2), M1(0, -2)},
    {M4(3, 0, 1, 1, 1, 1), M4(3, 0, -1, 1, -1, -1), M2(0, 2, 1, 2), M2(0, -2, -1, -2)},
    {M2(0, 1, 1, 1), M2(0, -1, -1, -1), M1(1, 2), M1(-1, -2)},
    {M4(1, 0, 1, 3, 1, 1), M4(1, 0, -1, 3, -1, -1), M2(1, 2, 2, 2), M2(-1, -2, -2, -2)},
    {M1(1, 1), M1(-1, -1), M1(1, 1), M1(-1, -1)},
    {M4(1, 1, 0, 3, 1, 1), M4(1, -1, 0, 3, -1, -1), M2(2, 1, 2, 2), M2(-2, -1, -2, -2)},
    {M2(1, 0, 1, 1), M2(-1, 0, -1, -1), M1(2, 1), M1(-2, -1)},
    {M4(3, 1, 0, 1, 1, 1), M4(3, -1, 0, 1, -1, -1), M2(2, 0, 2, 1), M2(-2, 0, -2, -1)},
};

// A float plane of w x h from the image allocator; empty when memory runs out.
struct FloatPlane {
  FloatPlane(int w, int h) {
    void* start;
    mem.reset(TarnholtNewAligned(uint64_t(w) * uint64_t(h) * sizeof(float), &start));
    if (mem) data = static_cast<float*>(start);
  }
  // Owns the block; data is the start reported inside it and is valid only as long as mem holds
  // it.
  std::unique_ptr<unsigned char[]> mem;
  float* data = nullptr;
};

// Levels 1..31 of the texture amplitude, each listed (32 - level) x 32 times: a uniform draw
// from the table favours the small amplitudes (a triangular distribution).
constexpr int NOISE_TABLE_SIZE = 15872;
const uint8_t* NoiseLevels() {
  // Built once, on the first call; the language makes this initialisation wait for other threads.
  // Level 1 fills 992 entries and level 31 fills 32, together 32 * 496 = 15872. The loops do not
  // check the array's end, so they and NOISE_TABLE_SIZE must change together.
  static const auto table = [] {
    std::unique_ptr<uint8_t[]> t(new uint8_t[NOISE_TABLE_SIZE]);
    int n = 0;
    for (int i = 0; i < 31; ++i) {
      for (int k = 0; k < (31 - i) * 1024 / 32; ++k) t[n++] = uint8_t(i + 1);
    }
    return t;
  }();
  return table.get();
}

}  // namespace

// The geometric mean of the centre's distances to both ends when it lies above both or below both,
// and 0 when it lies between them or equals one. With a = 100, c = 500, b = 400 the product is 400
// * 100 and the result 200. The product needs 64 bits for full-range samples.
int GetPeakValue(uint16_t a, uint16_t c, uint16_t b) {
  const int64_t product = (int64_t(c) - a) * (int64_t(c) - b);
  return product < 0 ? 0 : int(std::sqrt(double(product)));
}

// The scale for one neighbour's contribution to a block, from the factors a and b of the pixel and
// the neighbour, their values c and d, and the means e and f around each. The result is at most a
// and stays within 0.01..1. With a = b = 0.5, c = 100, d = 200 and e = f = 150, m and o are both
// 1, s is 2 and the result 0.5.
float EstimateVar(float a, float b, uint16_t c, uint16_t d, uint16_t e, uint16_t f) {
  const float r0 = 0.667f * a / (a + b);
  // Equal values would make the span below 0. The fallback depends on the factors alone; they are
  // at least 0.01, so its own division holds.
  if (c == d) return r0;
  const float span = float(int(d) - int(c));
  const float m = float(int(d) - int(e)) / span + 0.5f;
  const float o = float(int(f) - int(c)) / span + 0.5f;
  const float s = m + o * b / a;
  // A tiny or negative s would give a huge or negative scale, so the fallback is used here too.
  if (s < 0.01f) return r0;
  const float t = (b >= a ? 1.0f : 1.4f) / s;
  return std::clamp(std::min(a, t), 0.01f, 1.0f);
}

// Looks at the sample and its four direct neighbours without checking bounds, as GetMaxAround
// does: p must not lie on the plane's border.
uint16_t GetMinAround(const uint16_t* p, int nStride) {
  return std::min({p[0], p[-1], p[1], p[-nStride], p[nStride]});
}

uint16_t GetMaxAround(const uint16_t* p, int nStride) {
  return std::max({p[0], p[-1], p[1], p[-nStride], p[nStride]});
}

CX3Enlarge::CX3Enlarge() : m_nSrcWidth(0), m_nSrcHeight(0), m_nDstWidth(0), m_nDstHeight(0) {}

bool CX3Enlarge::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer) return false;
  m_nSrcWidth = int(m_pSrcImage->m_nWidth);
  m_nSrcHeight = int(m_pSrcImage->m_nHeight);
  m_nDstWidth = 3 * m_nSrcWidth;
  m_nDstHeight = 3 * m_nSrcHeight;
  return FracalX3Enlarge(m_pSrcImage, m_pDstImage);
}

// Nothing is left for tasks to do, since DoAlgorithm carries out the whole enlargement itself.
bool CX3Enlarge::DoProcess(ALGORITHM_TASK*) { return true; }

bool CX3Enlarge::FracalX3Enlarge(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  if (!pSrc || !pSrc->m_pBuffer || !pDst || pSrc == pDst) return false;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  CChannel16 plane, enlarged;
  if (!pDst->Create(3 * w, 3 * h) || !plane.Create(w, h) || !enlarged.Create(3 * w, 3 * h)) return false;
  // The map must be complete before the first channel: peak prediction, interpolation and
  // smoothing read it. It is measured on whole pixels, so the three colours follow the same
  // directions and patterns and do not drift apart at edges.
  if (!CreateDirMap(pSrc)) return false;

  for (int i = 0; i < 4; ++i) {
    // The plane is refilled on each pass because the interpolation overwrites it with the
    // predicted centres.
    if (!plane.DuplicateFrom(pSrc, i)) return false;
    if (i < 3) {
      if (!FracalX3Enlarge(&plane, &enlarged)) return false;
    } else {
      SimpleEnlarge3X(&plane, &enlarged);
    }
    uint16_t* out = reinterpret_cast<uint16_t*>(pDst->m_pBuffer) + i;
    for (uint32_t k = 0; k < pDst->m_nTotalPixel; ++k) out[size_t(k) * 4] = enlarged.m_pBuffer[k];
  }
  m_AliasCopy.Free();

  // These steps change pDst in place, so their order shows in the result. The grain comes last,
  // where neither the smoothing nor the deblurring can alter it.
  if (m_Param.bPeak && !ProcessPeakPixel(pDst)) return false;
  if (m_Param.bSmooth && !Smooth(pDst)) return false;
  if (m_Param.bShrinkLine && !ShrinkLine(pSrc, pDst)) return false;
  if (m_Param.nDeblur && !IterActDeblur(pDst)) return false;
  return m_Param.nTexture ? AddFakeTexture(pDst) : true;
}

// Each step builds on the one before: the bilinear samples fill the plane, the prediction replaces
// block centres, and the interpolation reads those centres and rewrites the inner blocks. The
// smoothing then reads from a copy, so that samples it has already changed do not feed into their
// neighbours.
bool CX3Enlarge::FracalX3Enlarge(CChannel16* pSrc, CChannel16* pDst) {
  if (!pDst->Create(3 * pSrc->m_nWidth, 3 * pSrc->m_nHeight)) return false;
  SimpleEnlarge3X(pSrc, pDst);
  if (m_Param.bPeak) PredictLocalPeak(pSrc, pDst);
  if (!CoarseInterpolate(pSrc, pDst)) return false;
  if (!m_AliasCopy.DuplicateFrom(pDst)) return false;
  AntiAliasByDir(&m_AliasCopy, pDst);
  return true;
}

void CX3Enlarge::SimpleEnlarge3X(const CChannel16* pSrc, CChannel16* pDst) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const size_t dw = pDst->m_nWidth;
  for (int y = 0; y < h; ++y) {
    const uint16_t* s = pSrc->GetBuffer(0, uint32_t(y));
    uint16_t* top = pDst->GetBuffer(0, uint32_t(3 * y));
    uint16_t* mid = top + dw;
    uint16_t* bot = mid + dw;
    const bool edgeRow = y == 0 || y == h - 1;
    for (int x = 0; x < w; ++x, top += 3, mid += 3, bot += 3) {
      const int c = s[x];
      // Border pixels lack some of the eight neighbours, so their blocks repeat the pixel.
      if (edgeRow || x == 0 || x == w - 1) {
        std::fill(top, top + 3, uint16_t(c));
        std::fill(mid, mid + 3, uint16_t(c));
        std::fill(bot, bot + 3, uint16_t(c));
        continue;
      }
      const int L = s[x - 1], R = s[x + 1], U = s[x - w], D = s[x + w];
      const int UL = s[x - w - 1], UR = s[x - w + 1], DL = s[x + w - 1], DR = s[x + w + 1];
      // The outer samples of a block lie a third of a pixel from its centre, which gives bilinear
      // weights of 2/3 and 1/3 along one axis and 4/9, 2/9, 2/9 and 1/9 at a corner. A centre of
      // 90 below an upper neighbour of 60 makes top[1] = (180 + 60) / 3 = 80. Divisions round
      // down.
      top[0] = uint16_t((4 * c + 2 * L + 2 * U + UL) / 9);
      top[1] = uint16_t((2 * c + U) / 3);
      top[2] = uint16_t((4 * c + 2 * R + 2 * U + UR) / 9);
      mid[0] = uint16_t((2 * c + L) / 3);
      mid[1] = uint16_t(c);
      mid[2] = uint16_t((2 * c + R) / 3);
      bot[0] = uint16_t((4 * c + 2 * L + 2 * D + DL) / 9);
      bot[1] = uint16_t((2 * c + D) / 3);
      bot[2] = uint16_t((4 * c + 2 * R + 2 * D + DR) / 9);
    }
  }
}

bool CX3Enlarge::CreateDirMap(const CTarnholtImage16* pSrc) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  if (!m_DirMap.Create(uint32_t(w), uint32_t(h))) return false;
  uint16_t* map = m_DirMap.m_pBuffer;
  // The passes below add and OR their parts into the words, so these must start at 0. Pixels too
  // near the border for a pass keep 0 for its part: direction 0, no cell code, no peak.
  std::fill(map, map + size_t(w) * h, uint16_t(0));
  auto P = [&](int x, int y) { return pSrc->m_pBuffer[size_t(y) * w + x]; };

  // Direction: the line of the 5 x 5 window whose samples differ least from the centre.
  struct Tap {
    uint8_t a, b;  // indices into the window, row by row
    int8_t w;
  };
  Tap taps[16][4];
  for (int d = 0; d < 16; ++d) {
    for (int k = 0; k < 4; ++k) {
      const LineTap& t = kLines[d][k];
      // Turns offsets into window indices once, ahead of the pixel loops: (-2, 1) becomes 3 * 5 +
      // 0 = 15, and the centre is 12.
      taps[d][k] = {uint8_t((t.ay + 2) * 5 + t.ax + 2), uint8_t((t.by + 2) * 5 + t.bx + 2), t.w};
    }
  }
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      CPixel16 win[25];
      for (int j = 0; j < 5; ++j) std::copy_n(&pSrc->m_pBuffer[size_t(y + j - 2) * w + x - 2], 5, win + 5 * j);
      const CPixel16 centre = win[12];
      int best = 0, minimum = NO_MINIMUM;
      for (int d = 0; d < 16; ++d) {
        // Distances are never negative: a line that already reaches the best so far loses.
        int sum = 0;
        for (const Tap& t : taps[d]) {
          sum += PxDis(t.w ? BPx(win[t.a], win[t.b], t.w) : win[t.a], centre);
          if (sum >= minimum) break;
        }
        // On a tie the lower direction stays.
        if (sum < minimum) {
          minimum = sum;
          best = d;
        }
      }
      map[size_t(y) * w + x] = uint16_t(best);
    }
  }

  // Cell code: which of the four patterns through a 2 x 2 cell is smoothest.
  for (int y = 1; y <= h - 3; ++y) {
    for (int x = 1; x <= w - 3; ++x) {
      int measures[4];
      for (int k = 0; k < 2; ++k) {
        int sum = 0;
        for (const PixelPair& p : kDiagonalPairs[k]) sum += PxDis(P(x + p.ax, y + p.ay), P(x + p.bx, y + p.by));
        measures[k] = sum / 7;
        sum = 0;
        for (const PixelPair& p : kStraightPairs[k]) sum += PxDis(P(x + p.ax, y + p.ay), P(x + p.bx, y + p.by));
        measures[k + 2] = sum / 6;
      }
      // The smoother diagonal is kept even when a straight pattern wins, because the gap filling
      // has to know which pair of samples to leave alone. Measures of 40, 30, 20 and 50 give first
      // = 1 and best = 2, so the code is 1 + 2 + 8 = 11. The code is at most 15 and lies above the
      // direction's bits, so the addition cannot disturb them.
      const int first = measures[0] <= measures[1] ? 0 : 1;
      int best = 0, minimum = NO_MINIMUM;
      for (int k = 0; k < 4; ++k) {
        if (measures[k] < minimum) {
          minimum = measures[k];
          best = k;
        }
      }
      map[size_t(y) * w + x] += uint16_t((1 + 2 * first + 4 * best) << 8);
    }
  }

  // Peak strength, scaled by the local gray range so that the same relative peak scores alike
  // in flat and in contrasty regions.
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      int g[3][3];
      int gmax = 0, gmin = 65535;
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          g[j][i] = P(x + i - 1, y + j - 1).GetGray2();
          gmax = std::max(gmax, g[j][i]);
          gmin = std::min(gmin, g[j][i]);
        }
      }
      // Nearly flat surroundings get no strength, which also keeps the range from being 0 in the
      // division below.
      if (gmax - gmin <= 500) continue;
      const uint16_t c = uint16_t(g[1][1]);
      const int s = GetPeakValue(uint16_t(g[1][0]), c, uint16_t(g[1][2])) +
                    GetPeakValue(uint16_t(g[0][1]), c, uint16_t(g[2][1])) +
                    GetPeakValue(uint16_t(g[0][0]), c, uint16_t(g[2][2])) +
                    GetPeakValue(uint16_t(g[0][2]), c, uint16_t(g[2][0]));
      // Four line peaks as high as the whole range would give 32, so the cap cuts in at just under
      // half of that. A range of 1000 with a sum of 1000 gives 8.
      const int strength = std::min(8 * s / (gmax - gmin), 15);
      map[size_t(y) * w + x] |= uint16_t(strength << PEAK_SHIFT);
    }
  }
  return true;
}

// Moves the block centre of a peak pixel further from its surroundings and leaves the other eight
// samples alone. With c = 1000, a mean of 600 over the other 24 pixels and strength 15, the centre
// becomes (1800 * 15 + 1000 * 85) / 100 = 1120. Without strength it stays at the source value.
void CX3Enlarge::PredictLocalPeak(const CChannel16* pSrc, CChannel16* pDst) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      const int s = Strength(x, y);
      if (!s) continue;
      int sum = 0;
      for (int j = -2; j <= 2; ++j) {
        const uint16_t* row = pSrc->GetBuffer(uint32_t(x), uint32_t(y + j));
        for (int i = -2; i <= 2; ++i) sum += row[i];
      }
      const int c = pSrc->Get(uint32_t(x), uint32_t(y));
      const int m = (sum - c) / 24;
      // Away from the neighbourhood's mean, by at most 30 % of the distance.
      const int e = ((c + 2 * (c - m)) * s + c * (100 - s)) / 100;
      pDst->Set(uint32_t(3 * x + 1), uint32_t(3 * y + 1), Clamp16(e));
    }
  }
}

// Tells how far the pixel is from the extreme on its side of the mean, as a share of the extreme's
// own distance: 1 at the mean, falling to the floor of 0.01 at the extreme. With centres from 100
// to 500, a mean of 300 and c = 400 the factor is 100 / 200 = 0.5. The floor matters because
// EstimateVar divides by these factors.
float CX3Enlarge::GetFracalInitVar(const uint16_t src[3][3], const uint16_t centres[3][3]) {
  int sum = 0, hi = 0, lo = 65535;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      sum += src[j][i];
      hi = std::max(hi, int(centres[j][i]));
      lo = std::min(lo, int(centres[j][i]));
    }
  }
  const int mean = sum / 9;
  const int c = src[1][1];
  if (hi == mean || lo == mean || hi == lo) return 0.01f;
  const float f = c > mean ? float(hi - c) / float(hi - mean) : float(c - lo) / float(mean - lo);
  return std::clamp(f, 0.01f, 1.0f);
}

// Answers for the pixel's corners in the order of kCorners: upper left, upper right, lower left,
// lower right. The upper left and lower right corners lie on the falling diagonal of their cells
// and the other two on the rising one, hence the alternating negation.
void CX3Enlarge::ValidPattern(int x, int y, uint8_t flags[4]) const {
  auto first = [&](int cx, int cy) { return (Word(cx, cy) & CELL_FIRST) != 0; };
  flags[0] = !first(x - 1, y - 1);
  flags[1] = first(x, y - 1);
  flags[2] = first(x - 1, y);
  flags[3] = !first(x, y);
}

// Fills a block with a scaled copy of the pixel's own neighbourhood: a sample is the centre value
// plus the matching neighbour's distance from the mean times a scale from EstimateVar. The means
// around the neighbours reach two pixels out, so x and y must stay at least 2 away from the
// borders.
void CX3Enlarge::AdjustVarAndSetValues(const uint16_t* pSrc, uint16_t* pDst, const float* pFactor, int nSrcWidth,
                                       int nDstWidth, int x, int y) const {
  auto n = [&](int i, int j) { return int(pSrc[j * nSrcWidth + i]); };
  int lo = pDst[nDstWidth + 1], hi = lo, sum = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      lo = std::min(lo, n(i, j));
      hi = std::max(hi, n(i, j));
      sum += n(i, j);
    }
  }
  const int mean = sum / 9;
  const int c0 = n(0, 0);
  uint8_t flags[4];
  ValidPattern(x, y, flags);

  auto var = [&](int i, int j) {
    int around = 0;
    for (int b = -1; b <= 1; ++b) {
      for (int a = -1; a <= 1; ++a) around += n(i + a, j + b);
    }
    return EstimateVar(pFactor[0], pFactor[j * nSrcWidth + i], uint16_t(c0), uint16_t(n(i, j)), uint16_t(mean),
                       uint16_t(around / 9));
  };
  auto set = [&](int col, int row, int i, int j, float v) {
    // With a centre of 100, a neighbour of 200, a mean of 150 and v = 0.5 the sample is 100 + 50 *
    // 0.5 = 125.
    float f = float(c0) + float(n(i, j) - mean) * v;
    f = f < 0.0f ? 0.0f : (f > 65535.0f ? 65535.0f : f);
    pDst[row * nDstWidth + col] = uint16_t(f);
  };

  const float vUp = var(0, -1), vLeft = var(-1, 0), vRight = var(1, 0), vDown = var(0, 1);
  set(1, 0, 0, -1, vUp);
  set(0, 1, -1, 0, vLeft);
  set(1, 1, 0, 0, (vLeft + vUp + vRight + vDown) / 4);
  set(2, 1, 1, 0, vRight);
  set(1, 2, 0, 1, vDown);
  // A corner whose cell's smoother diagonal crosses it is left to the gap filling.
  constexpr int8_t kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    if (flags[k]) continue;
    const int i = kCorners[k][0], j = kCorners[k][1];
    set(i + 1, j + 1, i, j, var(i, j));
  }
  // Limits the block to the range of the 3 x 3 neighbourhood, so that the added detail cannot
  // overshoot it. Corners skipped above still hold bilinear samples and are limited as well.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      uint16_t& v = pDst[row * nDstWidth + col];
      v = uint16_t(std::clamp(int(v), lo, hi));
    }
  }
}

// Rewrites the blocks in pDst from their centres and overwrites pSrc along the way, so the caller
// cannot use that plane as the source afterwards.
bool CX3Enlarge::CoarseInterpolate(CChannel16* pSrc, CChannel16* pDst) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const int dw = int(pDst->m_nWidth);
  FloatPlane factors(w, h);
  if (!factors.data) return false;
  float* F = factors.data;
  std::fill(F, F + size_t(w) * h, 0.01f);
  uint16_t* src = pSrc->m_pBuffer;
  uint16_t* dst = pDst->m_pBuffer;
  auto S = [&](int x, int y) -> uint16_t& { return src[size_t(y) * w + x]; };
  auto D = [&](int X, int Y) -> uint16_t& { return dst[size_t(Y) * dw + X]; };

  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      uint16_t n[3][3], centres[3][3];
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          n[j][i] = S(x + i - 1, y + j - 1);
          centres[j][i] = D(3 * (x + i - 1) + 1, 3 * (y + j - 1) + 1);
        }
      }
      // The factors compare the original pixels with the predicted centres, so they must be
      // finished before the next loop replaces the pixels. The blocks below read factors one pixel
      // around themselves, which stays within the range computed here.
      F[size_t(y) * w + x] = GetFracalInitVar(n, centres);
    }
  }
  // The rest of the interpolation works on the predicted peaks.
  for (int y = 0; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 1; ++x) S(x, y) = D(3 * x + 1, 3 * y + 1);
  }
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      AdjustVarAndSetValues(&S(x, y), &D(3 * x, 3 * y), F + size_t(y) * w + x, w, dw, x, y);
    }
  }

  // The four samples between the centres of a cell's pixels: the pair on the smoother diagonal
  // keeps its block values, the other pair follows the winning pattern. Only block edge
  // samples, which this never writes, are read besides the four.
  auto avg = [](int p, int q) { return uint16_t((p + q) / 2); };
  for (int y = 1; y <= h - 3; ++y) {
    for (int x = 1; x <= w - 3; ++x) {
      const uint16_t word = Word(x, y);
      const bool first = (word & CELL_FIRST) != 0;
      // (X, Y) is the lower right sample of the upper left block, so A, B, C and E are the corners
      // where four blocks meet. A and E lie on the falling diagonal, B and C on the rising one.
      const int X = 3 * x + 2, Y = 3 * y + 2;
      uint16_t& A = D(X, Y);
      uint16_t& B = D(X + 1, Y);
      uint16_t& C = D(X, Y + 1);
      uint16_t& E = D(X + 1, Y + 1);
      // A diagonal that wins overall is also the smoother of the two, so the first two cases need
      // not look at the flag. The straight cases do: with the falling diagonal smoother, A and E
      // stay and B and C are averaged along the row or column.
      switch ((word >> CELL_BEST_SHIFT) & 3) {
        case 0:
          A = avg(D(X + 1, Y - 1), D(X - 1, Y + 1));
          E = avg(D(X + 2, Y), D(X, Y + 2));
          break;
        case 1:
          B = avg(D(X, Y - 1), D(X + 2, Y + 1));
          C = avg(D(X - 1, Y), D(X + 1, Y + 2));
          break;
        case 2:
          if (first) {
            B = avg(A, D(X + 2, Y));
            C = avg(D(X - 1, Y + 1), E);
          } else {
            A = avg(D(X - 1, Y), B);
            E = avg(C, D(X + 2, Y + 1));
          }
          break;
        default:
          if (first) {
            B = avg(D(X + 1, Y - 1), E);
            C = avg(A, D(X, Y + 2));
          } else {
            A = avg(D(X, Y - 1), C);
            E = avg(B, D(X + 1, Y + 2));
          }
          break;
      }
    }
  }
  return true;
}

// Smooths along the stored direction, so that edges lose their steps without being blurred across.
// The mixes reach two samples out, and the margin of 4 keeps them inside the plane. pCopy must
// hold the same samples as pDst on entry.
void CX3Enlarge::AntiAliasByDir(const CChannel16* pCopy, CChannel16* pDst) const {
  const int W = int(pDst->m_nWidth), H = int(pDst->m_nHeight);
  const ptrdiff_t stride = W;
  // Offsets of every mix's samples for this stride.
  struct Offsets {
    ptrdiff_t o1, o2;
    int w1, w2, shift;  // the mix's divisor 1, 2 or 4 as a shift: its sums are never negative
  };
  Offsets table[16][4];
  for (int d = 0; d < 16; ++d) {
    for (int k = 0; k < 4; ++k) {
      // Halving the divisors 1, 2 and 4 happens to give the shifts 0, 1 and 2; another divisor
      // would need a different conversion.
      const Mix& m = kAlias[d][k];
      table[d][k] = {m.y1 * stride + m.x1, m.y2 * stride + m.x2, m.w1, m.w2, m.div / 2};
    }
  }
  auto mix = [](const uint16_t* q, const Offsets& o) { return (o.w1 * q[o.o1] + o.w2 * q[o.o2]) >> o.shift; };
  for (int Y = 4; Y <= H - 5; ++Y) {
    const uint16_t* row = pCopy->GetBuffer(0, uint32_t(Y));
    uint16_t* out = pDst->GetBuffer(0, uint32_t(Y));
    const bool midRow = Y % 3 == 1;
    for (int X = 4; X <= W - 5; ++X) {
      const uint16_t* q = row + X;
      const Offsets* t = table[Word(X / 3, Y / 3) & DIR_MASK];
      const int u1 = mix(q, t[0]), u2 = mix(q, t[1]);
      // The median drops a sample that sticks out from its near pair. A sample of 900 between 100
      // and 200 counts as 200, and the short form below gives (400 + 100 + 200) / 4 = 175.
      const int m = Median(q[0], uint16_t(u1), uint16_t(u2));
      // The five samples on a block's middle row or column use the near pair; the four corners
      // also take in the far pair.
      if (midRow || X % 3 == 1) {
        out[X] = uint16_t((2 * m + u1 + u2) / 4);
      } else {
        out[X] = uint16_t((2 * m + u1 + u2 + mix(q, t[2]) + mix(q, t[3])) / 6);
      }
    }
  }
}

// Softens the step between a sharpened block centre and its surroundings in proportion to the peak
// strength. It needs the direction map of the same picture and refuses one of another size. The
// blur reads from a copy, so the order of the blocks does not matter, and alpha stays as it was.
bool CX3Enlarge::ProcessPeakPixel(CTarnholtImage16* pDst) const {
  const int w = int(m_DirMap.m_nWidth), h = int(m_DirMap.m_nHeight);
  if (!m_DirMap.m_pBuffer || int(pDst->m_nWidth) != 3 * w || int(pDst->m_nHeight) != 3 * h) return false;
  CTarnholtImage16 copy;
  if (!copy.DuplicateFrom(pDst)) return false;
  const int dw = int(pDst->m_nWidth);
  constexpr int kBinomial[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      const int s = Strength(x, y);
      if (!s) continue;
      // The ring of the block around its untouched centre blends toward the blurred ring.
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
          if (!i && !j) continue;
          const int X = 3 * x + 1 + i, Y = 3 * y + 1 + j;
          int b = 0, g = 0, r = 0;
          for (int v = -1; v <= 1; ++v) {
            const CPixel16* p = copy.GetBuffer(uint32_t(X), uint32_t(Y + v));
            for (int u = -1; u <= 1; ++u) {
              const int k = kBinomial[v + 1][u + 1];
              b += k * p[u].b;
              g += k * p[u].g;
              r += k * p[u].r;
            }
          }
          const CPixel16 c = copy.m_pBuffer[size_t(Y) * dw + X];
          CPixel16& out = pDst->m_pBuffer[size_t(Y) * dw + X];
          // The binomial weights add up to 16 and the strength counts in fifteenths. At strength 5
          // a sample of 900 with a blurred value of 300 becomes (900 * 10 + 300 * 5) / 15 = 700;
          // at 15 the blurred value replaces it.
          out.b = uint16_t((c.b * (15 - s) + b / 16 * s) / 15);
          out.g = uint16_t((c.g * (15 - s) + g / 16 * s) / 15);
          out.r = uint16_t((c.r * (15 - s) + r / 16 * s) / 15);
        }
      }
    }
  }
  return true;
}

bool CX3Enlarge::Smooth(CTarnholtImage16* pDst) {
  CTarnholtImage16 copy;
  if (!copy.DuplicateFrom(pDst)) return false;
  // The weights add up to the 12 passed with them, so even areas keep their level.
  int kernel[9] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
  CPatternProcess pattern;
  pattern.SetPattern(kernel, 12, 3, 3, 1, 1);
  pattern.Apply(&copy, pDst, 0, -1);
  return true;
}

// Rates the 9 x 9 surroundings of each pixel: well above 128 where a few bright pixels stand on a
// dark ground, well below where a few dark ones stand on a bright ground. pGray is used up, since
// the blur writes its result there before it is copied back to pMap.
bool BuildCenterMap(CChannel8* pGray, CChannel8* pMap) {
  const int w = int(pGray->m_nWidth), h = int(pGray->m_nHeight);
  if (!pMap->Create(uint32_t(w), uint32_t(h))) return false;
  std::fill(pMap->m_pBuffer, pMap->m_pBuffer + pMap->m_nTotalPixel, uint8_t(128));
  for (int y = 4; y <= h - 5; ++y) {
    for (int x = 4; x <= w - 5; ++x) {
      int sum = 0, lo = 255, hi = 0;
      for (int j = -4; j <= 4; ++j) {
        const uint8_t* row = pGray->GetBuffer(uint32_t(x), uint32_t(y + j));
        for (int i = -4; i <= 4; ++i) {
          sum += row[i];
          lo = std::min(lo, int(row[i]));
          hi = std::max(hi, int(row[i]));
        }
      }
      // A flat window has no line, so it keeps the neutral 128, like the four border rows and
      // columns.
      if (lo == hi) continue;
      // Below and above a threshold halfway between the window's mean and its mid-range: a thin
      // bright line leaves most of the window below it.
      const int t = (sum / 81 + (hi + lo) / 2) / 2;
      int below = 0, above = 0;
      for (int j = -4; j <= 4; ++j) {
        const uint8_t* row = pGray->GetBuffer(uint32_t(x), uint32_t(y + j));
        for (int i = -4; i <= 4; ++i) {
          below += row[i] < t;
          above += row[i] > t;
        }
      }
      // A bright column of 180 on 0 has the mean 20 and the mid-range 90, so t = 55. Then 72
      // pixels lie below and 9 above, both terms are 226, and so is the map value.
      pMap->Set(uint32_t(x), uint32_t(y), uint8_t((below * 255 / 81 + (81 - above) * 255 / 81) / 2));
    }
  }
  CGaussBlur blur;
  return blur.GaussBlurMask(pMap, pGray, 1.0) && pMap->DuplicateFrom(pGray);
}

LINE_WEIGHTS LineShrinkWeights(int nCentre) {
  static const auto table = [] {
    std::array<int, 256> t;
    for (int i = 0; i < 256; ++i) t[size_t(i)] = int(200.0 * std::pow(i / 256.0, 1.5));
    return t;
  }();
  // A blurred map value of 0 would reach one past the table.
  const int i = std::min(2 * std::abs(nCentre - 128), 255);
  const int pull = table[size_t(i)];
  // The sample's own weight is at least 1, so the sum of the weights cannot be 0. A map value of
  // 226 gives i = 196, a pull of 133 and an own weight of 60; the neutral 128 gives no pull and
  // leaves the sample as it is.
  return nCentre > 128 ? LINE_WEIGHTS{pull, 256 - i, 0} : LINE_WEIGHTS{0, 256 - i, pull};
}

// Thins lines by moving samples toward the darkest or brightest of their direct neighbours. The
// map has the source's size, so the nine samples of a block share one set of weights. Leaving out
// the outermost source pixels keeps the neighbour reads inside the enlarged plane.
bool CX3Enlarge::ShrinkLine(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) const {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight), w2 = int(pDst->m_nWidth);
  TARNHOLT_ASSERT(w2 == w * 3);
  if (w2 != 3 * w || int(pDst->m_nHeight) != 3 * h) return false;
  CChannel8 map;
  {
    CChannel8 gray;
    if (!pSrc->BuildGrayChannel(&gray) || !BuildCenterMap(&gray, &map)) return false;
  }
  CChannel16 plane;
  for (int channel = 0; channel < 3; ++channel) {
    // Minimum and maximum are taken from this copy of the channel; read from pDst they would
    // include samples already thinned, and lines would shrink further in the direction of the
    // scan.
    if (!plane.DuplicateFrom(pDst, channel)) return false;
    uint16_t* out = reinterpret_cast<uint16_t*>(pDst->m_pBuffer) + channel;
    for (int y = 1; y <= h - 2; ++y) {
      for (int x = 1; x <= w - 2; ++x) {
        const LINE_WEIGHTS weights = LineShrinkWeights(map.Get(uint32_t(x), uint32_t(y)));
        const int total = weights.nMin + weights.nOwn + weights.nMax;
        for (int Y = 3 * y; Y < 3 * y + 3; ++Y) {
          for (int X = 3 * x; X < 3 * x + 3; ++X) {
            const uint16_t* p = plane.GetBuffer(uint32_t(X), uint32_t(Y));
            const int v =
                (GetMinAround(p, w2) * weights.nMin + p[0] * weights.nOwn + GetMaxAround(p, w2) * weights.nMax) / total;
            out[(size_t(Y) * w2 + X) * 4] = uint16_t(v);
          }
        }
      }
    }
  }
  return true;
}

bool CX3Enlarge::IterActDeblur(CTarnholtImage16* pDst) const {
  CTarnholtImage16 copy;
  if (!copy.DuplicateFrom(pDst)) return false;
  // The 25 weights add up to 65, the divisor below, so the two must change together.
  int kernel[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};
  CIterAntiBlur::_PARAM_ param;
  param.pPattern = kernel;
  param.nPatternWidth = 5;
  param.nPatternHeight = 5;
  param.nOffsetX = 2;
  param.nOffsetY = 2;
  param.nDivisor = 65;
  // The division drops the remainder: settings from 1 to 29 still run the deblurring, with a
  // strength of 0.
  param.nStrength = m_Param.nDeblur / 30;
  param.bSplit = 0;
  param.nRingMode = 2;
  CIterAntiBlur deblur;
  return deblur.RunSynchronously(&copy, pDst, &param);
}

void CX3Enlarge::CreateNoisePlane(CChannel16* pNoise) const {
  // Each row draws from a generator of its own, seeded from the run's seed and the row's place
  // in the whole enlargement, so that a band gives the rows the whole image would.
  const uint8_t* levels = NoiseLevels();
  const int64_t scale = int64_t(m_Param.nTexture) * 10;
  for (uint32_t y = 0; y < pNoise->m_nHeight; ++y) {
    CTarnholtRandom random(CTarnholtRandom::PartSeed(m_nTextureSeed, int64_t(m_nTextureRow) + y));
    uint16_t* out = pNoise->m_pBuffer + size_t(y) * pNoise->m_nWidth;
    for (uint32_t x = 0; x < pNoise->m_nWidth; ++x) {
      // A sample takes two draws, level first and then sign. Adding, dropping or swapping a draw
      // changes the grain that a given seed produces.
      const int level = levels[random.Rand() % NOISE_TABLE_SIZE];
      const bool up = random.Rand() % 2 == 1;
      // With nTexture = 30 the scale is 300, so level 6 gives 60 and the stored value is 32708 or
      // 32828. The plane is centred on 32768 because its samples are unsigned.
      const int64_t amplitude = level * scale / 30;
      out[x] = uint16_t(std::clamp<int64_t>(up ? 32768 + amplitude : 32768 - amplitude, 0, 65535));
    }
  }
}

// Adds the grain to one word of the pixel while the picture is in YUV, so a pixel gets a single
// offset instead of separate ones for red, green and blue. The noise plane is allocated before the
// conversion, so a failure leaves the picture in RGB.
bool CX3Enlarge::AddFakeTexture(CTarnholtImage16* pDst) const {
  CChannel16 noise;
  if (!noise.Create(pDst->m_nWidth, pDst->m_nHeight)) return false;
  CreateNoisePlane(&noise);
  pDst->ToYUV();
  for (uint32_t k = 0; k < pDst->m_nTotalPixel; ++k) {
    CPixel16& p = pDst->m_pBuffer[k];
    // Taking away 32768 turns the stored value back into a signed offset; the clamp stops very
    // dark and very bright samples from wrapping round.
    p.r = Clamp16(int(p.r) + int(noise.m_pBuffer[k]) - 32768);
  }
  pDst->ToRGB();
  return true;
}
