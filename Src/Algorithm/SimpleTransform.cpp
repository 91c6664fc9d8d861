#include "SimpleTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RowBands.h"
#include "TarnholtAssert.h"

namespace {

enum class Turn { Right, Left, Horizon, Vertical };

// Rotations walk the input across its rows; square tiles keep both sides in cache.
constexpr uint32_t kTile = 64;

bool IsMirror(Turn turn) { return turn == Turn::Horizon || turn == Turn::Vertical; }

// Mirrors swap pixels in place and need no memory.
template <class PLANE>
void MirrorPlane(PLANE* plane, Turn turn) {
  const uint32_t W = plane->m_nWidth, H = plane->m_nHeight;
  auto* in = plane->m_pBuffer;
  if (turn == Turn::Horizon) {
    for (uint32_t y = 0; y < H; ++y) std::reverse(in + size_t(y) * W, in + size_t(y + 1) * W);
  } else {
    for (uint32_t y = 0; y < H / 2; ++y)
      std::swap_ranges(in + size_t(y) * W, in + size_t(y + 1) * W, in + size_t(H - 1 - y) * W);
  }
}

// out becomes plane turned a quarter right or left; false out of memory.
template <class PLANE>
bool MakeTurned(const PLANE& plane, Turn turn, PLANE* out) {
  const uint32_t W = plane.m_nWidth, H = plane.m_nHeight;
  const auto* in = plane.m_pBuffer;
  if (!out->Create(H, W)) return false;
  // The output is H wide and W high. Output row y is input column y (right: read upwards from
  // the bottom row; left: column W - 1 - y read downwards): first is where output (x0, y) reads,
  // and each next x reads one input row further by step.
  const ptrdiff_t step = turn == Turn::Right ? -ptrdiff_t(W) : ptrdiff_t(W);
  const auto first = [&](uint32_t x0, uint32_t y) {
    return turn == Turn::Right ? in + size_t(H - 1 - x0) * W + y : in + size_t(x0) * W + (W - 1 - y);
  };
  const auto fill = [&](uint32_t top, uint32_t bottom) {
    for (uint32_t y0 = top; y0 < bottom; y0 += kTile)
      for (uint32_t x0 = 0; x0 < H; x0 += kTile) {
        const uint32_t x1 = std::min(H, x0 + kTile), y1 = std::min(bottom, y0 + kTile);
        uint32_t y = y0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<PLANE, CTarnholtImage16>) {
          // Output rows y and y + 1 read neighbouring pixels of each input row (right: y then
          // y + 1; left: y + 1 then y), two input rows at a time: one load a row, and each pair of
          // loads holds two pixels of each output row.
          const bool right = turn == Turn::Right;
          for (; y + 2 <= y1; y += 2) {
            auto* o = out->m_pBuffer + size_t(y) * H;
            auto* below = o + H;
            const auto* p = first(x0, y) - (right ? 0 : 1);
            const auto load = [](const CPixel16* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
            uint32_t x = x0;
            for (; x + 2 <= x1; x += 2, p += 2 * step) {
              const __m128i a = load(p), b = load(p + step);
              const __m128i low = _mm_unpacklo_epi64(a, b), high = _mm_unpackhi_epi64(a, b);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), right ? low : high);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(below + x), right ? high : low);
            }
            for (; x < x1; ++x, p += step) {
              o[x] = p[right ? 0 : 1];
              below[x] = p[right ? 1 : 0];
            }
          }
        }
#endif
        for (; y < y1; ++y) {
          auto* o = out->m_pBuffer + size_t(y) * H;
          const auto* p = first(x0, y);
          for (uint32_t x = x0; x < x1; ++x, p += step) o[x] = *p;
        }
      }
  };
  // Pictures turn in bands of output rows on the helper pool; masks, an eighth of the bytes,
  // on the calling thread.
  if constexpr (std::is_same_v<PLANE, CTarnholtImage16>) {
    const bool filled = RunRowBands(out, [&](int top, int bottom) {
      fill(uint32_t(top), uint32_t(bottom));
      return true;
    }, 0, int(kTile));
    if (!filled) return false;
  } else {
    fill(0, W);
  }
  return true;
}

