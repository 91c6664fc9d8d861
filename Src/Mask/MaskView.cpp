/*
 * Builds and shows the zoomed picture of the mask document and passes pointer, keys and messages
 * to the current tool. UpdateView samples the pixels through two index tables, mixes in the
 * untouched source, lays the result over the backdrop, adds tints and outlines, and puts it in
 * place under the sprite lock; RenderBaseLayer then draws that picture and the moving dashes.
 * Pointer input goes to the tool first, unless Space is held or a child sprite lies under an
 * uncaptured pointer, and what the tool declines pans or falls to the base class. SetInterface
 * must come before OnCreate, which fails without a document.
 */
#include "MaskView.h"

#include <wx/defs.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwchar>
#include <functional>
#include <iterator>
#include <vector>

#include "Application.h"
#include "CPU.h"
#include "ColorSpace.h"
#include "GlobalData.h"
#include "MaskDoc.h"
#include "MaskPage.h"
#include "MaskTool.h"
#include "ParallelFor.h"
#include "RenderThread.h"
#include "RenderWindow.h"

namespace {
// Ratios closer to 1 than this show the source at its own size.
constexpr double kUnitRatio = 1e-10;
// The source shows fully this long after the pointer's last move, then fades by 96 per 100 ms.
constexpr int kSourceHold = 750;
// Automatic scrolling starts this close to the display area's edge.
constexpr int kEdgeZone = 15;
// The view's picture is built in bands of at least this many rows on the helper pool: each row
// is made from its own source rows alone, so the bands give the picture one thread would.
constexpr int kMinBandRows = 16;

// Runs body over half-open bands of rows, possibly several at once. A body may write only its own
// rows, and whatever bands share must be read-only or atomic.
void InRowBands(int rows, const std::function<void(int, int)>& body) {
  ParallelFor(0, rows, ProcessorCount(), kMinBandRows, body);
}

// The sixteen-bit colour as the screen's 8-bit sRGB.
CPixel8 ToSRGB8(const CPixel16& p) {
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&p, &out, 1);
  return out;
}

// The keys that type a character: the printable ones and Delete, below the toolkit's first
// special key.
bool ProducesCharacter(int code) { return code >= 32 && code < WXK_START; }
}  // namespace

CMaskView::CMaskView() { m_bLButtonDown = false; }

CMaskView::~CMaskView() = default;

// The source size is taken at the call, so a document whose image is made or resized later needs
// another call: the sampling tables are clamped to this size, not to the image's.
void CMaskView::SetInterface(CMaskDoc* pDoc, CMaskHistory* pHistory) {
  m_pDoc = pDoc;
  m_pHistory = pHistory;
  m_nSrcWidth = pDoc ? pDoc->m_Image.m_nWidth : 0;
  m_nSrcHeight = pDoc ? pDoc->m_Image.m_nHeight : 0;
}

bool CMaskView::OnCreate() {
  if (!m_pDoc || !CZoomableView::OnCreate()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  if (!m_Panel.Create(this, nullptr, 1, Rect(0, 0, w, kBarHeight), 2)) return false;
  CMaskPage::LinkChild(this, &m_Panel);
  if (!CreatePanel()) return false;
  for (CSScrollBar* bar : {&m_VScroll, &m_HScroll}) {
    const bool vertical = bar == &m_VScroll;
    const Rect r = vertical ? Rect(0, 0, kScrollBar, 100) : Rect(0, 0, 100, kScrollBar);
    if (!bar->Create(this, nullptr, vertical ? 2 : 3, r, 5)) return false;
    bar->ShowSprite(false);
    CMaskPage::LinkChild(this, bar);
  }
  if (!m_RatioMenu.Create(nullptr, m_pTopWnd, 4, Rect(0, 0, 100, 100), 201)) return false;
  if (!m_Overlay.Create(this, nullptr, 103, Rect(0, 0, 100, 100), 3)) return false;
  // Exclusive-or: the tools' previews show on any picture.
  m_Overlay.m_nMergeMode = 1;
  CMaskPage::LinkChild(this, &m_Overlay);
  m_dRatio = 1.0;
  m_rectShow = Rect(0, kBarHeight, w - 40, h - 120);
  const auto level = [](const wchar_t* key) {
    // A stored level outside 16 bits would wrap when narrowed: 65536 would become 0, where the
    // clamp gives 65535.
    return uint16_t(std::clamp(g_Data.GetProfileInt(L"Mask", key, 0, true), 0, 65535));
  };
  m_BkColor = CPixel16(level(L"BkColorR"), level(L"BkColorG"), level(L"BkColorB"), 65535);
  return true;
}

bool CMaskView::CreatePanel() {
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"editview.png"), 38) || m_ImageList.Size() < 4) return false;
  const struct {
    unsigned int id;
    const wchar_t* tip;
    int frame;
  } items[] = {{kZoomIn, L"zoomin_panel", 0}, {kZoomOut, L"zoomout_panel", 1}, {kRealSize, L"realsize", 2},
               {kBestFit, L"bestfit", 3}};
  int x = 0;
  for (const auto& item : items) {
    if (!m_Panel.AddItem(item.id, Rect(x, 0, 40, 39), 1, L"", Str(item.tip), m_ImageList[item.frame])) return false;
    x += 40;
  }
  return m_Panel.AddItem(kZoomLabel, Rect(540, 0, 60, 39), 1, L"", nullptr, nullptr);
}

