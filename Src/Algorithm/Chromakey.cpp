#include "Chromakey.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "AlgorithmThread.h"
#include "ChannelOP.h"
#include "ColorDistance.h"
#include "ColorSpace.h"
#include "CurveFactory.h"
#include "GaussBlur.h"
#include "InOutMatting.h"
#include "LaplasianMattingOptimize.h"
#include "PixelMatte.h"

namespace {

// Progress and abort are looked at every this many pixels of the estimate's passes.
constexpr uint32_t PROGRESS_PIXELS = 40000;
// The estimate's stretch: at or above this everything is surely object.
constexpr uint32_t SURE_OBJECT = 65500;
constexpr uint32_t MAX_LOW_CUT = 63000;
// The relaxation frees only the faint fringe, on the 16-bit scale.
constexpr uint16_t FRINGE_LOW = 16, FRINGE_HIGH = 240;
// Rows a relaxed row depends on either way: one for the window statistics, two for the
// weights, two more for each of the five passes, and some room.
constexpr int RELAX_OVERLAP = 16;
// Edge refinement: mask levels (8-bit) of background and foreground samples, and of the pixels
// worth refining.
constexpr uint8_t BACK_LEVEL = 64, FORE_LEVEL = 200, REFINE_LEVEL = 16;

// Band rows for the relaxation, whose overlap is too wide for the framework's own split: big
// images on a pool get about sixteen bands of at least 128 own rows; others are left to the
// framework (one band, unless a test forces a band height).
int RelaxBandRows(const CTarnholtImage16& image) {
  CAlgorithmThread* pThread = g_AThread;
  if (image.m_nTotalPixel < 900000 || !pThread || !pThread->HaveMultiCore()) return 0;
  return 2 * RELAX_OVERLAP + std::max(128, int(image.m_nHeight + 15) / 16);
}

// At every multiple of PROGRESS_PIXELS among the pixel indices [from, to) of an estimate pass:
// reports the share of the pass done (when asked to) and says whether the job may go on.
bool CheckRows(CAlgorithm& algorithm, uint32_t from, uint32_t to, uint32_t n, bool bReport) {
  for (uint32_t m = (from + PROGRESS_PIXELS - 1) / PROGRESS_PIXELS * PROGRESS_PIXELS; m < to; m += PROGRESS_PIXELS) {
    if (bReport) algorithm.SetProgress(int(uint64_t(m) * 100 / n));
    if (algorithm.AssertAbort()) return false;
  }
  return true;
}

// How far a colour's channels lie from its grey value, summed.
int GreyDeviation(CPixel16 c) {
  const int gray = c.GetGray2();
  return std::abs(c.r - gray) + std::abs(c.g - gray) + std::abs(c.b - gray);
}

}  // namespace

bool IsBadChromakeyColor(CPixel16 c) { return GreyDeviation(c) < 1000; }

bool IsBadChromakeyColor_Wide(CPixel16 c) { return GreyDeviation(c) < 8000; }

int RGBDistance(CPixel16 a, CPixel16 b) {
  const int64_t dr = int(a.r) - b.r, dg = int(a.g) - b.g, db = int(a.b) - b.b;
  return int(std::sqrt(double(dr * dr + dg * dg + db * db)));
}

int HueDistanceWithSign(int a, int b) {
  const int direct = a - b;
  const int wrapped = a < b ? 65535 - (b - a) : a - b - 65535;
  return std::abs(direct) < std::abs(wrapped) ? direct : wrapped;
}

CPixel16 Tint(CPixel16 p, CPixel16 c) {
  const int yp = (306 * p.r + 601 * p.g + 117 * p.b) >> 10;
  const int yc = (306 * c.r + 601 * c.g + 117 * c.b) >> 10;
  const int u = ((c.b - yc) * 579) >> 10, v = ((c.r - yc) * 730) >> 10;
  CPixel16 out = p;
  out.SafeSet(yp + ((v * 1437) >> 10), yp - ((u * 352 + v * 731) >> 10), yp + ((u * 1812) >> 10));
  return out;
}

