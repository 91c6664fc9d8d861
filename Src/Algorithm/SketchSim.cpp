/*
 * Draws a photo as strokes on white paper, denser where the photo is darker and turned to follow
 * its edges. DoAlgorithm runs the steps in order: a random stroke texture, a grey picture, a map
 * of four direction weights for each pixel, the strokes, then tone correction. Each step reads
 * what earlier ones left in the members. m_random is seeded for the texture and runs on into the
 * stroke offsets, so a new draw anywhere changes the drawing after it. m_Gray holds the photo's
 * greys through DrawSketch and is scratch memory in PostProcess.
 */
#include "SketchSim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ChannelOP.h"
#include "ColorSpace.h"
#include "GaussBlur.h"
#include "RowBands.h"
#include "StoredRecord.h"

namespace {

// The channels are stroke directions, not colours: b along the rows, g down the columns, r on the
// diagonal rising to the right, a on the one falling to the right. InitDirMap makes each large
// where an edge runs that way, and DrawSketch picks its texture walk by the same numbers, so all
// three must change together.
uint8_t DirectionWeight(const CPixel8& p, int dir) {
  switch (dir) {
    case 0:
      return p.b;
    case 1:
      return p.g;
    case 2:
      return p.r;
    default:
      return p.a;
  }
}

}  // namespace

CSketchSim::_PARAM_ CSketchSim::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  std::memset(stored.nPadding1, 0, sizeof stored.nPadding1);
  return stored;
}

CSketchSim::_PARAM_ CSketchSim::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  HoldToRanges(param);
  return param.StoredCopy();
}

void CSketchSim::HoldToRanges(_PARAM_& param) {
  NormaliseStoredFlag(param.m_bColor);
  // A damaged step must neither stall the band loop nor smooth beyond the dialog's radius.
  param.m_nStep = std::clamp(param.m_nStep, MIN_STEP, MAX_STEP);
  param.m_nSmooth = std::clamp(param.m_nSmooth, MIN_SMOOTH, MAX_SMOOTH);
}

// Ranges are held again here, as m_pParam need not have come through ParamFromStored.
// PrepareDirMap takes its edges from m_Gray, so PrepareGray has to come first.
bool CSketchSim::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  HoldToRanges(m_Param);
  if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  if (!PrepareStrechBase() || !PrepareGray()) return false;
  if (AssertAbort()) return false;
  return PrepareDirMap() && DrawSketch() && PostProcess();
}

bool CSketchSim::PrepareStrechBase() {
  const uint32_t nLong = std::max(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight);
  const int T = int(std::max(300.0, nLong * 1.5 / 10));
  if (!m_StrokeTexture.Create(uint32_t(T), uint32_t(T))) return false;
  std::memset(m_StrokeTexture.m_pBuffer, 0, m_StrokeTexture.m_nBufferSize);
  m_random.Seed(SEED);

  // Over T columns the slope grows by 0.2, starting about 0.1 below its random tilt, so each
  // stroke is a shallow arc. Columns and rows wrap at T because DrawSketch repeats the texture
  // across the page.
  const double c = 0.2 / T;
  for (int k = 0; k < T; ++k) {
    int start = m_random.Rand() % T;
    double slope = (m_random.Rand() % 100 - 50) / 1000.0;
    const int I = m_random.Rand() % 8 + 28;
    slope -= (T / 2) * c;
    double y = k;
    for (int n = 0; n < T; ++n) {
      const uint32_t column = uint32_t(start % T);
      const uint32_t row0 = uint32_t(int(y + T) % T);
      const uint32_t row1 = (row0 + 1) % uint32_t(T);
      // The stroke's strength is shared between the two rows y lies between: at y = 10.25 a
      // strength of 30 adds 23 to row 10 and 8 to row 11.
      const double f = std::abs(y) - std::trunc(std::abs(y));
      uint8_t* t0 = m_StrokeTexture.GetBuffer(column, row0);
      uint8_t* t1 = m_StrokeTexture.GetBuffer(column, row1);
      *t0 = uint8_t(*t0 + int(I * (1 - f) + 0.5));  // wraps above 255
      *t1 = uint8_t(*t1 + int(I * f + 0.5));
      ++start;
      y += slope;
      slope += c;
    }
  }
  for (uint32_t i = 0; i < m_StrokeTexture.m_nTotalPixel; ++i) {
    uint8_t& v = m_StrokeTexture.m_pBuffer[i];
    if (v == 0) continue;
    v = TexelNoise(v, m_random.Rand() % 16);
  }
  return true;
}