// A plane's change by the turn, made aside first where it needs memory: Prepare fails (out of
// memory) with the plane as it was, and Apply cannot fail. A plane without pixels stays so.
template <class PLANE>
class CPlaneTurn {
 public:
  bool Prepare(PLANE* plane, Turn turn) {
    m_pPlane = plane->m_pBuffer ? plane : nullptr;
    m_turn = turn;
    return !m_pPlane || IsMirror(turn) || MakeTurned(*plane, turn, &m_turned);
  }
  void Apply() {
    if (!m_pPlane) return;
    if (IsMirror(m_turn)) {
      MirrorPlane(m_pPlane, m_turn);
    } else {
      m_pPlane->Swap(m_turned);
      m_turned.Free();
    }
  }

 private:
  PLANE* m_pPlane = nullptr;
  Turn m_turn = Turn::Right;
  PLANE m_turned;
};

// The plane becomes its turned or mirrored copy; a failure leaves it as it was.
template <class PLANE>
bool TurnPlane(PLANE* plane, Turn turn) {
  if (!plane || !plane->m_pBuffer) return false;
  CPlaneTurn<PLANE> change;
  if (!change.Prepare(plane, turn)) return false;
  change.Apply();
  return true;
}

template <class PLANE>
bool CropPlane(PLANE* plane, Rect crop) {
  if (!plane || !plane->m_pBuffer) return false;
  NormalizeRect(crop);
  const int64_t right = int64_t(crop.x) + crop.width, bottom = int64_t(crop.y) + crop.height;
  const bool inside = crop.x >= 0 && crop.y >= 0 && right < int64_t(plane->m_nWidth) && bottom < int64_t(plane->m_nHeight);
  TARNHOLT_ASSERT(inside);
  if (!inside) return false;
  const Size kept = CropRectKeptSize(crop);
  PLANE out;
  if (!out.Create(uint32_t(kept.width), uint32_t(kept.height))) return false;
  for (int y = 0; y < kept.height; ++y)
    std::memcpy(out.GetBuffer(0, uint32_t(y)), plane->GetBuffer(uint32_t(crop.x), uint32_t(crop.y + y)),
                size_t(kept.width) * sizeof(*plane->m_pBuffer));
  plane->Swap(out);
  return true;
}

// Where a rectangle of the new size w x h lands after the turn, so that every canvas pixel
// of it meets the same pixel of the base layer.
Point TurnOffset(Turn turn, Point offset, Size canvas, uint32_t w, uint32_t h) {
  switch (turn) {
    case Turn::Right: return {canvas.height - offset.y - int(w), offset.x};
    case Turn::Left: return {offset.y, canvas.width - offset.x - int(h)};
    case Turn::Horizon: return {canvas.width - offset.x - int(w), offset.y};
    case Turn::Vertical: return {offset.x, canvas.height - offset.y - int(h)};
  }
  return offset;
}

// A layer's own mask follows its image when it covers the image.
bool HasImageMask(const CBVLayer& layer) {
  return layer.m_Mask.m_pBuffer && layer.m_Mask.m_nWidth == layer.m_Bmp.m_nWidth &&
         layer.m_Mask.m_nHeight == layer.m_Bmp.m_nHeight;
}

// The saved selections the change took along: those that fitted the canvas before fit the
// canvas the document has now; one that fitted another canvas fits none.
void PutOnCanvas(const CBVDoc& doc, const std::vector<wxSharedPtr<SEL_MASK>>& taken, Size before) {
  for (const wxSharedPtr<SEL_MASK>& saved : taken)
    saved->m_sizeCanvas = saved->m_sizeCanvas == before ? doc.m_sizeCavas : Size();
}