void CChromakey::_PARAM_::Clamp() {
  m_nKeys = std::min<uint8_t>(m_nKeys, MAX_KEYS);
  m_nHueLeft = std::clamp<uint16_t>(m_nHueLeft, 500, 10000);
  m_nHueRight = std::clamp<uint16_t>(m_nHueRight, 500, 10000);
  m_nRelChroma = std::min<uint8_t>(m_nRelChroma, 100);
  m_nEdgeRadius = std::min<uint8_t>(m_nEdgeRadius, 8);
  m_nReflection = std::min<uint8_t>(m_nReflection, 100);
  m_nFeather = std::min<uint8_t>(m_nFeather, 8);
  m_bBatch = m_bBatch ? 1 : 0;
}

bool CChromakey::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  m_Param.Clamp();
  m_bNonColor = false;
  if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;

  m_clrKey = m_Param.m_Keys[0];
  if (m_Param.m_bBatch) RePickColor();
  for (int i = 0; i < m_Param.m_nKeys; ++i)
    if (m_Param.m_Keys[i].GetGray2() < m_clrKey.GetGray2()) m_clrKey = m_Param.m_Keys[i];
  if (IsBadChromakeyColor(m_clrKey)) {
    m_bNonColor = true;
    return CoarseMatteNonColor();
  }

  if (!PrepareCurve() || !DesatAlphaEstimate()) return false;
  // The refinement reads neighbouring bands' rows of the estimate while those bands rewrite
  // theirs in m_AlphaWork: it reads a copy no band writes.
  if (m_Param.m_nEdgeRadius && !m_Estimate.DuplicateFrom(&m_AlphaWork)) return false;
  TempModifyProgressRange(20, 80);
  const bool bBands = SplitToTasks(m_Param.m_nEdgeRadius, 0) && ProcessAllTasks();
  RecoverPreviousProg();
  m_Estimate.Free();
  if (!bBands) return false;

  if (m_Param.m_nFeather) {
    CGaussBlur blur;
    blur.SetProgressInfo(this, 80, 100);
    CTarnholtImage16 blurred;
    // A feather that cannot be made leaves the matte sharp.
    if (blur.GaussBlur(m_pDstImage, &blurred, m_Param.m_nFeather)) {
      for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) m_pDstImage->m_pBuffer[i].a = blurred.m_pBuffer[i].a;
    }
  }
  if (!LaplacianOptimize() || AssertAbort()) return false;
  if (m_Param.m_bBatch) ApplyCurve();
  return true;
}

void CChromakey::RePickColor() {
  CPixel16 best(0, 0, 0, 0);
  double bestDistance = 100000000;
  const CPixel16 key = m_clrKey;
  for (uint32_t i = 0; i < m_pSrcImage->m_nTotalPixel; ++i) {
    const double d = PixelDistance(m_pSrcImage->m_pBuffer[i], key);
    if (d < bestDistance) {
      bestDistance = d;
      best = m_pSrcImage->m_pBuffer[i];
    }
  }
  m_clrKey = best;
}

