#include "SEditView.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

#include "Application.h"
#include "BVDoc.h"
#include "BlendPixel.h"
#include "BlendTable.h"
#include "CPU.h"
#include "ColorSpace.h"
#include "CommandIDs.h"
#include "ParallelFor.h"
#include "Resample.h"
#include "KeyState.h"
#include "RenderWindow.h"
#include "SEditPage.h"
#include "ToolManagement.h"

namespace {
// Ratios closer to 1 than this show the document at its own size.
constexpr double kUnitRatio = 1e-10;
// Automatic scrolling starts this close to the show area's edge.
constexpr int kEdgeZone = 5;
// The checkerboard behind transparent layers: 8 x 8 squares, light in the top-left one.
constexpr int kCheckerSide = 8;
constexpr uint16_t kCheckerLight = 0xF0F0, kCheckerDark = 0xA0A0;
// Display rows per helper thread at least: fewer cost more to start than they save.
constexpr int kMinRowsPerThread = 64;
// Display rows a thread takes through every layer at a time.
constexpr int kBandRows = 8;
// The histogram samples at most about twice this many pixels.
constexpr uint32_t kHistogramSamples = 300000;
// Histogram samples per helper thread at least.
constexpr int kMinHistogramShare = 20000;
// The selection panel sits this far above the selection's top-left corner.
constexpr int kSelPanelHeight = 20, kSelPanelWidth = 80;
constexpr int kSelPanelAlpha = 192;

// The source index of position p: truncated, and one lower for every negative position.
int32_t SourceIndex(double p) { return p >= 0 ? int32_t(p) : int32_t(p) - 1; }

// Source pairs for count display positions over span source pixels from start, the layer
// at offset and length long.
void FillIndexTable(std::vector<std::array<int32_t, 2>>& tab, int count, int start, int span, int offset,
                    int64_t length, bool firstServesAbove) {
  tab.resize(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double p = start + double(int64_t(i) * span) / count - offset;
    const int32_t b = SourceIndex(p);
    std::array<int32_t, 2>& e = tab[size_t(i)];
    if (firstServesAbove && b == -1) {
      e = {0, 0};
    } else if (b < 0) {
      e = {-1, -1};
    } else if (b + 1 < length) {
      e = {b, b + 1};
    } else if (b < length) {
      e = {b, b};
    } else {
      e = {-1, -1};
    }
  }
}

// c moves toward o by a / 255 of the way, the step truncated toward zero.
inline uint32_t MixToward(uint32_t c, uint32_t o, uint32_t a) {
  const uint32_t step = (o > c ? o - c : c - o) * a / 255;
  return o > c ? c + step : c - step;
}

// n sampled layer pixels, each carrying its weight (0 to 255) in its alpha, over n composite
// pixels in one mode; the composite's alpha stays. Gathered first, so that this loop runs over
// plain rows and vectorises.
template <int MODE>
VELMORA_AVX2_CLONES void BlendSampledRow(CPixel16* __restrict out, const CPixel16* __restrict in, int n) {
  for (int i = 0; i < n; ++i) {
    const CPixel16 s = in[i];
    if constexpr (MODE == BLEND_SOFTLIGHT) {
      if (s.a == 0) continue;  // spares the square roots; the mix would keep the pixel anyway
    }
    CPixel16& c = out[i];
    const uint32_t r = BlendChannel<MODE>(c.r, s.r), g = BlendChannel<MODE>(c.g, s.g), b = BlendChannel<MODE>(c.b, s.b);
    c.r = uint16_t(MixToward(c.r, r, s.a));
    c.g = uint16_t(MixToward(c.g, g, s.a));
    c.b = uint16_t(MixToward(c.b, b, s.a));
  }
}

// Display rows top..bottom - 1, columns first..last - 1 take one layer into band, whose row 0
// is display row bandTop and whose column 0 is display column bandLeft; each row's source
// pixels gathered with their weights, then blended. Zoomed in, the pixel under the position,
// weighed by the high byte of its alpha; zoomed out, the mean of the 2 x 2 block, alpha
// included, weighed by that alpha. Rows marked same are left for a copy of the row above;
// rows that take the same source rows reuse the gathered ones; at a ratio of 1 the source
// columns are one plain run.
template <int MODE>
void MergeLayerRows(CPixel16* band, int stride, int bandLeft, int bandTop, const CTarnholtImage16& bmp,
                    const std::array<int32_t, 2>* cols, const std::array<int32_t, 2>* rows, int first, int last,
                    int top, int bottom, uint32_t opacity, bool nearest, bool run, const bool* same,
                    CPixel16* sampled) {
  std::array<int32_t, 2> gathered = {-1, -1};
  for (int j = top; j < bottom; ++j) {
    const std::array<int32_t, 2>& r = rows[j];
    if (r[0] < 0 || same[j - bandTop]) continue;
    const CPixel16* row0 = bmp.GetBuffer(0, uint32_t(r[0]));
    if (r == gathered) {
      // sampled already holds these rows
    } else if (nearest && run) {
      const CPixel16* in = row0 + cols[first][0];
      for (int i = 0; i < last - first; ++i) {
        const CPixel16 p = in[i];
        sampled[i] = CPixel16(p.r, p.g, p.b, uint16_t((uint32_t(p.a) >> 8) * opacity / 255));
      }
    } else if (nearest) {
      for (int i = first; i < last; ++i) {
        const CPixel16 p = row0[cols[i][0]];
        sampled[i - first] = CPixel16(p.r, p.g, p.b, uint16_t((uint32_t(p.a) >> 8) * opacity / 255));
      }
    } else {
      const CPixel16* row1 = bmp.GetBuffer(0, uint32_t(r[1]));
      for (int i = first; i < last; ++i) {
        const std::array<int32_t, 2>& c = cols[i];
        const CPixel16 a = row0[c[0]], b = row0[c[1]], d = row1[c[0]], e = row1[c[1]];
        const uint32_t alpha = (uint32_t(a.a) + b.a + d.a + e.a) >> 2;
        sampled[i - first] = CPixel16(uint16_t((a.r + b.r + d.r + e.r) >> 2), uint16_t((a.g + b.g + d.g + e.g) >> 2),
                                      uint16_t((a.b + b.b + d.b + e.b) >> 2), uint16_t(alpha * opacity / 65535));
      }
    }
    gathered = r;
    BlendSampledRow<MODE>(band + size_t(j - bandTop) * size_t(stride) + size_t(first - bandLeft), sampled, last - first);
  }
}

// The checkerboard behind display row y, columns left..left + n - 1.
void FillChecker(CPixel16* row, int left, int n, int y) {
  for (int i = 0; i < n; ++i) {
    const int x = left + i;
    const uint16_t v = (x / kCheckerSide + y / kCheckerSide) % 2 ? kCheckerDark : kCheckerLight;
    row[i] = CPixel16(v, v, v, 0xFFFF);
  }
}

// Whether the picture composed for one source corner can be moved by (dx, dy) display pixels
// to show another: the checkerboard must land on itself.
bool CheckerSurvivesShift(int dx, int dy) {
  return dx % kCheckerSide == 0 && dy % kCheckerSide == 0 && ((dx / kCheckerSide + dy / kCheckerSide) & 1) == 0;
}
}  // namespace