void CMaskView::MoveSprite(const Rect& rect) {
  CZoomableView::MoveSprite(rect);
  const int cx = rect.width, cy = rect.height;
  m_Panel.MoveSprite(0, 0, cx, kBarHeight);
  if (const wxSharedPtr<_PANEL_ITEM_> label = m_Panel.GetItem(kZoomLabel)) {
    wxCriticalSectionLocker lock(m_Panel.m_csSprite);
    label->rect = Rect(cx - 79, 1, 78, 38);
  }
  // Both edges inside: the area ends 20 pixels before the right and bottom edges.
  m_rectShow = Rect(0, kBarHeight, cx - 20, cy - 20 - kBarHeight);
  // UpdateView, reached from here, centres the picture in m_rectShow, so the new area must be set
  // first.
  CaculateRect(Point(0, 0));
  m_Overlay.MoveSprite(m_rectShow);
  m_HScroll.MoveSprite(0, cy - kScrollBar, cx - kScrollBar, kScrollBar);
  m_VScroll.MoveSprite(cx - kScrollBar, kBarHeight, kScrollBar, cy - kBarHeight - kScrollBar);
}

void CMaskView::CaculateRect(Point ptSrcTopLeft) {
  CZoomableView::CaculateRect(ptSrcTopLeft);
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%d%%", int(m_dRatio * 100 + 0.5));
  CTarnholtImage8 label;
  if (m_Panel.GetItem(kZoomLabel) && g_App.m_ImageRes.StringToBitmap(text, &label)) {
    m_Panel.SetItemIcon(kZoomLabel, &label);
    m_Panel.SetRedrawFlag();
  }
  UpdateView();
  UpdateScrollBar();
  UpdateInterface();
}

void CMaskView::UpdateScrollBar() { UpdateScrollBars(&m_HScroll, &m_VScroll); }

void CMaskView::SetShowMode(int mode) {
  m_nShowMode = mode;
  UpdateView();
}

void CMaskView::SetOrgOpacity(int opacity) {
  // RenderBaseLayer sets an opacity frame after frame for some tools, so only a value that differs
  // from the last asks for a rebuild.
  if (m_nOrgOpacity.exchange(opacity) != opacity) RequestRebuild();
}

// Fills, for each display column and row, the source index it shows and the second index for the 2
// x 2 mean, half a display pixel's span further on. At ratio 0.5, 100 source columns from 0 fill
// 50 display ones: column 3 starts at 6.0 and half is 1.0, giving 6 and 7. The clamp keeps
// rounding at the far edge inside the source.
void CMaskView::UpdateViewTab(int w, int h) {
  const double half = 0.5 / m_dRatio;
  const auto fill = [half](auto& tab, int count, int start, int span, uint32_t limit) {
    const int last = int(limit) - 1;
    for (int i = 0; i < count; ++i) {
      const double p = start + double(int64_t(i) * span) / count;
      tab[size_t(i)][0] = uint16_t(std::clamp(int(p + 0.5), 0, last));
      tab[size_t(i)][1] = uint16_t(std::clamp(int(p + 0.5 + half), 0, last));
    }
  };
  m_rgColTab = {};
  m_rgRowTab = {};
  fill(m_rgColTab, w, m_rectSrc.x, m_rectSrc.width, m_nSrcWidth);
  fill(m_rgRowTab, h, m_rectSrc.y, m_rectSrc.height, m_nSrcHeight);
}