uint8_t CSketchSim::TexelNoise(int v, int nDraw) {
  const int n = nDraw + v - 8;
  return n < 0 ? 128 : uint8_t(std::min(n, 255));
}

// A larger m_nSmooth means less smoothing: at MAX_SMOOTH the grey stays as built, and below it the
// window reaches MAX_SMOOTH - m_nSmooth pixels to each side.
bool CSketchSim::PrepareGray() {
  if (!m_pSrcImage->BuildGrayChannel(&m_Gray)) return false;
  if (m_Param.m_nSmooth >= MAX_SMOOTH) return true;
  CChannel8 original;
  if (!original.DuplicateFrom(&m_Gray)) return false;
  const int r = MAX_SMOOTH - m_Param.m_nSmooth;
  const int w = int(m_Gray.m_nWidth), h = int(m_Gray.m_nHeight);
  // Rows are independent: each reads only the untouched copy.
  const bool bDone = RunRowBands(m_pSrcImage, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const int y0 = std::max(y - r, 0), y1 = std::min(y + r + 1, h);
      for (int x = 0; x < w; ++x) {
        const int centre = original.Get(uint32_t(x), uint32_t(y));
        const int x0 = std::max(x - r, 0), x1 = std::min(x + r + 1, w);
        int sum = 0, weights = 0;
        for (int j = y0; j < y1; ++j) {
          const uint8_t* row = original.GetBuffer(0, uint32_t(j));
          for (int i = x0; i < x1; ++i) {
            const int d = std::abs(row[i] - centre);
            // Neighbours 64 or more levels away do not count, which keeps edges sharp: beside a
            // centre of 100, a 110 weighs 54 and a 180 nothing. The centre itself weighs 64, so
            // weights cannot be 0.
            if (d < 64) {
              sum += row[i] * (64 - d);
              weights += 64 - d;
            }
          }
        }
        if (weights != 0) m_Gray.Set(uint32_t(x), uint32_t(y), uint8_t(sum / weights));
      }
    }
    return true;
  });
  SetProgress(10);
  return bDone;
}

bool CSketchSim::InitDirMap() {
  const uint32_t w = m_Gray.m_nWidth, h = m_Gray.m_nHeight;
  if (!m_DirMap.Create(w, h)) return false;
  std::fill_n(m_DirMap.m_pBuffer, m_DirMap.m_nTotalPixel, CPixel8());
  // The added 5 gives flat areas equal weights in all four directions instead of none;
  // NormaliseDirMap turns four weights of 5 into 63 each.
  const auto weight = [](int v) { return uint8_t(std::min(std::abs(v) + 5, 255)); };
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* up = m_Gray.GetBuffer(0, y - 1);
    const uint8_t* mid = m_Gray.GetBuffer(0, y);
    const uint8_t* down = m_Gray.GetBuffer(0, y + 1);
    CPixel8* out = m_DirMap.GetBuffer(0, y);
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int TL = up[x - 1], T = up[x], TR = up[x + 1];
      const int L = mid[x - 1], R = mid[x + 1];
      const int BL = down[x - 1], B = down[x], BR = down[x + 1];
      out[x].b = weight(TL + T + TR - BL - B - BR);
      out[x].g = weight(TL + L + BL - TR - R - BR);
      out[x].r = weight(TL + L + T - BR - R - B);
      out[x].a = weight(BL + L + B - T - TR - R);
    }
  }
  // Strong edges darken the grey by up to a fifth.
  for (uint32_t i = 0; i < m_Gray.m_nTotalPixel; ++i) {
    // The grey changes only after the whole edge pass, which reads neighbouring greys, and before
    // NormaliseDirMap rescales the weights used here. A weight of 255 takes a grey of 200 to 200 *
    // 204 / 255 = 160.
    const CPixel8& p = m_DirMap.m_pBuffer[i];
    const int d = std::max(p.b, p.g);
    m_Gray.m_pBuffer[i] = uint8_t(m_Gray.m_pBuffer[i] * (255 - d * 20 / 100) / 255);
  }
  return true;
}

