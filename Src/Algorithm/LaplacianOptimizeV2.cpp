/*
 * Refines an alpha channel by solving a sparse linear system, built from the colours of a
 * reference image, with restarted conjugate gradients. Pixels marked 255 in the unknown map are
 * tied to their given alpha; the others take the solution. PrepareSmallCopy chooses between the
 * whole image, a box and a reduced box, and records the choice in m_smallparam, m_rcSolve,
 * m_nRatio and m_dwVecSize, on which the later steps rely. The matrix holds 25 weights a pixel,
 * for its 5 x 5 neighbourhood, and must exist before the vectors are set up. WriteBack finally
 * carries the solution into the caller's alpha.
 */
#include "LaplacianOptimizeV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "ImageSize.h"
#include "Resample.h"
#include "RowBands.h"
#include "TarnholtNew.h"

namespace {

// Fixed pixels this far around the pixels to solve join a box solve: the weights of the pixels
// to solve and of their fixed neighbours then see the same reference as in a whole-image solve.
constexpr int BOX_MARGIN = 4;

template <class PLANE>
bool CopyArea(const PLANE& src, const Rect& area, PLANE& dst) {
  if (!dst.Create(uint32_t(area.width), uint32_t(area.height))) return false;
  for (int y = 0; y < area.height; ++y)
    std::memcpy(static_cast<void*>(dst.GetBuffer(0, uint32_t(y))),
                src.GetBuffer(uint32_t(area.x), uint32_t(area.y + y)), size_t(area.width) * sizeof(*dst.m_pBuffer));
  return true;
}

// The pixels to solve, grown by the margin, or an empty rectangle when there is none.
Rect UnknownBox(const CChannel8& unknown) {
  const int w = int(unknown.m_nWidth), h = int(unknown.m_nHeight);
  // Starts inside out, so that the first pixel to solve sets all four sides and right = -1 still
  // marks an image without one.
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = unknown.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      if (row[x] == 255) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (right < 0) return Rect();
  Rect box(left, top, right - left + 1, bottom - top + 1);
  box.Inflate(BOX_MARGIN, BOX_MARGIN);
  return box.Intersect(Rect(0, 0, w, h));
}

// Grows one side of the box to whole blocks of r within 0..size, moving it back from the far edge
// when it would pass it; a side longer than the whole blocks of the image keeps its remainder.
void AlignToBlocks(int& from, int& length, int r, int size) {
  // Rounds up, so length 10 with r = 4 becomes 12. In an image of 100 a start of 89 then moves
  // back to 88, and the box still covers what it covered before.
  const int whole = (length + r - 1) / r * r;
  if (whole > size) {
    from = 0;
    length = size;
    return;
  }
  length = whole;
  from = std::min(from, size - length);
}

}  // namespace

bool CVector::Create(unsigned n, const wchar_t* pName) {
  Free();
  // A length of 0 still gets a block, so m_pData is not null after success. Lengths from 268435456
  // on reach 2^31 bytes and are refused.
  const uint64_t bytes = std::max<uint64_t>(n, 1) * sizeof(double);
  if (bytes >= (uint64_t(1) << 31)) return false;
  m_pBlock = TarnholtNew(uint32_t(bytes));
  if (!m_pBlock) return false;
  m_pData = reinterpret_cast<double*>(m_pBlock);
  m_nSize = n;
  if (pName) std::wcsncpy(m_szName, pName, std::size(m_szName) - 1);
  return true;
}

CVector& CVector::operator=(const CVector& other) {
  if (&other == this) return *this;
  if (m_nSize == 0 && !Create(other.m_nSize, m_szName)) return *this;
  if (m_nSize == other.m_nSize) std::memcpy(m_pData, other.m_pData, size_t(m_nSize) * sizeof(double));
  return *this;
}

double CVector::DotProduct(const CVector* pv) const {
  double sum = 0;
  for (uint32_t i = 0; i < m_nSize; ++i) sum += m_pData[i] * pv->m_pData[i];
  return sum;
}

