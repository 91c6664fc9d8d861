/*
 * Mattes a large photo by way of a smaller one. The source and both masks are averaged into
 * blocks, keep/drop matting runs on the blocks, and each block row is then fitted with linear
 * colour models that turn the full-size source pixels into alpha. MatteRecord drives these steps
 * in a fixed order, since each reads what the one before left in the small images. Photos under
 * the limit go straight to keep/drop matting. The full-size masks are let go as soon as they have
 * been reduced.
 */
#include "MattingAccelerator.h"

#include <algorithm>
#include <array>
#include <vector>

#include "RowBands.h"

namespace {

// A window whose reduced alpha spans this much or less is flat enough to copy.
constexpr int MIN_ALPHA_RANGE = 1200;
// Below this alpha (on the 16-bit scale) a pixel is all but transparent: its colour gives way
// to the reduced pass's estimate, which keep/drop matting cleaned of the background.
constexpr int CLEAN_ALPHA = 220;

bool SameSize(const CChannel8* pMask, const CTarnholtImage16* pImage) {
  return pMask && pMask->m_pBuffer && pMask->m_nWidth == pImage->m_nWidth && pMask->m_nHeight == pImage->m_nHeight;
}

}  // namespace

// The quotient is rounded down, so a longer side of 4001 still gets factor 2 (4001 / 2 = 2000),
// while 4002 gives 2001 and moves on to 3. A side of exactly 2000 already gets 2.
int CMattingAccelerator::GetImageSizeRatio(const CTarnholtImage16* pImage) {
  const int longer = int(std::max(pImage->m_nWidth, pImage->m_nHeight));
  if (longer < DIRECT_LIMIT) return 1;
  int ratio = 2;
  while (longer / ratio > DIRECT_LIMIT) ++ratio;
  return ratio;
}

bool CMattingAccelerator::DoAlgorithm() {
  if (!m_pParam) return false;
  // The run works on m_param because ReleaseMasks resets the mask pointers in it; the caller's
  // record keeps its own.
  m_param.CopyFrom(*static_cast<const CInOutMatting::_PARAM_*>(m_pParam));
  return MatteRecord();
}

bool CMattingAccelerator::MatteRecord() {
  CTarnholtImage16* pSrc = m_pSrcImage;
  bool ok = false;
  if (pSrc && pSrc->m_pBuffer && m_pDstImage) {
    // The same test as in GetImageSizeRatio, so the factor in the other branch is at least 2.
    if (int(std::max(pSrc->m_nWidth, pSrc->m_nHeight)) < DIRECT_LIMIT) {
      CInOutMatting direct;
      ok = direct.RunSynchronously(pSrc, m_pDstImage, &m_param);
    } else if (SameSize(m_param.m_pInMask.get(), pSrc) && SameSize(m_param.m_pOutMask.get(), pSrc)) {
      m_nRatio = GetImageSizeRatio(pSrc);
      // Rounded up so that the last pixels get a block too: 2001 columns at factor 2 make 1001
      // blocks, the last one a single column wide.
      const int w = int((pSrc->m_nWidth + uint32_t(m_nRatio) - 1) / uint32_t(m_nRatio));
      const int h = int((pSrc->m_nHeight + uint32_t(m_nRatio) - 1) / uint32_t(m_nRatio));
      ok = PrepareSmall(w, h);
      // Only the reduction reads the full-size masks: the enlargement's picture may take
      // their place.
      ReleaseMasks();
      ok = ok && MatteSmall() && EnlargeResult();
    }
  }
  // Covers the paths that did not reach the release above, such as a direct run or masks of the
  // wrong size; resetting twice does no harm.
  ReleaseMasks();
  return ok;
}

void CMattingAccelerator::ReleaseMasks() {
  m_param.m_pInMask.reset();
  m_param.m_pOutMask.reset();
}

bool CMattingAccelerator::MatteSmall() {
  CInOutMatting::_PARAM_ record;
  // The caller's settings carry over, but the masks must be the reduced ones, because they have to
  // match the size of m_SmallImage.
  record.CopyFrom(m_param);
  record.m_pInMask = m_SmallInMask;
  record.m_pOutMask = m_SmallOutMask;
  record.m_nRefinePasses = 0;
  record.m_bSkipRefine = true;
  CInOutMatting reduced;
  reduced.SetProgressInfo(this, 0, 70);
  return reduced.RunSynchronously(&m_SmallImage, &m_SmallResult, &record);
}