// Rebuilds the picture on local images without the lock, which is held just to place the picture
// and to copy or swap it in, so drawing need not wait for the sampling. Without a document, pixels
// or an area to show, the last picture stays as it was.
void CMaskView::UpdateView() {
  // A document still being copied shows once its copy has ended, which marks it changed.
  if (!m_pDoc || !m_pDoc->m_Image.m_pBuffer || m_pDoc->IsCopying()) return;
  int w = m_rectSrc.width, h = m_rectSrc.height;
  if (w <= 0 || h <= 0) return;
  if (std::fabs(m_dRatio - 1) > kUnitRatio) {
    w = int(w * m_dRatio + 0.5);
    h = int(h * m_dRatio + 0.5);
  }
  const bool down = m_dRatio < 1;
  // A display wider than the sampling tables (a window across several screens) shows their
  // size.
  w = std::clamp(w, 1, int(kMaxDisplay));
  h = std::clamp(h, 1, int(kMaxDisplay));
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_rectDraw = Rect(m_rectShow.x + (m_rectShow.width - w) / 2, m_rectShow.y + (m_rectShow.height - h) / 2, w, h);
  }
  const CTarnholtImage16& work = m_pDoc->m_Image;
  const CTarnholtImage16& org = m_pDoc->m_OrgImage;
  // The mark is taken and reset before the pixels are read, so a change marked during the rebuild
  // is kept for the next one.
  const bool channelsOnly = m_pDoc->m_nChange.exchange(CMaskDoc::kNoChange) == CMaskDoc::kChannelsChanged;
  const Rect changed = m_pDoc->TakeChangedChannels();
  // Channel strokes leave the alpha alone, so the answer of the scan below outlives a rebuild made
  // for them and is dropped by other rebuilds.
  if (!channelsOnly) m_bDropsKnown = false;
  int f = m_nOrgOpacity;
  // A mask that drops nothing has nothing the source could show back.
  if (f > 0 && !m_bDropsKnown) {
    // One alpha below 65535 settles the question; the shared flag then stops the other bands at
    // their next row.
    std::atomic<bool> drops{false};
    InRowBands(int(work.m_nHeight), [&](int first, int last) {
      for (int y = first; y < last && !drops; ++y) {
        const CPixel16* row = work.GetBuffer(0, uint32_t(y));
        if (std::any_of(row, row + work.m_nWidth, [](const CPixel16& q) { return q.a < 0xFFFF; })) drops = true;
      }
    });
    m_bDrops = drops;
    m_bDropsKnown = true;
  }
  if (f > 0 && !m_bDrops) f = 0;
  // Both pictures are read through the same tables, so a source of another size could be indexed
  // outside its buffer.
  if (f > 0 && (org.m_nWidth != work.m_nWidth || org.m_nHeight != work.m_nHeight || !org.m_pBuffer)) f = 0;
  UpdateViewTab(w, h);
  const DISPLAY_STATE state = DisplayState(w, h, f);
  // While a stroke changes only the channels under it, only the display pixels over them are
  // made again: the rest would come out the same.
  Rect window(0, 0, w, h);
  // A partial rebuild writes into the picture shown, so that one must exist, have this size and
  // have been made from an equal state; otherwise the window stays the whole display.
  const bool partial = channelsOnly && m_bPictureShown && state == m_LastState && int(m_imgView.m_nWidth) == w &&
                       int(m_imgView.m_nHeight) == h;
  if (partial) {
    window = DisplayRectOf(changed).Intersection(window);
    if (window.IsEmpty()) return;
  }
  const int wx = window.x, ww = window.width;
  CTarnholtImage8 image;
  if (!image.Create(uint32_t(ww), uint32_t(window.height))) return;
  // One display row of a picture over the window's columns: its first source row, or the
  // 2 x 2 mean when downsampling.
  const auto sampleRow = [&](const CTarnholtImage16& src, const std::array<uint16_t, 2>& r, CPixel16* out) {
    const CPixel16* row0 = src.GetBuffer(0, r[0]);
    if (!down) {
      for (int x = 0; x < ww; ++x) out[x] = row0[m_rgColTab[size_t(wx + x)][0]];
      return;
    }
    const CPixel16* row1 = src.GetBuffer(0, r[1]);
    for (int x = 0; x < ww; ++x) {
      const std::array<uint16_t, 2>& c = m_rgColTab[size_t(wx + x)];
      const CPixel16 a = row0[c[0]], b = row0[c[1]], d = row1[c[0]], e = row1[c[1]];
      out[x] = CPixel16(uint16_t((a.r + b.r + d.r + e.r) >> 2), uint16_t((a.g + b.g + d.g + e.g) >> 2),
                        uint16_t((a.b + b.b + d.b + e.b) >> 2), uint16_t((a.a + b.a + d.a + e.a) >> 2));
    }
  };
  // What shows through where the mask drops.
  const int mode = m_nShowMode;
  // Tests the opacity asked for, not f. Over a mask that drops nothing f is 0, yet holding the
  // source up must still replace the grey alpha with the picture. From half weight, 128, the
  // colours are shown.
  const bool maskOnly = mode == MV_SM_MASK && m_nOrgOpacity < 128;
  const bool backed = mode == MV_SM_NORMAL || mode == MV_SM_BW || mode == MV_SM_COLOR;
  const CPixel8 colour = ToSRGB8(m_BkColor);
  const uint8_t light = mode == MV_SM_NORMAL ? 240 : 255, dark = mode == MV_SM_NORMAL ? 160 : 0;
  InRowBands(window.height, [&](int first, int last) {
    std::vector<CPixel16> row(static_cast<size_t>(ww)), orgRow(f > 0 ? static_cast<size_t>(ww) : 0);
    for (int i = first; i < last; ++i) {
      const int y = window.y + i;
      const std::array<uint16_t, 2>& r = m_rgRowTab[size_t(y)];
      sampleRow(work, r, row.data());
      if (f > 0) {
        sampleRow(org, r, orgRow.data());
        // The weights add up to 256: f at 256 gives the source exactly, and f at 128 mixes 65535
        // with 0 into 32767. Alpha is mixed as well, so a dropped area takes on the source's alpha
        // as the source fades in.
        const auto mix = [f](int src, int dst) { return uint16_t((src * f + dst * (256 - f)) >> 8); };
        for (int x = 0; x < ww; ++x) {
          const CPixel16 s = orgRow[size_t(x)], p = row[size_t(x)];
          row[size_t(x)] = CPixel16(mix(s.r, p.r), mix(s.g, p.g), mix(s.b, p.b), mix(s.a, p.a));
        }
      }
      CPixel8* line = image.GetBuffer(0, uint32_t(i));
      CColorSpace::PixelToSRGB8(row.data(), line, uint32_t(ww));
      for (int j = 0; j < ww && (maskOnly || backed); ++j) {
        CPixel8& p = line[j];
        if (maskOnly) {
          p = CPixel8(p.a, p.a, p.a, 255);
          continue;
        }
        if (p.a == 255) continue;
        const int a = p.a, x = wx + j;
        // Alpha blending, rounded down: 200 over 0 with alpha 128 gives 25600 / 255, which is 100.
        const auto over = [a](int c, int b) { return uint8_t((c * a + b * (255 - a)) / 255); };
        if (mode == MV_SM_COLOR) {
          p = CPixel8(over(p.r, colour.r), over(p.g, colour.g), over(p.b, colour.b), 255);
        } else {
          // Squares of 8 display pixels, counted from the picture's corner and not the window's,
          // so a partial rebuild continues the pattern around it.
          const int b = (x / 8 + y / 8) % 2 == 0 ? light : dark;
          p = CPixel8(over(p.r, b), over(p.g, b), over(p.b, b), 255);
        }
      }
    }
  });
  UpdateTrimap(state, window, &image);
  CChannel8 outline;
  const bool outlined = MakeOutline(state, window, &outline);
  {
    wxCriticalSectionLocker lock(m_csSprite);
    if (partial) {
      for (int i = 0; i < window.height; ++i)
        std::copy_n(image.GetBuffer(0, uint32_t(i)), ww, m_imgView.GetBuffer(uint32_t(wx), uint32_t(window.y + i)));
      if (outlined && m_chOutline.m_pBuffer) {
        for (int i = 0; i < window.height; ++i)
          std::copy_n(outline.GetBuffer(0, uint32_t(i)), ww, m_chOutline.GetBuffer(uint32_t(wx), uint32_t(window.y + i)));
      }
    } else {
      // The swap takes an empty outline too, which removes the old dashes; the old buffers are
      // freed with the locals, after the lock is released.
      m_imgView.Swap(image);
      m_chOutline.Swap(outline);
    }
    m_bRedraw = true;
  }
  // Recorded only once the picture is in place: a rebuild that gave up earlier must not let the
  // next one take its state for the one shown.
  m_LastState = state;
  m_bPictureShown = true;
}