// Every plane the turn moves is turned aside before any changes, so that out of memory leaves
// the document as it was; the memory it takes is the turned planes', which the document's own
// give back as they are swapped out.
bool TurnDocument(CBVDoc* doc, Turn turn) {
  if (!doc) return false;
  const Size canvas = doc->m_sizeCavas;
  std::deque<CPlaneTurn<CTarnholtImage16>> images;
  std::deque<CPlaneTurn<CChannel8>> masks;
  const auto prepare = [turn](auto& changes, auto* plane) { return changes.emplace_back().Prepare(plane, turn); };
  for (const wxSharedPtr<CBVLayer>& layer : doc->m_rgpLayers) {
    if (!layer->m_Bmp.m_pBuffer) continue;  // nothing to turn, nowhere to be
    if (HasImageMask(*layer) && !prepare(masks, &layer->m_Mask)) return false;
    if (!prepare(images, &layer->m_Bmp)) return false;
  }
  if (doc->GetCurSelection() && !prepare(masks, &doc->m_Selection)) return false;
  // Which saved selections follow is settled only as the canvas changes: each is made ready.
  std::deque<CPlaneTurn<CChannel8>> saved;
  for (const wxSharedPtr<SEL_MASK>& selection : doc->m_rgpSelMasks)
    if (!prepare(saved, &selection->m_Mask)) return false;

  for (auto& change : images) change.Apply();
  for (auto& change : masks) change.Apply();
  for (size_t i = 1; i < doc->m_rgpLayers.size(); ++i) {
    CBVLayer& layer = *doc->m_rgpLayers[i];
    if (layer.m_Bmp.m_pBuffer)
      layer.m_ptOffset = TurnOffset(turn, layer.m_ptOffset, canvas, layer.m_Bmp.m_nWidth, layer.m_Bmp.m_nHeight);
  }
  const std::vector<wxSharedPtr<SEL_MASK>> taken = doc->BeginCanvasChange();
  for (const wxSharedPtr<SEL_MASK>& selection : taken) {
    const auto at = std::find(doc->m_rgpSelMasks.begin(), doc->m_rgpSelMasks.end(), selection);
    saved[size_t(at - doc->m_rgpSelMasks.begin())].Apply();
    selection->m_ptOffset =
        TurnOffset(turn, selection->m_ptOffset, canvas, selection->m_Mask.m_nWidth, selection->m_Mask.m_nHeight);
  }
  if (turn == Turn::Right || turn == Turn::Left) doc->m_sizeCavas = Size(canvas.height, canvas.width);
  PutOnCanvas(*doc, taken, canvas);
  return true;
}

// The part of a w x h plane at offset that lies in the kept columns x1..x2 and rows y1..y2,
// in the plane's own pixels and the crop-rectangle form; false when they do not meet.
bool OverlapInPlane(Point offset, uint32_t w, uint32_t h, const Rect& kept, Rect* part) {
  const Point last = CropRectLastPixel(kept);
  const int64_t L = std::max<int64_t>(kept.x, offset.x), T = std::max<int64_t>(kept.y, offset.y);
  const int64_t R = std::min<int64_t>(last.x, int64_t(offset.x) + w - 1);
  const int64_t S = std::min<int64_t>(last.y, int64_t(offset.y) + h - 1);
  if (L > R || T > S) return false;
  *part = Rect(int(L - offset.x), int(T - offset.y), int(R - L), int(S - T));
  return true;
}

Point OffsetInCrop(Point offset, const Rect& kept) {
  return {std::max(offset.x - kept.x, 0), std::max(offset.y - kept.y, 0)};
}

bool AnySet(const CChannel8& mask) {
  const uint8_t* p = mask.m_pBuffer;
  return std::any_of(p, p + mask.m_nTotalPixel, [](uint8_t v) { return v != 0; });
}

}  // namespace