bool CMattingAccelerator::PrepareSmall(int nWidth, int nHeight) {
  if (!m_SmallImage.Create(uint32_t(nWidth), uint32_t(nHeight)) ||
      !m_SmallResult.Create(uint32_t(nWidth), uint32_t(nHeight)) ||
      !m_SmallInMask->Create(uint32_t(nWidth), uint32_t(nHeight)) ||
      !m_SmallOutMask->Create(uint32_t(nWidth), uint32_t(nHeight)))
    return false;
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const CChannel8* pKeep = m_param.m_pInMask.get();
  const CChannel8* pOuter = m_param.m_pOutMask.get();
  const int r = m_nRatio, W = int(pSrc->m_nWidth), H = int(pSrc->m_nHeight);
  // Keep/drop matting writes colour only where it keeps or estimates foreground: elsewhere the
  // result keeps the reduced source's colour, written beside it.
  const bool bOk = RunRowBands(&m_SmallImage, [&](int first, int last) {
    // A block row's sums, gathered row by row along the full-size rows.
    std::vector<std::array<int32_t, 7>> sums(static_cast<size_t>(nWidth));
    for (int ys = first; ys < last; ++ys) {
      std::fill(sums.begin(), sums.end(), std::array<int32_t, 7>{});
      for (int y = ys * r; y < std::min(ys * r + r, H); ++y) {
        const CPixel16* src = pSrc->GetBuffer(0, uint32_t(y));
        const uint8_t* keep = pKeep->GetBuffer(0, uint32_t(y));
        const uint8_t* outer = pOuter->GetBuffer(0, uint32_t(y));
        for (int xs = 0; xs < nWidth; ++xs) {
          std::array<int32_t, 7>& sum = sums[size_t(xs)];
          for (int x = xs * r, end = std::min(x + r, W); x < end; ++x) {
            sum[0] += src[x].r;
            sum[1] += src[x].g;
            sum[2] += src[x].b;
            sum[3] += src[x].a;
            sum[4] += keep[x];
            sum[5] += outer[x];
            ++sum[6];
          }
        }
      }
      for (int xs = 0; xs < nWidth; ++xs) {
        const std::array<int32_t, 7>& sum = sums[size_t(xs)];
        // With sizes rounded up, as MatteRecord passes them, a block has at least one pixel; the
        // floor of 1 keeps a larger size from dividing by zero.
        const int32_t n = std::max(sum[6], 1);
        const CPixel16 mean(uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), uint16_t(sum[3] / n));
        m_SmallImage.PutPixel(uint32_t(xs), uint32_t(ys), mean);
        m_SmallResult.PutPixel(uint32_t(xs), uint32_t(ys), mean);
        // Masks are averaged, not thresholded: a block with three of its four pixels at 255 gets
        // 765 / 4 = 191.
        m_SmallInMask->Set(uint32_t(xs), uint32_t(ys), uint8_t(sum[4] / n));
        m_SmallOutMask->Set(uint32_t(xs), uint32_t(ys), uint8_t(sum[5] / n));
      }
    }
    return true;
  }, MatteBandRows(uint32_t(nHeight)));
  return bOk;
}

bool CMattingAccelerator::EnlargeResult() {
  // The blocks cover the picture and start from the source's pixels: no copy of it first.
  if (!m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) return false;
  const int ws = int(m_SmallImage.m_nWidth);
  // The side of the window FitRow uses, half the factor to either side of the block: 3 for factors
  // 2 and 3, 5 for 4 and 5. Windows at the border are smaller, so the reserved room is enough.
  const int window = 2 * (m_nRatio / 2) + 1;
  return RunRowBands(&m_SmallImage, [&](int first, int last) {
    std::vector<LINEAR_PX> samples;
    samples.reserve(size_t(window) * size_t(window));
    std::vector<BLOCK_MODEL> models(static_cast<size_t>(ws));
    WINDOW_COLUMNS columns(ws);
    for (int ys = first; ys < last; ++ys) {
      // The models hold one block row at a time, so WriteRow has to follow FitRow for the same ys
      // before the next row replaces them.
      FitRow(ys, columns, samples, models);
      WriteRow(ys, models);
    }
    return true;
  }, MatteBandRows(m_SmallImage.m_nHeight));
}

