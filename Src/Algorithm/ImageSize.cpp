#include "ImageSize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "BVDoc.h"
#include "Enlarge2X.h"
#include "Enlarge2XTables.h"
#include "ImageSizePair.h"
#include "PatternProcess.h"
#include "ResEnhance.h"
#include "RowBands.h"
#include "StoredRecord.h"
#include "TarnholtAssert.h"
#include "X3Enlarge.h"

namespace {
constexpr int STORED_PARAM_SIZE = 48;

// v * ratio rounded to the nearest, halves up, held inside int. Rounding down rather than
// toward zero: truncation moved negative offsets, so a layer at -3 doubled landed at -5.
int ScaleRounded(int v, double ratio) {
  return int(std::clamp(std::floor(double(v) * ratio + 0.5), double(INT32_MIN), double(INT32_MAX)));
}

// The bilinear source of one output column or row: two source indices and the second's weight
// out of 256. 32-bit indices, so sides past 65536 work.
struct LINEAR_TAP {
  uint32_t n0, n1, nWeight;
};

bool BuildTaps(CScratch<LINEAR_TAP>& taps, int count, int span) {
  if (!taps.Allocate(uint64_t(count))) return false;
  for (int i = 0; i < count; ++i) {
    const double f = double(i) * span / count;
    const uint32_t i0 = uint32_t(f);
    LINEAR_TAP& tap = taps[size_t(i)];
    tap.n0 = i0;
    if (int64_t(i0) < span - 1) {
      tap.n1 = i0 + 1;
      tap.nWeight = uint32_t(256 * (f - i0));
    } else {
      tap.n1 = i0;
      tap.nWeight = 0;
    }
  }
  return true;
}

// A bilinear sample position: both indices are 0 with weight 256 before the start; past the
// end both are held to the last index.
void Locate(double s, int n, int& i0, int& i1, int& f) {
  if (s < 0) {
    i0 = i1 = 0;
    f = 256;
    return;
  }
  const double base = std::floor(s);
  f = int(256 * (s - base));
  const int64_t last = n - 1;
  i0 = int(std::min<int64_t>(int64_t(base), last));
  i1 = int(std::min<int64_t>(int64_t(base) + 1, last));
}

// The box of output i of an area average along one direction, in pixel-edge positions where
// source index c covers c..c+1: it covers (i - widen) * n / count to (i + 1 + widen) * n / count,
// cut to the source, and each source index counts by how much of it the box covers. Appends the
// weights of source indices first.. and returns first. The boxes are area boxes rather than
// boxes centred on source column i * n / count: those shift the picture by half a source pixel
// and never count the last column (a 4 to 2 reduction of 0, 100, 200, 300 gave 0 and 150; the
// area boxes give 50 and 250), and cost 7 dB of PSNR on reduce-then-compare.
int AreaBox(int i, int count, int n, double widen, std::vector<double>& weights) {
  const double a = std::max((i - widen) * n / count, 0.0);
  const double b = std::min((i + 1 + widen) * n / count, double(n));
  const int first = std::min(int(a), n - 1), last = std::clamp(int(std::ceil(b)) - 1, first, n - 1);
  for (int c = first; c <= last; ++c) weights.push_back(std::min(b, c + 1.0) - std::max(a, double(c)));
  return first;
}

// The area average of AdvancedResize's reductions along one direction, over AreaBox's boxes.
class CAreaTaps {
 public:
  bool Build(int count, int n, double widen) {
    m_nCount = count;
    if (!m_boxes.Allocate(uint64_t(count))) return false;
    std::vector<double> weights;
    for (int i = 0; i < count; ++i) {
      BOX& box = m_boxes[size_t(i)];
      box.nFirstWeight = uint32_t(weights.size());
      box.nFirst = AreaBox(i, count, n, widen, weights);
      box.nCount = uint32_t(weights.size() - box.nFirstWeight);
      box.dSum = std::accumulate(weights.begin() + box.nFirstWeight, weights.end(), 0.0);
    }
    if (!m_weights.Allocate(weights.size())) return false;
    std::copy(weights.begin(), weights.end(), m_weights.get());
    return true;
  }