bool CSimpleTransform::RotateRight(CTarnholtImage16* image) { return TurnPlane(image, Turn::Right); }
bool CSimpleTransform::RotateRight(CChannel8* mask) { return TurnPlane(mask, Turn::Right); }
bool CSimpleTransform::RotateLeft(CTarnholtImage16* image) { return TurnPlane(image, Turn::Left); }
bool CSimpleTransform::RotateLeft(CChannel8* mask) { return TurnPlane(mask, Turn::Left); }
bool CSimpleTransform::FlipHorizon(CTarnholtImage16* image) { return TurnPlane(image, Turn::Horizon); }
bool CSimpleTransform::FlipHorizon(CChannel8* mask) { return TurnPlane(mask, Turn::Horizon); }
bool CSimpleTransform::FlipVertical(CTarnholtImage16* image) { return TurnPlane(image, Turn::Vertical); }
bool CSimpleTransform::FlipVertical(CChannel8* mask) { return TurnPlane(mask, Turn::Vertical); }
bool CSimpleTransform::Crop(CTarnholtImage16* image, Rect crop) { return CropPlane(image, crop); }
bool CSimpleTransform::Crop(CChannel8* mask, Rect crop) { return CropPlane(mask, crop); }

bool CSimpleTransform::RotateRight(CBVDoc* doc) { return TurnDocument(doc, Turn::Right); }
bool CSimpleTransform::RotateLeft(CBVDoc* doc) { return TurnDocument(doc, Turn::Left); }
bool CSimpleTransform::FlipHorizon(CBVDoc* doc) { return TurnDocument(doc, Turn::Horizon); }
bool CSimpleTransform::FlipVertical(CBVDoc* doc) { return TurnDocument(doc, Turn::Vertical); }

bool CSimpleTransform::Crop(CBVDoc* doc, Rect crop) {
  if (!doc) return false;
  NormalizeRect(crop);
  const Size canvas = doc->m_sizeCavas;
  const Point last = CropRectLastPixel(crop);
  const bool inside = crop.x >= 0 && crop.y >= 0 && last.x < canvas.width && last.y < canvas.height;
  TARNHOLT_ASSERT(inside);
  if (!inside) return false;
  if (crop == CropRectFromCorners({0, 0}, {canvas.width - 1, canvas.height - 1})) return true;

  // Layers that meet the kept area keep exactly their overlap, however thin: content inside
  // the crop is never dropped.
  std::vector<wxSharedPtr<CBVLayer>> kept, dropped;
  int cur = doc->m_nCurLayer, newCur = 0, keptBelowCur = 0;
  for (size_t i = 0; i < doc->m_rgpLayers.size(); ++i) {
    const wxSharedPtr<CBVLayer>& layer = doc->m_rgpLayers[i];
    Rect part;
    if (!OverlapInPlane(layer->m_ptOffset, layer->m_Bmp.m_nWidth, layer->m_Bmp.m_nHeight, crop, &part)) {
      dropped.push_back(layer);
      continue;
    }
    if (HasImageMask(*layer) && !CropPlane(&layer->m_Mask, part)) return false;
    if (!CropPlane(&layer->m_Bmp, part)) return false;
    layer->m_ptOffset = OffsetInCrop(layer->m_ptOffset, crop);
    if (int(i) < cur) ++keptBelowCur;
    if (int(i) == cur) newCur = int(kept.size());
    kept.push_back(layer);
  }
  const bool curKept = cur >= 0 && cur < int(doc->m_rgpLayers.size()) &&
                       std::find(kept.begin(), kept.end(), doc->m_rgpLayers[size_t(cur)]) != kept.end();
  if (!curKept) newCur = std::max(keptBelowCur - 1, 0);
  doc->m_rgpLayers = std::move(kept);
  for (const wxSharedPtr<CBVLayer>& layer : dropped) layer->Free();
  if (doc->m_rgpLayers.empty()) return false;
  if (cur >= 0) doc->m_nCurLayer = newCur;

  if (doc->GetCurSelection()) {
    if (!CropPlane(&doc->m_Selection, crop)) return false;
    if (!AnySet(doc->m_Selection)) doc->m_Selection.Free();
  }
  // A saved selection wholly outside the crop stays for the canvas before, which undo brings back.
  const std::vector<wxSharedPtr<SEL_MASK>> taken = doc->BeginCanvasChange([&](const SEL_MASK& saved) {
    Rect part;
    return saved.m_Mask.m_pBuffer &&
           OverlapInPlane(saved.m_ptOffset, saved.m_Mask.m_nWidth, saved.m_Mask.m_nHeight, crop, &part);
  });
  for (const wxSharedPtr<SEL_MASK>& saved : taken) {
    Rect part;
    OverlapInPlane(saved->m_ptOffset, saved->m_Mask.m_nWidth, saved->m_Mask.m_nHeight, crop, &part);
    if (!CropPlane(&saved->m_Mask, part)) return false;
    saved->m_ptOffset = OffsetInCrop(saved->m_ptOffset, crop);
  }
  doc->m_sizeCavas = CropRectKeptSize(crop);
  PutOnCanvas(*doc, taken, canvas);
  return true;
}

