/*
 * Holds a document of layers, a current selection and saved selections over one canvas, and adds,
 * deletes, merges, flattens and copies them. Layers run from the bottom at index 0 upward and sit
 * on the canvas by their own offsets, so the drawing paths first clip a layer to the canvas.
 * Flattening draws them over a given background through DrawLayerRows, or composes straight alpha
 * through ComposeStraight. A saved selection can also have forms, one per canvas generation:
 * BeginCanvasChange files the old form and SetCanvasGeneration swaps it back. Where both locks are
 * held, m_csDoc is taken before a layer's m_csLayer.
 */
#include "BVDoc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "BlendPixel.h"
#include "CPU.h"
#include "ParallelFor.h"
#include "WideString.h"

namespace {
// Draws n layer pixels over n canvas pixels in one mode. The weight is the pixel's coverage
// times the layer's opacity out of 65535, rounded, so an opaque layer covers the canvas
// fully; the canvas alpha stays.
template <int MODE>
void DrawLayerRow(CPixel16* __restrict canvas, const CPixel16* __restrict layer, int n, uint32_t opacity) {
  for (int i = 0; i < n; ++i) {
    const CPixel16 p = layer[i];
    // Opacity 255 gives k equal to the alpha; 128 on an opaque pixel gives (65535 * 128 + 127) /
    // 255 = 32896, about half.
    const uint32_t k = (p.a * opacity + 127) / 255;
    if constexpr (MODE == BLEND_SOFTLIGHT) {
      if (k == 0) continue;  // spares the square root; the mix below would keep c anyway
    }
    CPixel16& c = canvas[i];
    const uint32_t keep = 65535 - k;
    const uint32_t r = BlendChannel<MODE>(c.r, p.r);
    const uint32_t g = BlendChannel<MODE>(c.g, p.g);
    const uint32_t b = BlendChannel<MODE>(c.b, p.b);
    // Both products are at most 65535^2 in total, which fits 32 bits unsigned.
    c.r = uint16_t(Div65535(c.r * keep + r * k + 32767));
    c.g = uint16_t(Div65535(c.g * keep + g * k + 32767));
    c.b = uint16_t(Div65535(c.b * keep + b * k + 32767));
  }
}

// Takes signed 64-bit coordinates, so a position left of or above the image is refused while still
// negative; only after this may the callers cast to unsigned for GetPixel.
bool IsInside(const CTarnholtImage16& image, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < int64_t(image.m_nWidth) && y < int64_t(image.m_nHeight);
}

// Rows a band of a merge takes at least.
constexpr int kMergeBandRows = 16;

// One pixel of a merged layer from the upper pixel u over the lower pixel l.
CPixel16 MergePixels(CPixel16 l, CPixel16 u, const CBVLayer& upper, const CBVLayer& lower) {
  CPixel16 blended(0, 0, 0, 0);
  BlendPixel(&l, &u, &blended, upper.m_nBlendMode);
  const int64_t aU = int64_t(u.a) * upper.m_nOpacity / 255;
  const int64_t aL = int64_t(l.a) * lower.m_nOpacity / 255;
  if (aU == 0) return l;
  const int64_t a = (aL * (65535 - aU) + aU * 65535) / 65535;  // at least aU, never 0
  // The upper colour's share of the result, out of 65535. With both effective alphas at 32768, a
  // is 49151 and w is 43690: two thirds from the blend, one third from below.
  const int64_t w = aU * 65535 / a;
  auto mix = [w](int64_t top, int64_t bottom) { return uint16_t((top * w + bottom * (65535 - w) + 32767) / 65535); };
  return CPixel16(mix(blended.r, l.r), mix(blended.g, l.g), mix(blended.b, l.b), uint16_t(a));
}

// One layer pixel laid over the straight-alpha result below it, by the layer's blend mode and
// effective alpha k: the blend shows where there is something below, the layer itself where
// there is not.
void ComposeStraight(CPixel16& below, const CPixel16& layer, uint32_t k, int mode) {
  CPixel16 base = below;
  CPixel16 source = layer;
  CPixel16 blended = layer;
  BlendPixel(&base, &source, &blended, mode);
  const int64_t a = below.a, ki = k;
  const int64_t alphaScaled = ki * 65535 + a * (65535 - ki);  // the result's alpha x 65535
  if (alphaScaled == 0) return;
  auto channel = [&](int64_t c, int64_t p, int64_t b) {
    // The weights ki * (65535 - a), ki * a and (65535 - ki) * a add up to alphaScaled, so the
    // quotient is a weighted mean of the layer, blended and old colours. Over a transparent pixel
    // (a = 0) it comes to p alone; over an opaque one it is the plain mix of b and c by ki.
    const int64_t num = ki * ((65535 - a) * p + a * b) + (65535 - ki) * a * c;
    return uint16_t(std::min<int64_t>((num + alphaScaled / 2) / alphaScaled, 65535));
  };
  below.r = channel(below.r, layer.r, blended.r);
  below.g = channel(below.g, layer.g, blended.g);
  below.b = channel(below.b, layer.b, blended.b);
  below.a = uint16_t((alphaScaled + 32767) / 65535);
}
}  // namespace