CSEditView::~CSEditView() {
  // The tools outlive every view: neither their panels nor their view may lead back here.
  DetachOptionPanel();
  if (m_pObject && m_pObject->m_pEditView == this) m_pObject->m_pEditView = nullptr;
}

bool CSEditView::OnCreate() {
  if (!CSprite::OnCreate()) return false;
  if (!m_Panel.Create(this, nullptr, kMainPanelID, Rect(0, 0, 100, 30), 2)) return false;
  if (!m_SelPanel.Create(this, nullptr, kSelPanelID, Rect(0, 0, 40, 40), 4)) return false;
  m_SelPanel.ShowSprite(false);
  m_rgpChild.push_back(&m_Panel);
  m_rgpChild.push_back(&m_SelPanel);
  if (!CreatePanel()) return false;
  const Rect menu(0, 0, 100, 100);
  if (!m_RatioMenu.Create(nullptr, m_pTopWnd, kRatioMenuID, menu, 201)) return false;
  if (!m_SelMenu.Create(nullptr, m_pTopWnd, kSelMenuID, menu, 201)) return false;
  if (!m_SelSubMenu.Create(nullptr, m_pTopWnd, kSelSubMenuID, menu, 202)) return false;
  for (CSScrollBar* bar : {&m_VScroll, &m_HScroll}) {
    const bool vertical = bar == &m_VScroll;
    const Rect r = vertical ? Rect(0, 0, kScrollBar, 100) : Rect(0, 0, 100, kScrollBar);
    if (!bar->Create(this, nullptr, vertical ? kVScrollID : kHScrollID, r, 5)) return false;
    bar->ShowSprite(false);
    m_rgpChild.push_back(bar);
  }
  if (!m_Overlay.Create(this, nullptr, kOverlayID, Rect(0, 0, 100, 100), 3)) return false;
  // Exclusive-or: the tools' lines show on any picture.
  m_Overlay.m_nMergeMode = 1;
  m_Overlay.ShowSprite(m_pObject != nullptr);
  m_rgpChild.push_back(&m_Overlay);
  if (!m_Cursor.Create(this, nullptr, kCursorID, Rect(0, 0, 32, 32), 6)) return false;
  m_Cursor.ShowSprite(m_pObject != nullptr);
  m_rgpChild.push_back(&m_Cursor);
  return true;
}

void CSEditView::MoveSprite(const Rect& rect) {
  CZoomableView::MoveSprite(rect);
  const int w = rect.width, h = rect.height;
  m_Panel.MoveSprite(0, 0, w, kPanelHeight);
  if (m_Panel.GetItem(kZoomItem)) {
    wxCriticalSectionLocker lock(m_Panel.m_csSprite);
    m_Panel.GetItem(kZoomItem)->rect = Rect(w - 79, 1, 78, 38);
    if (const wxSharedPtr<_PANEL_ITEM_> histogram = m_Panel.GetItem(kHistogramItem))
      histogram->rect = Rect(w - 210, 1, 130, 38);
  }
  {
    CSpriteLock lock(this);
    m_rectShow = Rect(0, kPanelHeight, std::max(w - 20, 0), std::max(h - 20 - kPanelHeight, 0));
  }
  CaculateRect(m_rectSrc.GetTopLeft());
  m_Overlay.MoveSprite(m_rectShow);
  m_HScroll.MoveSprite(0, h - kScrollBar, std::max(w - kScrollBar, 0), kScrollBar);
  m_VScroll.MoveSprite(w - kScrollBar, kPanelHeight, kScrollBar, std::max(h - kPanelHeight - kScrollBar, 0));
}

void CSEditView::Free(bool bFlag) {
  {
    CSpriteLock lock(this);
    m_BmpView.Free();
    m_chSelMap.Free();
  }
  m_BmpBack.Free();
  m_imgThumb.Free();
  CZoomableView::Free(bFlag);
}

void CSEditView::SetDoc(CBVDoc* doc) {
  m_pDoc = doc;
  FindBestFit();
}