bool CSimpleTransform::CavasSize(CBVDoc* doc, Size sizeNew, Point offset, CPixel16 fill, CTarnholtImage16* image) {
  if (!doc) return false;
  if (sizeNew == doc->m_sizeCavas && !image) return true;
  if (doc->m_rgpLayers.empty() || sizeNew.width <= 0 || sizeNew.height <= 0) return false;
  CBVLayer& base = *doc->m_rgpLayers[0];

  // Everything that can fail is built first, so a failure changes nothing.
  CTarnholtImage16 newBase;
  if (image) {
    if (!newBase.DuplicateFrom(image)) return false;
  } else {
    TARNHOLT_ASSERT(sizeNew.width >= doc->m_sizeCavas.width && sizeNew.height >= doc->m_sizeCavas.height);
    if (!newBase.Create(uint32_t(sizeNew.width), uint32_t(sizeNew.height))) return false;
    for (int y = 0; y < sizeNew.height; ++y) {
      CPixel16* row = newBase.GetBuffer(0, uint32_t(y));
      for (int x = 0; x < sizeNew.width; ++x)
        row[x] = base.m_Bmp.IsInside(x - offset.x, y - offset.y)
                     ? base.m_Bmp.GetPixel(uint32_t(x - offset.x), uint32_t(y - offset.y)) : fill;
    }
  }
  CChannel8 newSelection;
  if (CChannel8* selection = doc->GetCurSelection()) {
    if (!newSelection.Create(uint32_t(sizeNew.width), uint32_t(sizeNew.height))) return false;
    for (int y = 0; y < sizeNew.height; ++y) {
      uint8_t* row = newSelection.GetBuffer(0, uint32_t(y));
      const int sy = y - offset.y;
      for (int x = 0; x < sizeNew.width; ++x) {
        const int sx = x - offset.x;
        const bool in = sx >= 0 && sy >= 0 && sx < int(selection->m_nWidth) && sy < int(selection->m_nHeight);
        row[x] = in ? selection->Get(uint32_t(sx), uint32_t(sy)) : 0;
      }
    }
  }

  base.m_Bmp.Swap(newBase);
  for (size_t i = 1; i < doc->m_rgpLayers.size(); ++i) doc->m_rgpLayers[i]->m_ptOffset = doc->m_rgpLayers[i]->m_ptOffset + offset;
  const std::vector<wxSharedPtr<SEL_MASK>> taken = doc->BeginCanvasChange();
  for (const wxSharedPtr<SEL_MASK>& saved : taken) saved->m_ptOffset = saved->m_ptOffset + offset;
  if (newSelection.m_pBuffer) doc->m_Selection.Swap(newSelection);
  const Size before = doc->m_sizeCavas;
  doc->m_sizeCavas = sizeNew;
  PutOnCanvas(*doc, taken, before);
  doc->SetContentChangedFlag();
  return true;
}