bool CChromakey::CoarseMatteNonColor() {
  const CTarnholtImage16& src = *m_pSrcImage;
  const uint32_t n = src.m_nTotalPixel;
  uint32_t histogram[256] = {};
  for (uint32_t i = 0; i < n; ++i) ++histogram[std::min(RGBDistance(src.m_pBuffer[i], m_clrKey) >> 8, 255)];
  // The spread of the pixels near the key, in steps of 256; nothing near the key spreads 0.
  double count = 0, squares = 0;
  for (int i = 0; i < 32; ++i) {
    count += histogram[i];
    squares += double(i) * i * histogram[i];
  }
  const int spread = count > 0 ? int(std::sqrt(squares / count) + 0.5) : 0;

  wxSharedPtr<CChannel8> inside(new CChannel8), outside(new CChannel8);
  if (!inside->Create(src.m_nWidth, src.m_nHeight) || !outside->Create(src.m_nWidth, src.m_nHeight)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const CPixel16 p = src.m_pBuffer[i];
    const int dd = RGBDistance(p, m_clrKey) / 256;
    outside->m_pBuffer[i] = dd > spread ? 255 : 0;
    inside->m_pBuffer[i] = dd <= 128 && IsBadChromakeyColor_Wide(p) ? 0 : 255;
  }

  // The outer line grows and the keep mask shrinks, leaving an unknown band for the matting.
  const double radius = std::min(src.m_nWidth, src.m_nHeight) / 200.0;
  CGaussBlur blur;
  CChannel8 blurred;
  if (!blur.GaussBlurMask(outside.get(), &blurred, 2 * radius)) return false;
  for (uint32_t i = 0; i < n; ++i) outside->m_pBuffer[i] = std::max<uint8_t>(outside->m_pBuffer[i], blurred.m_pBuffer[i] >= 128 ? 255 : 0);
  if (!blur.GaussBlurMask(inside.get(), &blurred, radius)) return false;
  for (uint32_t i = 0; i < n; ++i) inside->m_pBuffer[i] = blurred.m_pBuffer[i] >= 250 ? 255 : 0;
  blurred.Free();

  CInOutMatting::_PARAM_ record;
  record.m_nMode = 2;
  record.m_pInMask = inside;
  record.m_pOutMask = outside;
  record.m_nBorderRadius = 0;
  record.m_nRefinePasses = 32;
  CInOutMatting matting;
  matting.SetProgressInfo(this, 10, 100);
  return matting.RunSynchronously(m_pSrcImage, m_pDstImage, &record);
}

bool CChromakey::PrepareCurve() {
  if (!m_pAlphaTable.get()) {
    if (!m_pAlphaTable.Allocate(CURVE_ENTRIES)) return false;
    for (int64_t a = 0; a < CURVE_ENTRIES; ++a) m_pAlphaTable[size_t(a)] = int32_t(a * a / 65536);
  }
  if (!m_pCurves.get() && !m_pCurves.Allocate(3 * CURVE_ENTRIES)) return false;
  if (!m_pHueWeight.get() && !m_pHueWeight.Allocate(CURVE_ENTRIES)) return false;

  // Reflection removal moves each channel of the key towards the key's grey, bending back to
  // no change near white.
  const int gray = m_clrKey.GetGray2();
  const int strength = m_Param.m_nReflection / 3;
  const int keyChannels[3] = {m_clrKey.r, m_clrKey.g, m_clrKey.b};
  for (int c = 0; c < 3; ++c) {
    unsigned short* curve = m_pCurves.get() + c * CURVE_ENTRIES;
    if (m_Param.m_nReflection == 0) {
      CCurveFactory::MakeCurve(curve, CCurveFactory::CURVE_RESET, 1, 1);
      continue;
    }
    const double gain = gray / ((keyChannels[c] * strength + gray * (100 - strength)) / 100.0);
    CCurveFactory::MakeCurve(curve, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, gain,
                             gain < 1 ? 3000 : 40000);
  }

  CPixel16 keys[MAX_KEYS];
  const int nKeys = m_Param.m_nKeys;
  for (int i = 0; i < nKeys; ++i) {
    const CPixel16 k = m_Param.m_Keys[i];
    keys[i] = CPixel16(m_pCurves[k.r], m_pCurves[CURVE_ENTRIES + k.g], m_pCurves[2 * CURVE_ENTRIES + k.b], k.a);
  }
  CColorSpace::RGBToHSL(keys, uint32_t(nKeys));
  const double left = m_Param.m_nHueLeft, right = m_Param.m_nHueRight;
  for (int h = 0; h < CURVE_ENTRIES; ++h) {
    int best = 65535;
    for (int i = 0; i < nKeys; ++i) {
      const int d = HueDistanceWithSign(h, keys[i].r);
      if (std::abs(d) < std::abs(best)) best = d;
    }
    const double sigma = best < 0 ? left : right;
    m_pHueWeight[size_t(h)] = uint16_t(std::pow(2.7188282, -double(best) * best / (2 * sigma * sigma)) * 65535);
  }
  return true;
}

void CChromakey::ApplyCurve() {
  std::vector<uint16_t> table(CURVE_ENTRIES);
  for (int i = 0; i < 255; ++i) {
    for (int j = i * 257; j <= (i + 1) * 257; ++j)
      table[size_t(j)] = uint16_t(((i + 1) * 257 - j) * m_Param.m_Curve[i] + (j - i * 257) * m_Param.m_Curve[i + 1]);
  }
  for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i)
    m_pDstImage->m_pBuffer[i].a = table[m_pDstImage->m_pBuffer[i].a];
}

