/*
 * Finds where the pixels of a reference photo lie in a second photo of the same size, as an affine
 * map held in m_MapData.m_Map. DoAlgorithm checks the pair, tries the block matching of
 * BuildMarchMap and turns to FitTranslation when that fails. BuildMarchMap runs itself once on
 * reduced copies, then prepares the YUV copies, searches block by block with MarchBlock and
 * gathers the matches in m_rgNodes. SelectNodeByMap sorts those nodes and sets m_nUseNodes, and
 * CaculateMatrix fits the first m_nUseNodes of them, so the two must run in that order. MarchBlock
 * relies on the planes and window means of PrepareChannel and on m_nBlockSize.
 */
#include "ShakeMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Resample.h"
#include "TarnholtAssert.h"
#include "WindowMean.h"

// The U and V differences are added, not tested apart: 8 in U and 8 in V make 16 and pass, while
// 17 in U alone fails.
bool UVMarch(int uRef, int vRef, int uCand, int vCand) {
  return std::abs(uRef - uCand) + std::abs(vRef - vCand) <= CShakeMap::CHROMA_TOLERANCE;
}

bool CShakeMapData::Create(int w, int h, int nBlockSize) {
  if (nBlockSize <= 0 || w <= 0 || h <= 0) return false;
  // This early return leaves m_Map and the old cells alone. A change of size or block goes through
  // Free, which also drops the map, so a caller that still wants the old map must copy it first.
  if (m_Grid.m_pBuffer && w == m_nWidth && h == m_nHeight && nBlockSize == m_nBlockSize) return true;
  Free();
  m_nBlockSize = nBlockSize;
  // Whole blocks only: a strip narrower than a block at the right or bottom edge belongs to no
  // cell.
  m_nCols = w / nBlockSize;
  m_nRows = h / nBlockSize;
  if (!m_Grid.Create(uint32_t(m_nCols), uint32_t(m_nRows))) {
    Free();
    return false;
  }
  m_nWidth = w;
  m_nHeight = h;
  return true;
}

void CShakeMapData::Free() {
  m_Grid.Free();
  m_Map = SHAKE_MAP();
  m_Map.m_bValid = false;
  m_nCols = m_nRows = m_nBlockSize = m_nWidth = m_nHeight = 0;
}

// Takes the smallest scale that brings the longer side to 640 or less. For 4000 x 3000 that is 7
// (4000 / 6 = 666, 4000 / 7 = 571), so blocks are 56 pixels, the radius 320, the guess radius 4,
// the step 2 and the grid 71 x 53. The reduced copy, 571 x 428, gets scale 1 when planned in its
// turn, which ends the recursion in BuildMarchMap.
CShakeMap::MARCH_LEVEL CShakeMap::PlanLevel(int w, int h, bool bKeepOnFailure) {
  const int L = std::max(w, h);
  int i = 1;
  while (L / i > COARSE_LONG_SIDE) ++i;
  MARCH_LEVEL level;
  level.nScale = i;
  level.nBlockSize = 8 * i;
  level.nRadius = bKeepOnFailure ? 1 : std::max(2, L * 8 / 100);
  // A whole-pixel coarse offset can be half a coarse pixel out, which is i / 2 pixels here; one
  // more pixel gives some slack.
  level.nGuessRadius = i / 2 + 1;
  level.nStep = std::min(3, std::max(1, level.nBlockSize / 20));
  level.nCols = w / level.nBlockSize;
  level.nRows = h / level.nBlockSize;
  return level;
}

bool CShakeMap::DoAlgorithm() {
  if (!m_pParam) return false;
  // The cast is unchecked, so m_pParam must point to a SHAKE_MAP_PARAM. The helpers read m_Param,
  // which therefore has to be filled before any of them runs.
  m_Param = *static_cast<const SHAKE_MAP_PARAM*>(m_pParam);
  const CTarnholtImage8* ref = m_Param.m_pReference;
  const CTarnholtImage8* img = m_Param.m_pImage;
  if (!ref || !img || !ref->m_pBuffer || !img->m_pBuffer) return false;
  if (ref->m_nWidth < uint32_t(MIN_REFERENCE_SIDE) || ref->m_nHeight < uint32_t(MIN_REFERENCE_SIDE)) return false;
  if (img->m_nWidth != ref->m_nWidth || img->m_nHeight != ref->m_nHeight) return false;
  // Copied before any matching, because BuildMarchMap may reset or overwrite the map and still
  // fail. On an object that has not run yet this is the identity.
  const SHAKE_MAP kept = m_MapData.m_Map;
  if (NearlyIdentical(*ref, *img)) {
    m_MapData.m_Map = SHAKE_MAP();
    SetProgress(100);
    return true;
  }
  // FitTranslation runs only after the blocks fail, and it replaces whatever map they left behind.
  if (BuildMarchMap(ref, img, true) || FitTranslation(*ref, *img)) {
    SetProgress(100);
    return true;
  }
  // On this path the earlier map is not put back, so m_Map has no meaning after a false return.
  if (!m_Param.m_bKeepOnFailure) return false;
  m_MapData.m_Map = kept;
  return true;
}