bool CSimpleTransform::ChangeBaseLayer(CBVDoc* doc, CTarnholtImage16* image) {
  if (!doc || !image || !image->m_pBuffer) return false;
  const Size size(int(image->m_nWidth), int(image->m_nHeight));
  const Point offset((size.width - doc->m_sizeCavas.width) / 2, (size.height - doc->m_sizeCavas.height) / 2);
  return CavasSize(doc, size, offset, CPixel16(0, 0, 0, 65535), image);
}

// ---- Perspective crop ----

namespace {

double Misfit(const Point& corner, double x, double y) { return std::fabs(corner.x - x) + std::fabs(corner.y - y); }

}  // namespace

double CaculatePerspective012(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0) {
  X0 = pt[0].x;
  Y0 = pt[0].y;
  Xu = pt[1].x - X0;
  Yu = pt[1].y - Y0;
  Xv = pt[2].x - X0;
  Yv = pt[2].y - Y0;
  return Misfit(pt[3], Xu + Xv + X0, Yu + Yv + Y0);
}

double CaculatePerspective013(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0) {
  X0 = pt[0].x;
  Y0 = pt[0].y;
  Xu = pt[1].x - X0;
  Yu = pt[1].y - Y0;
  Xv = pt[3].x - X0 - Xu;
  Yv = pt[3].y - Y0 - Yu;
  return Misfit(pt[2], Xv + X0, Yv + Y0);
}

double CaculatePerspective023(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0) {
  X0 = pt[0].x;
  Y0 = pt[0].y;
  Xv = pt[2].x - X0;
  Yv = pt[2].y - Y0;
  Xu = pt[3].x - X0 - Xv;
  Yu = pt[3].y - Y0 - Yv;
  return Misfit(pt[1], Xu + X0, Yu + Y0);
}

double CaculatePerspective123(const Point* pt, double& Xu, double& Xv, double& X0, double& Yu, double& Yv, double& Y0) {
  Xu = pt[3].x - pt[2].x;
  Yu = pt[3].y - pt[2].y;
  Xv = pt[3].x - pt[1].x;
  Yv = pt[3].y - pt[1].y;
  X0 = pt[3].x - Xu - Xv;
  Y0 = pt[3].y - Yu - Yv;
  return Misfit(pt[0], X0, Y0);
}

double ComputeParamInside(const double* c, double u, double v) {
  return (c[0] * (1 - u) + c[1] * u) * (1 - v) + (c[2] * (1 - u) + c[3] * u) * v;
}

void CSimpleTransform::FCCaculateParam(Point* corners) {
  CaculatePerspective012(corners, m_rgdXu[0], m_rgdXv[0], m_rgdX0[0], m_rgdYu[0], m_rgdYv[0], m_rgdY0[0]);
  CaculatePerspective123(corners, m_rgdXu[3], m_rgdXv[3], m_rgdX0[3], m_rgdYu[3], m_rgdYv[3], m_rgdY0[3]);
  CaculatePerspective023(corners, m_rgdXu[2], m_rgdXv[2], m_rgdX0[2], m_rgdYu[2], m_rgdYv[2], m_rgdY0[2]);
  CaculatePerspective013(corners, m_rgdXu[1], m_rgdXv[1], m_rgdX0[1], m_rgdYu[1], m_rgdYv[1], m_rgdY0[1]);
}

void CSimpleTransform::FCCaculateSize(Point* corners) {
  const double top = Distance(corners[0], corners[1]), bottom = Distance(corners[2], corners[3]);
  const double left = Distance(corners[0], corners[2]), right = Distance(corners[1], corners[3]);
  m_nFCWidth = int32_t((top + bottom) / 2 + 0.5);
  m_nFCHeight = int32_t((left + right) / 2 + 0.5);
}

