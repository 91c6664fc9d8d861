/*
 * Draws clickable items into one sprite and reports presses, clicks and double-clicks on them to
 * the parent sprite as posted messages. Mouse handlers only record which index is hovered or
 * pressed; the render step reads those two atomics, fades the highlights and repaints the whole
 * canvas when something changed. Setters change items under the sprite's lock and then ask for a
 * redraw. Tips travel the other way: the render step posts a message to the panel, whose message
 * handler shows the tip if it still applies. At the end, one function adds items whose icon sits
 * on a skin tile, and another writes text into an image.
 */
#include "PanelSprite.h"

#include <algorithm>

#include "Application.h"
#include "RenderWindow.h"
#include "WideString.h"

namespace {
// To the panel itself, from the render step: show the tip of item wParam.
constexpr unsigned int SPM_PANEL_SHOW_TIP = 20102;
constexpr int kTextMargin = 10;
constexpr int kWrappedFontSize = 11;
constexpr int kGap = 10;
// Accent shares out of 256: a checked item shows three quarters accent colour, a pressed one the
// full accent.
constexpr int kCheckedLight = 192, kPressedLight = 256;
constexpr int kDisabledOpacity = 64, kIconOpacity = 220;
constexpr int kMetroTileIcon = 19;

int Grey(int entry) { return g_App.m_Skin.m_Palette[entry].GetGray2(); }
CPixel8 GreyPixel(int entry) {
  const uint8_t g = uint8_t(Grey(entry));
  return CPixel8(g, g, g, 255);
}
}  // namespace

// The resting item light starts as the same grey that fills the panel's background, so idle items
// do not stand out until a caller sets another light.
CPanelSprite::CPanelSprite() : m_nMinBackgroundLight(Grey(5)) {}

CPanelSprite::~CPanelSprite() { Free(true); }

void CPanelSprite::Free(bool bFlag) {
  {
    // The lock covers only the clearing of the list and is released before the base class frees
    // the rest.
    CSpriteLock lock(this);
    m_rgItems.clear();
  }
  CMessageSprite::Free(bFlag);
}

// ---- Items

bool CPanelSprite::AddItem(unsigned int id, Rect rect, uint8_t type, const wchar_t* text, const wchar_t* tip,
                           const CTarnholtImage8* icon) {
  // The item is built completely before it joins the list, so each early return below leaves the
  // panel unchanged and the lock is held only for the insertion.
  wxSharedPtr<_PANEL_ITEM_> item(new _PANEL_ITEM_);
  item->nID = id;
  item->rect = rect;
  item->type = type;
  sscpy(item->szText, std::size(item->szText), text);
  if (text && *text) {
    CBasicImageResource& res = g_App.m_ImageRes;
    // The margin is the total for both sides: an item 80 wide leaves 70 for its caption. Items of
    // 10 or less still ask for a width of 1.
    const int width = std::max(rect.width - kTextMargin, 1);
    bool cut = false;
    if (!res.StringToBitmap(text, &item->imgText, nullptr, 0, width, &cut)) return false;
    // A caption too long for one line is rendered again, wrapped over several lines in the smaller
    // font.
    if (cut && !res.MultiLineStringToBitmap(&item->imgText, text, width, nullptr, kWrappedFontSize)) return false;
  }
  sscpy(item->szTip, std::size(item->szTip), tip);
  if (icon && icon->m_pBuffer && !item->imgIcon.DuplicateFrom(icon)) return false;
  // The render step walks the list under the sprite's lock.
  CSpriteLock lock(this);
  m_rgItems.push_back(item);
  SetRedrawFlag();
  return true;
}

// Callers get a shared pointer, so the item outlives its removal from the list for as long as they
// hold it.
wxSharedPtr<_PANEL_ITEM_> CPanelSprite::GetItem(unsigned int id) const {
  for (const auto& item : m_rgItems) {
    if (item->nID == id) return item;
  }
  return wxSharedPtr<_PANEL_ITEM_>();
}