bool CShakeMap::NearlyIdentical(const CTarnholtImage8& a, const CTarnholtImage8& b) {
  int64_t sum = 0;
  // Both buffers are walked with a's pixel count, so the sizes must agree; DoAlgorithm checks that
  // first. The sum is compared with the limit times the count, which spares a division and makes
  // an empty image not identical.
  for (uint32_t i = 0; i < a.m_nTotalPixel; ++i) sum += std::abs(a.m_pBuffer[i].GetGray2() - b.m_pBuffer[i].GetGray2());
  return double(sum) < NEAR_IDENTICAL * double(a.m_nTotalPixel);
}

namespace {

// A grey plane, of a photo or halved from a larger plane.
struct GREY_PLANE {
  // GreyOf and Halved fill this struct with brace lists, so the order w, h, v matters. Rows follow
  // each other without padding.
  int w = 0, h = 0;
  std::vector<uint8_t> v;
  const uint8_t* Row(int y) const { return v.data() + size_t(y) * size_t(w); }
};

GREY_PLANE GreyOf(const CTarnholtImage8& image) {
  GREY_PLANE plane{int(image.m_nWidth), int(image.m_nHeight), std::vector<uint8_t>(image.m_nTotalPixel)};
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) plane.v[i] = uint8_t(image.m_pBuffer[i].GetGray2());
  return plane;
}

// Means of 2 x 2 pixels: the noise halves with every level.
GREY_PLANE Halved(const GREY_PLANE& p) {
  // An odd last row or column is dropped. Both photos have one size, so their halvings keep equal
  // sizes too.
  GREY_PLANE half{p.w / 2, p.h / 2, {}};
  half.v.resize(size_t(half.w) * size_t(half.h));
  for (int y = 0; y < half.h; ++y) {
    const uint8_t* a = p.Row(2 * y);
    const uint8_t* b = p.Row(2 * y + 1);
    uint8_t* out = half.v.data() + size_t(y) * size_t(half.w);
    // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42 and give 11, where plain division
    // would give 10 and darken the plane a little at each halving.
    for (int x = 0; x < half.w; ++x) out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
  }
  return half;
}

// The normalised correlation of ref with img read (dx, dy) further, over their overlap; -1 when
// either side is flat there.
double ShiftScore(const GREY_PLANE& ref, const GREY_PLANE& img, int dx, int dy) {
  // The limits keep both x and x + dx inside planes of equal size. With a width of 100, dx = 5
  // reads x from 0 to 94 and dx = -3 reads x from 3 to 99.
  const int x0 = std::max(0, -dx), x1 = std::min(ref.w, ref.w - dx);
  const int y0 = std::max(0, -dy), y1 = std::min(ref.h, ref.h - dy);
  if (x1 <= x0 || y1 <= y0) return -1;
  int64_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* a = ref.Row(y);
    const uint8_t* b = img.Row(y + dy) + dx;
    int64_t ra = 0, rb = 0, raa = 0, rbb = 0, rab = 0;
    for (int x = x0; x < x1; ++x) {
      const int va = a[x], vb = b[x];
      ra += va;
      rb += vb;
      raa += va * va;
      rbb += vb * vb;
      rab += va * vb;
    }
    sa += ra;
    sb += rb;
    saa += raa;
    sbb += rbb;
    sab += rab;
  }
  const double n = double(x1 - x0) * double(y1 - y0);
  // These are the variances times n. The covariance in the quotient below carries the same factor,
  // so it cancels.
  const double va = double(saa) - double(sa) * double(sa) / n, vb = double(sbb) - double(sb) * double(sb) / n;
  if (va <= 0 || vb <= 0) return -1;
  return (double(sab) - double(sa) * double(sb) / n) / std::sqrt(va * vb);
}

}  // namespace