namespace {
// Generations are never reused, in any document, so a step's names only its own canvas.
uint64_t NewCanvasGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Moves the mask out by swapping, without copying pixels, so saved is left with an empty mask that
// the caller has to fill again.
std::unique_ptr<SEL_MASK_CANVASES::FORM> TakeForm(SEL_MASK& saved, uint64_t generation) {
  auto form = std::make_unique<SEL_MASK_CANVASES::FORM>();
  form->nGeneration = generation;
  form->mask.Swap(saved.m_Mask);
  form->offset = saved.m_ptOffset;
  form->canvas = saved.m_sizeCanvas;
  return form;
}

// The entry of the ordinal-th saved selection named name among entries, or their end.
auto FindCanvases(auto& entries, const wchar_t* name, size_t ordinal) {
  return std::find_if(entries.begin(), entries.end(), [&](const SEL_MASK_CANVASES& entry) {
    return entry.nOrdinal == ordinal && wcscasecmp(entry.name.c_str(), name) == 0;
  });
}

// The entry holds form as its form for form's generation, in place of any it had.
void KeepForm(SEL_MASK_CANVASES& entry, std::unique_ptr<SEL_MASK_CANVASES::FORM> form) {
  std::erase_if(entry.forms, [&](const auto& kept) { return kept->nGeneration == form->nGeneration; });
  entry.forms.push_back(std::move(form));
}
}  // namespace

CBVDoc::~CBVDoc() { Free(); }

// Counts the earlier selections of the same name, ignoring case: among A, B, a the last gets 1.
// The ordinal follows the list order, so moving or removing a selection changes which entry its
// later namesakes find.
size_t CBVDoc::OrdinalOf(const SEL_MASK& saved) const {
  size_t ordinal = 0;
  for (const wxSharedPtr<SEL_MASK>& other : m_rgpSelMasks) {
    if (other.get() == &saved) break;
    if (wcscasecmp(other->m_szName, saved.m_szName) == 0) ++ordinal;
  }
  return ordinal;
}

SEL_MASK_CANVASES& CBVDoc::CanvasesOf(const SEL_MASK& saved) {
  const size_t ordinal = OrdinalOf(saved);
  const auto found = FindCanvases(m_rgSavedCanvases, saved.m_szName, ordinal);
  if (found != m_rgSavedCanvases.end()) return *found;
  SEL_MASK_CANVASES& entry = m_rgSavedCanvases.emplace_back();
  entry.name = saved.m_szName;
  entry.nOrdinal = ordinal;
  entry.nGeneration = m_nCanvasGeneration;
  return entry;
}

bool CBVDoc::IsOfThisGeneration(const SEL_MASK& saved) const {
  const auto entry = FindCanvases(m_rgSavedCanvases, saved.m_szName, OrdinalOf(saved));
  return (entry != m_rgSavedCanvases.end() ? entry->nGeneration : m_nCanvasGeneration) == m_nCanvasGeneration;
}

bool CBVDoc::IsOnCanvas(const SEL_MASK& saved) const {
  return IsOfThisGeneration(saved) && saved.m_sizeCanvas == m_sizeCavas;
}

// Starts a new canvas generation and returns the saved selections that go along to it. Their masks
// are filed as forms of the old generation but not changed themselves; an empty follows takes
// every selection of the present canvas. Selections refused by follows, or already left behind
// earlier, keep their generation.
std::vector<wxSharedPtr<SEL_MASK>> CBVDoc::BeginCanvasChange(const std::function<bool(const SEL_MASK&)>& follows) {
  const uint64_t next = NewCanvasGeneration();
  std::vector<wxSharedPtr<SEL_MASK>> taken;
  for (const wxSharedPtr<SEL_MASK>& saved : m_rgpSelMasks) {
    const bool on = IsOfThisGeneration(*saved);
    // Every one left behind is pinned to its generation.
    SEL_MASK_CANVASES& entry = CanvasesOf(*saved);
    if (!on || (follows && !follows(*saved))) continue;
    // A copy for the canvas before; out of memory, that canvas's form is not kept.
    auto before = std::make_unique<SEL_MASK_CANVASES::FORM>();
    before->nGeneration = m_nCanvasGeneration;
    before->offset = saved->m_ptOffset;
    before->canvas = saved->m_sizeCanvas;
    if (before->mask.DuplicateFrom(&saved->m_Mask)) KeepForm(entry, std::move(before));
    entry.nGeneration = next;
    taken.push_back(saved);
  }
  // Set only after the loop, which compares with the old generation; set earlier, selections with
  // an entry would look left behind and those without one would be pinned to the new generation.
  m_nCanvasGeneration = next;
  return taken;
}

