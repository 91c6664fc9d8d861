#include "MattingAccelerator.h"

#include <algorithm>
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

int CMattingAccelerator::GetImageSizeRatio(const CTarnholtImage16* pImage) {
  const int longer = int(std::max(pImage->m_nWidth, pImage->m_nHeight));
  if (longer < DIRECT_LIMIT) return 1;
  int ratio = 2;
  while (longer / ratio > DIRECT_LIMIT) ++ratio;
  return ratio;
}

bool CMattingAccelerator::DoAlgorithm() {
  CTarnholtImage16* pSrc = m_pSrcImage;
  if (!m_pParam || !pSrc || !pSrc->m_pBuffer || !m_pDstImage) return false;
  m_param.CopyFrom(*static_cast<const CInOutMatting::_PARAM_*>(m_pParam));
  if (int(std::max(pSrc->m_nWidth, pSrc->m_nHeight)) < DIRECT_LIMIT) {
    CInOutMatting direct;
    return direct.RunSynchronously(pSrc, m_pDstImage, m_pParam);
  }
  if (!SameSize(m_param.m_pInMask.get(), pSrc) || !SameSize(m_param.m_pOutMask.get(), pSrc)) return false;

  m_nRatio = GetImageSizeRatio(pSrc);
  const int w = int((pSrc->m_nWidth + uint32_t(m_nRatio) - 1) / uint32_t(m_nRatio));
  const int h = int((pSrc->m_nHeight + uint32_t(m_nRatio) - 1) / uint32_t(m_nRatio));
  return PrepareSmall(w, h) && MatteSmall() && EnlargeResult();
}

bool CMattingAccelerator::MatteSmall() {
  CInOutMatting::_PARAM_ record;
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
  const bool bOk = RunRowBands(&m_SmallImage, [&](int first, int last) {
    for (int ys = first; ys < last; ++ys) {
      for (int xs = 0; xs < nWidth; ++xs) {
        int32_t red = 0, green = 0, blue = 0, alpha = 0, keep = 0, outer = 0, n = 0;
        for (int y = ys * r; y < std::min(ys * r + r, H); ++y) {
          for (int x = xs * r; x < std::min(xs * r + r, W); ++x) {
            const CPixel16 p = pSrc->GetPixel(uint32_t(x), uint32_t(y));
            red += p.r;
            green += p.g;
            blue += p.b;
            alpha += p.a;
            keep += pKeep->Get(uint32_t(x), uint32_t(y));
            outer += pOuter->Get(uint32_t(x), uint32_t(y));
            ++n;
          }
        }
        n = std::max(n, 1);
        m_SmallImage.PutPixel(
            uint32_t(xs), uint32_t(ys),
            CPixel16(uint16_t(red / n), uint16_t(green / n), uint16_t(blue / n), uint16_t(alpha / n)));
        m_SmallInMask->Set(uint32_t(xs), uint32_t(ys), uint8_t(keep / n));
        m_SmallOutMask->Set(uint32_t(xs), uint32_t(ys), uint8_t(outer / n));
      }
    }
    return true;
  });
  // Keep/drop matting writes colour only where it keeps or estimates foreground: elsewhere the
  // result keeps the reduced source's colour.
  return bOk && m_SmallResult.DuplicateFrom(&m_SmallImage);
}

bool CMattingAccelerator::EnlargeResult() {
  // The blocks cover the picture and start from the source's pixels: no copy of it first.
  if (!m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) return false;
  const int window = 2 * (m_nRatio / 2) + 1;
  return RunRowBands(&m_SmallImage, [&](int first, int last) {
    std::vector<LINEAR_PX> samples;
    samples.reserve(size_t(window) * size_t(window));
    for (int ys = first; ys < last; ++ys)
      for (int xs = 0; xs < int(m_SmallImage.m_nWidth); ++xs) EnlargeBlock(xs, ys, samples);
    return true;
  });
}