// Depends on m_Param for the search radius, so the record must be copied first. It writes the map
// only on success.
bool CShakeMap::FitTranslation(const CTarnholtImage8& ref, const CTarnholtImage8& img) {
  const int radius = PlanLevel(int(ref.m_nWidth), int(ref.m_nHeight), m_Param.m_bKeepOnFailure).nRadius;
  std::vector<GREY_PLANE> refs{GreyOf(ref)}, imgs{GreyOf(img)};
  while (std::max(refs.back().w, refs.back().h) > SHIFT_TOP_SIDE) {
    refs.push_back(Halved(refs.back()));
    imgs.push_back(Halved(imgs.back()));
  }
  // A full search on the smallest level, then one pixel around the doubled shift on each larger.
  int bx = 0, by = 0;
  double best = -1;
  for (size_t level = refs.size(); level-- > 0;) {
    const int scale = 1 << level;
    // Rounded up, so that the reduced search reaches at least as far as the radius. For a longer
    // side of 4000 the top level is 250 pixels long at scale 16, and a radius of 320 becomes 20.
    const int limit = (radius + scale - 1) / scale;
    const bool top = level + 1 == refs.size();
    // The centre is copied out before the loops because they overwrite bx and by. Twice the
    // previous shift passes this level's limit by at most one, so the clamped range below still
    // holds a candidate.
    const int cx = top ? 0 : 2 * bx, cy = top ? 0 : 2 * by, reach = top ? limit : 1;
    // Scores of different levels are not comparable, so each level starts afresh; the value tested
    // after the loop is that of the full-size level.
    best = -1;
    for (int dy = std::max(cy - reach, -limit); dy <= std::min(cy + reach, limit); ++dy) {
      for (int dx = std::max(cx - reach, -limit); dx <= std::min(cx + reach, limit); ++dx) {
        const double score = ShiftScore(refs[level], imgs[level], dx, dy);
        if (score > best) {
          best = score;
          bx = dx;
          by = dy;
        }
      }
    }
  }
  if (!(best > MIN_SCORE)) return false;
  m_MapData.m_Map = SHAKE_MAP();
  // ShiftScore compares reference x with photo x + dx, so the shift enters the map with its sign
  // unchanged.
  m_MapData.m_Map.m_dX0 = bx;
  m_MapData.m_Map.m_dY0 = by;
  return true;
}

