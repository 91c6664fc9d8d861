/*
 * Bends an image radially about its centre. For each destination pixel it works out where in the
 * source to read, by a factor that grows with the squared distance from the centre, and samples
 * there. Sampling and the optional final crop are CRotate's.
 */
#include "BarrelDistort.h"

#include <algorithm>
#include <cmath>

#include "Rotate.h"

CBarrelDistort::_PARAM_ CBarrelDistort::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  // Zeroed padding keeps stray bytes out of the stored record.
  stored.nPadding0 = 0;
  stored.nPadding1 = 0;
  stored.nPadding2 = 0;
  return stored;
}

bool CBarrelDistort::ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param) {
  return ValueRecordFromStored(pBytes, nBytes, param, &_PARAM_::m_dDistort, MAX_DISTORT);
}

CPixel16 CBarrelDistort::BlendPixel(CPixel16 p1, CPixel16 p2, double f) { return CRotate::BlendPixel(p1, p2, f); }

bool CBarrelDistort::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pDstImage || m_pSrcImage == m_pDstImage) return false;
  const double k = m_Param.m_dDistort;
  if (!std::isfinite(k) || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  if (k == 0) return true;
  const CTarnholtImage16& src = *m_pSrcImage;
  const uint32_t w = src.m_nWidth, h = src.m_nHeight;
  const double cx = w / 2.0, cy = h / 2.0;
  const double d = std::sqrt(double(w) * w + double(h) * h);
  // With k 1 the centre is read at 0.8 of its distance; at the corner r2 is 0.25, so 0.8 * 1.25 =
  // 1 and the corner stays put.
  const double s = 1 - k / 5;
  const auto read = [&src](int x, int y) { return src.GetPixelWithNull(x, y); };
  for (uint32_t i = 0; i < h; ++i) {
    CPixel16* out = m_pDstImage->GetBuffer(0, i);
    const double ny = (i - cy) / d;
    for (uint32_t j = 0; j < w; ++j) {
      const double nx = (j - cx) / d;
      const double r2 = nx * nx + ny * ny;
      const double gx = 0.5 + nx + nx * k * r2, gy = (0.5 + ny) + ny * k * r2;
      out[j] = CRotate::Sample(cx + s * (gx - 0.5) * d, cy + s * (gy - 0.5) * d, read);
    }
    if (i % 10 == 0) SetProgress(int(i * 90 / h));
  }
  if (m_Param.m_bCrop && !CropImage()) return false;
  SetProgress(100);
  return true;
}

bool CBarrelDistort::CropImage() { return CRotate::CropCentred(*m_pDstImage, true); }