bool CSEditView::HasBitmap() {
  m_nSrcWidth = m_nSrcHeight = 0;
  if (!m_pDoc) return false;
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  const wxSharedPtr<CBVLayer> base = m_pDoc->GetLayer(0);
  if (!base || !base->m_Bmp.m_pBuffer) return false;
  m_nSrcWidth = base->m_Bmp.m_nWidth;
  m_nSrcHeight = base->m_Bmp.m_nHeight;
  return true;
}

void CSEditView::CaculateRect(Point ptSrcTopLeft) {
  if (!HasBitmap()) return;
  CZoomableView::CaculateRect(ptSrcTopLeft);
  DrawZoomLabel();
  if (!ScrollComposed()) UpdateView();
  UpdateScrollBar();
  UpdateInterface();
}

void CSEditView::DrawZoomLabel() {
  if (!m_Panel.GetItem(kZoomItem)) return;
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%d%%", int(m_dRatio * 100 + 0.5));
  CTarnholtImage8 label;
  if (!g_App.m_ImageRes.StringToBitmap(text, &label)) return;
  m_Panel.SetItemIcon(kZoomItem, &label);
  m_Panel.SetRedrawFlag();
}

// ---- Composition

Rect CSEditView::DisplayRect() const {
  int w = m_rectSrc.width, h = m_rectSrc.height;
  if (std::fabs(m_dRatio - 1) > kUnitRatio) {
    w = int(w * m_dRatio + 0.5);
    h = int(h * m_dRatio + 0.5);
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  return Rect(m_rectShow.x + (m_rectShow.width - w) / 2, m_rectShow.y + (m_rectShow.height - h) / 2, w, h);
}

void CSEditView::UpdateView() {
  // The document changed: nothing composed before may be moved into the new picture.
  m_dComposedRatio = 0;
  if (!HasBitmap()) {
    CSpriteLock lock(this);
    m_BmpView.Free();
    return;
  }
  const Size canvas = m_pDoc->m_sizeCavas;
  if (m_sizeCanvas.width != 0 && m_sizeCanvas != canvas) {
    // A crop, a new canvas size or a rotation: the view starts again at the top-left corner.
    m_sizeCanvas = canvas;
    CaculateRect(Point(0, 0));
    return;
  }
  m_sizeCanvas = canvas;
  if (m_rectSrc.width < 1 || m_rectSrc.height < 1) return;
  const Rect draw = DisplayRect();
  {
    CSpriteLock lock(this);
    m_rectDraw = draw;
  }
  CTarnholtImage8& view = m_BmpBack;
  if (!view.Create(uint32_t(draw.width), uint32_t(draw.height))) return;
  const bool selection = Compose(&view, Rect(0, 0, draw.width, draw.height));
  {
    CSpriteLock lock(this);
    m_BmpView.Swap(view);
  }
  m_rectComposedSrc = m_rectSrc;
  m_dComposedRatio = m_dRatio;
  FinishComposition(selection, true);
}

bool CSEditView::ScrollComposed() {
  const Rect src = m_rectSrc, was = m_rectComposedSrc, draw = m_rectDraw;
  const int W = draw.width, H = draw.height;
  // Only the corner may have moved since the last composition, by whole display pixels.
  if (!m_BmpView.m_pBuffer || m_dRatio != m_dComposedRatio || src.GetSize() != was.GetSize() ||
      DisplayRect() != draw || int(m_BmpView.m_nWidth) != W || int(m_BmpView.m_nHeight) != H ||
      m_pDoc->m_bChanged || m_pDoc->m_sizeCavas != m_sizeCanvas) {
    return false;
  }
  const int64_t ex = int64_t(src.x - was.x) * W, ey = int64_t(src.y - was.y) * H;
  if (ex % src.width != 0 || ey % src.height != 0) return false;
  // New display pixel (x, y) shows what old pixel (x + dx, y + dy) showed.
  const int dx = int(ex / src.width), dy = int(ey / src.height);
  if (std::abs(dx) >= W || std::abs(dy) >= H || !CheckerSurvivesShift(dx, dy)) return false;
  CTarnholtImage8& view = m_BmpBack;
  if (!view.Create(uint32_t(W), uint32_t(H))) return false;
  const Rect kept = Rect(0, 0, W, H).Intersection(Rect(-dx, -dy, W, H));
  for (int y = kept.y; y < kept.GetBottom(); ++y) {
    std::copy_n(m_BmpView.GetBuffer(uint32_t(kept.x + dx), uint32_t(y + dy)), kept.width,
                view.GetBuffer(uint32_t(kept.x), uint32_t(y)));
  }
  // The uncovered band above or below, then the one left or right beside what was kept.
  const Rect strips[] = {Rect(0, 0, W, kept.y), Rect(0, kept.GetBottom(), W, H - kept.GetBottom()),
                         Rect(0, kept.y, kept.x, kept.height),
                         Rect(kept.GetRight(), kept.y, W - kept.GetRight(), kept.height)};
  bool selection = false;
  for (const Rect& strip : strips) {
    if (!strip.IsEmpty()) selection = Compose(&view, strip);
  }
  if (dx == 0 && dy == 0) {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    selection = m_pDoc->GetCurSelection() != nullptr;
  }
  {
    CSpriteLock lock(this);
    m_BmpView.Swap(view);
  }
  m_rectComposedSrc = src;
  FinishComposition(selection, false);
  return true;
}

void CSEditView::FinishComposition(bool selection, bool layerChanged) {
  if (selection) UpdateSelMap();
  m_bSelection = selection;
  UpdateViewThumb();
  if (layerChanged) UpdateHistogram();
  SetRedrawFlag();
  UpdateInterface();
  m_Overlay.SetRedrawFlag();
}

bool CSEditView::Compose(CTarnholtImage8* view, const Rect& part) {
  const int W = int(view->m_nWidth), H = int(view->m_nHeight);
  // One visible layer's index tables over the whole display and its columns within part.
  struct Pass {
    wxSharedPtr<CBVLayer> layer;
    std::vector<IndexPair> cols, rows;
    int first, last;
    bool run;  // the columns first..last - 1 take consecutive source columns
  };
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  std::vector<Pass> passes;
  // Every layer stays locked until its rows are done: the helpers read them without a lock
  // of their own, which they would only queue for. Locked by address, as the layer lock's
  // declaration says: the document's order changes as layers move.
  std::vector<CBVLayer*> byAddress;
  for (const wxSharedPtr<CBVLayer>& layer : m_pDoc->m_rgpLayers) byAddress.push_back(layer.get());
  std::sort(byAddress.begin(), byAddress.end(), std::less<>());
  std::vector<std::unique_ptr<wxCriticalSectionLocker>> layerLocks;
  for (CBVLayer* layer : byAddress) layerLocks.push_back(std::make_unique<wxCriticalSectionLocker>(layer->m_csLayer));
  for (const wxSharedPtr<CBVLayer>& layer : m_pDoc->m_rgpLayers) {
    const CTarnholtImage16& bmp = layer->m_Bmp;
    if (!layer->m_bVisible || !bmp.m_pBuffer) continue;
    Pass pass{layer, {}, {}, part.x, part.GetRight(), false};
    FillIndexTable(pass.cols, W, m_rectSrc.x, m_rectSrc.width, layer->m_ptOffset.x, bmp.m_nWidth, false);
    FillIndexTable(pass.rows, H, m_rectSrc.y, m_rectSrc.height, layer->m_ptOffset.y, bmp.m_nHeight, true);
    // The columns a layer covers are one run: the positions grow with the column.
    while (pass.first < pass.last && pass.cols[size_t(pass.first)][0] < 0) ++pass.first;
    while (pass.last > pass.first && pass.cols[size_t(pass.last - 1)][0] < 0) --pass.last;
    if (pass.first >= pass.last) continue;
    const IndexPair* c = pass.cols.data();
    pass.run = c[pass.last - 1][0] - c[pass.first][0] == pass.last - 1 - pass.first;
    passes.push_back(std::move(pass));
  }
  const bool nearest = m_dRatio >= 1;
  // The two checkerboard rows, by the parity of the row's square.
  std::vector<CPixel16> checker[2];
  for (int parity = 0; parity < 2; ++parity) {
    checker[parity].resize(size_t(part.width));
    FillChecker(checker[parity].data(), part.x, part.width, parity * kCheckerSide);
  }
  // The threads take bands of a few rows in turn, each through every layer and on into the
  // view while its rows are in the cache; a thread the machine holds back takes fewer.
  const int bands = (part.height + kBandRows - 1) / kBandRows;
  std::atomic<int> next{0};
  const int threads = std::min(ProcessorCount(), (part.height + kMinRowsPerThread - 1) / kMinRowsPerThread);
  ParallelFor(0, threads, threads, 1, [&](int, int) {
    const size_t stride = size_t(part.width);
    std::vector<CPixel16> band(stride * kBandRows), sampled(stride);
    for (int k = next++; k < bands; k = next++) {
      const int y0 = part.y + k * kBandRows, y1 = std::min(y0 + kBandRows, part.GetBottom());
      // Zoomed in, a row on the same source rows of every layer and the same checkerboard
      // row as the one above it is a copy of that row.
      std::array<bool, kBandRows> same{};
      for (int y = y0 + 1; y < y1; ++y) {
        const auto sameRows = [y](const Pass& pass) { return pass.rows[size_t(y)] == pass.rows[size_t(y - 1)]; };
        same[size_t(y - y0)] = (y / kCheckerSide) % 2 == ((y - 1) / kCheckerSide) % 2 &&
                               std::all_of(passes.begin(), passes.end(), sameRows);
      }
      for (int y = y0; y < y1; ++y) {
        if (same[size_t(y - y0)]) continue;
        std::copy(checker[(y / kCheckerSide) % 2].begin(), checker[(y / kCheckerSide) % 2].end(),
                  band.begin() + ptrdiff_t(size_t(y - y0) * stride));
      }
      for (const Pass& pass : passes) {
        const CTarnholtImage16& bmp = pass.layer->m_Bmp;
        DispatchBlendMode(pass.layer->m_nBlendMode, [&](auto mode) {
          MergeLayerRows<decltype(mode)::value>(band.data(), part.width, part.x, y0, bmp, pass.cols.data(),
                                                pass.rows.data(), pass.first, pass.last, y0, y1,
                                                pass.layer->m_nOpacity, nearest, pass.run, same.data(), sampled.data());
        });
      }
      for (int y = y0; y < y1; ++y) {
        CPixel8* out = view->GetBuffer(uint32_t(part.x), uint32_t(y));
        if (same[size_t(y - y0)]) {
          std::copy_n(view->GetBuffer(uint32_t(part.x), uint32_t(y - 1)), part.width, out);
        } else {
          CColorSpace::PixelToSRGB8(&band[size_t(y - y0) * stride], out, uint32_t(part.width));
        }
      }
    }
  });
  return m_pDoc->GetCurSelection() != nullptr;
}

void CSEditView::UpdateSelMap() {
  if (!m_pDoc) return;
  const uint32_t w = uint32_t(m_rectDraw.width), h = uint32_t(m_rectDraw.height);
  CChannel8 sampled, map;
  uint8_t m = 0;
  {
    // Released before the sprite lock below: that one comes after the render lock, which is
    // taken before the document's.
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    const CChannel8* sel = m_pDoc->GetCurSelection();
    if (!sel) return;
    m = *std::max_element(sel->m_pBuffer, sel->m_pBuffer + sel->m_nTotalPixel);
    if (m / 2 != 0) {
      if (!sampled.Create(w, h) || !map.Create(w, h)) return;
      const int lastCol = int(sel->m_nWidth) - 1, lastRow = int(sel->m_nHeight) - 1;
      for (uint32_t y = 0; y < h; ++y) {
        const int row = std::clamp(m_rectSrc.y + int(y / m_dRatio + 0.5), 0, lastRow);
        const uint8_t* in = sel->GetBuffer(0, uint32_t(row));
        uint8_t* line = sampled.GetBuffer(0, y);
        for (uint32_t x = 0; x < w; ++x) line[x] = in[std::clamp(m_rectSrc.x + int(x / m_dRatio + 0.5), 0, lastCol)];
      }
    }
  }
  const int t = m / 2;
  if (t == 0) {
    // Nothing worth an outline: the previous selection's outline goes too.
    CSpriteLock lock(this);
    m_chSelMap.Free();
    return;
  }
  const auto outside = [&sampled, t](uint32_t x, uint32_t y) { return sampled.Get(x, y) < t; };
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* line = map.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const bool edge = x == 0 || y == 0 || x + 1 == w || y + 1 == h || outside(x - 1, y) || outside(x + 1, y) ||
                        outside(x, y - 1) || outside(x, y + 1);
      line[x] = !outside(x, y) && edge ? 1 : 0;
    }
  }
  CSpriteLock lock(this);
  m_chSelMap.Swap(map);
  m_nSelStrength = m;
}