// Brings the saved selections back to an earlier or later canvas by exchanging masks, so going
// from generation 5 to 3 files the form of 5 and a later return finds it. A selection with no form
// for the generation is left alone and keeps its own number, so IsOnCanvas refuses it.
void CBVDoc::SetCanvasGeneration(uint64_t generation) {
  if (generation == m_nCanvasGeneration) return;
  wxCriticalSectionLocker lock(m_csDoc);
  for (const wxSharedPtr<SEL_MASK>& saved : m_rgpSelMasks) {
    SEL_MASK_CANVASES& entry = CanvasesOf(*saved);
    if (entry.nGeneration == generation) continue;
    const auto form = std::find_if(entry.forms.begin(), entry.forms.end(),
                                   [&](const auto& kept) { return kept->nGeneration == generation; });
    if (form == entry.forms.end()) continue;
    // Taken out of the list before KeepForm changes it, since erasing and adding would invalidate
    // the iterator.
    std::unique_ptr<SEL_MASK_CANVASES::FORM> taken = std::move(*form);
    entry.forms.erase(form);
    KeepForm(entry, TakeForm(*saved, entry.nGeneration));
    saved->m_Mask.Swap(taken->mask);
    saved->m_ptOffset = taken->offset;
    saved->m_sizeCanvas = taken->canvas;
    entry.nGeneration = generation;
  }
  m_nCanvasGeneration = generation;
}

// A newly stored mask makes the forms kept for other canvases out of date, so they are dropped.
// The name is set again because the lookup ignores case and the spelling may have changed.
void CBVDoc::SavedSelectionStored(const SEL_MASK& saved) {
  SEL_MASK_CANVASES& entry = CanvasesOf(saved);
  entry.name = saved.m_szName;
  entry.nGeneration = m_nCanvasGeneration;
  entry.forms.clear();
}

// Drops the forms whose generation is not listed, and their masks with them. The entries and the
// masks the selections hold now stay; an empty list drops every form.
void CBVDoc::KeepCanvasGenerations(const std::vector<uint64_t>& generations) {
  for (SEL_MASK_CANVASES& entry : m_rgSavedCanvases) {
    std::erase_if(entry.forms, [&](const auto& form) {
      return std::find(generations.begin(), generations.end(), form->nGeneration) == generations.end();
    });
  }
}

void CBVDoc::Lock(bool enter) {
  if (enter) {
    m_csDoc.Enter();
  } else {
    m_csDoc.Leave();
  }
}

// Empties layers and selections but leaves the canvas size, current index, file name and form
// entries, which DuplicateFrom and MoveFrom set themselves. FreeLayers takes m_csDoc again under
// this lock, so the section has to be recursive.
void CBVDoc::Free() {
  wxCriticalSectionLocker lock(m_csDoc);
  FreeLayers();
  m_rgpSelMasks.clear();
  m_Selection.Free();
  m_bChanged = false;
}

void CBVDoc::FreeLayers() {
  wxCriticalSectionLocker lock(m_csDoc);
  // Holders elsewhere (history steps, views) keep an empty layer, not a stale copy of it.
  while (!m_rgpLayers.empty()) {
    m_rgpLayers.back()->Free();
    m_rgpLayers.pop_back();
  }
  m_bChanged = false;
}

wxSharedPtr<CBVLayer> CBVDoc::GetLayer(int i) const {
  if (i < 0 || i >= GetLayerCount()) return wxSharedPtr<CBVLayer>();
  return m_rgpLayers[size_t(i)];
}

wxSharedPtr<CBVLayer> CBVDoc::GetCurLayer() const { return GetLayer(m_nCurLayer); }

CTarnholtImage16* CBVDoc::GetCurImage() const {
  const wxSharedPtr<CBVLayer> layer = GetCurLayer();
  return layer ? &layer->m_Bmp : nullptr;
}