  // One row of pixels (4 values each) across: count output pixels from n source pixels.
  void Across(const uint16_t* pIn, uint16_t* pOut) const {
    for (int i = 0; i < m_nCount; ++i) {
      const BOX& box = m_boxes[size_t(i)];
      const uint16_t* p = pIn + size_t(box.nFirst) * 4;
      const double* wt = m_weights.get() + box.nFirstWeight;
      double sum[4] = {};
      for (uint32_t k = 0; k < box.nCount; ++k, p += 4) {
        for (int c = 0; c < 4; ++c) sum[c] += wt[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) pOut[size_t(i) * 4 + c] = uint16_t(sum[c] / box.dSum);
    }
  }

  // Whole lines of nValues down: count output lines from n source lines. Each value sums its
  // lines in the same order as a column-by-column pass would.
  template <class PROGRESS>
  bool Down(const uint16_t* pIn, uint16_t* pOut, size_t nValues, PROGRESS progress) const {
    CScratch<double> sums;
    if (!sums.Allocate(nValues)) return false;
    double* sum = sums.get();
    for (int i = 0; i < m_nCount; ++i) {
      const BOX& box = m_boxes[size_t(i)];
      const double* wt = m_weights.get() + box.nFirstWeight;
      std::fill(sum, sum + nValues, 0.0);
      for (uint32_t k = 0; k < box.nCount; ++k) {
        const uint16_t* line = pIn + (size_t(box.nFirst) + k) * nValues;
        const double weight = wt[k];
        for (size_t e = 0; e < nValues; ++e) sum[e] += weight * line[e];
      }
      uint16_t* out = pOut + size_t(i) * nValues;
      for (size_t e = 0; e < nValues; ++e) out[e] = uint16_t(sum[e] / box.dSum);
      if (i % 100 == 10) progress(i);
    }
    return true;
  }

 private:
  struct BOX {
    int32_t nFirst;
    uint32_t nFirstWeight, nCount;
    double dSum;
  };
  int m_nCount = 0;
  CScratch<BOX> m_boxes;
  CScratch<double> m_weights;
};

// A plane resize along one direction: area boxes to shrink, bilinear between pixel centres
// otherwise, with integer weights that sum to exactly PLANE_ONE per output, so that a flat 0 or
// 255 (fully selected, not selected) stays exact whatever the ratio.
class CPlaneTaps {
 public:
  static constexpr int SHIFT = 12;
  static constexpr int32_t PLANE_ONE = 1 << SHIFT;

  bool Build(int count, int n) {
    if (!m_boxes.Allocate(uint64_t(count))) return false;
    std::vector<double> weights;
    std::vector<int32_t> quantised;
    for (int i = 0; i < count; ++i) {
      weights.clear();
      int first;
      if (count < n) {
        first = AreaBox(i, count, n, 0, weights);
      } else {
        const double s = std::clamp((i + 0.5) * n / count - 0.5, 0.0, double(n - 1));
        first = std::min(int(s), n - 1);
        weights.push_back(1 - (s - first));
        if (first < n - 1) weights.push_back(s - first);
      }
      const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
      BOX& box = m_boxes[size_t(i)];
      box.nFirst = first;
      box.nFirstWeight = uint32_t(quantised.size());
      box.nCount = uint32_t(weights.size());
      int32_t total = 0;
      for (double w : weights) {
        quantised.push_back(int32_t(std::lround(w / sum * PLANE_ONE)));
        total += quantised.back();
      }
      // What the rounding lost or added goes to the heaviest weight.
      auto heaviest = std::max_element(quantised.begin() + box.nFirstWeight, quantised.end());
      *heaviest += PLANE_ONE - total;
    }
    if (!m_weights.Allocate(quantised.size())) return false;
    std::copy(quantised.begin(), quantised.end(), m_weights.get());
    return true;
  }

  // Output index i as the weighted sum of values at pIn[(first + k) * nStride].
  template <class T>
  int32_t Sum(int i, const T* pIn, size_t nStride) const {
    const BOX& box = m_boxes[size_t(i)];
    const int32_t* wt = m_weights.get() + box.nFirstWeight;
    const T* p = pIn + size_t(box.nFirst) * nStride;
    int32_t sum = 0;
    for (uint32_t k = 0; k < box.nCount; ++k, p += nStride) sum += wt[k] * int32_t(*p);
    return sum;
  }