bool CShakeMap::BuildMarchMap(const CTarnholtImage8* ref, const CTarnholtImage8* img, bool bProgress) {
  // SelectNodeByMap reads the size through this pointer in later runs as well, so the first
  // reference has to stay alive as long as the object is used, and later references should have
  // its size.
  if (!m_pReference) {
    m_pReference = ref;
    m_pImage = img;
  }
  const int W = int(ref->m_nWidth), H = int(ref->m_nHeight);
  const MARCH_LEVEL level = PlanLevel(W, H, m_Param.m_bKeepOnFailure);
  const int i = level.nScale;
  const bool bCoarse = i > 1;

  // The coarse level matches the reduced photos with a full search; its offsets, scaled up,
  // are where this level looks.
  CShakeMap coarse;
  SHAKE_MAP start;
  if (bCoarse) {
    CTarnholtImage8 smallRef, smallImg;
    if (!FastSubSampleResize(ref, &smallRef, W / i, H / i, i, Rect()) ||
        !FastSubSampleResize(img, &smallImg, W / i, H / i, i, Rect()))
      return false;
    // The coarse object needs the record for its search radius and its brightness tolerance.
    coarse.m_Param = m_Param;
    if (!coarse.BuildMarchMap(&smallRef, &smallImg, false)) return false;
    start = coarse.m_MapData.m_Map;
    // Only the offsets grow with the image; the slopes are ratios and stay. At scale 7, x' = 1.01
    // x + 3 becomes x' = 1.01 x + 21.
    start.m_dX0 *= i;
    start.m_dY0 *= i;
  }
  if (bProgress) SetProgress(50);

  const int B = level.nBlockSize;
  m_nBlockSize = B;
  // Both calls must precede the block loop: the first supplies the planes and the means over B x B
  // windows, the second the cells.
  if (!PrepareChannel(ref, img, B) || !m_MapData.Create(W, H, B)) return false;
  m_rgNodes.clear();
  const int nCols = m_MapData.m_nCols, nRows = m_MapData.m_nRows;
  // The grids agree because dividing by i and then by 8, both rounding down, equals dividing by 8
  // i. A width of 4000 at scale 7 gives 571 / 8 = 71 and 4000 / 56 = 71, so a cell and its guide
  // share their indices.
  TARNHOLT_ASSERT(!bCoarse || (coarse.m_MapData.m_nCols == nCols && coarse.m_MapData.m_nRows == nRows));
  for (int j = 0; j < nRows; ++j) {
    for (int k = 0; k < nCols; ++k) {
      CShakeMapData::MAP_RECT* cell = m_MapData.Cell(k, j);
      cell->m_rc = Rect(k * B, j * B, B, B);
      cell->m_nStatus = CShakeMapData::UNMATCHED;
      if (!bCoarse) {
        MarchBlock(cell, nullptr, level.nRadius, MIN_SCORE, 1);
      } else {
        const CShakeMapData::MAP_RECT* guide = coarse.m_MapData.Cell(k, j);
        // Without a coarse match there is nothing to search around, so the cell stays UNMATCHED
        // and adds no node.
        if (guide->m_nStatus != CShakeMapData::MATCHED) continue;
        // For column 10 with B = 56 and i = 7, a coarse offset of -3 gives 560 - 21 = 539, and a
        // guess radius of 4 then tries 535 to 543. A guess outside the photo is allowed, since
        // MarchBlock clamps the range.
        const Point guess(int(k * B + guide->m_dX * i + 0.5), int(j * B + guide->m_dY * i + 0.5));
        MarchBlock(cell, &guess, level.nGuessRadius, MIN_SCORE, level.nStep);
      }
      if (cell->m_nStatus == CShakeMapData::MATCHED) {
        MAP_NODE node;
        node.m_nCol = k;
        node.m_nRow = j;
        node.m_rc = cell->m_rc;
        // MarchBlock stores differences of whole positions, so the cast loses nothing.
        node.m_nDX = int(cell->m_dX);
        node.m_nDY = int(cell->m_dY);
        node.m_dScore = cell->m_dScore;
        m_rgNodes.push_back(node);
      }
    }
  }
  if (bProgress) SetProgress(90);

  if (m_rgNodes.empty()) return false;
  const int n = int(m_rgNodes.size());
  m_nUseNodes = n;
  if (!bCoarse) {
    // The coarse level has no earlier map, so its first fit takes all the nodes. The full-size
    // level starts from the scaled coarse map instead.
    if (!CaculateMatrix(nCols, nRows)) return false;
  } else {
    m_MapData.m_Map = start;
  }
  // Refit twice on the half of the blocks that agree best with the map so far: blocks on
  // moving things or repeated patterns fall away.
  for (int pass = 0; pass < 2; ++pass) {
    // The count comes from all n nodes in both passes, and all of them are scored again, so a
    // block dropped in the first pass can return in the second. A fit needs a row and a column of
    // four nodes each, at least seven together, so fewer than 14 matches cannot succeed.
    SelectNodeByMap(n / 2);
    if (!CaculateMatrix(nCols, nRows)) return false;
  }
  // Create may have gone through Free, which marks the map not valid, and CaculateMatrix leaves
  // the flag alone, so it is set here once both fits have succeeded.
  m_MapData.m_Map.m_bValid = true;
  return true;
}

bool CShakeMap::PrepareChannel(const CTarnholtImage8* ref, const CTarnholtImage8* img, int n) {
  // The conversion and the alpha writes below fall on these working copies, not on the caller's
  // photos.
  if (n <= 0 || !m_RefYUV.DuplicateFrom(ref) || !m_ImageYUV.DuplicateFrom(img)) return false;
  m_RefYUV.ToYUV();
  m_ImageYUV.ToYUV();
  m_ImageY.resize(m_ImageYUV.m_nTotalPixel);
  for (uint32_t i = 0; i < m_ImageYUV.m_nTotalPixel; ++i) m_ImageY[i] = m_ImageYUV.m_pBuffer[i].r;
  // The mean Y goes into alpha, which the sums never read.
  return WindowMeans(
      int(m_ImageYUV.m_nWidth), int(m_ImageYUV.m_nHeight), n,
      [&](int x, int y) { return m_ImageYUV.GetBuffer(uint32_t(x), uint32_t(y))->r; },
      [&](int x, int y, uint64_t mean) { m_ImageYUV.GetBuffer(uint32_t(x), uint32_t(y))->a = uint8_t(mean); });
}