// The upper clamp comes second, so with no layers the index ends as -1, for which GetCurLayer
// returns null.
void CBVDoc::SetCurLayer(int i) {
  if (i < 0) i = 0;
  if (i >= GetLayerCount()) i = GetLayerCount() - 1;
  if (i != m_nCurLayer) {
    m_nCurLayer = i;
    m_bChanged = true;
  }
}

CChannel8* CBVDoc::GetCurSelection() { return m_Selection.m_pBuffer ? &m_Selection : nullptr; }

int CBVDoc::GetLayerIndexByImage(const CTarnholtImage16* image) const {
  for (int i = 0; i < GetLayerCount(); ++i) {
    if (&m_rgpLayers[size_t(i)]->m_Bmp == image) return i;
  }
  return -1;
}

// Compares addresses without reading through layer, so a pointer to a layer already gone may be
// asked about.
bool CBVDoc::IsValidLayer(const CBVLayer* layer) const {
  if (!layer) return false;
  return std::any_of(m_rgpLayers.begin(), m_rgpLayers.end(),
                     [layer](const wxSharedPtr<CBVLayer>& l) { return l.get() == layer; });
}

int CBVDoc::AddImageLayer(const CTarnholtImage16* image, const wchar_t* name, int after) {
  const int count = GetLayerCount();
  if (count > 0 && (after < -1 || after >= count)) return 0;
  CTarnholtImage16 copy;
  if (!copy.DuplicateFrom(image)) return 0;
  return AddImageLayer(std::move(copy), name, after);
}

// Returns the new layer's index plus 1, or 0 when nothing was added; taken keeps its pixels in
// that case. With layers present, after = -1 puts it on top and after = 0 makes it index 1. The
// image is centred: 104 wide on a canvas of 101 gives -3 >> 1 = -2.
int CBVDoc::AddImageLayer(CTarnholtImage16&& taken, const wchar_t* name, int after) {
  const int count = GetLayerCount();
  if (count > 0 && (after < -1 || after >= count)) return 0;
  if (!taken.m_pBuffer) return 0;
  wxSharedPtr<CBVLayer> layer = CreateLayerByClassID(0);
  layer->m_Bmp.Swap(taken);
  const CTarnholtImage16* const image = &layer->m_Bmp;
  sscpy(layer->m_szName, 32, name);
  // The first layer sets the canvas size and clears the file path and stamp; after is ignored
  // here.
  if (count == 0) {
    layer->m_bFloat = false;
    m_sizeCavas = Size(int(image->m_nWidth), int(image->m_nHeight));
    m_szFileName[0] = 0;
    m_FileStamp = FILE_STAMP();
    m_rgpLayers.push_back(layer);
    m_nCurLayer = 0;
    return 1;
  }
  // An arithmetic shift: a layer wider than the canvas sits half a pixel further left.
  layer->m_ptOffset = Point((m_sizeCavas.width - int(image->m_nWidth)) >> 1,
                            (m_sizeCavas.height - int(image->m_nHeight)) >> 1);
  layer->m_bFloat = true;
  layer->m_bVisible = true;
  m_bChanged = true;
  const int index = after == -1 ? count : after + 1;
  m_rgpLayers.insert(m_rgpLayers.begin() + index, layer);
  SetCurLayer(index);
  return index + 1;
}

// Frees the layer before removing it, so other holders of the pointer find it empty. The current
// index moves with its layer: deleting below it steps it down. Deleting the current one makes the
// layer above current, or the new top one if there was none above, or -1 if none is left.
void CBVDoc::DeleteLayer(int i) {
  if (i < 0 || i >= GetLayerCount()) return;
  m_rgpLayers[size_t(i)]->Free();
  m_rgpLayers.erase(m_rgpLayers.begin() + i);
  if (i < m_nCurLayer) {
    --m_nCurLayer;
  } else if (i == m_nCurLayer) {
    SetCurLayer(m_nCurLayer);
  }
  m_bChanged = true;
}