void CPanelSprite::SetItemIcon(unsigned int id, const CTarnholtImage8* icon) {
  const wxSharedPtr<_PANEL_ITEM_> item = GetItem(id);
  if (!item) return;
  // The copy is made before locking, so the render step does not wait for it. A null icon leaves
  // the copy empty, and the swap then removes the item's picture. The old pixels go with the local
  // copy, after the lock is released.
  CTarnholtImage8 copy;
  if (icon && !copy.DuplicateFrom(icon)) return;
  CSpriteLock lock(this);
  item->imgIcon.Swap(copy);
  SetRedrawFlag();
}

void CPanelSprite::EnableItem(unsigned int id, uint8_t enabled) {
  const wxSharedPtr<_PANEL_ITEM_> item = GetItem(id);
  if (!item) return;
  CSpriteLock lock(this);
  if (item->bEnabled == (enabled != 0)) return;
  item->bEnabled = enabled != 0;
  SetRedrawFlag();
}

void CPanelSprite::CheckItem(unsigned int id, bool checked) {
  const wxSharedPtr<_PANEL_ITEM_> item = GetItem(id);
  if (!item) return;
  CSpriteLock lock(this);
  // Other items keep their state; for a one-of-many choice the caller runs ResetCheck first.
  item->bChecked = checked;
  SetRedrawFlag();
}

void CPanelSprite::ShowItem(unsigned int id, bool shown) {
  const wxSharedPtr<_PANEL_ITEM_> item = GetItem(id);
  if (!item) return;
  CSpriteLock lock(this);
  item->bVisible = shown;
  SetRedrawFlag();
}

void CPanelSprite::ResetCheck() {
  CSpriteLock lock(this);
  for (const auto& item : m_rgItems) item->bChecked = false;
  SetRedrawFlag();
}

void CPanelSprite::SetAlign(int align) {
  CSpriteLock lock(this);
  m_nAlign = align;
  SetRedrawFlag();
}

void CPanelSprite::SetBackground(uint8_t background) {
  CSpriteLock lock(this);
  m_bBackground = background != 0;
  SetRedrawFlag();
}

void CPanelSprite::SetMinBackgroundLight(int light) {
  CSpriteLock lock(this);
  // DrawItem uses only the low eight bits, so the useful range is 0 to 255.
  m_nMinBackgroundLight = light;
  SetRedrawFlag();
}

// ---- Drawing (render thread)

bool CPanelSprite::RenderBaseLayer(unsigned int tick) {
  // Read once, so that a pointer move during the loop cannot give two items the hover in the same
  // step.
  const int hover = m_nHover, pressed = m_nPressed;
  for (int i = 0; i < int(m_rgItems.size()); ++i) {
    _PANEL_ITEM_& item = *m_rgItems[size_t(i)];
    const int old = item.nHoverLevel;
    if (i == hover) {
      if (old < kHoverFull) {
        item.nHoverLevel = uint8_t(std::min(old + kHoverStep, kHoverFull));
        // The level climbs 0, 32, 64, 96, 128, so the tip is requested on the fourth step. The
        // enclosing test fails once the level is full, which keeps this to one request per hover.
        // The tip window belongs to the user-interface thread, hence a message.
        if (item.nHoverLevel == kHoverFull && item.szTip[0] && i != pressed) {
          PostMessage(SPM_PANEL_SHOW_TIP, unsigned(i), 0, this);
        }
      }
    } else {
      // Fades by the same step; the test comes first because the subtraction would otherwise go
      // below zero and wrap in the unsigned byte.
      item.nHoverLevel = uint8_t(old <= kHoverStep ? 0 : old - kHoverStep);
    }
    if (item.nHoverLevel != old) m_bRedraw = true;
  }
  if (m_bRedraw && m_BmpBase.m_pBuffer) {
    // The canvas is wiped first because hidden items are simply skipped, and without the
    // background fill their old pixels would remain.
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
    if (m_bBackground) {
      CBasicImageResource& res = g_App.m_ImageRes;
      const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
      res.FillSolidRect(&m_BmpBase, Rect(0, 0, w, h - 1), GreyPixel(5), 255);
      res.FillSolidRect(&m_BmpBase, Rect(0, h - 1, w, 1), GreyPixel(3), 255);
    }
    for (int i = 0; i < int(m_rgItems.size()); ++i) DrawItem(i);
    UpdateRectangle(Rect(), true);
  }
  return CMessageSprite::RenderBaseLayer(tick);
}