// Collects the settings the display depends on, so that UpdateView can compare them with the last
// picture's. A new setting that affects the picture belongs here too, or a channel stroke would
// patch a window into a picture made under the old value.
CMaskView::DISPLAY_STATE CMaskView::DisplayState(int w, int h, int f) const {
  DISPLAY_STATE state;
  state.src = m_rectSrc;
  state.ratio = m_dRatio;
  state.width = w;
  state.height = h;
  state.opacity = f;
  state.mode = m_nShowMode;
  state.maskOnly = m_nShowMode == MV_SM_MASK && m_nOrgOpacity < 128;
  state.back = {m_BkColor.r, m_BkColor.g, m_BkColor.b};
  state.work = m_pDoc->m_Image.m_pBuffer;
  state.org = m_pDoc->m_OrgImage.m_pBuffer;
  const auto& channels = m_pDoc->m_rgpChannels;
  if (channels.size() < 3) return state;
  const uint32_t sw = m_nSrcWidth, sh = m_nSrcHeight;
  // A map is read only at the working image's size.
  const auto usable = [sw, sh](const auto* plane) {
    return plane && plane->m_pBuffer && plane->m_nWidth == sw && plane->m_nHeight == sh;
  };
  state.keep = channels[0].get();
  state.bound = channels[1].get();
  state.strokes = channels[2].get();
  if (m_pKeepDrop) {
    state.tintTrimap = m_pKeepDrop->m_bShowTrimap && usable(state.keep) && usable(state.bound);
    state.tintStrokes = m_pKeepDrop->m_bShowStrokes && usable(state.strokes);
    state.segments = usable(m_pKeepDrop->m_pSegments) ? m_pKeepDrop->m_pSegments : nullptr;
    state.showKeep = m_pKeepDrop->m_bShowKeepOutline && HasPixels(state.keep);
    state.showBound = m_pKeepDrop->m_bShowBoundaryOutline && HasPixels(state.bound);
  }
  return state;
}

// Maps an image rectangle to display pixels counted from the picture's corner, rounded outward and
// not clipped; the caller clips it. At ratio 0.5 with the view starting at column 100, edges 201
// and 301 map to 50.5 and 100.5, and give left 47 and right 104.
Rect CMaskView::DisplayRectOf(const Rect& image) const {
  if (image.IsEmpty()) return Rect();
  // The sampling tables round, the 2 x 2 mean reaches a pixel further and an outline pixel
  // looks at its neighbours: a few display pixels more on every side.
  constexpr int kMargin = 3;
  const auto to = [this](int v, int start) { return (v - start) * m_dRatio; };
  const int left = int(std::floor(to(image.x, m_rectSrc.x))) - kMargin;
  const int top = int(std::floor(to(image.y, m_rectSrc.y))) - kMargin;
  const int right = int(std::ceil(to(image.GetRight(), m_rectSrc.x))) + kMargin;
  const int bottom = int(std::ceil(to(image.GetBottom(), m_rectSrc.y))) + kMargin;
  return Rect(left, top, right - left, bottom - top);
}