void CSketchSim::NormaliseDirMap() {
  for (uint32_t i = 0; i < m_DirMap.m_nTotalPixel; ++i) {
    CPixel8& p = m_DirMap.m_pBuffer[i];
    const int s = p.b + p.g + p.r + p.a;
    if (s == 0) {
      p = CPixel8(80, 17, 48, 110);  // r, g, b, a: a pixel without edges (the border)
    } else {
      p.b = uint8_t(p.b * 255 / s);
      p.g = uint8_t(p.g * 255 / s);
      p.r = uint8_t(p.r * 255 / s);
      p.a = uint8_t(p.a * 255 / s);
    }
  }
}

// Weights get a common sum before the blur, so that a strong edge does not outweigh its neighbours
// in it, and again afterwards, since rounding can shift the sum.
bool CSketchSim::PrepareDirMap() {
  if (!InitDirMap()) return false;
  NormaliseDirMap();
  ExtendByDir(0);
  NormaliseDirMap();
  return true;
}

bool CSketchSim::ExtendByDir(int) {
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, 0);
  CTarnholtImage8 blurred;
  if (!blur.GaussBlur8(&m_DirMap, &blurred, 1.0)) return false;
  m_DirMap.Swap(blurred);
  return true;
}

// Band after band of darkness, each in four directions, darkens the page by the texture at
// offsets drawn for that band and direction. Every stroke subtracts and the page stops at 0,
// so the order of the strokes does not matter: each row sums its strokes band by band, walking
// the texture along the row, and rows are drawn in parallel with the same result.
bool CSketchSim::DrawSketch() {
  const uint32_t w = m_Gray.m_nWidth, h = m_Gray.m_nHeight;
  if (!m_pDstImage->Create(w, h)) return false;
  std::fill_n(m_pDstImage->m_pBuffer, m_pDstImage->m_nTotalPixel, CPixel16(65535, 65535, 65535, 65535));

  const int step = m_Param.m_nStep;
  const int T = int(m_StrokeTexture.m_nWidth);
  const int nBands = (256 + step - 1) / step;
  std::vector<int> offsets(size_t(nBands) * 8);
  // Drawn before the rows are shared out, because m_random is a single sequence; the rows only
  // read the table. A step of 30 gives 285 / 30 = 9 bands and 72 offsets.
  for (int& offset : offsets) offset = m_random.Rand() % T;  // ox, oy per band and direction
  const int W = int(w), H = int(h);
  const uint8_t* texture = m_StrokeTexture.m_pBuffer;
  const bool bDone = RunRowBands(m_pDstImage, [&](int first, int last) {
    std::vector<int64_t> total(w);
    for (int k = first; k < last; ++k) {
      const uint8_t* gray = m_Gray.GetBuffer(0, uint32_t(k));
      const CPixel8* dirs = m_DirMap.GetBuffer(0, uint32_t(k));
      std::fill(total.begin(), total.end(), 0);
      // Darkness is 256 - grey, and bands starting at or above the row's greatest darkness add
      // nothing: a lowest grey of 56 at step 30 ends with the band at lo = 180.
      const int darkest = 256 - *std::min_element(gray, gray + W);
      for (int band = 0, lo = 0; lo < darkest; ++band, lo += step) {
        for (int dir = 0; dir < 4; ++dir) {
          const int ox = offsets[size_t(band * 8 + dir * 2)], oy = offsets[size_t(band * 8 + dir * 2 + 1)];
          // Texture coordinates at the row's first pixel and their steps along the row.
          int tx, ty, dty;
          // Strokes lie along the texture's rows, so stepping tx alone lays them along the page's
          // rows, ty alone down its columns, and both along a diagonal. The starts move with k so
          // that strokes carry on from row to row; adding H keeps case 2 from going negative.
          switch (dir) {
            case 0:
              tx = ox % T, ty = (k + oy) % T, dty = 0;
              break;
            case 1:
              tx = (k + ox) % T, ty = oy % T, dty = 1;
              break;
            case 2:
              tx = (H + ox - k) % T, ty = (k + oy) % T, dty = 1;
              break;
            default:
              tx = (k + ox) % T, ty = (k + W + oy) % T, dty = -1;
              break;
          }
          const int dtx = dir == 1 ? 0 : 1;
          for (int l = 0; l < W; ++l) {
            const int f = 256 - gray[l];
            if (f > lo) {
              const int a = std::min(step, f - lo);  // hi - lo is step, the last band included
              const int v = (2 * a * DirectionWeight(dirs[l], dir) + 255) / 510;  // a * weight / 255, rounded
              if (v != 0) total[size_t(l)] += texture[size_t(ty) * size_t(T) + size_t(tx)] * v * 1800 / 255;
            }
            tx += dtx;
            if (tx == T) tx = 0;
            ty += dty;
            if (ty == T) ty = 0;
            if (ty < 0) ty = T - 1;
          }
        }
      }
      CPixel16* out = m_pDstImage->GetBuffer(0, uint32_t(k));
      for (int l = 0; l < W; ++l)
        out[l].r = out[l].g = out[l].b = uint16_t(std::max<int64_t>(65535 - total[size_t(l)], 0));
    }
    return true;
  });
  SetProgress(100);
  return bDone;
}