void CPanelSprite::DrawItem(int index) {
  if (!IsItem(index)) return;
  const _PANEL_ITEM_& item = *m_rgItems[size_t(index)];
  if (!item.bVisible) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The first match wins: a checked item keeps its level even when disabled or pressed, and a
  // disabled one shows neither press nor hover.
  const int L = item.bChecked ? kCheckedLight
                : !item.bEnabled ? 0
                : index == m_nPressed ? kPressedLight
                                      : item.nHoverLevel;
  const Rect& r = item.rect;
  if (item.type != ITEM_LABEL) {
    const int M = m_nMinBackgroundLight & 0xFF;
    const CPixel8 accent = g_App.m_Skin.m_Palette[6];
    // Blends from the resting grey to the accent as L goes from 0 to 256. With M 40, a channel of
    // 200 and L 128 the result is (40 * 128 + 128 * 200) >> 8 = 120.
    auto mix = [&](int channel) { return uint8_t((M * (256 - L) + L * channel) >> 8); };
    res.FillSolidRect(&m_BmpBase, r, CPixel8(mix(accent.r), mix(accent.g), mix(accent.b), 255), 255);
  }
  auto fits = [&](const CTarnholtImage8& img) {
    return img.m_pBuffer && int(img.m_nWidth) <= r.width && int(img.m_nHeight) <= r.height;
  };
  // A picture larger than the item in either direction is left out, not clipped or scaled.
  const CTarnholtImage8* text = fits(item.imgText) ? &item.imgText : nullptr;
  const CTarnholtImage8* icon = fits(item.imgIcon) ? &item.imgIcon : nullptr;
  // Side by side or stacked, where both fit with the gap between them.
  int arrangement = 0;
  if (icon && text) {
    const int iw = int(icon->m_nWidth), ih = int(icon->m_nHeight), tw = int(text->m_nWidth), th = int(text->m_nHeight);
    // The comparison is strict: a 32 wide icon, a 50 wide caption and the gap make 92, so the item
    // must be at least 93 wide.
    const bool side = iw + tw + kGap < r.width, stacked = ih + th + kGap < r.height;
    if (m_nAlign == ALIGN_STACKED) {
      arrangement = stacked ? ALIGN_STACKED : 0;
    } else if (m_nAlign == ALIGN_SIDE_BY_SIDE) {
      arrangement = side ? ALIGN_SIDE_BY_SIDE : 0;
    } else {
      arrangement = side ? ALIGN_SIDE_BY_SIDE : stacked ? ALIGN_STACKED : 0;
    }
    // With no room for both, the caption wins and is centred alone below.
    if (arrangement == 0) icon = nullptr;
  }
  int tx = 0, ty = 0;
  if (icon) {
    const int iw = int(icon->m_nWidth), ih = int(icon->m_nHeight);
    int x = r.x + (r.width - iw) / 2, y = r.y + (r.height - ih) / 2;
    if (arrangement == ALIGN_SIDE_BY_SIDE) {
      // Icon, gap and caption are centred as one block. In an item 120 wide, with widths 32 and
      // 50, the icon starts at offset 14 and the caption at 56.
      x = r.x + (r.width - iw - int(text->m_nWidth) - kGap) / 2;
      tx = x + iw + kGap;
      ty = r.y + (r.height - int(text->m_nHeight)) / 2;
    } else if (arrangement == ALIGN_STACKED) {
      y = r.y + (r.height - ih - int(text->m_nHeight) - kGap) / 2;
      tx = r.x + (r.width - int(text->m_nWidth)) / 2;
      ty = y + ih + kGap;
    }
    // Highlighting also strengthens the icon a little: 220 at rest, 232 at full hover, 245 when
    // pressed.
    res.BlendImage(&m_BmpBase, icon, x, y, true, Rect(), item.bEnabled ? L / 10 + kIconOpacity : kDisabledOpacity);
  } else if (text) {
    tx = r.x + (r.width - int(text->m_nWidth)) / 2;
    ty = r.y + (r.height - int(text->m_nHeight)) / 2;
  }
  if (text) res.BlendText(&m_BmpBase, text, tx, ty, GreyPixel(item.bEnabled ? 0 : 3));
}

