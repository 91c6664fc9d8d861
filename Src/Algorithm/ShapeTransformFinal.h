#pragma once
// What the files of the shape transform's final run share: the integer pixel reads, the pixel
// that four bilinear reads make, the position tables and a row's edge lines as plain numbers,
// and the kernels one of them calls in another.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "DoubleLanes.h"
#include "ShapeTransform.h"

// Saturates to the range the integer pixel reads can take.
inline int PixelIndex(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : INT_MIN / 2; }

// A bilinear read's source coordinate v on a side of size pixels, in 256ths: the whole pixel
// truncated and held to 0 .. size - 2 (a side one pixel long uses its one pixel for both
// neighbours), the fraction that of the coordinate before holding.
uint32_t HeldPosition(double v, int size);

// The final run's pixel: the mean of four bilinear reads, each FixedBilinear's integer steps,
// every component at once. The 16-bit components go offset by 2^15 into signed pairs, so that
// one multiply-add of a pixel pair takes both weights ((256 - f) + f = 256 keeps the offset at
// 2^23, which the shift by 8 turns back into 2^15); the four reads add up offset, and the
// offset goes again when the mean is packed.
class CFinalPixel {
 public:
  CFinalPixel(const CTarnholtImage16* pSrc)
      : m_pPixels(pSrc->m_pBuffer), m_nStride(pSrc->m_nWidth), m_nLastX(pSrc->m_nWidth - 1),
        m_nLastY(pSrc->m_nHeight - 1) {}
  // A read at (qx, qy) in 256ths, held as HeldPosition holds them; kOutside for transparent.
  // kOpen marks a sample whose position is yet to be found.
  static constexpr uint32_t kOutside = UINT32_MAX, kOpen = UINT32_MAX - 1;
  // Inlined into the pixel loop, so that the sum stays in a register from read to read.
  [[gnu::always_inline]] void Add(uint32_t qx, uint32_t qy) {
    if (qx == kOutside) {
      m_sum = _mm_add_epi32(m_sum, _mm_set1_epi32(-32768));
      return;
    }
    const uint32_t ix = qx >> 8, iy = qy >> 8;
    const uint32_t ix2 = std::min(ix + 1, m_nLastX), iy2 = std::min(iy + 1, m_nLastY);
    const __m128i across = Weights(qx & 255);
    const auto row = [&](uint32_t y) {
      const CPixel16* p = m_pPixels + size_t(y) * m_nStride;
      const __m128i pair = _mm_unpacklo_epi16(Load(p + ix), Load(p + ix2));  // the two pixels' components interleaved
      return _mm_srai_epi32(_mm_madd_epi16(_mm_xor_si128(pair, Flip()), across), 8);
    };
    const __m128i both = _mm_packs_epi32(row(iy), row(iy2));
    const __m128i down = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
    m_sum = _mm_add_epi32(m_sum, _mm_srai_epi32(_mm_madd_epi16(down, Weights(qy & 255)), 8));
  }
  // The mean of the four reads added since the last one, for the next.
  [[gnu::always_inline]] CPixel16 Take() {
    const __m128i mean = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(m_sum, 2), m_sum), Flip());
    m_sum = _mm_setzero_si128();
    CPixel16 out;
    const uint64_t bits = uint64_t(_mm_cvtsi128_si64(mean));
    std::memcpy(static_cast<void*>(&out), &bits, sizeof(out));
    return out;
  }

 private:
  static __m128i Flip() { return _mm_set1_epi16(int16_t(0x8000)); }
  static __m128i Load(const CPixel16* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static __m128i Weights(uint32_t f) { return _mm_set1_epi32(int32_t(f << 16 | (256 - f))); }
  const CPixel16* m_pPixels;
  size_t m_nStride;
  uint32_t m_nLastX, m_nLastY;
  __m128i m_sum = _mm_setzero_si128();
};

// The most samples a row's run has: two a pixel of CShapeTransform::kFinalRun.
constexpr uint32_t kRunSamples = 256;