 private:
  struct BOX {
    int32_t nFirst;
    uint32_t nFirstWeight, nCount;
  };
  CScratch<BOX> m_boxes;
  CScratch<int32_t> m_weights;
};

// The bands of the advanced enlargement: 100 source rows each, framed by three context rows
// (edge rows repeated) and three white columns a side, enlarged three times by the fractal
// enlarger's interpolation alone (no texture, deblurring, peaks or line thinning; its 3 x 3
// smoothing without the clear edge); the frame is cut off, leaving one of the three sub-pixels
// of the last column and row, and the rest scaled to the band's own rows of the target and,
// with the clear edge, edge-shrunk. Each band writes its rows of the destination itself.
class CAdvancedEnlargeBands : public CAlgorithm {
 public:
  static constexpr int ROWS = 100;
  static constexpr int FRAME = 3;

  // An edge-shrink radius of 0 skips the pass and smooths the enlargement instead.
  explicit CAdvancedEnlargeBands(double dShrinkRadius) : m_dShrinkRadius(dShrinkRadius) {
    m_x3Param.nTexture = 0;
    m_x3Param.nDeblur = 0;
    m_x3Param.bPeak = 0;
    m_x3Param.bShrinkLine = 0;
    m_x3Param.bSmooth = dShrinkRadius > 0 ? 0 : 1;
  }

  bool DoAlgorithm() override { return SplitToTasks(FRAME, ROWS + 2 * FRAME) && ProcessAllTasks(); }

  bool DoProcess(ALGORITHM_TASK* pTask) override {
    const CTarnholtImage16* pSrc = m_pSrcImage;
    CTarnholtImage16* pDst = m_pDstImage;
    const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
    const int w = int(pDst->m_nWidth), h = int(pDst->m_nHeight);
    const int y0 = pTask->nDstFrom, yEnd = pTask->nDstTo, rows = yEnd - y0;
    const int o0 = int(int64_t(y0) * h / sh), o1 = int(int64_t(yEnd) * h / sh);
    if (o1 <= o0) return false;  // a band the target has no row for

    CTarnholtImage16 band, enlarged, crop, scaled;
    if (!band.Create(uint32_t(sw + 2 * FRAME), uint32_t(rows + 2 * FRAME))) return false;
    std::memset(static_cast<void*>(band.m_pBuffer), 0xFF, size_t(band.m_nTotalPixel) * sizeof(CPixel16));
    for (int r = 0; r < rows + 2 * FRAME; ++r) {
      const int from = std::clamp(y0 - FRAME + r, 0, sh - 1);
      std::memcpy(static_cast<void*>(band.GetBuffer(FRAME, uint32_t(r))), pSrc->GetBuffer(0, uint32_t(from)),
                  size_t(sw) * sizeof(CPixel16));
    }
    {
      CX3Enlarge enlarger;
      enlarger.m_Param = m_x3Param;
      if (!enlarger.FracalX3Enlarge(&band, &enlarged)) return false;
    }
    band.Free();
    const int cw = 3 * sw - 2, ch = 3 * rows - 2;
    if (!crop.Create(uint32_t(cw), uint32_t(ch))) return false;
    for (int r = 0; r < ch; ++r) {
      std::memcpy(static_cast<void*>(crop.GetBuffer(0, uint32_t(r))),
                  enlarged.GetBuffer(3 * FRAME, uint32_t(3 * FRAME + r)), size_t(cw) * sizeof(CPixel16));
    }
    enlarged.Free();
    {
      CImageSize resize;
      if (!resize.FastBilinearResize(&crop, &scaled, w, o1 - o0)) return false;
    }
    if (m_dShrinkRadius > 0) {
      if (!crop.DuplicateFrom(&scaled)) return false;
      CResEnhance shrink;
      double radius = m_dShrinkRadius;
      if (!shrink.RunSynchronously(&crop, &scaled, &radius)) return false;
    }
    std::memcpy(static_cast<void*>(pDst->GetBuffer(0, uint32_t(o0))), scaled.m_pBuffer,
                size_t(scaled.m_nTotalPixel) * sizeof(CPixel16));
    // Nothing is left for the framework to put back.
    if (pTask->pDstImage != pDst) pTask->pDstImage->Free();
    return true;
  }