void CSEditView::UpdateViewThumb() {
  const uint32_t vw = m_BmpView.m_nWidth, vh = m_BmpView.m_nHeight;
  if (!m_BmpView.m_pBuffer) return;
  const double f = kThumbSide / std::max(vw, vh);
  const int w = int(vw * f), h = int(vh * f);
  if (w == 0 || h == 0) return;
  CTarnholtImage8 thumb;
  if (!FastSubSampleResize(&m_BmpView, &thumb, w, h, 2, Rect())) return;
  // Opaque over the upper half, fading out toward the bottom edge.
  for (int y = 0; y < h; ++y) {
    const uint8_t alpha = uint8_t(std::min(255, ((h - y) * 512) / h));
    CPixel8* row = thumb.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) row[x].a = alpha;
  }
  m_imgThumb.Swap(thumb);
}

void CSEditView::UpdateHistogram() {
  const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(kHistogramItem);
  if (!item) return;
  const int H = item->rect.height;
  CTarnholtImage8 image;
  if (!image.Create(kHistogramBins, uint32_t(std::max(H, 1)))) return;
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8());
  const auto finish = [&] {
    m_Panel.SetItemIcon(kHistogramItem, &image);
    m_Panel.SetRedrawFlag();
  };
  std::array<uint32_t, kHistogramBins> red{}, green{}, blue{}, grey{};
  uint32_t n = 0;
  if (m_pDoc) {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    const wxSharedPtr<CBVLayer> layer = m_pDoc->GetCurLayer();
    if (layer) {
      wxCriticalSectionLocker layerLock(layer->m_csLayer);
      const CTarnholtImage16& bmp = layer->m_Bmp;
      const size_t count = bmp.m_pBuffer ? bmp.m_nTotalPixel : 0;
      const size_t step = std::max<size_t>(count / kHistogramSamples, 1);
      // The samples lie far apart in a large layer: each thread counts a share of them, as
      // the waits for memory overlap.
      const int samples = int((count + step - 1) / step);
      std::mutex merge;
      ParallelFor(0, samples, ProcessorCount(), kMinHistogramShare, [&](int first, int last) {
        std::array<uint32_t, kHistogramBins> r{}, g{}, b{}, k{};
        uint32_t counted = 0;
        for (size_t i = size_t(first) * step; i < size_t(last) * step; i += step) {
          const CPixel16& p = bmp.m_pBuffer[i];
          if (p.a == 0) continue;
          ++counted;
          ++r[p.r / 512];
          ++g[p.g / 512];
          ++b[p.b / 512];
          ++k[((3 * p.r + 6 * p.g + p.b) / 10) / 512];
        }
        std::lock_guard<std::mutex> lock(merge);
        n += counted;
        for (size_t bin = 0; bin < size_t(kHistogramBins); ++bin) {
          red[bin] += r[bin];
          green[bin] += g[bin];
          blue[bin] += b[bin];
          grey[bin] += k[bin];
        }
      });
    }
  }
  if (n < uint32_t(kHistogramMinPixels)) return finish();
  uint32_t top = 0;
  for (const auto* bins : {&red, &green, &blue, &grey}) top = std::max(top, *std::max_element(bins->begin(), bins->end()));
  if (top == 0) return finish();
  // One tall bin (a flat background) would flatten the rest.
  top = std::min(top, 4 * (n / kHistogramBins));
  const uint32_t height = uint32_t(H);
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    CPixel8* row = image.GetBuffer(0, y);
    const uint32_t above = height - y;
    for (int x = 0; x < kHistogramBins; ++x) {
      CPixel8& p = row[x];
      const size_t b = size_t(x);
      if (above < red[b] * height / top) p.r = 80;
      if (above < green[b] * height / top) p.g = 80;
      if (above < blue[b] * height / top) p.b = 80;
      if (above < grey[b] * height / top) {
        p.r = uint8_t(p.r + 140);
        p.g = uint8_t(p.g + 140);
        p.b = uint8_t(p.b + 140);
      }
      p.a = 255;
    }
  }
  finish();
}