// A row's pixels from its samples as CFinalPixel makes them (ShapeTransformPixels.cpp).
__attribute__((target("avx2"))) void FinalPixelsAVX2(const CTarnholtImage16* pSrc, const uint32_t* upperX,
                                                      const uint32_t* upperY, const uint32_t* lowerX,
                                                      const uint32_t* lowerY, uint32_t n, CPixel16* out);

// The position tables. A direction's source position depends on a sample only through one
// number t: by angle, the slope n.w / b.w of the sample's offset w from the vanishing point,
// b a direction through the middle of the target as seen from there and n = b turned a quarter;
// by distance, the fraction between the two edges itself. The table holds the position in 256ths
// at t = t0, t0 + step, ... (step a power of two, so that every node is exact) and, per cell,
// a bound on how far the straight line between its two nodes can lie from the position the
// exact rule computes for any t in it: the line's distance from the curve (a step squared over 8
// times the bound on its second derivative), the nodes' own rounding, the rounding by which the
// exact rule's arithmetic strays from the curve (its law of cosines, arc cosine and power), and
// that of a sample's t and of the interpolation. Where that bound keeps the interpolated
// position inside one 256th, that 256th is the exact rule's.
struct SHAPE_CELL {
  double q;   // the position at the cell's first node, in 256ths of a pixel
  double dq;  // to its second node
  double e;   // the bound; kShapeNoBound where the cell cannot tell
  double curve;  // a bound on the position's second derivative in t over the cell (may be infinite)
};
constexpr double kShapeNoBound = 1e30;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// The largest of a block's cells' bounds, curve bounds and steps in size.
struct SHAPE_BLOCK {
  double e = 0, curve = 0, dq = 0;
};
constexpr int64_t kBlockCells = 16;

struct SHAPE_TABLE {
  bool bAngle = false;
  double vx = 0, vy = 0;  // by angle: the vanishing point
  double bx = 0, by = 0;  // by angle: the middle direction
  int near = 0, far = 0;  // by distance: the edges the fraction runs from and to
  // By distance at power 1: the source side, which the fraction is multiplied by exactly as the
  // rule does (its power leaves the fraction as it is); no cells.
  double linear = 0;
  double t0 = 0, scale = 0;  // cell k runs from t0 + k / scale to t0 + (k + 1) / scale
  std::vector<SHAPE_CELL> cells;
  std::vector<SHAPE_BLOCK> blocks;  // block b: the largest bounds and steps of cells kBlockCells b onwards
};

struct CShapeTransform::_TABLES_ {
  SHAPE_TABLE u, v;
  double logAngleU = 0, logAngleV = 0;  // ln of each direction's angle span, where it goes by angle
};

// What the final run's samples along one row need, as plain numbers.
struct FINAL_ROW {
  double a[4], by[4], c[4], scale[4];  // the edge lines top, right, bottom, left
  struct AXIS {
    bool bAngle;                      // by the angle measure about a vanishing point, else by distance
    int near, far;                    // the edges its fraction by distance runs from and to
    double vx, vy2, rx, ry2, refDist;  // the vanishing point, the reference corner: x, squared row offset
    double logAngle, power, size;      // ln of the angle span, the power, the source's side
    double fixed;                      // the position (in 256ths) all along the row, or NaN where it changes
  } u, v;
};

// The signed distance of x on the row from edge line e, as CShapeTransform::LineDistance takes it.
[[gnu::always_inline]] inline void EdgeDistance(const FINAL_ROW& row, int e, const DV& x, DV& d) {
  d = (row.a[e] * x + row.by[e] + row.c[e]) * row.scale[e];
}

// Samples at x = xs[0 .. count - 1] (count a multiple of kLanes), all inside the target: each
// direction's g and source position (ShapeTransformSeries.cpp).
void SeriesSamples(const FINAL_ROW& row, const double* xs, uint32_t count, double* gU, double* gV, double* posU,
                   double* posV);