 private:
  double m_dShrinkRadius;
  CX3Enlarge::_PARAM_ m_x3Param;
};
}  // namespace

CImageSize::_PARAM_::_PARAM_() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  nSize = STORED_PARAM_SIZE;
  pDoc = nullptr;
  bClearEdge = 1;
}

CImageSize::_PARAM_ CImageSize::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  stored.nPadding1 = 0;
  stored.pDoc = nullptr;
  return stored;
}

// A resampled document, made aside and not yet swapped in.
struct CImageSize::HELD {
  CBVDoc* pDoc = nullptr;
  Size canvas;  // the document's before
  Size size;    // after
  std::vector<wxSharedPtr<CBVLayer>> layers;
  std::vector<wxSharedPtr<SEL_MASK>> saved;
  std::vector<CTarnholtImage16> images;
  std::vector<Point> offsets;
  bool bSelection = false;
  CChannel8 selection;
  std::vector<CChannel8> masks;
  std::vector<Point> maskOffsets;
};

CImageSize::CImageSize() : m_param(DefaultParam()) {}

CImageSize::~CImageSize() = default;

CImageSize::_PARAM_ CImageSize::DefaultParam() {
  _PARAM_ param;
  param.nDetail = 100;
  param.nSharpen = 0;
  return param;
}

CImageSize::_PARAM_ CImageSize::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param = DefaultParam();
  LoadStoredRecord(param, pBytes, nBytes);
  // The stored pointer was another run's address.
  param.pDoc = nullptr;
  param.nSize = STORED_PARAM_SIZE;
  param.nPadding0 = 0;
  param.nPadding1 = 0;
  param.bClearEdge = param.bClearEdge != 0;
  param.nDetail = std::clamp(param.nDetail, 0, 100);
  param.nSharpen = std::clamp(param.nSharpen, 0, 100);
  if (param.nSizeType < 0 || param.nSizeType > 4) param.nSizeType = 0;
  return param;
}

bool CImageSize::DoAlgorithm() {
  DropHeld();
  CopyParamRecord(m_param, m_pParam, DefaultParam());
  m_nPartStart = 0;
  m_nPartEnd = 100;
  if (!m_param.pDoc) return ResizeImage(m_pSrcImage, m_pDstImage, m_param.nWidth, m_param.nHeight);
  return ResizeDocument(m_param.pDoc);
}