void CSEditView::Rebuild() {
  UpdateView();
  if (m_pPage) m_pPage->OnDocumentChanged();
}

// ---- Drawing (render thread)

bool CSEditView::RenderBaseLayer(unsigned int tick) {
  if (!m_BmpView.m_pBuffer) {
    if (m_pDoc) RequestRebuild();
    return CZoomableView::RenderBaseLayer(tick);
  }
  if (m_pDoc && m_pDoc->m_bChanged.exchange(false)) RequestRebuild();
  const int32_t second = int32_t(tick / 1000);
  const bool step = second != m_nAnimSecond;
  m_nAnimSecond = second;
  if (!m_BmpBase.m_pBuffer) return false;
  if (m_bRedraw) {
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, g_App.m_Skin.m_Palette[5]);
    DrawCanvas();
    UpdateRectangle(Rect(), true);
    return true;
  }
  if (step && m_bSelection) {
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
    DrawCanvas();
    UpdateRectangle(m_rectDraw, true);
    return true;
  }
  return false;
}

void CSEditView::DrawCanvas() {
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_BmpView, m_rectDraw.x, m_rectDraw.y, true);
  if (m_bSelection) BlendingSelection();
}

void CSEditView::BlendingSelection() {
  // One counter for every view: the stripes of all views move together.
  static std::atomic<int32_t> nCount{0};
  const int32_t n = ++nCount;
  if (!m_chSelMap.m_pBuffer || int(m_chSelMap.m_nWidth) != m_rectDraw.width ||
      int(m_chSelMap.m_nHeight) != m_rectDraw.height) {
    return;
  }
  const unsigned int m = std::min<uint32_t>(m_nSelStrength, 255);
  const uint8_t light = g_pFwdBlendTab[m * 256 + 255], dark = g_pFwdBlendTab[m * 256];
  const unsigned char* bk = g_pBkBlendTab + m * 256;
  const int cw = int(m_BmpBase.m_nWidth), ch = int(m_BmpBase.m_nHeight);
  for (uint32_t y = 0; y < m_chSelMap.m_nHeight; ++y) {
    const int cy = m_rectDraw.y + int(y);
    if (cy < 0 || cy >= ch) continue;
    const uint8_t* line = m_chSelMap.GetBuffer(0, y);
    for (uint32_t x = 0; x < m_chSelMap.m_nWidth; ++x) {
      const int cx = m_rectDraw.x + int(x);
      if (!line[x] || cx < 0 || cx >= cw) continue;
      CPixel8& p = *m_BmpBase.GetBuffer(uint32_t(cx), uint32_t(cy));
      const uint8_t tone = ((int32_t(x + y) + n) / 4) % 2 == 0 ? light : dark;
      p.r = uint8_t(tone + bk[p.r]);
      p.g = uint8_t(tone + bk[p.g]);
      p.b = uint8_t(tone + bk[p.b]);
    }
  }
}