namespace {

// The sums over one candidate block of the other photo's Y (c), every step-th pixel of every
// step-th row, that the correlation with the reference's samples needs.
struct CANDIDATE_SUMS {
  // c is the sum of the candidate's samples, cc the sum of their squares and refC the sum of their
  // products with the reference's samples at the same places.
  int64_t c = 0, cc = 0, refC = 0;
};

#if defined(__SSE2__)
// Eight bytes as 16-bit lanes.
inline __m128i EightBytes(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Adds the swapped halves, then the swapped neighbours: 1, 2, 3, 4 becomes 4, 6, 4, 6 and then 10
// in each lane. The total must fit 32 bits, since one lane is read out.
inline int64_t LaneSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}
#endif

// The block at (x, y) of a plane of Y, w bytes a row; ref holds the reference's samples row by
// row. The full search compares every pixel: there eight at a time, in 32-bit lanes, which hold
// the sums of up to 33025 samples of 255 squared.
CANDIDATE_SUMS SumCandidate(const uint8_t* plane, int w, int x, int y, int B, int step, const uint8_t* ref) {
  CANDIDATE_SUMS sums;
  // Samples per row, rounded up: a block of 56 at step 2 has 28. MarchBlock must store its
  // reference samples with the same count, because ref advances by n for each row.
  const int n = (B + step - 1) / step;
#if defined(__SSE2__)
  // Blocks up to 181 pixels a side pass the limit. PlanLevel uses step 1 for sides of 8 to 32, far
  // below it; larger steps take the scalar loop.
  const bool vector = step == 1 && int64_t(n) * n <= INT32_MAX / (255 * 255);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i c = _mm_setzero_si128(), cc = c, refC = c;
#endif
  for (int yy = 0; yy < B; yy += step, ref += n) {
    const uint8_t* row = plane + size_t(y + yy) * size_t(w) + size_t(x);
    int i = 0;
#if defined(__SSE2__)
    if (vector) {
      for (; i + 8 <= n; i += 8) {
        const __m128i v = EightBytes(row + i);
        c = _mm_add_epi32(c, _mm_madd_epi16(v, ones));
        cc = _mm_add_epi32(cc, _mm_madd_epi16(v, v));
        refC = _mm_add_epi32(refC, _mm_madd_epi16(v, EightBytes(ref + i)));
      }
    }
#endif
    // Handles what is left after the groups of eight, or the whole row when the vector path is
    // off.
    for (; i < n; ++i) {
      const int v = row[i * step];
      sums.c += v;
      sums.cc += v * v;
      sums.refC += ref[i] * v;
    }
  }
#if defined(__SSE2__)
  sums.c += LaneSum(c);
  sums.cc += LaneSum(cc);
  sums.refC += LaneSum(refC);
#endif
  return sums;
}

}  // namespace