void CVector::Free() {
  delete[] m_pBlock;
  m_pBlock = nullptr;
  m_pData = nullptr;
  m_nSize = 0;
}

CLaplacianOptimizeV2::~CLaplacianOptimizeV2() { Free(); }

void CLaplacianOptimizeV2::Free() {
  delete[] m_pMatrixBlock;
  m_pMatrixBlock = nullptr;
  m_pMatrix = nullptr;
}

bool CLaplacianOptimizeV2::ResizeMask(const CChannel16* pSrc, CChannel16* pDst, int nRatio) {
  const uint32_t r = uint32_t(nRatio);
  const uint32_t w = pSrc->m_nWidth / r, h = pSrc->m_nHeight / r;
  if (!pDst->Create(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (uint32_t j = 0; j < r; ++j)
        for (uint32_t i = 0; i < r; ++i) sum += pSrc->Get(x * r + i, y * r + j);
      // The sum of r * r 16-bit levels fits 32 bits up to r = 256. Rows and columns beyond the
      // last whole block are left out.
      pDst->Set(x, y, uint16_t(sum / (r * r)));
    }
  return true;
}

bool CLaplacianOptimizeV2::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (m_param.nIterations <= 0) return true;
  if (!PrepareSmallCopy()) return false;
  if (m_dwVecSize == 0) return true;  // nothing to solve in a large image
  // The order is fixed: InitCGVectors adds to the diagonal of the matrix just built, so a second
  // call on the same matrix would count the data weight twice.
  if (!CreateLaplacionMatrix() || !InitCGVectors()) return false;
  const bool bOk = PerformCGIteractive();
  Free();
  return bOk;
}

bool CLaplacianOptimizeV2::PrepareSmallCopy() {
  if (!LaplacianRecordIsUsable(m_param)) return false;
  const int W = int(m_param.pAlpha->m_nWidth), H = int(m_param.pAlpha->m_nHeight);
  m_smallparam = m_param;
  m_nRatio = 1;
  m_rcSolve = Rect(0, 0, W, H);
  m_dwVecSize = uint32_t(W) * uint32_t(H);
  if (m_dwVecSize <= MAX_SOLVED_PIXELS) return true;

  // A large photo: solving it whole would take 264 bytes a pixel, and pixels far from any pixel
  // to solve only hold their given alpha. Solve the box around the pixels to solve instead.
  m_rcSolve = UnknownBox(*m_param.pchUnknown);
  m_dwVecSize = uint32_t(std::max(m_rcSolve.width, 0)) * uint32_t(std::max(m_rcSolve.height, 0));
  if (m_dwVecSize == 0) return true;
  m_smallparam.pRefImage = &m_SmallRef;
  // No cut-out of this image is made, and the full-size one would not match the box.
  m_smallparam.pRefCh = nullptr;
  m_smallparam.pAlpha = &m_SmallAlpha;
  m_smallparam.pchUnknown = &m_SmallUnknown;
  if (m_dwVecSize <= MAX_SOLVED_PIXELS)
    return CopyArea(*m_param.pRefImage, m_rcSolve, m_SmallRef) && CopyArea(*m_param.pAlpha, m_rcSolve, m_SmallAlpha) &&
           CopyArea(*m_param.pchUnknown, m_rcSolve, m_SmallUnknown);

  // Even the box is too large: solve a reduced copy of it, aligned to whole blocks.
  const uint64_t area = uint64_t(m_dwVecSize);
  // Looks for the smallest ratio from 2 up that brings the area to at most 1000000 pixels:
  // 12000000 gives 4, as 3 * 3 * 1000000 falls short.
  m_nRatio = 2;
  while (uint64_t(m_nRatio) * uint64_t(m_nRatio) * 1000000 < area) ++m_nRatio;
  const int r = m_nRatio;
  AlignToBlocks(m_rcSolve.x, m_rcSolve.width, r, W);
  AlignToBlocks(m_rcSolve.y, m_rcSolve.height, r, H);
  const int w = m_rcSolve.width / r, h = m_rcSolve.height / r;
  m_dwVecSize = uint32_t(w) * uint32_t(h);
  CTarnholtImage16 ref;
  CChannel16 alpha;
  CChannel8 unknown;
  if (!CopyArea(*m_param.pRefImage, m_rcSolve, ref) || !CopyArea(*m_param.pAlpha, m_rcSolve, alpha) ||
      !CopyArea(*m_param.pchUnknown, m_rcSolve, unknown))
    return false;
  CImageSize size;
  size.SetProgressInfo(nullptr, 0, 0);
  // All three results must be w x h, because the vectors and the matrix index them with the same
  // running number.
  return size.BilinearResize(&ref, &m_SmallRef, w, h) && ResizeMask(&alpha, &m_SmallAlpha, r) &&
         ChannelFastResample(&unknown, &m_SmallUnknown, w, h, 0, 0, -1, -1);
}