// ---- Selection panel, scroll bars, zoom and scrolling

void CSEditView::UpdateInterface() {
  bool shown = false;
  Point at;
  if (m_pDoc) {
    wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
    if (const CChannel8* sel = m_pDoc->GetCurSelection()) {
      int column = m_pDoc->m_sizeCavas.width, row = m_pDoc->m_sizeCavas.height;
      for (uint32_t y = 0; y < sel->m_nHeight; ++y) {
        const uint8_t* line = sel->GetBuffer(0, y);
        for (uint32_t x = 0; x < sel->m_nWidth && int(x) < column; ++x) {
          if (!line[x]) continue;
          column = int(x);
          row = std::min(row, int(y));
        }
      }
      at = Point(int((column - m_rectSrc.x) * m_dRatio + m_rectDraw.x),
                 int((row - m_rectSrc.y) * m_dRatio + m_rectDraw.y) - kSelPanelHeight);
      shown = true;
    }
  }
  if (shown && !m_rectShow.Contains(at)) {
    at.y += kSelPanelHeight;
    shown = m_rectShow.Contains(at);
  }
  if (m_pObject && m_pObject->GetToolType() != CPreviewObject::kSelectTool) shown = false;
  if (shown) {
    {
      // The compositor reads the alpha under the render lock.
      CSpriteLock lock(&m_SelPanel);
      m_SelPanel.m_nAlpha = kSelPanelAlpha;
    }
    m_SelPanel.MoveSprite(at.x, at.y, kSelPanelWidth, kSelPanelHeight);
  }
  if (m_SelPanel.IsVisible(false) != shown) m_SelPanel.ShowSprite(shown);
}

void CSEditView::UpdateScrollBar() { UpdateScrollBars(&m_HScroll, &m_VScroll); }

bool CSEditView::PtInScrollBar(Point pt) {
  return (m_HScroll.IsVisible(false) && m_HScroll.m_rectInParent.Contains(pt)) ||
         (m_VScroll.IsVisible(false) && m_VScroll.m_rectInParent.Contains(pt));
}

void CSEditView::OnMouseWheel(Point pt, short delta) { WheelPastChildren(pt, delta, !m_bWheelZoomLock); }

void CSEditView::OnTrackZoom(Point pt, double magnification) { TrackZoomPastChildren(pt, magnification); }

void CSEditView::TryMoveViewByOutsidePoint(Point pt) { ScrollTowardPoint(pt, kEdgeZone); }

// ---- Hosting the object

CTool* CSEditView::HostedTool() const {
  return g_Tools.IsTool(m_pObject) ? static_cast<CTool*>(m_pObject) : nullptr;
}

void CSEditView::DetachOptionPanel() {
  if (!m_pOptionPanel) return;
  {
    CRenderLock render(m_pTopWnd);
    wxCriticalSectionLocker lock(m_csSprite);
    std::erase(m_rgpChild, m_pOptionPanel);
    m_pOptionPanel->SetParent(nullptr);
  }
  m_pOptionPanel = nullptr;
}