bool CImageSize::ResizeDocument(CBVDoc* pDoc) {
  // The edit view keeps drawing the document meanwhile, so the lists are read under its lock
  // and everything new is made aside; only when all of it exists is it swapped in, under the
  // document's lock and each layer's, and the old pixels released afterwards. A failure on the
  // way leaves the document as it was, layers and their ids included. So does an abort: the
  // methods stop every few rows or strips (the enlargers at their bands) once the job is
  // aborted, and so does every layer's end.
  std::vector<wxSharedPtr<CBVLayer>> layers;
  std::vector<wxSharedPtr<SEL_MASK>> saved;
  Size canvas;
  {
    wxCriticalSectionLocker lock(pDoc->m_csDoc);
    layers = pDoc->m_rgpLayers;
    saved = pDoc->m_rgpSelMasks;
    canvas = pDoc->m_sizeCavas;
  }
  // The 2x method doubles every layer whatever size was asked, so the canvas and the rest
  // double with it instead of following the request.
  const bool bTwice = m_param.nMethod == METHOD_X2;
  if (bTwice && (canvas.width > INT32_MAX / 2 || canvas.height > INT32_MAX / 2)) return false;
  const int W = bTwice ? 2 * canvas.width : m_param.nWidth, H = bTwice ? 2 * canvas.height : m_param.nHeight;
  if (W < 1 || H < 1) return false;
  if (canvas.width == W && canvas.height == H) return true;
  if (canvas.width < 1 || canvas.height < 1 || layers.empty()) return false;
  const double rx = double(W) / canvas.width, ry = double(H) / canvas.height;

  const int n = int(layers.size());
  std::vector<CTarnholtImage16> images(layers.size());
  std::vector<Point> offsets(layers.size());
  const int slice = 80 / n;
  for (int i = 0; i < n; ++i) {
    const CBVLayer& layer = *layers[size_t(i)];
    const CTarnholtImage16& bmp = layer.m_Bmp;
    offsets[size_t(i)] = i == 0 ? layer.m_ptOffset
                                : Point(ScaleRounded(layer.m_ptOffset.x, rx), ScaleRounded(layer.m_ptOffset.y, ry));
    if (!bmp.m_pBuffer) continue;
    const int w = i == 0 ? W : std::max(1, ScaleRounded(int(bmp.m_nWidth), rx));
    const int h = i == 0 ? H : std::max(1, ScaleRounded(int(bmp.m_nHeight), ry));
    m_nPartStart = i * slice;
    m_nPartEnd = (i + 1) * slice;
    if (!ResizeImage(&bmp, &images[size_t(i)], w, h) || AssertAbort()) return false;
  }
  SetProgress(80);

  CChannel8 selection;
  const CChannel8* pSelection = pDoc->GetCurSelection();
  if (pSelection && !ResizeChannel(pSelection, &selection, W, H)) return false;
  SetProgress(90);

  std::vector<CChannel8> masks(saved.size());
  std::vector<Point> maskOffsets(saved.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    const SEL_MASK& mask = *saved[i];
    maskOffsets[i] = Point(ScaleRounded(mask.m_ptOffset.x, rx), ScaleRounded(mask.m_ptOffset.y, ry));
    if (!mask.m_Mask.m_pBuffer) continue;
    const int w = std::max(1, ScaleRounded(int(mask.m_Mask.m_nWidth), rx));
    const int h = std::max(1, ScaleRounded(int(mask.m_Mask.m_nHeight), ry));
    if (!ResizeChannel(&mask.m_Mask, &masks[i], w, h)) return false;
  }
  // An abort up to here leaves the document as it was.
  if (AssertAbort()) return false;
  auto held = std::make_unique<HELD>();
  held->pDoc = pDoc;
  held->canvas = canvas;
  held->size = Size(W, H);
  held->layers = std::move(layers);
  held->saved = std::move(saved);
  held->images = std::move(images);
  held->offsets = std::move(offsets);
  held->bSelection = pSelection != nullptr;
  held->selection.Swap(selection);
  held->masks = std::move(masks);
  held->maskOffsets = std::move(maskOffsets);
  if (!m_bHoldResult) return Commit(*held);
  m_pHeld = std::move(held);
  return true;
}

bool CImageSize::CommitHeld() {
  const std::unique_ptr<HELD> held = std::move(m_pHeld);
  return !held || Commit(*held);
}

void CImageSize::DropHeld() { m_pHeld.reset(); }

bool CImageSize::Commit(HELD& held) {
  CBVDoc* pDoc = held.pDoc;
  wxCriticalSectionLocker lock(pDoc->m_csDoc);
  const auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
             return p.get() == q.get();
           });
  };
  // Nobody may change the document while it is resized; if someone did, nothing is swapped.
  TARNHOLT_ASSERT(same(held.layers, pDoc->m_rgpLayers) && same(held.saved, pDoc->m_rgpSelMasks));
  if (!same(held.layers, pDoc->m_rgpLayers) || !same(held.saved, pDoc->m_rgpSelMasks)) return false;
  for (size_t i = 0; i < held.layers.size(); ++i) {
    CBVLayer& layer = *held.layers[i];
    if (held.images[i].m_pBuffer) {
      wxCriticalSectionLocker layerLock(layer.m_csLayer);
      layer.m_Bmp.Swap(held.images[i]);
    }
    layer.m_ptOffset = held.offsets[i];
  }
  if (held.bSelection) pDoc->m_Selection.Swap(held.selection);
  // Those of the canvas's generation are scaled with the picture; the others wait for theirs.
  const std::vector<wxSharedPtr<SEL_MASK>> taken = pDoc->BeginCanvasChange();
  for (size_t i = 0; i < held.saved.size(); ++i) {
    if (std::none_of(taken.begin(), taken.end(), [&](const auto& t) { return t.get() == held.saved[i].get(); })) continue;
    SEL_MASK& saved = *held.saved[i];
    if (held.masks[i].m_pBuffer) saved.m_Mask.Swap(held.masks[i]);
    saved.m_ptOffset = held.maskOffsets[i];
    // Scaled with the picture, it fits the new canvas if it fitted the old one.
    saved.m_sizeCanvas = saved.m_sizeCanvas == held.canvas ? held.size : Size();
  }
  pDoc->m_sizeCavas = held.size;
  pDoc->SetContentChangedFlag();
  return true;
}