bool CLaplacianOptimizeV2::CreateLaplacionMatrix() {
  Free();
  const uint64_t bytes = uint64_t(m_dwVecSize) * sizeof(L_MAT);
  if (m_dwVecSize == 0 || bytes >= (uint64_t(1) << 31)) return false;
  m_pMatrixBlock = TarnholtNew(uint32_t(bytes));
  if (!m_pMatrixBlock) return false;
  m_pMatrix = reinterpret_cast<L_MAT*>(m_pMatrixBlock);
  if (!m_smallparam.pRefImage) return false;  // no solve is guided by a grey reference
  return CreateMatrixByColor();
}

bool CLaplacianOptimizeV2::CreateMatrixByColor() {
  const CTarnholtImage16* pRef = m_smallparam.pRefImage;
  const int w = int(pRef->m_nWidth), h = int(pRef->m_nHeight);
  if (!m_chMean.Create(uint32_t(w), uint32_t(h)) || !m_chDeviation.Create(uint32_t(w), uint32_t(h))) return false;
  if (!BuildWindowStatistics(pRef, &m_chMean, &m_chDeviation)) return false;
  SetProgress(5);
  const bool bOk = RunRowBands(pRef, [&](int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < w; ++x) GetLMatValue_Color(x, y, &m_pMatrix[size_t(y) * size_t(w) + size_t(x)], w, h);
    return true;
  });
  if (!bOk) return false;
  SetProgress(10);
  return true;
}

void CLaplacianOptimizeV2::GetLMatValue_Color(int x, int y, L_MAT* pMat, int nWidth, int nHeight) {
  WindowTermSums(m_smallparam.pRefImage, m_chMean, m_chDeviation, m_smallparam.bSmallWindow, x, y, nWidth, nHeight,
                 pMat->w);
  double others = 0;
  for (int k = 0; k < 25; ++k)
    if (k != 12) others += pMat->w[k];
  // Makes the 25 weights sum to 0, whatever the centre held before, so an even alpha gives a
  // product of 0: neighbours adding up to -3 need a centre of 3.
  pMat->w[12] = -others;
}

bool CLaplacianOptimizeV2::InitCGVectors() {
  static const wchar_t* const names[8] = {L"vr0", L"vr1", L"vtemp", L"vb", L"vx0", L"vx1", L"vp0", L"vp1"};
  for (int i = 0; i < 8; ++i)
    if (!m_rgVector[i].Create(m_dwVecSize, names[i])) return false;
  CVector &r = m_rgVector[VR0], &b = m_rgVector[VB], &x = m_rgVector[VX0];
  const uint16_t* alpha = m_smallparam.pAlpha->m_pBuffer;
  const uint8_t* unknown = m_smallparam.pchUnknown->m_pBuffer;
  m_nUnknownCount = 0;
  for (uint32_t i = 0; i < m_dwVecSize; ++i) {
    const double a = alpha[i];
    x[int(i)] = a;
    if (unknown[i] == 255) {
      // A fixed pixel gets the extra equation DATA_WEIGHT * x = DATA_WEIGHT * a, one side in b and
      // the other on the diagonal, which ties it to its alpha. A pixel to solve has 0 in b and is
      // set by its neighbours alone.
      r[int(i)] = DATA_WEIGHT * a;
      m_pMatrix[i].w[12] += DATA_WEIGHT;
    } else {
      r[int(i)] = 0;
      ++m_nUnknownCount;
    }
    b[int(i)] = r[int(i)];
  }
  m_dStep = 0;
  return true;
}