void CSEditView::SetObject(CPreviewObject* object) {
  {
    // Between frames: the overlay's frames draw the object through its view.
    CRenderLock render(m_pTopWnd);
    // The object left no longer reaches the view: a capture it asks for now is an error.
    if (m_pObject && m_pObject != object && m_pObject->m_pEditView == this) m_pObject->m_pEditView = nullptr;
    m_pObject = object;
    m_nObjectAttached = object != nullptr;
    if (object) object->m_pEditView = this;
    m_Overlay.SetInterface(nullptr, object);
  }
  DetachOptionPanel();
  m_Overlay.ShowSprite(object != nullptr);
  m_Cursor.ShowSprite(object != nullptr);
  if (object) {
    if (CTool* tool = HostedTool(); tool && tool->m_pPanel) {
      CPanelSprite* panel = tool->m_pPanel;
      {
        CRenderLock render(m_pTopWnd);
        wxCriticalSectionLocker lock(m_csSprite);
        panel->SetParent(this);
        m_rgpChild.push_back(panel);
      }
      m_pOptionPanel = panel;
      panel->MoveSprite(kOptionPanelX, 0, kOptionPanelWidth, CTool::kPanelHeight);
    }
  }
  UpdateScrollBar();
  SetRedrawFlag();
}

void CSEditView::UpdateTaskbarMenu() {
  if (m_pPage) m_pPage->m_AdjustPage.AfterChangeToCurPage();
}

void CSEditView::CaptureMouseForObject(bool capture) {
  if (capture) {
    SetMouseCapture();
  } else {
    ReleaseMouseCapture();
  }
}

void CSEditView::ClearSelection() {
  if (m_pPage) m_pPage->OnSelOP(cmd::kDeselect);
}

bool CSEditView::Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
                        const unsigned char* param, int size) {
  return m_pPage && m_pPage->m_History.Backup(type, layer, label, automation, kind, param, size);
}

bool CSEditView::Restore(int index, bool bSkipCurrent) {
  return m_pPage && m_pPage->m_History.Restore(index, bSkipCurrent);
}

bool CSEditView::RestoreTop() { return m_pPage && m_pPage->m_History.RestoreTop(); }

int CSEditView::GetCurStep() const { return m_pPage ? m_pPage->m_History.m_nCurStep : -1; }

void CSEditView::SelectTool(CTool* tool) {
  if (m_pPage) m_pPage->m_ToolPage.SelectTool(tool);
}

// ---- Input

bool CSEditView::SpaceHeld() const { return m_pTopWnd && m_pTopWnd->IsKeyDown(WXK_SPACE); }

bool CSEditView::RouteToObject(Point pt, bool spaceMatters) const {
  if (!m_pObject || (spaceMatters && SpaceHeld())) return false;
  return m_pObject->IsMouseCapture() || !GetSpriteUnderCursor(pt);
}

bool CSEditView::ViewPansAt(Point pt) const { return (!m_pObject || SpaceHeld()) && !GetSpriteUnderCursor(pt); }

bool CSEditView::CanPanAt(Point pt) {
  return HasBitmap() && m_rectDraw.Contains(pt) &&
         m_rectSrc != Rect(0, 0, int(m_nSrcWidth), int(m_nSrcHeight));
}

void CSEditView::OnMouseMove(Point pt, MouseEvent& event) {
  const Point q = ToolPoint(pt);
  if (RouteToObject(pt, true)) {
    if (m_Cursor.HaveCursor()) {
      if (m_pTopWnd) m_pTopWnd->SetCursorKind(CursorKind::Blank);
      m_Cursor.ShowSprite(true);
      m_Cursor.MoveCursor(pt);
    }
    if (m_pTopWnd) m_pTopWnd->Focus(this, false);
    if (!event.LeftIsDown()) m_bLButton = false;
    if (m_pObject->OnMouseMove(event, m_bLButton, m_ptLast, q)) {
      m_ptLast = q;
      return;
    }
  } else {
    m_Cursor.ShowSprite(false);
  }
  m_ptLast = q;
  if (ViewPansAt(pt)) {
    if (m_bLButtonDown) {
      // The picture point taken at the press stays under the pointer.
      const Point offset = ClientToSrc(pt, false) - m_rectSrc.GetTopLeft();
      CaculateRect(m_ptPanAnchor - offset);
    }
    OnSetCursor(pt);
  }
  CZoomableView::OnMouseMove(pt, event);
}

void CSEditView::OnLButtonDown(Point pt, MouseEvent& event) {
  if (RouteToObject(pt, true)) {
    m_bLButton = true;
    m_ptLast = ToolPoint(pt);
    if (m_pObject->OnButtonDown(true, m_ptLast, event)) return;
  }
  if (ViewPansAt(pt) && CanPanAt(pt) && !m_bLButtonDown) {
    SetMouseCapture();
    m_bLButtonDown = true;
    m_ptPanAnchor = ClientToSrc(pt, true);
  }
  CZoomableView::OnLButtonDown(pt, event);
}

void CSEditView::OnLButtonUp(Point pt, MouseEvent& event) {
  m_bLButton = false;
  if (RouteToObject(pt, true) && m_pObject->OnButtonUp(true, ToolPoint(pt), event)) return;
  if (m_bLButtonDown) {
    // Released while still panning: the loss that follows is the pan's, not the object's.
    ReleaseMouseCapture();
    m_bLButtonDown = false;
    return;
  }
  CZoomableView::OnLButtonUp(pt, event);
}

void CSEditView::OnRButtonDown(Point pt, MouseEvent& event) {
  if (RouteToObject(pt, false) && m_pObject->OnButtonDown(false, ToolPoint(pt), event)) return;
  CZoomableView::OnRButtonDown(pt, event);
}