CMattingAccelerator::WINDOW_COLUMNS::WINDOW_COLUMNS(int nWidth) {
  for (std::vector<int>& column : lo) column.resize(size_t(nWidth));
  for (std::vector<int>& column : hi) column.resize(size_t(nWidth));
}

// Fits one model per block from the window of reduced pixels around it. Neighbouring windows
// overlap, which keeps the models of adjacent blocks close to each other. A block left without a
// model passes on its reduced alpha unchanged.
void CMattingAccelerator::FitRow(int ys, WINDOW_COLUMNS& columns, std::vector<LINEAR_PX>& samples,
                                 std::vector<BLOCK_MODEL>& models) const {
  const int half = m_nRatio / 2;
  const int ws = int(m_SmallImage.m_nWidth), hs = int(m_SmallImage.m_nHeight);
  const int y0 = std::max(0, ys - half), y1 = std::min(hs, ys + half + 1);
  // The window's ranges go by its columns first: each column's span of rows is the same for
  // the whole row of blocks.
  for (int x = 0; x < ws; ++x) {
    int lo[4] = {65535, 65535, 65535, 65535}, hi[4] = {0, 0, 0, 0};
    for (int y = y0; y < y1; ++y) {
      const CPixel16 p = m_SmallImage.GetPixel(uint32_t(x), uint32_t(y));
      // Colours come from the reduced source and alpha from the reduced result, because WriteRow
      // applies the model to the source's own colours, not to cleaned ones.
      const int c[4] = {p.r, p.g, p.b, m_SmallResult.GetPixel(uint32_t(x), uint32_t(y)).a};
      for (int k = 0; k < 4; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
    for (int k = 0; k < 4; ++k) {
      columns.lo[k][size_t(x)] = lo[k];
      columns.hi[k][size_t(x)] = hi[k];
    }
  }

  for (int xs = 0; xs < ws; ++xs) {
    const int x0 = std::max(0, xs - half), x1 = std::min(ws, xs + half + 1);
    int lo[4] = {65535, 65535, 65535, 65535}, hi[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      for (int x = x0; x < x1; ++x) {
        lo[k] = std::min(lo[k], columns.lo[k][size_t(x)]);
        hi[k] = std::max(hi[k], columns.hi[k][size_t(x)]);
      }
    }
    const int n = (x1 - x0) * (y1 - y0);
    BLOCK_MODEL& model = models[size_t(xs)];
    // The vector is reused from row to row, so an old model must be cleared before the checks
    // below can skip this block.
    model = BLOCK_MODEL();
    model.reduced = m_SmallResult.GetPixel(uint32_t(xs), uint32_t(ys));
    // Three unknowns need more than three samples to be averaged rather than matched exactly. A
    // clipped corner window at factor 2 still has 4, but a picture one block wide has at most 3
    // and is copied.
    if (hi[3] - lo[3] <= MIN_ALPHA_RANGE || n <= 3) continue;
    // The channel that varies least says least about the edge; two channels keep the fit small.
    const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    const int dropped = range[0] < range[1] && range[0] < range[2]   ? 0
                        : range[1] < range[0] && range[1] < range[2] ? 1
                                                                     : 2;
    // Maps the two fitted weights back to their channels: ranges of 9000, 400 and 7000 drop green
    // (1) and keep red (0) and blue (2). The dropped weight stays 0, so WriteRow can apply all
    // three alike.
    const int firstKept = dropped == 0 ? 1 : 0, secondKept = dropped == 2 ? 1 : 2;
    samples.clear();
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const CPixel16 p = m_SmallImage.GetPixel(uint32_t(x), uint32_t(y));
        const double c[3] = {double(p.r), double(p.g), double(p.b)};
        samples.push_back({c[firstKept], c[secondKept], double(m_SmallResult.GetPixel(uint32_t(x), uint32_t(y)).a)});
      }
    }
    double coef[3];
    if (LinearCalculate(samples.data(), int(samples.size()), coef)) {
      model.weight[firstKept] = coef[0];
      model.weight[secondKept] = coef[1];
      model.offset = coef[2];
      model.bModel = true;
    }
  }
}