// Builds the merged layer aside and changes the list only at the end, so false, returned when a
// copy or Create fails, leaves the document as it was. An index with nothing under it is no
// failure and returns true, as does an empty layer, which is simply deleted.
bool CBVDoc::MergeDownLayer(int i) {
  if (i <= 0 || i >= GetLayerCount()) return true;
  const wxSharedPtr<CBVLayer> upper = m_rgpLayers[size_t(i)];
  const wxSharedPtr<CBVLayer> lower = m_rgpLayers[size_t(i - 1)];
  const Rect upperBox = upper->GetBoundingBox();
  if (upperBox.IsEmpty()) {
    DeleteLayer(i);
    return true;
  }
  // The bottom layer keeps its full size; parts of the upper layer beyond it are lost.
  const bool intoBase = i == 1;
  const Rect lowerBox = intoBase ? Rect(0, 0, int(lower->m_Bmp.m_nWidth), int(lower->m_Bmp.m_nHeight))
                                 : lower->GetBoundingBox();
  if (lowerBox.IsEmpty()) {
    DeleteLayer(i - 1);
    return true;
  }
  Rect merged;
  if (intoBase) {
    merged = lower->GetRangeRect();
  } else {
    merged = Rect(upperBox).Offset(upper->m_ptOffset);
    EnlargeRect(&merged, Rect(lowerBox).Offset(lower->m_ptOffset));
  }

  wxSharedPtr<CBVLayer> result = CreateLayerByClassID(0);
  result->m_bFloat = lower->m_bFloat;
  result->m_bVisible = lower->m_bVisible;
  if (lower->m_Mask.m_pBuffer && !result->m_Mask.DuplicateFrom(&lower->m_Mask)) return false;
  result->m_nBlendMode = lower->m_nBlendMode;
  std::memcpy(result->m_szName, lower->m_szName, sizeof(result->m_szName));
  result->m_ptOffset = merged.GetTopLeft();
  CTarnholtImage16& out = result->m_Bmp;
  if (!out.Create(uint32_t(merged.width), uint32_t(merged.height))) return false;

  // In bands of rows on every core: a camera's photo merged on one took most of a second.
  ParallelFor(0, merged.height, ProcessorCount(), kMergeBandRows, [&](int first, int last) {
    // Each band writes its own rows of out and only reads the two layers, so the bands need no
    // lock among themselves.
    for (int row = first; row < last; ++row) {
      const int64_t y = int64_t(merged.y) + row;
      CPixel16* dst = out.GetBuffer(0, uint32_t(row));
      for (int col = 0; col < merged.width; ++col) {
        const int64_t x = int64_t(merged.x) + col;
        const int64_t ux = x - upper->m_ptOffset.x, uy = y - upper->m_ptOffset.y;
        const int64_t lx = x - lower->m_ptOffset.x, ly = y - lower->m_ptOffset.y;
        const bool hasU = IsInside(upper->m_Bmp, ux, uy), hasL = IsInside(lower->m_Bmp, lx, ly);
        if (!hasU && !hasL) {
          dst[col] = CPixel16(0, 0, 0, 0);
        } else if (!hasU) {
          dst[col] = lower->m_Bmp.GetPixel(uint32_t(lx), uint32_t(ly));
        } else if (!hasL) {
          dst[col] = upper->m_Bmp.GetPixel(uint32_t(ux), uint32_t(uy));
        } else {
          dst[col] = MergePixels(lower->m_Bmp.GetPixel(uint32_t(lx), uint32_t(ly)),
                                 upper->m_Bmp.GetPixel(uint32_t(ux), uint32_t(uy)), *upper, *lower);
        }
      }
    }
  });
  result->m_nOpacity = lower->m_nOpacity;
  // History steps that name the lower layer find the merged one.
  result->m_nLayerID = lower->m_nLayerID;

  {
    wxCriticalSectionLocker lock(m_csDoc);
    // Inserted at i - 1, the result pushes the lower layer to i and the upper to i + 1, and those
    // two are then erased. For i = 2 the list 0, 1, 2 becomes 0, new, 1, 2 and ends as 0, new.
    m_rgpLayers.insert(m_rgpLayers.begin() + (i - 1), result);
    m_rgpLayers.erase(m_rgpLayers.begin() + i, m_rgpLayers.begin() + i + 2);
    upper->Free();
    lower->Free();
  }
  SetCurLayer(i - 1);
  m_bChanged = true;
  return true;
}

// Draws over the background, whose alpha stays in every pixel because DrawLayerRow changes colour
// only; FlattenWithAlpha is the one that works out alpha. It takes no lock, so the layers must not
// change until it returns.
bool CBVDoc::GetFlatImage(CTarnholtImage16* out, bool visibleOnly, CPixel16 background) {
  if (!out || !out->Create(uint32_t(std::max(m_sizeCavas.width, 0)), uint32_t(std::max(m_sizeCavas.height, 0)))) {
    return false;
  }
  // Band by band, so that the canvas rows stay in cache while every layer is drawn over
  // them; each pixel still sees the layers from the bottom up, once each. The bands are shared
  // among the cores: a save of a camera's photo waited half a second for them on one.
  constexpr uint32_t kBandRows = 8;
  const int bands = int((out->m_nHeight + kBandRows - 1) / kBandRows);
  ParallelFor(0, bands, ProcessorCount(), 1, [&](int first, int last) {
    for (uint32_t y = uint32_t(first) * kBandRows; y < std::min(out->m_nHeight, uint32_t(last) * kBandRows);
         y += kBandRows) {
      const uint32_t end = std::min(out->m_nHeight, y + kBandRows);
      std::fill(out->GetBuffer(0, y), out->GetBuffer(0, end), background);
      for (const wxSharedPtr<CBVLayer>& layer : m_rgpLayers) {
        if (layer->m_bVisible || !visibleOnly) DrawLayerRows(out, layer.get(), y, end);
      }
    }
  });
  return true;
}