bool CChromakey::DesatAlphaEstimate() {
  const CTarnholtImage16& src = *m_pSrcImage;
  if (!m_AlphaWork.Create(src.m_nWidth, src.m_nHeight)) return false;
  m_rgnHistogram.assign(CURVE_ENTRIES, 0);
  m_nPass = PASS::ESTIMATE;
  TempModifyProgressRange(0, 10);
  bool bOk = SplitToTasks(0, 0) && ProcessAllTasks();
  RecoverPreviousProg();
  if (bOk) {
    // The lowest tenth of the estimates is surely backdrop.
    uint32_t pos = 0;
    for (uint64_t sum = 0; sum < src.m_nTotalPixel / 10 && pos < CURVE_ENTRIES; ++pos) sum += m_rgnHistogram[pos];
    m_nLowCut = std::min(pos, MAX_LOW_CUT);
    m_nPass = PASS::STRETCH;
    TempModifyProgressRange(10, 20);
    bOk = SplitToTasks(0, 0) && ProcessAllTasks();
    RecoverPreviousProg();
  }
  m_nPass = PASS::OUTPUT;
  return bOk;
}

bool CChromakey::EstimateRows(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16& src = *m_pSrcImage;
  const uint32_t w = src.m_nWidth, n = src.m_nTotalPixel;
  const bool bReport = !HaveMultipleTasks();  // several bands report as they finish
  std::vector<uint32_t> histogram(CURVE_ENTRIES, 0);
  const uint16_t* red = m_pCurves.get();
  const uint16_t* green = red + CURVE_ENTRIES;
  const uint16_t* blue = green + CURVE_ENTRIES;
  const int relChroma = m_Param.m_nRelChroma;
  // Hue and lightness come from the curve-adjusted colour, the colourfulness from the source's.
  std::vector<CPixel16> hsl(w);
  for (uint32_t y = uint32_t(pTask->nDstFrom); y < uint32_t(pTask->nDstTo); ++y) {
    if (!CheckRows(*this, y * w, (y + 1) * w, n, bReport)) return false;
    const CPixel16* row = src.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) hsl[x] = CPixel16(red[row[x].r], green[row[x].g], blue[row[x].b], row[x].a);
    CColorSpace::RGBToHSL(hsl.data(), w);
    uint16_t* estimate = m_AlphaWork.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const CPixel16 p = row[x];
      const uint32_t weight = m_pHueWeight[hsl[x].r];
      uint16_t v = 65535;
      if (p.a == 0) {
        v = 0;
      } else if (weight != 0) {
        const int l = g_sRGBTab[hsl[x].b];
        const int dr = g_sRGBTab[p.r] - l, dg = g_sRGBTab[p.g] - l, db = g_sRGBTab[p.b] - l;
        const double chroma = std::sqrt(double(dr * dr + dg * dg + db * db));
        const double rel = chroma * 255 / (l + 1);
        const double mix = (relChroma * rel + (100 - relChroma) * chroma) / 100;
        v = uint16_t(std::max(255 - int(std::floor(mix * weight / 65535)), 0) * 257);
      }
      estimate[x] = v;
      ++histogram[v];
    }
  }
  Lock(true);
  for (int i = 0; i < CURVE_ENTRIES; ++i) m_rgnHistogram[size_t(i)] += histogram[size_t(i)];
  Lock(false);
  return true;
}

bool CChromakey::StretchRows(ALGORITHM_TASK* pTask) {
  const uint32_t w = m_AlphaWork.m_nWidth, n = m_AlphaWork.m_nTotalPixel, pos = m_nLowCut;
  const bool bReport = !HaveMultipleTasks();
  for (uint32_t y = uint32_t(pTask->nDstFrom); y < uint32_t(pTask->nDstTo); ++y) {
    if (!CheckRows(*this, y * w, (y + 1) * w, n, bReport)) return false;
    uint16_t* estimate = m_AlphaWork.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = estimate[x];
      if (v <= pos)
        estimate[x] = 0;
      else if (v >= SURE_OBJECT)
        estimate[x] = 65535;
      else
        estimate[x] = uint16_t(std::min<uint32_t>((v - pos) * 16384 / (SURE_OBJECT - pos) * 4, 65535));
    }
  }
  return true;
}