void CMattingAccelerator::EnlargeBlock(int xs, int ys, std::vector<LINEAR_PX>& samples) {
  const int r = m_nRatio, half = r / 2;
  const int ws = int(m_SmallImage.m_nWidth), hs = int(m_SmallImage.m_nHeight);
  const int x0 = std::max(0, xs - half), x1 = std::min(ws, xs + half + 1);
  const int y0 = std::max(0, ys - half), y1 = std::min(hs, ys + half + 1);
  int lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
  int loAlpha = 65535, hiAlpha = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const CPixel16 p = m_SmallImage.GetPixel(uint32_t(x), uint32_t(y));
      const int c[3] = {p.r, p.g, p.b};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      const int a = m_SmallResult.GetPixel(uint32_t(x), uint32_t(y)).a;
      loAlpha = std::min(loAlpha, a);
      hiAlpha = std::max(hiAlpha, a);
    }
  }
  const int n = (x1 - x0) * (y1 - y0);

  // Weights on R, G, B and the offset of the block's model, when one fits.
  double weight[3] = {0, 0, 0}, offset = 0;
  bool bModel = false;
  if (hiAlpha - loAlpha > MIN_ALPHA_RANGE && n > 3) {
    // The channel that varies least says least about the edge; two channels keep the fit small.
    const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    const int dropped = range[0] < range[1] && range[0] < range[2]   ? 0
                        : range[1] < range[0] && range[1] < range[2] ? 1
                                                                     : 2;
    const int first = dropped == 0 ? 1 : 0, second = dropped == 2 ? 1 : 2;
    samples.clear();
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const CPixel16 p = m_SmallImage.GetPixel(uint32_t(x), uint32_t(y));
        const double c[3] = {double(p.r), double(p.g), double(p.b)};
        samples.push_back({c[first], c[second], double(m_SmallResult.GetPixel(uint32_t(x), uint32_t(y)).a)});
      }
    }
    double coef[3];
    if (LinearCalculate(samples.data(), int(samples.size()), coef)) {
      weight[first] = coef[0];
      weight[second] = coef[1];
      offset = coef[2];
      bModel = true;
    }
  }

  const CPixel16 reduced = m_SmallResult.GetPixel(uint32_t(xs), uint32_t(ys));
  CTarnholtImage16* pDst = m_pDstImage;
  const int W = int(pDst->m_nWidth), H = int(pDst->m_nHeight);
  for (int y = ys * r; y < std::min(ys * r + r, H); ++y) {
    for (int x = xs * r; x < std::min(xs * r + r, W); ++x) {
      CPixel16& p = *pDst->GetBuffer(uint32_t(x), uint32_t(y));
      p = m_pSrcImage->GetPixel(uint32_t(x), uint32_t(y));
      int a = reduced.a;
      if (bModel) {
        const double v = weight[0] * p.r + weight[1] * p.g + weight[2] * p.b + offset;
        a = int(std::clamp(v, 0.0, 65535.0));
      }
      p.a = uint16_t(a);
      if (a < CLEAN_ALPHA) {
        p.r = uint16_t((int32_t(p.r) * a + int32_t(reduced.r) * (255 - a)) / 255);
        p.g = uint16_t((int32_t(p.g) * a + int32_t(reduced.g) * (255 - a)) / 255);
        p.b = uint16_t((int32_t(p.b) * a + int32_t(reduced.b) * (255 - a)) / 255);
      }
    }
  }
}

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
  const double det = a00 * i00 + a01 * i01 + a02 * i02;
  if (det == 0) return false;
  const double c0 = (i00 * b0 + i01 * b1 + i02 * b2) / det;
  const double c1 = (i01 * b0 + i11 * b1 + i12 * b2) / det;
  const double c2 = (i02 * b0 + i12 * b1 + i22 * b2) / det;
  pCoef[0] = c0;
  pCoef[1] = c1;
  pCoef[2] = c2 - c0 * s0 - c1 * s1;
  return true;
}