void CMattingAccelerator::WriteRow(int ys, const std::vector<BLOCK_MODEL>& models) {
  const int r = m_nRatio;
  CTarnholtImage16* pDst = m_pDstImage;
  const int W = int(pDst->m_nWidth), H = int(pDst->m_nHeight);
  for (int y = ys * r; y < std::min(ys * r + r, H); ++y) {
    const CPixel16* src = m_pSrcImage->GetBuffer(0, uint32_t(y));
    CPixel16* dst = pDst->GetBuffer(0, uint32_t(y));
    for (size_t xs = 0; xs < models.size(); ++xs) {
      const BLOCK_MODEL& model = models[xs];
      const CPixel16 reduced = model.reduced;
      for (int x = int(xs) * r, end = std::min(x + r, W); x < end; ++x) {
        CPixel16 p = src[x];
        int a = reduced.a;
        if (model.bModel) {
          const double v = model.weight[0] * p.r + model.weight[1] * p.g + model.weight[2] * p.b + model.offset;
          // A full-size pixel can be more extreme than the block means the model was fitted on, so
          // the line may run past either end; it is held to the range before the conversion to an
          // integer.
          a = int(std::clamp(v, 0.0, 65535.0));
        }
        p.a = uint16_t(a);
        if (a < CLEAN_ALPHA) {
          // The lower the alpha, the more of the reduced colour: at 0 it replaces the pixel's own
          // entirely. With a = 100, a red of 10000 over a reduced 4000 becomes (1000000 + 620000)
          // / 255 = 6352.
          p.r = uint16_t((int32_t(p.r) * a + int32_t(reduced.r) * (255 - a)) / 255);
          p.g = uint16_t((int32_t(p.g) * a + int32_t(reduced.g) * (255 - a)) / 255);
          p.b = uint16_t((int32_t(p.b) * a + int32_t(reduced.b) * (255 - a)) / 255);
        }
        dst[x] = p;
      }
    }
  }
}

// Solves the 3 x 3 normal equations directly: one pass gathers the sums, and the adjugate divided
// by the determinant gives the coefficients.
bool CMattingAccelerator::LinearCalculate(const LINEAR_PX* pSamples, int nCount, double* pCoef) {
  if (nCount <= 0) return false;
  // Sums about the first sample rather than the origin: the fit is the same, the sums stay small,
  // and samples of one colour give a determinant of exactly 0.
  const double s0 = pSamples[0].x0, s1 = pSamples[0].x1;
  double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, b0 = 0, b1 = 0, b2 = 0;
  for (int i = 0; i < nCount; ++i) {
    const double x0 = pSamples[i].x0 - s0, x1 = pSamples[i].x1 - s1, y = pSamples[i].alpha;
    a00 += x0 * x0;
    a01 += x0 * x1;
    a02 += x0;
    a11 += x1 * x1;
    a12 += x1;
    b0 += x0 * y;
    b1 += x1 * y;
    b2 += y;
  }
  const double a22 = nCount;
  // The adjugate of the symmetric matrix ((a00 a01 a02) (a01 a11 a12) (a02 a12 a22)).
  const double i00 = a11 * a22 - a12 * a12, i01 = a02 * a12 - a01 * a22, i02 = a01 * a12 - a02 * a11;
  const double i11 = a00 * a22 - a02 * a02, i12 = a01 * a02 - a00 * a12, i22 = a00 * a11 - a01 * a01;
  // The first row of the matrix times the first column of the adjugate, which is its first row as
  // well because the matrix is symmetric.
  const double det = a00 * i00 + a01 * i01 + a02 * i02;
  if (det == 0) return false;
  const double c0 = (i00 * b0 + i01 * b1 + i02 * b2) / det;
  const double c1 = (i01 * b0 + i11 * b1 + i12 * b2) / det;
  const double c2 = (i02 * b0 + i12 * b1 + i22 * b2) / det;
  pCoef[0] = c0;
  pCoef[1] = c1;
  // Moves the constant back from the first sample to the origin. With s0 = 100, s1 = 200, c0 = 2,
  // c1 = 1 and c2 = 500 it becomes 500 - 200 - 200 = 100, and the first sample's colour still
  // yields 500.
  pCoef[2] = c2 - c0 * s0 - c1 * s1;
  return true;
}