// Scores each candidate position by normalised correlation of Y, with the cheap test of the window
// mean first and the chroma last. The outcome goes into the cell: a status and, for a match, the
// offset and score. The cell's m_rc must lie inside the reference with side m_nBlockSize.
void CShakeMap::MarchBlock(CShakeMapData::MAP_RECT* pCell, const Point* pGuess, int nRadius, double dMinScore,
                           int nStep) {
  const int B = m_nBlockSize;
  const int W = int(m_RefYUV.m_nWidth), H = int(m_RefYUV.m_nHeight);
  const int left = pCell->m_rc.x, top = pCell->m_rc.y;

  // A block without edges both ways cannot be placed: reject it before any search.
  int sumY = 0, sumU = 0, sumV = 0, maxAcross = 0, maxDown = 0;
  for (int yy = 0; yy < B; ++yy) {
    const CPixel8* row = m_RefYUV.GetBuffer(uint32_t(left), uint32_t(top + yy));
    const CPixel8* above = yy > 0 ? m_RefYUV.GetBuffer(uint32_t(left), uint32_t(top + yy - 1)) : nullptr;
    for (int xx = 0; xx < B; ++xx) {
      sumY += row[xx].r;
      sumU += row[xx].g;
      sumV += row[xx].b;
      if (xx > 0) maxAcross = std::max(maxAcross, std::abs(row[xx].r - row[xx - 1].r));
      if (above) maxDown = std::max(maxDown, std::abs(row[xx].r - above[xx].r));
    }
  }
  // One step of 20 levels in each direction is enough. A block with vertical stripes alone has no
  // step downwards and fails, as it would match equally well at any height.
  if (maxAcross < MIN_EDGE || maxDown < MIN_EDGE) {
    pCell->m_nStatus = CShakeMapData::TEXTURELESS;
    return;
  }
  const double area = double(B) * B;
  const double meanY = sumY / area, meanU = sumU / area, meanV = sumV / area;

  std::vector<uint8_t> refY;
  refY.reserve(size_t((B + nStep - 1) / nStep) * size_t((B + nStep - 1) / nStep));
  int bright = 0;
  double sumD2 = 0;
  int64_t sumRef = 0;
  for (int yy = 0; yy < B; yy += nStep) {
    const CPixel8* row = m_RefYUV.GetBuffer(uint32_t(left), uint32_t(top + yy));
    for (int xx = 0; xx < B; xx += nStep) {
      const int y = row[xx].r;
      const double d = y - meanY;
      if (d > 16) ++bright;
      sumD2 += d * d;
      refY.push_back(uint8_t(y));
      sumRef += y;
    }
  }
  const int64_t count = int64_t(refY.size());
  // norm is the reference's share of the correlation's denominator, the same for all candidates.
  const double sd = std::sqrt(sumD2 / double(count)), norm = std::sqrt(sumD2);
  // A flat block with a few bright specks would lock onto the specks alone.
  if (sd < 12 && bright > 3) {
    pCell->m_nStatus = CShakeMapData::TEXTURELESS;
    return;
  }
  pCell->m_nStatus = CShakeMapData::UNMATCHED;
  // The edge test looked at every pixel, but with a step above 1 the samples can still all equal
  // the mean, and the score would then divide by zero.
  if (norm == 0) return;

  const int cx = pGuess ? pGuess->x : left, cy = pGuess ? pGuess->y : top;
  // The upper limits are exclusive. Staying below W - B and H - B keeps each candidate block
  // inside the photo, where its window mean covers a full block.
  const int x0 = std::max(0, cx - nRadius), x1 = std::min(cx + nRadius + 1, W - B);
  const int y0 = std::max(0, cy - nRadius), y1 = std::min(cy + nRadius + 1, H - B);
  const int tolerance = m_Param.m_bExposureDiffers ? EXPOSURE_TOLERANCE : BRIGHTNESS_TOLERANCE;
  const int meanYInt = int(meanY), meanUInt = int(meanU), meanVInt = int(meanV);
  double best = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const int64_t m = m_ImageYUV.GetBuffer(uint32_t(x), uint32_t(y))->a;
      // One stored mean rejects most unlike positions before any samples are read: with a
      // reference mean of 100 and a tolerance of 32, a mean of 133 is skipped.
      if (std::abs(int(m) - meanYInt) > tolerance) continue;
      // With c the candidate's Y: sums of c, c squared and the reference Y times c give the
      // centred sums exactly, so the sample loop stays in integers.
      const CANDIDATE_SUMS sums = SumCandidate(m_ImageY.data(), int(m_ImageYUV.m_nWidth), x, y, B, nStep, refY.data());
      // m is the mean cut to a whole number, so sumD need not be zero and the formulas keep it.
      // Samples 100 and 104 with m = 101 give sumD = 204 - 202 = 2 and sumDD = 20816 - 41208 +
      // 20402 = 10, which is (-1) squared plus 3 squared.
      const int64_t sumD = sums.c - count * m;
      const int64_t sumDD = sums.cc - 2 * m * sums.c + count * m * m;
      const double cross = double(sums.refC - m * sumRef) - meanY * double(sumD);
      // The lower bound avoids a division by zero when all the candidate's samples equal m.
      const double norm2 = std::max(0.001, std::sqrt(double(sumDD)));
      const double score = cross / (norm2 * norm);
      if (!(score > dMinScore && score > best)) continue;
      // The chroma is compared only where the luminance would win.
      int su = 0, sv = 0;
      for (int yy = 0; yy < B; yy += nStep) {
        const CPixel8* row = m_ImageYUV.GetBuffer(uint32_t(x), uint32_t(y + yy));
        for (int xx = 0; xx < B; xx += nStep) {
          su += row[xx].g;
          sv += row[xx].b;
        }
      }
      // A candidate refused here does not raise best, so a later one with a lower luminance score
      // can still win.
      if (!UVMarch(meanUInt, meanVInt, int(su / count), int(sv / count))) continue;
      best = score;
      pCell->m_dX = x - left;
      pCell->m_dY = y - top;
    }
  }
  if (best > 0) {
    pCell->m_nStatus = CShakeMapData::MATCHED;
    pCell->m_dScore = best;
  }
}