bool CLaplacianOptimizeV2::CalculateVectorMulMatrix(const CVector* px, CVector* py) {
  const CTarnholtImage16* pLayout = m_smallparam.pRefImage;
  const int w = int(pLayout->m_nWidth), h = int(pLayout->m_nHeight);
  const int reach = m_smallparam.bSmallWindow ? 1 : 2;  // the small window's outer entries are 0
  const double* x = px->m_pData;
  // px and py must be different vectors, as neighbours are still read from px after out has been
  // written.
  double* out = py->m_pData;
  return RunRowBands(pLayout, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const int dy0 = std::max(-reach, -y), dy1 = std::min(reach, h - 1 - y);
      for (int xx = 0; xx < w; ++xx) {
        const size_t i = size_t(y) * size_t(w) + size_t(xx);
        const double* entry = m_pMatrix[i].w;
        const int dx0 = std::max(-reach, -xx), dx1 = std::min(reach, w - 1 - xx);
        double sum = 0;
        for (int dy = dy0; dy <= dy1; ++dy) {
          const double* row = x + ptrdiff_t(i) + ptrdiff_t(dy) * w;
          // The weights lie row by row in the 5 x 5 window: dy = -1 and dx = 1 is entry 1 * 5 + 3
          // = 8.
          for (int dx = dx0; dx <= dx1; ++dx) sum += entry[(dy + 2) * 5 + dx + 2] * row[dx];
        }
        out[i] = sum;
      }
    }
    return true;
  });
}

bool CLaplacianOptimizeV2::CalculateVectorMulMatrixSelf(const CVector* pp, double* pResult) {
  // The product overwrites VTEMP, which PerformCGIteractive also uses for the matrix times x and
  // so has to compute again afterwards.
  CVector& product = m_rgVector[VTEMP];
  if (!CalculateVectorMulMatrix(pp, &product)) return false;
  *pResult = pp->DotProduct(&product);
  return true;
}