void CImageSize::ReportPart(int64_t nDone, int64_t nTotal) {
  if (m_nPartEnd <= m_nPartStart || nTotal <= 0) return;
  SetProgress(int(m_nPartStart + nDone * (m_nPartEnd - m_nPartStart) / nTotal));
}

bool CImageSize::ResizeImage(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  switch (m_param.nMethod) {
    case METHOD_NEAREST:
      return NearResize(pSrc, pDst, w, h);
    case METHOD_BILINEAR:
      return FastBilinearResize(pSrc, pDst, w, h);
    case METHOD_BICUBIC:
      return BicubicResize(pSrc, pDst, w, h, CUBIC_B, CUBIC_C);
    case METHOD_ADVANCED:
      return AdvancedResize(pSrc, pDst, w, h);
    case METHOD_X2:
      return X2Enlarge(pSrc, pDst);
    default:
      return false;
  }
}

bool CImageSize::ResizeChannel(const CChannel8* pSrc, CChannel8* pDst, int w, int h) {
  if (!pSrc || !pDst || pSrc == pDst || !pSrc->m_pBuffer || w < 1 || h < 1) return false;
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  CPlaneTaps columns, rows;
  CScratch<uint16_t> across;  // w x sh, in 1/256 of a level
  if (!columns.Build(w, sw) || !rows.Build(h, sh) || !across.Allocate(uint64_t(w) * uint64_t(sh)) ||
      !pDst->Create(uint32_t(w), uint32_t(h)))
    return false;
  constexpr int FIRST_SHIFT = CPlaneTaps::SHIFT - 8;
  constexpr int SECOND_SHIFT = CPlaneTaps::SHIFT + 8;
  for (int y = 0; y < sh; ++y) {
    const uint8_t* in = pSrc->GetBuffer(0, uint32_t(y));
    uint16_t* out = across.get() + size_t(y) * w;
    for (int x = 0; x < w; ++x) out[x] = uint16_t((columns.Sum(x, in, 1) + (1 << (FIRST_SHIFT - 1))) >> FIRST_SHIFT);
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* out = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      out[x] = uint8_t((rows.Sum(y, across.get() + x, size_t(w)) + (1 << (SECOND_SHIFT - 1))) >> SECOND_SHIFT);
    }
  }
  return true;
}

bool CImageSize::AdvancedResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  if (!ValidPair(pSrc, pDst, w, h)) return false;
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  if (w == sw && h == sh) return pDst->DuplicateFrom(pSrc);
  const double fx = double(w) / sw, fy = double(h) / sh;
  const double scale = std::max(fx, fy);
  if (scale > 1) {
    if (!pDst->Create(uint32_t(w), uint32_t(h))) return false;
    CAdvancedEnlargeBands bands(m_param.bClearEdge ? scale * 0.66 + 0.33 : 0);
    bands.m_pSrcImage = const_cast<CTarnholtImage16*>(pSrc);
    bands.m_pDstImage = pDst;
    bands.SetProgressInfo(this, m_nPartStart, m_nPartEnd);
    return bands.DoAlgorithm();
  }
  if (scale == 1) return BilinearResize(pSrc, pDst, w, h);
  // Only the width decides: a strong reduction of the height alone still takes the sampler.
  if (fx <= 0.5) return AverageScaleDown(pSrc, pDst, w, h);
  if (!pDst->Create(uint32_t(w), uint32_t(h))) return false;
  double m[5][5];
  PrepareScaleMatrix(m, m_param.nSharpen);
  const double spread = 0.666666 - m_param.nDetail * 0.00333333;
  for (int y = 0; y < h; ++y) {
    CPixel16* out = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) out[x] = GetPixelByMatrix(pSrc, x, y, w, h, m, spread);
    if (y % 40 == 10) {
      ReportPart(y, h);
      if (AssertAbort()) return false;
    }
  }
  return true;
}