void CMaskView::UpdateTrimap(const DISPLAY_STATE& state, const Rect& window, CTarnholtImage8* pImage) {
  const bool tintA = state.tintTrimap, tintB = state.tintStrokes;
  const CChannel16* segments = state.segments;
  if (!tintA && !tintB && !segments) return;
  const CChannel8* keep = state.keep;
  const CChannel8* bound = state.bound;
  const CChannel8* stroke = state.strokes;
  // Each step moves a colour value about one sixth of the way: toward takes 0 to 42, away takes
  // 255 to 212, and each leaves its own end where it is.
  const auto toward = [](uint8_t c) { return uint8_t((5 * c + 255) / 6); };
  const auto away = [](uint8_t c) { return uint8_t(5 * c / 6); };
  InRowBands(int(pImage->m_nHeight), [&](int first, int last) {
    for (uint32_t i = uint32_t(first); i < uint32_t(last); ++i) {
      const uint32_t r = m_rgRowTab[window.y + i][0];
      CPixel8* line = pImage->GetBuffer(0, i);
      for (uint32_t j = 0; j < pImage->m_nWidth; ++j) {
        const uint32_t c = m_rgColTab[window.x + j][0];
        CPixel8& p = line[j];
        bool border = false;
        // A segment pixel of 65535 is darkened to half and skips the trimap tint, but a stroke
        // over it is still coloured.
        if (segments && segments->Get(c, r) == 0xFFFF) {
          p.r /= 2;
          p.g /= 2;
          p.b /= 2;
          border = true;
        }
        if (tintA && !border) {
          // Kept pixels turn green, a bound value below 127 turns blue, and what is left turns
          // red; keep is tested first and wins where both hold.
          if (keep->Get(c, r) > 128) {
            p = CPixel8(away(p.r), toward(p.g), away(p.b), p.a);
          } else if (255 - bound->Get(c, r) > 128) {
            p = CPixel8(away(p.r), away(p.g), toward(p.b), p.a);
          } else {
            p = CPixel8(toward(p.r), away(p.g), away(p.b), p.a);
          }
        }
        if (tintB) {
          const uint8_t mark = stroke->Get(c, r);
          if (mark == 1) p = CPixel8(p.r / 2, p.g / 2, uint8_t((p.b + 255) / 2), p.a);
          if (mark == 3) p = CPixel8(p.r / 2, uint8_t((p.g + 255) / 2), p.b / 2, p.a);
        }
      }
    }
  });
}

// Marks the border pixels of the keep and bound planes at display size. False means there is no
// outline, either because none is to be shown or because a plane could not be made; in the second
// case *pOutline is freed, so no half-made outline is swapped in.
bool CMaskView::MakeOutline(const DISPLAY_STATE& state, const Rect& window, CChannel8* pOutline) {
  if (!state.showKeep && !state.showBound) return false;
  const int w = state.width, h = state.height;
  // The window's pixels look at their neighbours: the planes are sampled a pixel round it.
  const Rect around = Rect(window).Inflate(1, 1).Intersection(Rect(0, 0, w, h));
  CChannel8 scratch;
  if (!pOutline->Create(uint32_t(window.width), uint32_t(window.height)) ||
      !scratch.Create(uint32_t(around.width), uint32_t(around.height))) {
    pOutline->Free();
    return false;
  }
  std::fill_n(pOutline->m_pBuffer, pOutline->m_nTotalPixel, uint8_t(0));
  const struct {
    bool shown;
    const CChannel8* plane;
    uint8_t value;
  } planes[] = {{state.showKeep, state.keep, 255}, {state.showBound, state.bound, 128}};
  for (const auto& plane : planes) {
    if (!plane.shown || plane.plane->m_nWidth != m_nSrcWidth || plane.plane->m_nHeight != m_nSrcHeight) continue;
    // Sampling must finish for all rows before the border test starts, since a pixel at a band's
    // edge looks at rows that another band filled.
    InRowBands(around.height, [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        uint8_t* line = scratch.GetBuffer(0, uint32_t(i));
        const uint32_t r = m_rgRowTab[size_t(around.y + i)][0];
        for (int j = 0; j < around.width; ++j) line[j] = plane.plane->Get(m_rgColTab[size_t(around.x + j)][0], r);
      }
    });
    // Inside pixels on the display's edge, or next to an outside one; each band writes its own
    // rows of the outline.
    const auto outside = [&](int x, int y) { return scratch.Get(uint32_t(x - around.x), uint32_t(y - around.y)) < 128; };
    InRowBands(window.height, [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const int y = window.y + i;
        for (int j = 0; j < window.width; ++j) {
          const int x = window.x + j;
          if (outside(x, y)) continue;
          // The tests for the display's edge must come first: a pixel there has a neighbour
          // outside scratch, and the short circuit keeps it from being read.
          const bool edge = x == 0 || y == 0 || x + 1 == w || y + 1 == h || outside(x - 1, y) || outside(x + 1, y) ||
                            outside(x, y - 1) || outside(x, y + 1);
          // Where both borders meet the larger value stays, so keep's 255 wins over bound's 128
          // and BlendingSelection draws it green.
          if (edge) pOutline->Set(uint32_t(j), uint32_t(i), std::max(pOutline->Get(uint32_t(j), uint32_t(i)), plane.value));
        }
      }
    });
  }
  return true;
}