// ---- Mouse

int CPanelSprite::ItemAt(Point pt) const {
  // Searched backwards because items are drawn in list order, so the last one lies on top where
  // they overlap.
  for (int i = int(m_rgItems.size()) - 1; i >= 0; --i) {
    const _PANEL_ITEM_& item = *m_rgItems[size_t(i)];
    if (item.bVisible && item.rect.Contains(pt)) return i;
  }
  return -1;
}

void CPanelSprite::PostToParent(unsigned int msg, unsigned long long wParam, long long lParam) {
  if (CMessageSprite* parent = AsMessageSprite(m_pParent)) parent->PostMessage(msg, wParam, lParam, this);
}

void CPanelSprite::OnMouseMove(Point pt, MouseEvent&) {
  if (!PointIn(pt)) {
    // Released while the item is still pressed, so that the owner hears the press end.
    ReleaseMouseCapture();
    m_nPressed = -1;
    m_nHover = kNoHover;
    m_pTopWnd->HideTip();
    SetRedrawFlag();
    return;
  }
  const int found = ItemAt(pt);
  // Being over the panel but between items has its own value, distinct from the pointer being
  // outside.
  const int hover = found < 0 ? kHoverNoItem : found;
  if (hover != m_nHover) m_pTopWnd->HideTip();
  m_nHover = hover;
  if (hover == kHoverNoItem) {
    m_pTopWnd->HideTip();
    m_nPressed = -1;
    ReleaseMouseCapture();
  } else {
    // So that leaving the panel is seen.
    SetMouseCapture();
  }
}

void CPanelSprite::OnLButtonDown(Point pt, MouseEvent& event) {
  // Refreshes the hover first, since the press is taken from m_nHover and the pointer may not have
  // moved since the last button release reset it.
  OnMouseMove(pt, event);
  const int hover = m_nHover;
  if (!IsItem(hover)) return;
  // m_nLastPressed survives the release, which clears m_nPressed; the double-click handler depends
  // on it.
  m_nPressed = m_nLastPressed = hover;
  // A press start carries the item's address, while the end of a press posted by
  // OnLossMouseCapture carries 0. The address holds no reference, so it is good only while the
  // item lives.
  PostToParent(SPM_PANEL_ITEM_PRESS, m_rgItems[size_t(hover)]->nID,
               reinterpret_cast<long long>(m_rgItems[size_t(hover)].get()));
  SetRedrawFlag();
}

void CPanelSprite::OnLButtonUp(Point pt, MouseEvent&) {
  const int pressed = m_nPressed;
  // Cleared before the capture is released below, so that OnLossMouseCapture does not report a
  // press end on top of the click.
  m_nPressed = -1;
  const int hover = m_nHover;
  m_nHover = kNoHover;
  // A click counts only when the button comes up over the item it went down on.
  if (IsItem(pressed) && pressed == hover && AsMessageSprite(m_pParent)) {
    const _PANEL_ITEM_& item = *m_rgItems[size_t(pressed)];
    if (item.bEnabled && item.bVisible) {
      // Packs the position within the item, x in the low 16 bits and y above: (5, 3) becomes 5 + 3
      // * 65536 = 196613.
      const uint32_t at = uint32_t(pt.x - item.rect.x) + uint32_t(pt.y - item.rect.y) * 65536u;
      PostToParent(SPM_PANEL_ITEM_CLICKED, item.nID, at);
      m_pTopWnd->AddClickWave();
      ReleaseMouseCapture();
    }
  }
  SetRedrawFlag();
}