bool CImageSize::AverageScaleDown(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  if (!ValidPair(pSrc, pDst, w, h)) return false;
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  TARNHOLT_ASSERT(w < sw && h < sh);
  if (w >= sw || h >= sh) return false;
  const double widen = (100 - std::clamp(m_param.nDetail, 0, 100)) / 400.0;
  CAreaTaps columns, rows;
  CTarnholtImage16 work;
  if (!columns.Build(w, sw, widen) || !rows.Build(h, sh, widen) || !work.Create(uint32_t(w), uint32_t(sh))) {
    return false;
  }
  for (int y = 0; y < sh; ++y) {
    columns.Across(Values(pSrc) + size_t(y) * sw * 4, Values(&work) + size_t(y) * w * 4);
    if (y % 100 == 10) {
      ReportPart(y, 2 * int64_t(sh));
      if (AssertAbort()) return false;
    }
  }
  ReportPart(1, 2);
  if (!pDst->Create(uint32_t(w), uint32_t(h))) return false;
  const auto progress = [&](int y) { ReportPart(h + int64_t(y), 2 * int64_t(h)); };
  if (!rows.Down(Values(&work), Values(pDst), size_t(w) * 4, progress)) return false;
  if (m_param.nSharpen == 0) return true;

  // Unsharp step: each colour pushed away from a 3 x 3 blur of the reduction.
  int kernel[9] = {4, 6, 4, 6, 8, 6, 4, 6, 4};
  CPatternProcess blur;
  blur.SetPattern(kernel, 48, 3, 3, 1, 1);
  blur.Apply(pDst, &work, 0, -1);
  if (!work.m_pBuffer || work.m_nTotalPixel != pDst->m_nTotalPixel) return false;
  for (int y = 1; y < h - 1; ++y) {
    const CPixel16* u = work.GetBuffer(0, uint32_t(y));
    CPixel16* v = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 1; x < w - 1; ++x) {
      v[x].b = GetSharpValue(u[x].b, v[x].b, m_param.nSharpen);
      v[x].g = GetSharpValue(u[x].g, v[x].g, m_param.nSharpen);
      v[x].r = GetSharpValue(u[x].r, v[x].r, m_param.nSharpen);
    }
  }
  return true;
}

bool CImageSize::X2Enlarge(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  if (!pSrc || !pDst || pSrc == pDst) return false;
  C2XEnlarge enlarger;
  enlarger.m_pSrcImage = const_cast<CTarnholtImage16*>(pSrc);
  enlarger.m_pDstImage = pDst;
  enlarger.SetProgressInfo(this, m_nPartStart, m_nPartEnd);
  return enlarger.DoAlgorithm();
}

bool CImageSize::NearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  if (!ValidPair(pSrc, pDst, w, h)) return false;
  const uint64_t sw = pSrc->m_nWidth, sh = pSrc->m_nHeight;
  CScratch<uint32_t> columns;
  if (!columns.Allocate(uint64_t(w)) || !pDst->Create(uint32_t(w), uint32_t(h))) return false;
  for (int x = 0; x < w; ++x) columns[size_t(x)] = uint32_t(uint64_t(x) * sw / uint64_t(w));
  for (int y = 0; y < h; ++y) {
    const CPixel16* in = pSrc->GetBuffer(0, uint32_t(uint64_t(y) * sh / uint64_t(h)));
    CPixel16* out = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) out[x] = in[columns[size_t(x)]];
    if (y % 40 == 0) {
      ReportPart(y, h);
      if (AssertAbort()) return false;
    }
  }
  return true;
}