// Draws when the picture was replaced or, with an outline, when a new second begins, which moves
// the dashes; true when it drew. The source's fade at the end goes on whether or not this frame
// drew.
bool CMaskView::RenderBaseLayer(unsigned int tick) {
  if (m_pDoc && !m_imgView.m_pBuffer) {
    RequestRebuild();
    return CZoomableView::RenderBaseLayer(tick);
  }
  // The exchange clears the flag as it is read, so several changes between two frames ask for one
  // rebuild and none is lost.
  if (m_pDoc && m_pDoc->m_bContentChanged.exchange(false)) RequestRebuild();
  const int second = int(tick / 1000);
  const bool newSecond = second != m_nLastSecond;
  m_nLastSecond = second;
  bool drawn = false;
  const bool haveImage = m_imgView.m_pBuffer && m_BmpBase.m_pBuffer;
  if (haveImage && (m_bRedraw || (newSecond && m_chOutline.m_pBuffer))) {
    CBasicImageResource& res = g_App.m_ImageRes;
    const CPixel8 grey = g_App.m_Skin.m_Palette[5];
    if (m_bRedraw) {
      std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, grey);
    } else {
      // Only the picture changes with the dashes: its own area gets the background again.
      Rect r = m_rectDraw;
      r.Intersect(Rect(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight)));
      for (int y = r.y; y < r.GetBottom(); ++y) std::fill_n(m_BmpBase.GetBuffer(uint32_t(r.x), uint32_t(y)), r.width, grey);
    }
    res.BlendImage(&m_BmpBase, &m_imgView, m_rectDraw.x, m_rectDraw.y, true);
    if (m_chOutline.m_pBuffer) BlendingSelection();
    UpdateRectangle(m_bRedraw ? Rect() : m_rectDraw, true);
    drawn = true;
  }
  if (m_pTool && m_pTool->m_bShowSourceOnMove) {
    // Unsigned subtraction gives the right time even after the 32-bit tick has wrapped round. The
    // source stays at 256 for 750 ms; 850 ms after the move it is at 256 - 96 = 160, and from 1017
    // ms on it is 0.
    const int since = int32_t(tick - uint32_t(m_pTool->m_nLastMoveTime));
    const int64_t weight = 256 - (int64_t(since) - kSourceHold) * 96 / 100;
    SetOrgOpacity(int(std::clamp<int64_t>(weight, 0, 256)));
  }
  return drawn;
}

// Paints the outline as dashes of four pixels, white alternating with green or blue. Each call
// moves them by one pixel: phase runs through 0 to 3 and part then swaps the two colours, which
// makes a seamless cycle of eight calls.
void CMaskView::BlendingSelection() {
  const unsigned int counter = ++m_nDashCounter;
  const unsigned int phase = counter % 4, part = (counter / 4) % 2;
  // UpdateView moves m_rectDraw before it swaps the new outline in, so for a moment the two can
  // differ in size; the dashes are left out then.
  if (int(m_chOutline.m_nWidth) != m_rectDraw.width || int(m_chOutline.m_nHeight) != m_rectDraw.height) return;
  const int cw = int(m_BmpBase.m_nWidth), ch = int(m_BmpBase.m_nHeight);
  for (uint32_t i = 0; i < m_chOutline.m_nHeight; ++i) {
    const int y = m_rectDraw.y + int(i);
    if (y < 0 || y >= ch) continue;
    for (uint32_t j = 0; j < m_chOutline.m_nWidth; ++j) {
      const uint8_t value = m_chOutline.Get(j, i);
      const int x = m_rectDraw.x + int(j);
      if (!value || x < 0 || x >= cw) continue;
      CPixel8& p = *m_BmpBase.GetBuffer(uint32_t(x), uint32_t(y));
      const bool white = ((i + j + phase) >> 2) % 2 == part;
      const CPixel8 c = white ? CPixel8(255, 255, 255, 0) : value == 255 ? CPixel8(0, 255, 0, 0) : CPixel8(0, 0, 255, 0);
      p = CPixel8(c.r, c.g, c.b, p.a);
    }
  }
}

// ---- Input and tool hosting