void CPanelSprite::OnLossMouseCapture() {
  if (m_nPressed >= 0) {
    const int hover = m_nHover;
    if (IsItem(hover)) PostToParent(SPM_PANEL_ITEM_PRESS, m_rgItems[size_t(hover)]->nID, 0);
  }
  m_nPressed = -1;
  m_nHover = kNoHover;
  SetRedrawFlag();
}

void CPanelSprite::OnLButtonDbClk(Point, MouseEvent&) {
  if (IsItem(m_nLastPressed)) PostToParent(SPM_PANEL_ITEM_DBLCLK, m_rgItems[size_t(m_nLastPressed)]->nID, 0);
}

bool CPanelSprite::OnSetCursor(Point pt) {
  const int i = PointIn(pt) ? ItemAt(pt) : -1;
  if (IsItem(i) && m_rgItems[size_t(i)]->bEnabled && m_rgItems[size_t(i)]->type != ITEM_LABEL) {
    m_pTopWnd->SetCursorKind(CursorKind::Hand);
    return true;
  }
  return CMessageSprite::OnSetCursor(pt);
}

bool CPanelSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_SHOW_TIP) {
    // wParam is the index in the list, not the item's id, so it is checked against the current
    // list before use.
    const int i = int(pMes->wParam);
    // The pointer may have moved on while the message waited.
    if (IsItem(i) && i == m_nHover && i != m_nPressed) {
      const _PANEL_ITEM_& item = *m_rgItems[size_t(i)];
      const Point corner = ClientToTop(Point(item.rect.GetRight(), item.rect.GetBottom()));
      m_pTopWnd->ShowTipAt(corner.x, corner.y, item.szTip, false, false, false);
    }
    return true;
  }
  return CMessageSprite::ProcessMessage(pMes);
}

// ---- Tiles and text on buttons

bool CMetroPanel::AddMetroItem(unsigned int id, Rect rect, uint8_t type, const CTarnholtImage8* icon,
                               const wchar_t* tip) {
  // The item goes in without a picture, and the finished tile is swapped in at the end.
  if (!AddItem(id, rect, type, nullptr, tip, nullptr)) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8 tile;
  // Below 3 pixels the tile, two smaller than the item each way, would have no area.
  if (res.m_listIcons.Size() <= kMetroTileIcon || rect.width < 3 || rect.height < 3 ||
      !tile.Create(uint32_t(rect.width - 2), uint32_t(rect.height - 2)) ||
      !res.ExpandImage(&tile, res.m_listIcons[kMetroTileIcon], 0, 0)) {
    return false;
  }
  if (icon && icon->m_pBuffer) {
    res.BlendImage(&tile, icon, (int(tile.m_nWidth) - int(icon->m_nWidth)) / 2,
                   (int(tile.m_nHeight) - int(icon->m_nHeight)) / 2, true);
  }
  CSpriteLock lock(this);
  // Relies on the item added above still being the last in the list.
  m_rgItems.back()->imgIcon.Swap(tile);
  SetRedrawFlag();
  return true;
}

bool toolPutTextOnButton(CTarnholtImage8* image, const wchar_t* text, int fontSize, Rect rect, CPixel8 colour,
                         int hAlign, int vAlign) {
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8 bitmap;
  if (!image || !res.StringToBitmap(text, &bitmap, nullptr, fontSize, std::max(rect.width, 1))) return false;
  const int tw = int(bitmap.m_nWidth), th = int(bitmap.m_nHeight);
  // Alignment values other than 0 and 1 are treated as right, and as bottom in the next line.
  const int x = hAlign == 0 ? rect.x : hAlign == 1 ? rect.x + (rect.width - tw) / 2 : rect.LastCol() - tw;
  const int y = vAlign == 0 ? rect.y : vAlign == 1 ? rect.y + (rect.height - th) / 2 : rect.LastRow() - th;
  res.BlendText(image, &bitmap, x, y, colour, rect);
  return true;
}