// Starts from transparent black and lays each visible layer over the result so far, bottom first,
// so out holds straight alpha, its colours not multiplied by it.
bool CBVDoc::FlattenWithAlpha(CTarnholtImage16* out) {
  if (!out) return false;
  wxCriticalSectionLocker lock(m_csDoc);
  const Size canvas = m_sizeCavas;
  if (canvas.width <= 0 || canvas.height <= 0 || !out->Create(uint32_t(canvas.width), uint32_t(canvas.height))) {
    return false;
  }
  std::fill_n(out->m_pBuffer, out->m_nTotalPixel, CPixel16(0, 0, 0, 0));
  for (const wxSharedPtr<CBVLayer>& layer : m_rgpLayers) {
    if (!layer->m_bVisible || !layer->m_Bmp.m_pBuffer) continue;
    wxCriticalSectionLocker layerLock(layer->m_csLayer);
    const CTarnholtImage16& image = layer->m_Bmp;
    const int64_t ox = layer->m_ptOffset.x, oy = layer->m_ptOffset.y;
    // The layer's columns that fall on the canvas. At ox = -10, a layer 100 wide on a canvas of 50
    // gives 10 to 60, which land on 0 to 50, ends excluded.
    const int64_t x0 = std::max<int64_t>(0, -ox), x1 = std::min<int64_t>(image.m_nWidth, canvas.width - ox);
    const int64_t y0 = std::max<int64_t>(0, -oy), y1 = std::min<int64_t>(image.m_nHeight, canvas.height - oy);
    for (int64_t y = y0; y < y1; ++y) {
      const CPixel16* src = image.GetBuffer(uint32_t(x0), uint32_t(y));
      CPixel16* dst = out->GetBuffer(uint32_t(x0 + ox), uint32_t(y + oy));
      for (int64_t x = x0; x < x1; ++x, ++src, ++dst) {
        ComposeStraight(*dst, *src, (src->a * uint32_t(layer->m_nOpacity) + 127) / 255, layer->m_nBlendMode);
      }
    }
  }
  return true;
}

// Answers whether any canvas pixel ends up less than opaque, first by a shortcut and then by
// composing alpha row by row, ending at the first such row. An empty canvas gives false.
bool CBVDoc::HasTransparency() {
  wxCriticalSectionLocker lock(m_csDoc);
  const Size canvas = m_sizeCavas;
  if (canvas.width <= 0 || canvas.height <= 0) return false;
  // A photo's own layer covers the canvas opaquely: its alpha alone answers, row by row until
  // a pixel shows through.
  for (const wxSharedPtr<CBVLayer>& layer : m_rgpLayers) {
    wxCriticalSectionLocker layerLock(layer->m_csLayer);
    const CTarnholtImage16& image = layer->m_Bmp;
    if (!layer->m_bVisible || layer->m_nOpacity != 255 || !image.m_pBuffer || layer->m_ptOffset.x > 0 ||
        layer->m_ptOffset.y > 0 || int64_t(image.m_nWidth) + layer->m_ptOffset.x < canvas.width ||
        int64_t(image.m_nHeight) + layer->m_ptOffset.y < canvas.height) {
      continue;
    }
    bool covered = true;
    for (int y = 0; covered && y < canvas.height; ++y) {
      const CPixel16* row = image.GetBuffer(uint32_t(-layer->m_ptOffset.x), uint32_t(y - layer->m_ptOffset.y));
      covered = std::all_of(row, row + canvas.width, [](const CPixel16& p) { return p.a == 65535; });
    }
    // One opaque layer settles it: what lies below cannot matter to the alpha, and what is drawn
    // above cannot lower it from 65535.
    if (covered) return false;
  }
  // Else the alpha the layers leave, as FlattenWithAlpha composes it, one row at a time.
  std::vector<uint16_t> alpha(size_t(canvas.width));
  for (int y = 0; y < canvas.height; ++y) {
    std::fill(alpha.begin(), alpha.end(), uint16_t(0));
    for (const wxSharedPtr<CBVLayer>& layer : m_rgpLayers) {
      wxCriticalSectionLocker layerLock(layer->m_csLayer);
      const CTarnholtImage16& image = layer->m_Bmp;
      const int64_t iy = int64_t(y) - layer->m_ptOffset.y;
      if (!layer->m_bVisible || !image.m_pBuffer || iy < 0 || iy >= int64_t(image.m_nHeight)) continue;
      const int64_t ox = layer->m_ptOffset.x;
      const int64_t x0 = std::max<int64_t>(0, -ox), x1 = std::min<int64_t>(image.m_nWidth, canvas.width - ox);
      const CPixel16* src = x0 < x1 ? image.GetBuffer(uint32_t(x0), uint32_t(iy)) : nullptr;
      for (int64_t x = x0; x < x1; ++x, ++src) {
        const int64_t k = (src->a * uint32_t(layer->m_nOpacity) + 127) / 255, a = alpha[size_t(x + ox)];
        // Two layers at 32768 give 32768 and then 49152, so the pixel still shows through. The
        // blend modes have no part in this.
        alpha[size_t(x + ox)] = uint16_t((k * 65535 + a * (65535 - k) + 32767) / 65535);
      }
    }
    if (std::any_of(alpha.begin(), alpha.end(), [](uint16_t a) { return a != 65535; })) return true;
  }
  return false;
}