bool CMaskView::RouteToTool(Point pt) const {
  // Space hands the pointer back to the view, so the picture can be panned while a tool is
  // current. A tool holding the capture gets the pointer even over a child sprite, so a stroke
  // that crosses a bar is not cut off.
  if (!m_pTool || (m_pTopWnd && m_pTopWnd->IsKeyDown(WXK_SPACE))) return false;
  return m_pTool->IsMouseCapture() || !GetSpriteUnderCursor(pt);
}

void CMaskView::OnMouseMove(Point pt, MouseEvent& event) {
  const bool tool = RouteToTool(pt);
  if (tool) {
    if (m_pTopWnd) m_pTopWnd->Focus(this, true);
    // A release that did not reach the view shows up here, and the tool must not go on seeing the
    // button as held.
    if (!event.LeftIsDown()) m_bButtonDown = false;
    const Point display = ToDisplay(pt);
    // A move event at the same point does not count, so the source can fade while the pointer
    // rests.
    if (display != m_ptLast && m_rectDraw.Contains(pt)) {
      {
        wxCriticalSectionLocker lock(m_csSprite);
        m_pTool->m_nLastMoveTime = long(GetRenderTick());
      }
      if (m_pTool->m_bShowSourceOnMove) SetOrgOpacity(256);
    }
    if (m_pTool->OnMouseMove(event, m_bButtonDown, m_ptLast, display)) {
      m_ptLast = display;
      return;
    }
  }
  m_ptLast = tool ? ToDisplay(pt) : pt;
  if (!GetSpriteUnderCursor(pt)) {
    if (m_bLButtonDown) {
      // Finds the top left source pixel that brings the grabbed one back under the pointer: at
      // ratio 2, with column 100 grabbed and the pointer 50 pixels into the picture, the view
      // starts at column 75.
      const Point topLeft(m_ptPanAnchor.x - int((pt.x - m_rectDraw.x) / m_dRatio + 0.5),
                          m_ptPanAnchor.y - int((pt.y - m_rectDraw.y) / m_dRatio));
      CaculateRect(topLeft);
    }
    OnSetCursor(pt);
  }
  CZoomableView::OnMouseMove(pt, event);
}

void CMaskView::OnLButtonDown(Point pt, MouseEvent& event) {
  if (RouteToTool(pt)) {
    m_bButtonDown = true;
    m_ptLast = ToDisplay(pt);
    if (m_pTool->OnButtonDown(true, m_ptLast, event)) return;
  }
  // Panning starts only where no tool took the press and part of the source is out of view; the
  // grabbed source pixel is the anchor for the moves.
  if (!GetSpriteUnderCursor(pt) && m_pDoc && m_rectDraw.Contains(pt) && !IsWholeSource() && !m_bLButtonDown) {
    SetMouseCapture();
    m_bLButtonDown = true;
    m_ptPanAnchor = ClientToSrc(pt, true);
    return;
  }
  CZoomableView::OnLButtonDown(pt, event);
}

void CMaskView::OnLButtonUp(Point pt, MouseEvent& event) {
  m_bButtonDown = false;
  if (RouteToTool(pt) && m_pTool->OnButtonUp(true, ToDisplay(pt), event)) return;
  if (m_bLButtonDown) {
    m_bLButtonDown = false;
    ReleaseMouseCapture();
    return;
  }
  CZoomableView::OnLButtonUp(pt, event);
}

void CMaskView::OnRButtonDown(Point pt, MouseEvent& event) {
  if (RouteToTool(pt)) {
    m_ptLast = ToDisplay(pt);
    if (m_pTool->OnButtonDown(false, m_ptLast, event)) return;
  }
  CZoomableView::OnRButtonDown(pt, event);
}

void CMaskView::OnRButtonUp(Point pt, MouseEvent& event) {
  if (RouteToTool(pt)) {
    m_ptLast = ToDisplay(pt);
    if (m_pTool->OnButtonUp(false, m_ptLast, event)) return;
  }
  CZoomableView::OnRButtonUp(pt, event);
}

void CMaskView::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // Only the tool reads double clicks: the bar would take the second press as another click.
  if (m_pTool && !(m_pTopWnd && m_pTopWnd->IsKeyDown(WXK_SPACE)) && !GetSpriteUnderCursor(pt))
    m_pTool->OnDbClick(true, ToDisplay(pt), event);
}

bool CMaskView::OnSetCursor(Point pt) {
  if (RouteToTool(pt)) return true;
  if (m_pDoc && m_rectDraw.Contains(pt) && !IsWholeSource() && m_pTopWnd) {
    m_pTopWnd->SetCursorKind(CursorKind::HandMove);
    return true;
  }
  return CZoomableView::OnSetCursor(pt);
}

void CMaskView::OnKeyDown(KeyEvent& event) {
  if (m_pTool) {
    const int code = event.GetKeyCode();
    if (code == WXK_SHIFT || code == WXK_CONTROL) {
      m_pTool->OnKeyStateChanged(event);
    } else if (!ProducesCharacter(code)) {
      // A key that types a character reaches the tool once, by its character event.
      m_pTool->OnChar(static_cast<unsigned short>(code));
    }
  }
  CZoomableView::OnKeyDown(event);
}