void CSimpleTransform::CaculateTrans(double& u, double& v) const {
  const double xu = ComputeParamInside(m_rgdXu, u, v), xv = ComputeParamInside(m_rgdXv, u, v);
  const double x0 = ComputeParamInside(m_rgdX0, u, v), yu = ComputeParamInside(m_rgdYu, u, v);
  const double yv = ComputeParamInside(m_rgdYv, u, v), y0 = ComputeParamInside(m_rgdY0, u, v);
  const double x = u * xu + v * xv + x0, y = u * yu + v * yv + y0;
  u = x;
  v = y;
}

namespace {

// The two neighbours along one axis of a mapped position and the weight of the first (0 to
// 256). The weight comes from the unlimited position; the neighbours stay inside the n
// pixels, and a side one pixel long uses its single pixel for both.
struct Neighbours {
  uint32_t first, second, weight;
};

Neighbours NeighboursAt(double pos, uint32_t n) {
  pos = std::max(pos, 0.0);
  const double whole = std::floor(pos);
  const uint32_t weight = uint32_t((1 - pos + whole) * 256);
  const uint32_t lastFirst = n >= 2 ? n - 2 : 0;
  const uint32_t first = whole >= double(lastFirst) ? lastFirst : uint32_t(whole);
  return {first, std::min(first + 1, n - 1), weight};
}

uint16_t Mix(uint32_t a, uint32_t b, uint32_t weight) { return uint16_t((a * weight + b * (256 - weight)) >> 8); }

}  // namespace

bool CSimpleTransform::FreeCrop(CTarnholtImage16* image) {
  if (!image || !image->m_pBuffer || m_nFCWidth <= 0 || m_nFCHeight <= 0) return false;
  CTarnholtImage16 out;
  if (!out.Create(uint32_t(m_nFCWidth), uint32_t(m_nFCHeight))) return false;
  const uint32_t W = image->m_nWidth, H = image->m_nHeight;
  for (int32_t i = 0; i < m_nFCHeight; ++i) {
    CPixel16* row = out.GetBuffer(0, uint32_t(i));
    for (int32_t j = 0; j < m_nFCWidth; ++j) {
      double x = double(j) / m_nFCWidth, y = double(i) / m_nFCHeight;
      CaculateTrans(x, y);
      const Neighbours nx = NeighboursAt(x, W), ny = NeighboursAt(y, H);
      const CPixel16* top = image->GetBuffer(0, ny.first);
      const CPixel16* bottom = image->GetBuffer(0, ny.second);
      const CPixel16 &p00 = top[nx.first], &p10 = top[nx.second];
      const CPixel16 &p01 = bottom[nx.first], &p11 = bottom[nx.second];
      auto sample = [&](uint16_t CPixel16::*c) {
        const uint16_t upper = Mix(p00.*c, p10.*c, nx.weight), lower = Mix(p01.*c, p11.*c, nx.weight);
        return Mix(upper, lower, ny.weight);
      };
      row[j] = CPixel16(sample(&CPixel16::r), sample(&CPixel16::g), sample(&CPixel16::b), 65535);
    }
  }
  image->Swap(out);
  return true;
}

bool CSimpleTransform::FreeCrop(CBVDoc* doc, Point* corners) {
  if (!doc || !corners) return false;
  FCCaculateParam(corners);
  FCCaculateSize(corners);
  TARNHOLT_ASSERT(doc->m_rgpLayers.size() == 1);
  if (doc->m_rgpLayers.size() != 1) return false;
  if (m_nFCWidth <= 4 || m_nFCHeight <= 4) return false;
  CTarnholtImage16& image = doc->m_rgpLayers[0]->m_Bmp;
  if (!FreeCrop(&image)) return false;
  doc->m_sizeCavas = Size(int(image.m_nWidth), int(image.m_nHeight));
  doc->m_Selection.Free();
  doc->m_rgpSelMasks.clear();
  doc->SetContentChangedFlag();
  return true;
}