void CShakeMap::SelectNodeByMap(int nKeep) {
  const int L = m_pReference ? int(std::max(m_pReference->m_nWidth, m_pReference->m_nHeight)) : 0;
  // For a longer side of 4000 this is 24 pixels. It affects only the count used when nKeep is 0.
  const double consistentDistance = 6.0 * L / 1000;
  const SHAKE_MAP& map = m_MapData.m_Map;
  const int half = m_nBlockSize / 2;
  int consistent = 0;
  for (MAP_NODE& node : m_rgNodes) {
    const int cx = node.m_rc.x + half, cy = node.m_rc.y + half;
    const double dist = std::hypot(map.MapConvertX(cx, cy) - (cx + node.m_nDX), map.MapConvertY(cx, cy) - (cy + node.m_nDY));
    // A high score forgives distance: 4 pixels at a score of 0.95 and 1 pixel at 0.8 both give an
    // error of 0.2.
    node.m_dError = dist * (1 - node.m_dScore);
    if (dist < consistentDistance) ++consistent;
  }
  // The order is itself a result, since CaculateMatrix takes nodes from the front. The stable sort
  // keeps ties in their present order, so equal input gives an equal fit.
  std::stable_sort(m_rgNodes.begin(), m_rgNodes.end(),
                   [](const MAP_NODE& a, const MAP_NODE& b) { return a.m_dError < b.m_dError; });
  m_nUseNodes = nKeep ? nKeep : consistent;
}

namespace {
// Sums for the least-squares slopes of the observed x' and y' on one coordinate of the block
// centres, in integers: n Σct - Σc Σt over n Σc² - (Σc)² is the centred quotient exactly.
struct LINE_SUMS {
  int64_t n = 0, c = 0, cc = 0, tx = 0, ty = 0, ctx = 0, cty = 0;
  void Add(int64_t at, int64_t x, int64_t y) {
    ++n;
    c += at;
    cc += at * at;
    tx += x;
    ty += y;
    ctx += at * x;
    cty += at * y;
  }
  // Positions 0, 10, 20 with x' of 1, 12, 23 give (3 * 580 - 30 * 36) / (3 * 500 - 900) = 660 /
  // 600 = 1.1. The divisor is zero unless at least two positions differ; CaculateMatrix asks only
  // for lines of more than three nodes in distinct cells.
  double SlopeX() const { return double(n * ctx - c * tx) / double(n * cc - c * c); }
  double SlopeY() const { return double(n * cty - c * ty) / double(n * cc - c * c); }
};
}  // namespace