void CMaskView::OnKeyUp(KeyEvent& event) {
  const int code = event.GetKeyCode();
  if (m_pTool && (code == WXK_SHIFT || code == WXK_CONTROL)) m_pTool->OnKeyStateChanged(event);
  CZoomableView::OnKeyUp(event);
}

void CMaskView::OnChar(KeyEvent& event) {
  const int code = event.GetKeyCode();
  // The toolkit sends character events for special keys as well; those came with the press.
  if (m_pTool && ProducesCharacter(code)) m_pTool->OnChar(static_cast<unsigned short>(code));
  CZoomableView::OnChar(event);
}

void CMaskView::OnMouseWheel(Point pt, short delta) { WheelPastChildren(pt, delta, !m_bWheelZoomLock); }

void CMaskView::OnTrackZoom(Point pt, double magnification) { TrackZoomPastChildren(pt, magnification); }

void CMaskView::OnLossMouseCapture() {
  if (m_pTool) {
    m_pTool->OnLossCapture();
    m_bButtonDown = false;
  }
  CZoomableView::OnLossMouseCapture();
}

bool CMaskView::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return CZoomableView::ProcessMessage(pMes);
  if (m_pTool) {
    bool fromPanel = false;
    // Walks up from the sender, so a message from a control nested in the tool's option panel
    // counts as the panel's.
    for (const CSprite* s = pMes->pSender; s && m_pTool->m_pOptionPanel && !fromPanel; s = s->GetParent())
      fromPanel = s == m_pTool->m_pOptionPanel;
    if (fromPanel || (!pMes->pSender && pMes->nMsg == SPM_ALGORITHM_PROGRESS)) {
      m_pTool->ProcessMessage(pMes);
      // Returns before the switch: an item id from a tool's panel could equal one of the bar's and
      // would then zoom the view.
      return CZoomableView::ProcessMessage(pMes);
    }
  }
  switch (pMes->nMsg) {
    case SPM_PANEL_ITEM_CLICKED: ProcessPanelFeedback(unsigned(pMes->wParam), unsigned(pMes->lParam)); break;
    case SPM_SCROLL_REPEAT_DEC:
    case SPM_SCROLL_REPEAT_INC:
    case SPM_SCROLL_CHANGED: ScrollByBar(*pMes, &m_HScroll, &m_VScroll); break;
    case SPM_MENU_COMMAND: OnRatioCommand(pMes->wParam); break;
    default: break;
  }
  return CZoomableView::ProcessMessage(pMes);
}

void CMaskView::ZoomAtCentre(bool bIn) {
  const Point centre(m_rectDraw.x + m_rectDraw.width / 2, m_rectDraw.y + m_rectDraw.height / 2);
  Zoom(bIn, ClientToSrc(centre, true));
}

void CMaskView::ProcessPanelFeedback(unsigned int id, unsigned int) {
  switch (id) {
    case kZoomIn: ZoomAtCentre(true); break;
    case kZoomOut: ZoomAtCentre(false); break;
    case kBestFit: FindBestFit(); break;
    case kRealSize:
      m_dRatio = 1.0;
      CaculateRect(Point(0, 0));
      break;
    case kZoomLabel: PopupRatioMenu(); break;
    default: break;
  }
}

void CMaskView::PopupRatioMenu() { OpenRatioMenu(&m_RatioMenu, nullptr, Str(L"bestfit")); }

// Swaps the current tool in a set order: the old tool leaves while it is still current, its panel
// is unhooked, the pointer is exchanged, and the overlay and the new panel follow. A null pTool
// leaves the view without a tool and hides the overlay.
bool CMaskView::SelectTool(CMaskTool* pTool) {
  if (m_pTool) {
    m_pTool->OnLeaveTool();
    // The source that such a tool faded in as the pointer moved goes with it.
    if (m_pTool->m_bShowSourceOnMove) SetOrgOpacity(0);
  }
  if (m_pToolPanel) {
    // Holds rendering off while the child list changes, so that a frame is not walking it
    // meanwhile.
    CRenderLock lock(m_pTopWnd);
    std::erase(m_rgpChild, m_pToolPanel);
    // The tool may outlive the view: its panel must not reach back into it.
    m_pToolPanel->SetParent(nullptr);
    m_pToolPanel = nullptr;
  }
  {
    wxCriticalSectionLocker lock(m_csSprite);
    m_pTool = pTool;
  }
  // The new tool must not take a button pressed under the old one for a drag of its own.
  m_bButtonDown = false;
  m_Overlay.SetInterface(nullptr, pTool);
  m_Overlay.ShowSprite(pTool != nullptr);
  if (pTool && pTool->m_pOptionPanel) {
    CSprite* panel = pTool->m_pOptionPanel;
    panel->SetParent(this);
    CMaskPage::LinkChild(this, panel);
    m_pToolPanel = panel;
    panel->MoveSprite(200, 0, 600, kBarHeight);
  }
  SetRedrawFlag();
  return true;
}

void CMaskView::TryMoveViewByOutsidePoint(Point pt) { ScrollTowardPoint(pt, kEdgeZone); }