bool CImageSize::FastBilinearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  if (!ValidPair(pSrc, pDst, w, h)) return false;
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  if (w <= sw || h <= sh) return BilinearResize(pSrc, pDst, w, h);
  CScratch<LINEAR_TAP> columns, rows;
  if (!BuildTaps(columns, w, sw) || !BuildTaps(rows, h, sh) || !pDst->Create(uint32_t(w), uint32_t(h))) return false;
  // Every output row comes from two source rows alone: bands of rows on the helper pool.
  return RunRowBands(pDst, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const LINEAR_TAP ty = rows[size_t(y)];
      const uint16_t* r0 = Values(pSrc) + size_t(ty.n0) * sw * 4;
      const uint16_t* r1 = Values(pSrc) + size_t(ty.n1) * sw * 4;
      const int32_t wy = int32_t(ty.nWeight);
      uint16_t* out = Values(pDst) + size_t(y) * w * 4;
      for (int x = 0; x < w; ++x) {
        const LINEAR_TAP tx = columns[size_t(x)];
        const int32_t wx = int32_t(tx.nWeight);
        const uint16_t* p00 = r0 + size_t(tx.n0) * 4;
        const uint16_t* p10 = r0 + size_t(tx.n1) * 4;
        const uint16_t* p01 = r1 + size_t(tx.n0) * 4;
        const uint16_t* p11 = r1 + size_t(tx.n1) * 4;
        for (int c = 0; c < 4; ++c) {
          const int32_t top = p00[c] + (((p10[c] - p00[c]) * wx) >> 8);
          const int32_t bottom = p01[c] + (((p11[c] - p01[c]) * wx) >> 8);
          out[size_t(x) * 4 + c] = uint16_t(top + (((bottom - top) * wy) >> 8));
        }
      }
    }
    return true;
  });
}

bool CImageSize::BilinearResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h) {
  if (!ValidPair(pSrc, pDst, w, h) || !pDst->Create(uint32_t(w), uint32_t(h))) return false;
  double m[5][5];
  PrepareScaleMatrix(m, 0);
  for (int y = 0; y < h; ++y) {
    CPixel16* out = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) out[x] = GetPixelByMatrix(pSrc, x, y, w, h, m, 0.5);
    if (y % 40 == 10) {
      ReportPart(y, h);
      if (AssertAbort()) return false;
    }
  }
  return true;
}

void CImageSize::PrepareScaleMatrix(double m[5][5], double dAmount) {
  const double s = dAmount / 60;
  const double t = s / 32;
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 5; ++k) {
      const bool innerRow = i >= 1 && i <= 3, innerColumn = k >= 1 && k <= 3;
      if (innerRow && innerColumn) {
        m[i][k] = (s + 1) / 9;
      } else if (!innerRow && !innerColumn) {
        m[i][k] = -t;  // corners
      } else if (i == 2 || k == 2) {
        m[i][k] = -3 * t;  // the middles of the outer sides
      } else {
        m[i][k] = -2 * t;  // next to a corner
      }
    }
  }
}

CPixel16 CImageSize::GetPixelByMatrix(const CTarnholtImage16* pSrc, int x, int y, int w, int h, const double m[5][5],
                                      double dSpread) {
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  double sum[4] = {};
  for (int i = 0; i < 5; ++i) {
    int row0, row1, fy;
    Locate(((i - 2) * dSpread + y) * sh / h, sh, row0, row1, fy);
    const uint16_t* line0 = Values(pSrc) + size_t(row0) * sw * 4;
    const uint16_t* line1 = Values(pSrc) + size_t(row1) * sw * 4;
    for (int k = 0; k < 5; ++k) {
      const double weight = m[i][k];
      if (weight == 0) continue;  // adds nothing to the sum
      int col0, col1, fx;
      Locate(((k - 2) * dSpread + x) * sw / w, sw, col0, col1, fx);
      for (int c = 0; c < 4; ++c) {
        const int32_t a = line0[size_t(col0) * 4 + c], b = line0[size_t(col1) * 4 + c];
        const int32_t a1 = line1[size_t(col0) * 4 + c], b1 = line1[size_t(col1) * 4 + c];
        const int32_t top = a + ((fx * (b - a)) >> 8);
        const int32_t bottom = a1 + ((fx * (b1 - a1)) >> 8);
        sum[c] += weight * uint16_t(top + ((fy * (bottom - top)) >> 8));
      }
    }
  }
  uint16_t v[4];
  for (int c = 0; c < 4; ++c) v[c] = uint16_t(std::clamp<int64_t>(int64_t(sum[c] + 0.5), 0, 65535));
  CPixel16 p;
  p.b = v[0];
  p.g = v[1];
  p.r = v[2];
  p.a = v[3];
  return p;
}