bool CChromakey::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) {
  if (m_nPass == PASS::OUTPUT) return CAlgorithm::PrepareTaskBlock(pTask, pSrcBlock, pDstBlock);
  if (!pSrcBlock->Create(1, 1)) return false;
  pTask->pSrcImage = pSrcBlock;
  return true;
}

void CChromakey::PutBackBlock(CTarnholtImage16* pBlock, int nFrom, int nTo, int nOffsetY) {
  if (m_nPass == PASS::OUTPUT) CAlgorithm::PutBackBlock(pBlock, nFrom, nTo, nOffsetY);
}

int CChromakey::OutputAlpha(unsigned int v) const {
  if (v <= 256) return 0;
  if (v >= 65535) return 65535;
  return m_pAlphaTable[v];
}

bool CChromakey::DoProcess(ALGORITHM_TASK* pTask) {
  switch (m_nPass) {
    case PASS::ESTIMATE:
      return EstimateRows(pTask);
    case PASS::STRETCH:
      return StretchRows(pTask);
    case PASS::RELAX:
      return RelaxRows(pTask);
    case PASS::OUTPUT:
      break;
  }
  Process(pTask);
  return m_Param.m_nEdgeRadius == 0 || RefineBorder(pTask);
}

void CChromakey::Process(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16& src = *pTask->pSrcImage;
  CTarnholtImage16& dst = *pTask->pDstImage;
  const uint32_t w = src.m_nWidth;
  std::vector<CPixel16> hsl(w);
  for (int y = pTask->nDstFrom; y < pTask->nDstTo; ++y) {
    const uint32_t bandRow = uint32_t(y - pTask->nSrcFrom);
    const CPixel16* in = src.GetBuffer(0, bandRow);
    CPixel16* out = dst.GetBuffer(0, bandRow);
    uint16_t* alpha = m_AlphaWork.GetBuffer(0, uint32_t(y));
    std::copy(in, in + w, hsl.begin());
    CColorSpace::RGBToHSL(hsl.data(), w);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = alpha[x];
      if (v <= 256) {
        out[x] = CPixel16(0, 0, 0, 0);
        alpha[x] = 0;
        continue;
      }
      // The spill goes to grey as far as the pixel's own hue is the key's.
      const CPixel16 p = in[x];
      const uint32_t gray = uint32_t(p.GetGray2());
      const uint32_t k = 255 - m_pHueWeight[hsl[x].r] / 256;
      const uint16_t a = uint16_t(OutputAlpha(v));
      out[x] = CPixel16(uint16_t((p.r * k + gray * (255 - k)) / 255), uint16_t((p.g * k + gray * (255 - k)) / 255),
                        uint16_t((p.b * k + gray * (255 - k)) / 255), a);
      alpha[x] = a;
    }
  }
}