void CSEditView::OnRButtonUp(Point pt, MouseEvent& event) {
  if (RouteToObject(pt, false) && m_pObject->OnButtonUp(false, ToolPoint(pt), event)) return;
  CZoomableView::OnRButtonUp(pt, event);
}

void CSEditView::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // A panel's button would take the second press for another click.
  if (RouteToObject(pt, false)) m_pObject->OnDbClick(true, ToolPoint(pt), event);
}

bool CSEditView::OnSetCursor(Point pt) {
  if (RouteToObject(pt, true)) return true;
  if (ViewPansAt(pt) && CanPanAt(pt)) {
    ToolSetCursor(kHandCursor);
    return true;
  }
  return CZoomableView::OnSetCursor(pt);
}

void CSEditView::SetCursorAtCentre() {
  OnSetCursor(Point(m_rectInParent.width / 2, m_rectInParent.height / 2));
}

void CSEditView::OnKeyDown(KeyEvent& event) {
  // The keyboard focus may sit here while the page's document is still being read back.
  if (m_pPage) m_pPage->AwaitDocument();
  // The keypad's Delete, Home, End, arrows and Insert count as the main keys.
  const int k = NormalizeKeyCode(event.GetKeyCode());
  bool consumed = false;
  if (m_pObject) {
    if (k == WXK_SHIFT || k == WXK_CONTROL) {
      consumed = m_pObject->OnKeyStateChanged(event);
    } else if (k < 32) {
      if (k == WXK_ESCAPE) {
        SelectTool(nullptr);
        return;
      }
      consumed = m_pObject->OnChar(static_cast<unsigned short>(k), true, event);
    } else if (k == WXK_DELETE || (k >= WXK_END && k <= WXK_DOWN) || k == WXK_INSERT) {
      consumed = m_pObject->OnChar(static_cast<unsigned short>(k), true, event);
    }
    // The cursor shows at once whether a drag pans.
    if (k == WXK_SPACE) SetCursorAtCentre();
  }
  if (!consumed && k == WXK_DELETE) PostMessage(SPM_MENU_COMMAND, cmd::kDeleteSelected, 0, this);
  CZoomableView::OnKeyDown(event);
}

void CSEditView::OnKeyUp(KeyEvent& event) {
  if (m_pObject) {
    const int k = event.GetKeyCode();
    if (k == WXK_SHIFT || k == WXK_CONTROL) m_pObject->OnKeyStateChanged(event);
    if (k == WXK_SPACE) SetCursorAtCentre();
  }
  CZoomableView::OnKeyUp(event);
}

void CSEditView::OnChar(KeyEvent& event) {
  const int code = event.GetUnicodeKey() ? int(event.GetUnicodeKey()) : event.GetKeyCode();
  if (m_pObject && code > 31) m_pObject->OnChar(static_cast<unsigned short>(code), false, event);
  CZoomableView::OnChar(event);
}

void CSEditView::OnLossMouseCapture() {
  // The end of a pan is the view's own; the object hears of a loss of its capture only.
  if (m_bLButtonDown) {
    m_bLButtonDown = false;
  } else if (m_pObject) {
    m_pObject->OnLossCapture();
  }
  CZoomableView::OnLossMouseCapture();
}

bool CSEditView::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return CZoomableView::ProcessMessage(pMes);
  CTool* const tool = HostedTool();
  if (tool) {
    const CSprite* sender = pMes->pSender;
    const CSprite* panel = tool->m_pPanel;
    const bool fromPanel = sender && panel && (sender == panel || sender->GetParent() == panel);
    if (fromPanel || (!sender && pMes->nMsg == SPM_ALGORITHM_PROGRESS)) {
      tool->ProcessMessage(pMes);
      return CZoomableView::ProcessMessage(pMes);
    }
  }
  switch (pMes->nMsg) {
    case SPM_PANEL_ITEM_CLICKED: ProcessPanelFeedback(unsigned(pMes->wParam), unsigned(pMes->lParam)); break;
    case SPM_SCROLL_REPEAT_DEC:
    case SPM_SCROLL_REPEAT_INC:
    case SPM_SCROLL_CHANGED: ScrollByBar(*pMes, &m_HScroll, &m_VScroll); break;
    case SPM_MENU_COMMAND:
      if (!RunCommand(pMes->wParam) && tool) tool->ProcessMessage(pMes);
      break;
    default: break;
  }
  return CZoomableView::ProcessMessage(pMes);
}

bool CSEditView::RunCommand(unsigned long long id) {
  if (OnRatioCommand(id)) return true;
  CSEditPage* page = m_pPage;
  switch (id) {
    case cmd::kSelectAll:
    case cmd::kInvertSelection:
    case cmd::kDeselect:
      if (page) page->OnSelOP(int(id));
      return true;
    case cmd::kFeather:
      if (page) page->OnFeather();
      return true;
    case cmd::kInpaintSelection:
      SmartErase(m_pDoc ? m_pDoc->GetCurSelection() : nullptr);
      return true;
    case cmd::kExpand:
      if (page) page->OnSelExpand();
      return true;
    case cmd::kShrink:
      if (page) page->OnSelShrink();
      return true;
    case cmd::kEdge:
      if (page) page->OnSelEdge();
      return true;
    case cmd::kDeleteSelected: OnDeleteSelected(); return true;
    case cmd::kSelectionToMask:
      if (page) page->m_MaskPage.OnAddMask();
      return true;
    case cmd::kCopy:
      if (page) page->Copy();
      return true;
    default: return false;
  }
}

void CSEditView::OnSave() {
  // The dialog's write keeps the photo's file in the history when it is the one written over.
  if (m_pPage && EditPageHooks().SaveDocument && EditPageHooks().SaveDocument(m_pPage)) m_pPage->MarkSaved();
}