bool CShakeMap::CaculateMatrix(int nCols, int nRows) {
  CTarnholtImageTemp<const MAP_NODE*> grid;
  if (!grid.Create(uint32_t(std::max(nCols, 1)), uint32_t(std::max(nRows, 1)))) return false;
  // The grid holds pointers into m_rgNodes, so that vector must not change during the fit. A null
  // entry means that the cell has no used node.
  std::fill_n(grid.m_pBuffer, grid.m_nTotalPixel, nullptr);
  const int used = std::min<int>(m_nUseNodes, int(m_rgNodes.size()));
  for (int i = 0; i < used; ++i) {
    const MAP_NODE& node = m_rgNodes[size_t(i)];
    if (node.m_nCol < nCols && node.m_nRow < nRows) grid.PutPixel(uint32_t(node.m_nCol), uint32_t(node.m_nRow), &node);
  }
  const int half = m_nBlockSize / 2;
  const auto observed = [half](const MAP_NODE* p, int64_t& cx, int64_t& cy, int64_t& tx, int64_t& ty) {
    cx = p->m_rc.x + half;
    cy = p->m_rc.y + half;
    tx = cx + p->m_nDX;
    ty = cy + p->m_nDY;
  };

  // The slopes along x from the grid rows and along y from the grid columns, each line weighted
  // by its node count.
  double sumXX = 0, sumYX = 0, sumXY = 0, sumYY = 0;
  int64_t rowWeight = 0, colWeight = 0;
  // Within a row the centres share one y, so the terms in y and the offsets are constant and drop
  // out of the slope. x' against x then gives XX and y' against x gives YX.
  for (int r = 0; r < nRows; ++r) {
    LINE_SUMS line;
    for (int k = 0; k < nCols; ++k) {
      if (const MAP_NODE* p = grid.GetPixel(uint32_t(k), uint32_t(r))) {
        int64_t cx, cy, tx, ty;
        observed(p, cx, cy, tx, ty);
        line.Add(cx, tx, ty);
      }
    }
    if (line.n <= 3) continue;
    // A row of 10 nodes with slope 1.01 and one of 5 with slope 1.04 average to (10.1 + 5.2) / 15
    // = 1.02.
    sumXX += double(line.n) * line.SlopeX();
    sumYX += double(line.n) * line.SlopeY();
    rowWeight += line.n;
  }
  for (int k = 0; k < nCols; ++k) {
    LINE_SUMS line;
    for (int r = 0; r < nRows; ++r) {
      if (const MAP_NODE* p = grid.GetPixel(uint32_t(k), uint32_t(r))) {
        int64_t cx, cy, tx, ty;
        observed(p, cx, cy, tx, ty);
        line.Add(cy, tx, ty);
      }
    }
    if (line.n <= 3) continue;
    sumXY += double(line.n) * line.SlopeX();
    sumYY += double(line.n) * line.SlopeY();
    colWeight += line.n;
  }
  // Returns before the map is touched, so a failed fit leaves the previous coefficients in place.
  if (rowWeight == 0 || colWeight == 0) return false;

  SHAKE_MAP& map = m_MapData.m_Map;
  map.m_dXX = sumXX / double(rowWeight);
  map.m_dYX = sumYX / double(rowWeight);
  map.m_dXY = sumXY / double(colWeight);
  map.m_dYY = sumYY / double(colWeight);
  double sumX0 = 0, sumY0 = 0;
  int entered = 0;
  // With the slopes fixed, the best offset is the mean of what they leave over. Nodes from rows
  // and columns too short for a slope count here as well.
  for (uint32_t c = 0; c < grid.m_nTotalPixel; ++c) {
    const MAP_NODE* p = grid.m_pBuffer[c];
    if (!p) continue;
    int64_t cx, cy, tx, ty;
    observed(p, cx, cy, tx, ty);
    sumX0 += double(tx) - map.m_dXX * double(cx) - map.m_dXY * double(cy);
    sumY0 += double(ty) - map.m_dYX * double(cx) - map.m_dYY * double(cy);
    ++entered;
  }
  // entered cannot be zero, because a line with weight has nodes in the grid.
  map.m_dX0 = sumX0 / entered;
  map.m_dY0 = sumY0 / entered;
  return true;
}

// x and y are reference coordinates, and the map leads from them into img. m_bValid is not
// consulted, so the caller decides whether the map may be used.
bool CShakeMap::GetPixelByMap(const CTarnholtImage8* img, int x, int y, SHAKE_MAP map, CPixel8& out) {
  if (!img || !img->m_pBuffer) return false;
  const double px = map.MapConvertX(x, y), py = map.MapConvertY(x, y);
  // Written so that a NaN coordinate fails too.
  if (!(px >= 0 && px < double(img->m_nWidth) - 1 && py >= 0 && py < double(img->m_nHeight) - 1)) return false;
  // The range test makes px and py non-negative, so the cast rounds down, and it leaves a
  // neighbour to the right and below for the blend.
  const int x0 = int(px), y0 = int(py);
  const int fx = int((px - x0) * 256), fy = int((py - y0) * 256);
  const CPixel8* top = img->GetBuffer(uint32_t(x0), uint32_t(y0));
  const CPixel8* bottom = img->GetBuffer(uint32_t(x0), uint32_t(y0 + 1));
  const auto blend = [fx, fy](int p00, int p10, int p01, int p11) {
    // A fraction of 0.25 gives fx = 64, and 100 and 200 blend to (100 * 192 + 200 * 64) >> 8 =
    // 125. The weights sum to 256, so the result stays within a byte.
    const int upper = (p00 * (256 - fx) + p10 * fx) >> 8;
    const int lower = (p01 * (256 - fx) + p11 * fx) >> 8;
    return uint8_t((upper * (256 - fy) + lower * fy) >> 8);
  };
  out = CPixel8(blend(top[0].r, top[1].r, bottom[0].r, bottom[1].r), blend(top[0].g, top[1].g, bottom[0].g, bottom[1].g),
                blend(top[0].b, top[1].b, bottom[0].b, bottom[1].b), 255);
  return true;
}