void CBVDoc::MergeLayerToBitmap(CTarnholtImage16* canvas, CBVLayer* layer) {
  if (canvas) DrawLayerRows(canvas, layer, 0, canvas->m_nHeight);
}

// Takes canvas rows from top up to but not including bottom and turns them into rows of the layer.
// A tall enough layer at oy = 5, asked for rows 8 to 16, gives its rows 3 to 11. Visibility is not
// looked at here; GetFlatImage decides that before calling.
void CBVDoc::DrawLayerRows(CTarnholtImage16* canvas, const CBVLayer* layer, int64_t top, int64_t bottom) const {
  if (!canvas || !canvas->m_pBuffer || !layer || !layer->m_Bmp.m_pBuffer) return;
  const CTarnholtImage16& image = layer->m_Bmp;
  // The canvas size bounds the drawing; a smaller image than that is never written past.
  const int64_t canvasW = std::min<int64_t>(m_sizeCavas.width, canvas->m_nWidth);
  const int64_t canvasH = std::min<int64_t>({m_sizeCavas.height, canvas->m_nHeight, bottom});
  const int64_t ox = layer->m_ptOffset.x, oy = layer->m_ptOffset.y;
  const int64_t c0 = std::max<int64_t>(0, -ox), c1 = std::min<int64_t>(image.m_nWidth, canvasW - ox);
  const int64_t r0 = std::max<int64_t>(std::max<int64_t>(0, top) - oy, 0);
  const int64_t r1 = std::min<int64_t>(image.m_nHeight, canvasH - oy);
  if (c0 >= c1 || r0 >= r1) return;
  const int n = int(c1 - c0);
  const uint32_t opacity = layer->m_nOpacity;
  // Picks the blend mode once for the call, so the pixel loop runs with the mode fixed at compile
  // time.
  DispatchBlendMode(layer->m_nBlendMode, [&](auto mode) {
    for (int64_t r = r0; r < r1; ++r) {
      DrawLayerRow<decltype(mode)::value>(canvas->GetBuffer(uint32_t(c0 + ox), uint32_t(r + oy)),
                                          image.GetBuffer(uint32_t(c0), uint32_t(r)), n, opacity);
    }
  });
}