bool CChromakey::RefineBorder(ALGORITHM_TASK* pTask) {
  const int r = m_Param.m_nEdgeRadius;
  const int w = int(m_Estimate.m_nWidth), h = int(m_Estimate.m_nHeight);
  // The band's output alpha as an 8-bit mask, one image row wider each way than the band so
  // that its one-pixel shrink equals the whole image's on every row a window reads.
  const int top = std::max(pTask->nSrcFrom - 1, 0), bottom = std::min(pTask->nSrcTo + 1, h);
  CChannel8 mask, shrunk;
  if (!mask.Create(uint32_t(w), uint32_t(bottom - top))) return false;
  for (int y = top; y < bottom; ++y) {
    const uint16_t* estimate = m_Estimate.GetBuffer(0, uint32_t(y));
    uint8_t* out = mask.GetBuffer(0, uint32_t(y - top));
    for (int x = 0; x < w; ++x) out[x] = uint8_t(OutputAlpha(estimate[x]) >> 8);
  }
  if (!CChannelOP::Shrink(&mask, &shrunk, 1, true)) return false;
  // A mask that shrank to nothing gives no foreground weight anywhere.
  const bool bAnyShrunk = shrunk.m_pBuffer != nullptr;

  // Per mask row: how many background samples lie within r columns of each pixel, so that a
  // pixel with none in its window is passed over without summing it.
  CChannel16 nearBack;
  if (!nearBack.Create(uint32_t(w), uint32_t(bottom - top))) return false;
  for (int y = 0; y < bottom - top; ++y) {
    const uint8_t* m = mask.GetBuffer(0, uint32_t(y));
    uint16_t* out = nearBack.GetBuffer(0, uint32_t(y));
    int count = 0;
    for (int x = 0; x < std::min(r, w); ++x) count += m[x] < BACK_LEVEL;
    for (int x = 0; x < w; ++x) {
      if (x + r < w) count += m[x + r] < BACK_LEVEL;
      if (x - r - 1 >= 0) count -= m[x - r - 1] < BACK_LEVEL;
      out[x] = uint16_t(count);
    }
  }

  // Big images get the key as one background sample in every window. Judged on the image,
  // not the band, so that every split gives the same matte.
  const int prior = r + std::max(w, h) > 2000 ? 1 : 0;
  const CTarnholtImage16& src = *pTask->pSrcImage;
  CTarnholtImage16& dst = *pTask->pDstImage;
  CPixelMatte matte;
  for (int y = std::max(pTask->nDstFrom, r); y < std::min(pTask->nDstTo, h - r); ++y) {
    const int bandRow = y - pTask->nSrcFrom, maskRow = y - top;
    for (int x = r; x < w - r; ++x) {
      if (mask.Get(uint32_t(x), uint32_t(maskRow)) <= REFINE_LEVEL) continue;
      bool bAnyBack = false;
      for (int dy = -r; dy <= r && !bAnyBack; ++dy) bAnyBack = nearBack.Get(uint32_t(x), uint32_t(maskRow + dy)) != 0;
      if (!bAnyBack) continue;
      // 64-bit sums: 17 x 17 samples of 16-bit colour times a weight of 255 pass 32 bits.
      uint64_t back[3] = {uint64_t(prior) * m_clrKey.r, uint64_t(prior) * m_clrKey.g, uint64_t(prior) * m_clrKey.b};
      uint64_t fore[3] = {0, 0, 0};
      uint64_t backCount = uint64_t(prior), foreWeight = 0;
      for (int dy = -r; dy <= r; ++dy) {
        const CPixel16* colours = src.GetBuffer(0, uint32_t(bandRow + dy));
        const uint8_t* m = mask.GetBuffer(0, uint32_t(maskRow + dy));
        const uint8_t* s = bAnyShrunk ? shrunk.GetBuffer(0, uint32_t(maskRow + dy)) : nullptr;
        for (int sx = x - r; sx <= x + r; ++sx) {
          const CPixel16 c = colours[sx];
          if (m[sx] < BACK_LEVEL) {
            back[0] += c.r;
            back[1] += c.g;
            back[2] += c.b;
            ++backCount;
          } else if (m[sx] > FORE_LEVEL && s) {
            fore[0] += uint64_t(c.r) * s[sx];
            fore[1] += uint64_t(c.g) * s[sx];
            fore[2] += uint64_t(c.b) * s[sx];
            foreWeight += s[sx];
          }
        }
      }
      if (foreWeight <= 1 || backCount <= uint64_t(prior)) continue;
      const CPixel16 f(uint16_t(fore[0] / foreWeight), uint16_t(fore[1] / foreWeight), uint16_t(fore[2] / foreWeight));
      const CPixel16 b(uint16_t(back[0] / backCount), uint16_t(back[1] / backCount), uint16_t(back[2] / backCount));
      matte.DesideType(f, b);
      double err = 0;
      const double a = matte.EstimateAlpha(src.GetPixel(uint32_t(x), uint32_t(bandRow)), err);
      CPixel16& out = *dst.GetBuffer(uint32_t(x), uint32_t(bandRow));
      out = Tint(out, f);
      out.a = std::min(uint16_t(std::floor(a * 65535)), out.a);
    }
  }
  return true;
}