bool CSketchSim::PostProcess() {
  CTarnholtImage16& dst = *m_pDstImage;
  const uint32_t w = dst.m_nWidth, h = dst.m_nHeight, n = dst.m_nTotalPixel;
  // Stretch: the darkest 5 % (at most half the range) become black.
  uint32_t hist[256] = {};
  for (uint32_t i = 0; i < n; ++i) ++hist[dst.m_pBuffer[i].g >> 8];
  const uint64_t cut = uint64_t(n) * 5 / 100;
  uint64_t sum = 0;
  int bins = 0;
  while (sum < cut && bins < 128) sum += hist[bins++];
  // Whole bins are cut: reaching the count in bin 39 gives lo = 10240, and a tone of 37888 becomes
  // 32768. The limit of 128 bins keeps the divisor 65535 - lo well above zero.
  const int lo = bins * 256;
  for (uint32_t i = 0; i < n; ++i) {
    CPixel16& p = dst.m_pBuffer[i];
    const double x = std::clamp(double(p.g - lo) / (65535 - lo), 0.0, 1.0);
    const uint16_t v = uint16_t(x * 65535);
    p.r = p.g = p.b = v;
    m_Gray.m_pBuffer[i] = g_sRGBTab[v];
  }

  // Large dark areas get darker and smoother.
  CChannel8 feathered;
  if (!CChannelOP::Feather(&m_Gray, &feathered, 8.0)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const int B = feathered.m_pBuffer[i];
    // m_Gray becomes the strength of both passes below: a feathered 100 gives 56, while 128 or
    // lighter gives 0 and leaves the pixel alone.
    m_Gray.m_pBuffer[i] = B < 128 ? uint8_t(std::min(255, (128 - B) * 2)) : 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const int wt = m_Gray.m_pBuffer[i];
    if (wt == 0) continue;
    CPixel16& p = dst.m_pBuffer[i];
    p.r = p.g = p.b = uint16_t((255 - wt) * p.r / 255);
  }
  // Reads r and writes g, so neighbours still show their unsmoothed tone without a second picture;
  // g is copied back to r and b afterwards. Border pixels lack a full 3 x 3 window and are not
  // smoothed.
  for (uint32_t y = 1; y + 1 < h; ++y) {
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int wt = m_Gray.Get(x, y);
      if (wt == 0) continue;
      const auto red = [&](uint32_t i, uint32_t j) { return int(dst.GetBuffer(i, j)->r); };
      const int u = (red(x - 1, y - 1) + red(x + 1, y - 1) + red(x - 1, y + 1) + red(x + 1, y + 1) +
                     2 * (red(x, y - 1) + red(x - 1, y) + red(x + 1, y) + red(x, y + 1)) + 4 * red(x, y)) /
                    16;
      CPixel16* p = dst.GetBuffer(x, y);
      p->g = uint16_t(((255 - wt) * p->g + u * wt) / 255);
    }
  }
  for (uint32_t i = 0; i < n; ++i) dst.m_pBuffer[i].r = dst.m_pBuffer[i].b = dst.m_pBuffer[i].g;
  if (!m_Param.m_bColor) return true;

  // The drawing's tone becomes the photo's luminance.
  CChannel16 tone;
  // The tone has to be copied out before the photo overwrites dst.
  if (!tone.DuplicateFrom(&dst, 2) || !dst.DuplicateFrom(m_pSrcImage)) return false;
  dst.ToYUV();
  for (uint32_t i = 0; i < n; ++i) dst.m_pBuffer[i].r = tone.m_pBuffer[i];
  dst.ToRGB();
  return true;
}