// Empties this document before copying, so on false it is left empty or part filled and has to be
// discarded or filled again; a null other empties it too. Saved selections keep their order, as
// the copied entries are found by name and ordinal.
bool CBVDoc::DuplicateFrom(CBVDoc* other) {
  if (other == this) return true;
  Free();
  if (!other) return false;
  m_sizeCavas = other->m_sizeCavas;
  if (other->m_Selection.m_pBuffer && !m_Selection.DuplicateFrom(&other->m_Selection)) return false;
  for (const wxSharedPtr<SEL_MASK>& saved : other->m_rgpSelMasks) {
    wxSharedPtr<SEL_MASK> copy(new SEL_MASK);
    // A saved selection may hold no mask (nothing was selected); it is copied as it is.
    if (saved->m_Mask.m_pBuffer && !copy->m_Mask.DuplicateFrom(&saved->m_Mask)) return false;
    copy->m_ptOffset = saved->m_ptOffset;
    std::memcpy(copy->m_szName, saved->m_szName, sizeof(copy->m_szName));
    copy->m_sizeCanvas = saved->m_sizeCanvas;
    if (saved->m_Thumb.m_pBuffer && !copy->m_Thumb.DuplicateFrom(&saved->m_Thumb)) return false;
    m_rgpSelMasks.push_back(copy);
  }
  m_nCanvasGeneration = other->m_nCanvasGeneration;
  m_rgSavedCanvases.clear();
  for (const SEL_MASK_CANVASES& entry : other->m_rgSavedCanvases) {
    SEL_MASK_CANVASES& copy = m_rgSavedCanvases.emplace_back();
    copy.name = entry.name;
    copy.nOrdinal = entry.nOrdinal;
    copy.nGeneration = entry.nGeneration;
    for (const auto& form : entry.forms) {
      auto formCopy = std::make_unique<SEL_MASK_CANVASES::FORM>();
      formCopy->nGeneration = form->nGeneration;
      formCopy->offset = form->offset;
      formCopy->canvas = form->canvas;
      if (!formCopy->mask.DuplicateFrom(&form->mask)) return false;
      copy.forms.push_back(std::move(formCopy));
    }
  }
  for (const wxSharedPtr<CBVLayer>& layer : other->m_rgpLayers) {
    wxSharedPtr<CBVLayer> copy = CreateLayerByClassID(layer->m_nClassID);
    if (!copy || !copy->DuplicateFrom(layer.get())) return false;
    m_rgpLayers.push_back(copy);
  }
  m_nCurLayer = other->m_nCurLayer;
  // A path is copied whole or not at all; both buffers have the same size.
  std::memcpy(m_szFileName, other->m_szFileName, sizeof(m_szFileName));
  m_FileStamp = other->m_FileStamp;
  m_bChanged = false;
  return true;
}

// Takes over the contents by swapping, without copying pixels. Free first empties this document,
// so the swaps leave other without layers or selections; the last steps give it no size, current
// layer or path. Unlike DuplicateFrom it marks this document as changed.
void CBVDoc::MoveFrom(CBVDoc* other) {
  if (!other || other == this) return;
  wxCriticalSectionLocker lock(m_csDoc);
  wxCriticalSectionLocker lockOther(other->m_csDoc);
  Free();
  m_rgpLayers.swap(other->m_rgpLayers);
  m_rgpSelMasks.swap(other->m_rgpSelMasks);
  m_rgSavedCanvases.swap(other->m_rgSavedCanvases);
  m_nCanvasGeneration = other->m_nCanvasGeneration;
  m_Selection.Swap(other->m_Selection);
  m_sizeCavas = other->m_sizeCavas;
  m_nCurLayer = other->m_nCurLayer;
  std::memcpy(m_szFileName, other->m_szFileName, sizeof(m_szFileName));
  m_FileStamp = std::exchange(other->m_FileStamp, FILE_STAMP());
  other->Free();
  other->m_sizeCavas = Size();
  other->m_nCurLayer = -1;
  other->m_szFileName[0] = 0;
  m_bChanged = true;
}

// Spreads a saved mask over a full width by height channel, with 0 wherever the mask does not
// reach. No saved selection, or one without a mask, gives an all-zero channel and true; false
// means bad arguments or a failed Create.
bool RecoverFromMaskList(CChannel8* target, int width, int height, const SEL_MASK* saved) {
  if (!target || width < 0 || height < 0 || !target->Create(uint32_t(width), uint32_t(height))) return false;
  std::memset(target->m_pBuffer, 0, target->m_nBufferSize);
  if (!saved || !saved->m_Mask.m_pBuffer) return true;
  const CChannel8& mask = saved->m_Mask;
  const int64_t ox = saved->m_ptOffset.x, oy = saved->m_ptOffset.y;
  // The part of the mask inside the target: ox = 20 with a mask 50 wide and a target 60 wide
  // leaves mask columns 0 to 40, written from column 20 on.
  const int64_t c0 = std::max<int64_t>(0, -ox), c1 = std::min<int64_t>(mask.m_nWidth, int64_t(target->m_nWidth) - ox);
  const int64_t r0 = std::max<int64_t>(0, -oy), r1 = std::min<int64_t>(mask.m_nHeight, int64_t(target->m_nHeight) - oy);
  for (int64_t r = r0; r < r1 && c0 < c1; ++r) {
    std::memcpy(target->GetBuffer(uint32_t(c0 + ox), uint32_t(r + oy)), mask.GetBuffer(uint32_t(c0), uint32_t(r)),
                size_t(c1 - c0));
  }
  return true;
}