bool CLaplacianOptimizeV2::PerformCGIteractive() {
  m_rgCycleSteps.clear();
  const int n = m_nUnknownCount;
  if (n == 0) return true;
  CVector &r = m_rgVector[VR0], &rPrev = m_rgVector[VR1], &ax = m_rgVector[VTEMP], &b = m_rgVector[VB];
  CVector &x = m_rgVector[VX0], &xPrev = m_rgVector[VX1], &p = m_rgVector[VP0], &pPrev = m_rgVector[VP1];
  const uint16_t* alpha = m_smallparam.pAlpha->m_pBuffer;
  const uint8_t* unknown = m_smallparam.pchUnknown->m_pBuffer;
  const int size = int(m_dwVecSize);
  const int K = m_param.nIterations;

  bool bConverged = false;
  // s + l is the number of the step over all cycles, so nIterations limits their total. Each
  // restart drops the old direction and begins again with the steepest one from the current x.
  for (int s = 1; s < K + 1 && !bConverged; s += RESTART_STEPS) {
    // Fixed pixels return to exactly their alpha at the start of a cycle. With their residual set
    // to 0 below, the first direction moves only the pixels to solve.
    for (int i = 0; i < size; ++i) x[i] = unknown[i] == 255 ? alpha[i] : std::clamp(x[i], 0.0, 65536.0);
    if (!CalculateVectorMulMatrix(&x, &ax)) return false;
    for (int i = 0; i < size; ++i) r[i] = unknown[i] == 255 ? 0 : b[i] - ax[i];
    p = r;
    int l = 0;
    for (; l < RESTART_STEPS && s + l < K + 1; ++l) {
      double q;
      if (!CalculateVectorMulMatrixSelf(&p, &q)) return false;
      // A direction without curvature leaves nothing to move along.
      if (q == 0 || !std::isfinite(q)) {
        bConverged = true;
        break;
      }
      m_dStep = r.DotProduct(&r) / q;
      xPrev = x;
      for (int i = 0; i < size; ++i) x[i] = xPrev[i] + m_dStep * p[i];
      rPrev = r;
      if (!CalculateVectorMulMatrix(&x, &ax)) return false;
      // Computed from x itself rather than updated step by step, so rounding errors do not pile
      // up. Fixed pixels now count too and may drift slightly until the next cycle resets them.
      for (int i = 0; i < size; ++i) r[i] = b[i] - ax[i];
      const double rr = r.DotProduct(&r);
      // The squares of all pixels are divided by the number of pixels to solve, not by the length
      // of the vector.
      if (std::sqrt(rr / n) < STOP_RESIDUAL) {
        bConverged = true;
        // The break passes over the loop's own ++l, so this finished step is counted here.
        ++l;
        break;
      }
      pPrev = p;
      // The new squared residual over the previous one makes the next direction conjugate to the
      // last, which is why rPrev is saved before r is overwritten.
      const double beta = rr / rPrev.DotProduct(&rPrev);
      for (int i = 0; i < size; ++i) p[i] = r[i] + beta * pPrev[i];
    }
    m_rgCycleSteps.push_back(l);
  }
  WriteBack();
  return true;
}

void CLaplacianOptimizeV2::WriteBack() {
  const CVector& x = m_rgVector[VX0];
  CChannel16* pAlpha = m_param.pAlpha;
  const Rect& box = m_rcSolve;
  auto level = [](double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); };
  if (m_nRatio == 1) {
    for (int y = 0; y < box.height; ++y)
      for (int xx = 0; xx < box.width; ++xx)
        pAlpha->Set(uint32_t(box.x + xx), uint32_t(box.y + y), level(x[y * box.width + xx]));
    return;
  }
  // The reduced solution reaches the pixels to solve bilinearly, between the centres of its
  // blocks; fixed pixels keep their alpha.
  const int r = m_nRatio;
  const int w = int(m_SmallRef.m_nWidth), h = int(m_SmallRef.m_nHeight);
  const CChannel8* pUnknown = m_param.pchUnknown;
  for (int y = 0; y < box.height; ++y) {
    // Gives the position in blocks, measured between their centres. With r = 4 the first centre is
    // at 1.5, so y = 5 gives 3.5 / 4 = 0.875, most of the way to the second block, and y = 0 gives
    // -0.375, held at 0.
    const double v = std::clamp((y - (r - 1) / 2.0) / r, 0.0, double(h - 1));
    const int v0 = std::min(int(v), h - 1), v1 = std::min(v0 + 1, h - 1);
    const double fv = v - v0;
    for (int xx = 0; xx < box.width; ++xx) {
      if (pUnknown->Get(uint32_t(box.x + xx), uint32_t(box.y + y)) == 255) continue;
      const double u = std::clamp((xx - (r - 1) / 2.0) / r, 0.0, double(w - 1));
      const int u0 = std::min(int(u), w - 1), u1 = std::min(u0 + 1, w - 1);
      const double fu = u - u0;
      // Each sample is clamped before blending, so a solution outside the range does not pull the
      // pixels around it along.
      auto at = [&](int uu, int vv) { return std::clamp(x[vv * w + uu], 0.0, 65535.0); };
      const double top = at(u0, v0) * (1 - fu) + at(u1, v0) * fu;
      const double bottom = at(u0, v1) * (1 - fu) + at(u1, v1) * fu;
      pAlpha->Set(uint32_t(box.x + xx), uint32_t(box.y + y), level(top * (1 - fv) + bottom * fv));
    }
  }
}