bool CChromakey::LaplacianOptimize() {
  CTarnholtImage16& dst = *m_pDstImage;
  if (!m_FringeAlpha.Create(dst.m_nWidth, dst.m_nHeight) || !m_FringeFixed.Create(dst.m_nWidth, dst.m_nHeight))
    return false;
  uint32_t nFree = 0;
  for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
    const uint16_t a = dst.m_pBuffer[i].a;
    m_FringeAlpha.m_pBuffer[i] = a;
    const bool bFixed = a > FRINGE_HIGH || a < FRINGE_LOW;
    m_FringeFixed.m_pBuffer[i] = bFixed ? 255 : 0;
    nFree += !bFixed;
  }
  bool bOk = true;  // a clean matte has no fringe to relax
  if (nFree > 0) {
    m_nPass = PASS::RELAX;
    bOk = SplitToTasks(RELAX_OVERLAP, RelaxBandRows(dst)) && ProcessAllTasks();
    m_nPass = PASS::OUTPUT;
  }
  m_FringeAlpha.Free();
  m_FringeFixed.Free();
  return bOk;
}

bool CChromakey::RelaxRows(ALGORITHM_TASK* pTask) {
  CTarnholtImage16& dst = *m_pDstImage;
  const uint32_t w = dst.m_nWidth;
  const int h = int(dst.m_nHeight);
  const uint8_t* firstOwn = m_FringeFixed.GetBuffer(0, uint32_t(pTask->nDstFrom));
  const uint8_t* pastOwn = m_FringeFixed.GetBuffer(0, uint32_t(pTask->nDstTo));
  if (std::find(firstOwn, pastOwn, 0) == pastOwn) return true;  // fixed pixels are never written

  // A band relaxes its rows with all the rows they depend on: the overlap covers what the
  // window statistics, the weights and every pass reach, so the rows come out as they would
  // from one run over the whole image. Only the only band works on the shared planes
  // themselves: on a short image several bands may each reach every row.
  const bool bOnly = !HaveMultipleTasks();
  const int top = std::max(pTask->nSrcFrom, 0), bottom = std::min(pTask->nSrcTo, h);
  const uint32_t rows = uint32_t(bottom - top);
  CTarnholtImage16 ownReference;
  CChannel16 ownAlpha;
  CChannel8 ownFixed;
  CTarnholtImage16* pReference = m_pSrcImage;
  CChannel16* pAlpha = &m_FringeAlpha;
  CChannel8* pFixed = &m_FringeFixed;
  if (!bOnly) {
    if (!ownReference.Create(w, rows) || !ownAlpha.Create(w, rows) || !ownFixed.Create(w, rows)) return false;
    std::copy_n(m_pSrcImage->GetBuffer(0, uint32_t(top)), size_t(rows) * w, ownReference.m_pBuffer);
    std::copy_n(m_FringeAlpha.GetBuffer(0, uint32_t(top)), size_t(rows) * w, ownAlpha.m_pBuffer);
    std::copy_n(m_FringeFixed.GetBuffer(0, uint32_t(top)), size_t(rows) * w, ownFixed.m_pBuffer);
    pReference = &ownReference;
    pAlpha = &ownAlpha;
    pFixed = &ownFixed;
  }
  CLaplasianMattingOptimize::_PARAM_ record;
  record.pRefImage = pReference;
  record.bSmallWindow = false;
  record.pAlpha = pAlpha;
  record.pchUnknown = pFixed;
  record.nIterations = 5;
  CLaplasianMattingOptimize relax;
  relax.SetProgressInfo(this, 100, 100);  // its passes take no share of the progress bar
  if (!relax.RunSynchronously(pReference, nullptr, &record)) return false;
  for (int y = pTask->nDstFrom; y < pTask->nDstTo; ++y) {
    const uint16_t* relaxed = pAlpha->GetBuffer(0, uint32_t(y - top));
    CPixel16* out = dst.GetBuffer(0, uint32_t(y));
    for (uint32_t x = 0; x < w; ++x) out[x].a = relaxed[x];
  }
  return true;
}
