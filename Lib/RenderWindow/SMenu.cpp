// The menu's items, measures, placement, scrolling, drawing and animation.
#include "SMenu.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {
// Posted by the render thread to the menu itself: the highlight has settled on an item with a
// tip, wParam the item; the tip is shown on the user-interface thread.
constexpr unsigned int SPM_MENU_SHOW_TIP = 20110;
// Cells of the shared cell list.
constexpr int kArrowCell = 16, kCheckCell = 17;
// A menu whose right edge comes this close to the window's shows its tips on the left.
constexpr int kTipRoom = 200;

CPixel8 Skin(int index) { return g_App.m_Skin.m_Palette[index]; }

uint8_t Grey(int index) { return uint8_t(Skin(index).GetGray2()); }
}  // namespace

CSMenu::CSMenu() = default;

CSMenu::~CSMenu() {
  // The caller owns the menus on both sides of a link, and either may go first.
  if (m_pParentMenu) {
    // Free follows the pSubMenu links, so a submenu that goes first must clear every link to
    // itself here, or the parent would later call into a destroyed object.
    for (auto& item : m_pParentMenu->m_rgpItems) {
      if (item->pSubMenu == this) item->pSubMenu = nullptr;
    }
    if (m_pParentMenu->m_pSubMenu == this) m_pParentMenu->m_pSubMenu = nullptr;
  }
  for (auto& item : m_rgpItems) {
    // A submenu that has since been linked to another parent keeps that link.
    if (item->pSubMenu && item->pSubMenu->m_pParentMenu == this) item->pSubMenu->m_pParentMenu = nullptr;
  }
  CSMenu::Free(true);
}

// ---- Items

bool CSMenu::AddMenuItem(const wchar_t* key, unsigned int id, const wchar_t* text, const wchar_t* iconFile,
                         const wchar_t* hotkey, CSMenu* sub, wxItemKind kind) {
  CTarnholtImage8 icon;
  // Without an icon file the image stays empty, and AddMenuItemI then adds the item without an
  // icon.
  if (iconFile && iconFile[0] && !g_App.m_ImageRes.LoadIcon(iconFile, &icon)) return false;
  return AddMenuItemI(key, id, text, &icon, hotkey, sub, kind);
}

bool CSMenu::AddMenuItemI(const wchar_t* key, unsigned int id, const wchar_t* text, const CTarnholtImage8* icon,
                          const wchar_t* hotkey, CSMenu* sub, wxItemKind kind) {
  TARNHOLT_ASSERT(icon);
  const bool hasKey = key && key[0];
  auto item = std::make_unique<SPRITE_MENU_ITEM>();
  if (hasKey) sscpy(item->szKey, std::size(item->szKey), key);
  item->nID = id;
  if (!hasKey && id == 0) {
    item->nKind = wxITEM_SEPARATOR;
    item->nItemHeight = kSeparatorHeight;
  } else {
    // The first of two items with one key or id stays; the new one is dropped.
    if (FindItem(hasKey ? key : nullptr, id) >= 0) return false;
    TARNHOLT_ASSERT(text);
    item->nKind = kind;
    sscpy(item->szText, std::size(item->szText), text ? text : L"");
    if (icon && icon->m_pBuffer && !item->bmpIcon.DuplicateFrom(icon)) return false;
    sscpy(item->szHotkey, std::size(item->szHotkey), hotkey);
    item->nItemHeight = kItemHeight;
    item->pSubMenu = sub;
    // The back link is what lets the submenu's destructor find and clear this item's pointer.
    if (sub) sub->m_pParentMenu = this;
  }
  // The item is complete and every failure has returned by now, so the render thread can only see
  // finished items and the lock is held just for the insertion.
  CSpriteLock lock(this);
  m_rgpItems.push_back(std::move(item));
  return true;
}

// Returns the first item in list order that matches either way, so an earlier match by id wins
// over a later match by key. Keys compare case-sensitively, and id 0 matches nothing because
// separators and items without a command carry it.
int CSMenu::FindItem(const wchar_t* key, unsigned int id) {
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    const SPRITE_MENU_ITEM& item = *m_rgpItems[i];
    if (key && std::wcscmp(item.szKey, key) == 0) return int(i);
    if (id != 0 && item.nID == id) return int(i);
  }
  return -1;
}

SPRITE_MENU_ITEM* CSMenu::GetItem(int index) const {
  return index >= 0 && size_t(index) < m_rgpItems.size() ? m_rgpItems[size_t(index)].get() : nullptr;
}

// The pointer leads into the item itself, so it is good only until Free clears the items.
const wchar_t* CSMenu::GetItemText(unsigned int id) const {
  for (const auto& item : m_rgpItems) {
    if (item->nID == id) return item->szText;
  }
  return nullptr;
}

// Only the first item with the id changes; an unknown id changes nothing.
void CSMenu::EnableItem(unsigned int id, bool enable) {
  CSpriteLock lock(this);
  for (auto& item : m_rgpItems) {
    if (item->nID == id) {
      item->bEnabled = enable;
      return;
    }
  }
}

void CSMenu::CheckItem(unsigned int id, bool check) {
  CSpriteLock lock(this);
  for (auto& item : m_rgpItems) {
    if (item->nID == id) {
      item->bChecked = check;
      return;
    }
  }
}

void CSMenu::ClearCheck() {
  CSpriteLock lock(this);
  for (auto& item : m_rgpItems) item->bChecked = false;
}

void CSMenu::SetItemTip(unsigned int id, const wchar_t* tip) {
  for (auto& item : m_rgpItems) {
    if (item->nID == id) {
      sscpy(item->szTip, std::size(item->szTip), tip);
      return;
    }
  }
}

const wchar_t* CSMenu::GetTempEndString(const wchar_t* key, wchar_t c) {
  static wchar_t s_szEnd[64];
  const wchar_t* const text = Str(key);
  // A space returns the table's text directly and leaves the static buffer as it was. Otherwise a
  // text "Ctrl" with c 'S' gives "Ctrl+S".
  if (c == L' ') return text;
  std::swprintf(s_szEnd, std::size(s_szEnd), L"%ls+%lc", text, wint_t(c));
  return s_szEnd;
}

// ---- Measures and placement

bool CSMenu::PrepareItems() {
  // The measures are taken once and reused until Free resets the flag.
  if (m_bPrepared) return true;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The height starts with one pixel above and one below the items; GetItemPos adds the upper one.
  int width = 0, height = 2, iconWidth = 20;
  for (auto& item : m_rgpItems) {
    CTarnholtImage8 text, end;
    // Bitmaps made by an earlier call are kept, so a call after a failure renders only what is
    // still absent.
    if (item->szText[0] && !item->bmpText.m_pBuffer &&
        !res.StringToBitmap(item->szText, &text, nullptr, 0, 0, nullptr, true)) {
      return false;
    }
    if (item->szHotkey[0] && !item->bmpEnd.m_pBuffer &&
        !res.StringToBitmap(item->szHotkey, &end, nullptr, 0, 0, nullptr, true)) {
      return false;
    }
    // The arrow shares bmpEnd with the shortcut text and replaces it, so an item with a submenu
    // shows no shortcut.
    if (item->pSubMenu && res.m_listIcons.Size() > kArrowCell) end.DuplicateFrom(res.m_listIcons[kArrowCell]);
    {
      // Text is rendered outside the lock and only swapped in under it, which keeps the render
      // thread's wait short.
      CSpriteLock lock(this);
      if (text.m_pBuffer) item->bmpText.Swap(text);
      if (end.m_pBuffer) item->bmpEnd.Swap(end);
    }
    // A text 80 wide with a shortcut 40 wide needs 80 + 13 + 40 + 50 = 183, and 188 with the
    // margin added below; a 20 pixel icon column then makes the menu 208 wide.
    int content = item->bmpText.m_pBuffer ? int(item->bmpText.m_nWidth) + 13 : 5;
    if (item->bmpEnd.m_pBuffer) content += int(item->bmpEnd.m_nWidth) + 50;
    // The comparison is with the padded column: an icon 32 wide makes it 40, and a later one 36
    // wide changes nothing.
    if (int(item->bmpIcon.m_nWidth) > iconWidth) iconWidth = int(item->bmpIcon.m_nWidth) + 8;
    width = std::max(width, content + 5);
    height += item->nItemHeight;
  }
  if (m_szTitle[0]) {
    CTarnholtImage8 title;
    if (!res.StringToBitmap(m_szTitle, &title, nullptr, 0, 0, nullptr, true)) return false;
    m_bmpTitle.Swap(title);
    height += 20;
  }
  m_nIconWidth = iconWidth;
  m_nMenuWidth = width + iconWidth;
  m_nMenuHeight = height;
  m_bPrepared = true;
  return true;
}

// The result may lie outside the band or be negative once scrolled. With the band's top at 100, no
// scrolling and rows of 20, item 2 starts at 100 + 1 + 40 = 141.
int CSMenu::GetItemPos(int index) const {
  TARNHOLT_ASSERT(index >= 0);
  if (index < 0 || size_t(index) >= m_rgpItems.size()) return -100;
  int y = m_rcShow.GetTop() + 1 - m_nScrollOffset;
  for (int i = 0; i < index; ++i) y += m_rgpItems[size_t(i)]->nItemHeight;
  return y;
}

// Needs the measures from PrepareItems and the anchor and direction already set. It lays out the
// band, resets the highlight and starts the opening phase, which RenderBaseLayer then plays.
void CSMenu::ShowMe() {
  {
    CSpriteLock lock(this);
    m_nAlpha = 64;
    m_bRemoved = false;
    m_nTagTop = m_nTagTopShow = -100;
    m_nTagHeight = m_nTagHeightShow = 20;
    m_Animation.nType = kOpening;
    m_bEnable = true;
    const int w = m_rectInParent.width, h = m_rectInParent.height;
    int top, bottom;
    if (!m_bUpward) {
      top = m_nAnchorY;
      // The band stops 20 pixels above the sprite's bottom. With the anchor at 100, a menu 500
      // high and a sprite 400 high, it runs from 100 to 380 and the rest is reached by scrolling.
      bottom = std::min(m_nAnchorY + m_nMenuHeight + 2, h - 20);
      m_nScrollOffset = 0;
    } else {
      // Taller than the room above: the band starts below the window's top and shows the
      // lower part of the list, nearest the anchor.
      top = m_nAnchorY - m_nMenuHeight;
      // With the anchor at 300 and a menu 400 high, top is -100, so the offset is 120 and the band
      // runs from 20 to 300: 120 + 280 = 400 puts the list's end at the anchor.
      m_nScrollOffset = top < 20 ? 20 - top : 0;
      top = std::max(top, 20);
      bottom = m_nAnchorY;
    }
    m_rcShow = Rect(0, top, w, std::max(0, bottom - top));
    // Items start at a multiple of their distance from the anchor and fly in from there: one that
    // belongs 50 below it starts 200 below. Long lists use the smaller factor, as their last items
    // are already far away.
    const int spread = m_rgpItems.size() > 10 ? 2 : 4;
    for (size_t i = 0; i < m_rgpItems.size(); ++i) {
      SPRITE_MENU_ITEM& item = *m_rgpItems[i];
      // GetItemPos reads m_rcShow and m_nScrollOffset, so both must be final before this loop.
      item.nY = GetItemPos(int(i));
      item.nAnimY = m_nAnchorY + (item.nY - m_nAnchorY) * spread;
    }
    m_ScrollBar.MoveSprite(m_rcShow.GetRight() - 18, m_rcShow.GetTop() + 1, CSScrollBar::kThickness,
                           std::max(0, m_rcShow.height - 2));
  }
  UpdateScrollBar();
  ShowSprite(true);
}

// Must follow each change of the band or the offset: besides the bar it refreshes every nY, which
// the tip's position and the animation's targets are taken from.
void CSMenu::UpdateScrollBar() {
  CSpriteLock lock(this);
  const bool needed = m_rcShow.height < m_nMenuHeight;
  if (needed != m_ScrollBar.IsVisible(false)) m_ScrollBar.ShowSprite(needed);
  m_ScrollBar.UpdateScrollBar(m_nScrollOffset, 0, m_nMenuHeight, m_rcShow.height);
  for (size_t i = 0; i < m_rgpItems.size(); ++i) m_rgpItems[i]->nY = GetItemPos(int(i));
}

// The offset is stored as given, so the caller has to keep it in range.
void CSMenu::ScrollTo(int offset) {
  {
    CSpriteLock lock(this);
    m_nScrollOffset = offset;
    m_bRedraw = true;
  }
  UpdateScrollBar();
}

void CSMenu::OnMouseWheel(Point, short delta) {
  // The floor of 0 matters when the menu is shorter than its band, because std::clamp needs a
  // lower bound that does not exceed the upper one.
  const int most = std::max(0, m_nMenuHeight - m_rcShow.height);
  ScrollTo(std::clamp(m_nScrollOffset + (delta <= 0 ? 20 : -20), 0, most));
}

// ---- The sprite

bool CSMenu::OnCreate() {
  if (!m_ScrollBar.Create(this, nullptr, 1, Rect(0, 0, CSScrollBar::kThickness, 100), 2)) return false;
  // Stays hidden until UpdateScrollBar finds the band shorter than the items.
  m_ScrollBar.ShowSprite(false);
  m_rgpChild.push_back(&m_ScrollBar);
  return true;
}

void CSMenu::Free(bool bFlag) {
  // The submenus are reached through the items, so this has to run before the items are cleared.
  // They get false, which empties them but keeps their sprites.
  for (auto& item : m_rgpItems) {
    if (item->pSubMenu) item->pSubMenu->Free(false);
  }
  {
    CSpriteLock lock(this);
    m_rgpItems.clear();
    m_Animation.nType = kIdle;
    m_bPrepared = false;
    m_nTagItem = -1;
    m_nClickedItem = -1;
  }
  if (bFlag) CSMenuBase::Free(bFlag);
}

bool CSMenu::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return false;
  switch (pMes->nMsg) {
    case SPM_MENU_END:
      // EndPhase sends 1 after a click and 0 after a cancel. The closing animation has already
      // played by then, so both calls ask for none.
      if (pMes->wParam == 1) {
        EndMenuOnClick(0, false);
      } else {
        CancelMenu(false);
      }
      break;
    case SPM_MENU_SHOW_TIP:
      ShowTagTip(int(pMes->wParam));
      break;
    case SPM_SCROLL_REPEAT_DEC:
      if (m_nScrollOffset > 0) ScrollTo(std::max(0, m_nScrollOffset - 4));
      break;
    case SPM_SCROLL_REPEAT_INC:
      if (m_nScrollOffset < m_nMenuHeight - m_rcShow.height - 2) ScrollTo(m_nScrollOffset + 4);
      break;
    case SPM_SCROLL_CHANGED:
      ScrollTo(m_ScrollBar.GetPos());
      break;
    default:
      break;
  }
  // Messages handled above go on to the base class as well.
  return CSMenuBase::ProcessMessage(pMes);
}

void CSMenu::ShowTagTip(int index) {
  // The highlight may have moved on while the message waited.
  const SPRITE_MENU_ITEM* const item = GetItem(index);
  if (!item || index != m_nTagItem || !item->szTip[0] || !m_pTopWnd || !IsVisible(false)) return;
  const Rect menu = ClientToTop(Rect(0, 0, m_rectInParent.width, m_rectInParent.height));
  // In a window 1000 wide, a menu whose right edge is at 850 is past 800 and shows its tip on the
  // left.
  const bool left = menu.GetRight() > m_pTopWnd->GetClientLogicalSize().width - kTipRoom;
  m_pTopWnd->ShowTipAt(left ? menu.GetLeft() : menu.GetRight(), menu.GetTop() + item->nY, item->szTip, false, false,
                       left);
}

// ---- Drawing (render thread, under the sprite lock)

bool CSMenu::RenderBaseLayer(unsigned int tick) {
  if (m_Animation.nType != kIdle) {
    DrawAnimation(tick);
    // When the phase ends within this call, control falls through and the settled menu is drawn in
    // the same frame, since EndPhase asks for a redraw.
    if (m_Animation.nType != kIdle) return true;
  }
  if (!m_bVisible) return true;
  if (m_nTagTopShow != m_nTagTop || m_nTagHeightShow != m_nTagHeight) {
    // The band covers two thirds of the remaining way each frame: from 0 towards 60 it goes 40,
    // 53, 57, 60.
    m_nTagTopShow = (m_nTagTopShow + 2 * m_nTagTop) / 3;
    // The snap is needed because integer division stalls just short of the target: (59 + 2 * 60) /
    // 3 is 59 again.
    if (std::abs(m_nTagTopShow - m_nTagTop) < 3) m_nTagTopShow = m_nTagTop;
    m_nTagHeightShow = (m_nTagHeightShow + 2 * m_nTagHeight) / 3;
    if (std::abs(m_nTagHeightShow - m_nTagHeight) < 3) m_nTagHeightShow = m_nTagHeight;
    m_bRedraw = true;
    const SPRITE_MENU_ITEM* const tagged = GetItem(m_nTagItem);
    // True only in the frame in which the band arrives, as the outer condition fails from then on;
    // so the tip is asked for once per move. The test against 0 rules out the -100 of a menu
    // without a highlight.
    if (m_nTagTopShow == m_nTagTop && m_nTagHeightShow == m_nTagHeight && m_nTagTop >= 0 && tagged &&
        tagged->szTip[0]) {
      PostMessage(SPM_MENU_SHOW_TIP, unsigned(m_nTagItem), 0, this);
    }
  }
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  // The clamps keep bottom from falling below top and both within the canvas, since the fills
  // below turn them into pointers.
  const int top = std::clamp(m_rcShow.GetTop(), 0, h), bottom = std::clamp(m_rcShow.GetBottom(), top, h);
  std::fill(m_BmpBase.m_pBuffer, m_BmpBase.GetBuffer(0, uint32_t(top)), CPixel8());
  std::fill(m_BmpBase.GetBuffer(0, uint32_t(bottom)), m_BmpBase.m_pBuffer + m_BmpBase.m_nTotalPixel, CPixel8());
  // Opaque: nothing of the photo or the thumbnails behind reads through the items' texts.
  PaintBackground(top, bottom, 255);
  for (size_t i = 0; i < m_rgpItems.size(); ++i) DrawItem(m_rgpItems[i].get(), GetItemPos(int(i)), false, 255, true);
  const CPixel8 accent = Skin(CTarnholtSkin::kAccent);
  // Without a highlight the band sits at -100, so y1 is negative and the loop does not run.
  const int y0 = std::max(m_nTagTopShow, 0), y1 = std::min(m_nTagTopShow + m_nTagHeightShow, h);
  for (int y = y0; y < y1; ++y) {
    CPixel8* p = m_BmpBase.GetBuffer(1, uint32_t(y));
    for (int x = 1; x < w - 1; ++x, ++p) {
      // The accent is averaged in after the items are drawn, so it tints the row without hiding
      // its text.
      p->r = uint8_t((p->r + accent.r) / 2);
      p->g = uint8_t((p->g + accent.g) / 2);
      p->b = uint8_t((p->b + accent.b) / 2);
    }
  }
  UpdateRectangle(Rect(), true);
  return true;
}

// Overwrites the rows, alpha included, so it must run before anything is drawn on them. The caller
// keeps y0 and y1 within the canvas.
void CSMenu::PaintBackground(int y0, int y1, int alpha) {
  const int w = int(m_BmpBase.m_nWidth);
  const uint8_t column = Grey(1), rest = Grey(0);
  for (int y = y0; y < y1; ++y) {
    CPixel8* p = m_BmpBase.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x, ++p) {
      const uint8_t g = x < m_nIconWidth ? column : rest;
      *p = CPixel8(g, g, g, uint8_t(alpha));
    }
  }
}

void CSMenu::DrawItem(SPRITE_MENU_ITEM* item, int y, bool animating, int alpha, bool clip) {
  CBasicImageResource& res = g_App.m_ImageRes;
  const int h = item->nItemHeight, w = int(m_BmpBase.m_nWidth), canvasH = int(m_BmpBase.m_nHeight);
  // Moving rows are slightly translucent: 255 becomes 239, and the dimmed 64 becomes 60.
  const int rowAlpha = animating ? alpha * 240 / 256 : 255;
  if (!animating) {
    // Only rows wholly outside the band are skipped; one that is partly visible is drawn and cut
    // by area.
    if (y >= m_rcShow.GetBottom() || y + h <= m_rcShow.GetTop()) return;
  } else {
    // DrawAnimation clears the whole canvas, so each moving row brings its own strip of
    // background.
    PaintBackground(std::clamp(y, 0, canvasH), std::clamp(y + h, 0, canvasH), rowAlpha);
  }
  Rect area(0, 0, w, canvasH);
  if (clip) {
    area = m_rcShow;
    area.Deflate(1, 1);
  }
  if (item->IsSeparator()) {
    const int row = y + h / 2;
    // The pixels are written directly below, so the row has to be checked against the canvas
    // first.
    if (row < 0 || row >= canvasH) return;
    const uint8_t g = Grey(2);
    CPixel8* p = m_BmpBase.GetBuffer(0, uint32_t(row));
    // Every second pixel is set, which gives a dotted line.
    for (int x = 0; x < w; x += 2) p[x] = CPixel8(g, g, g, uint8_t(rowAlpha));
    return;
  }
  const CPixel8 ink = item->bEnabled ? Skin(5) : Skin(2);
  // The check mark takes the icon's place, so a checked item does not show its icon.
  if (item->bChecked && res.m_listIcons.Size() > kCheckCell) {
    const CTarnholtImage8* mark = res.m_listIcons[kCheckCell];
    // Centres the mark in the icon column: one 16 wide in a column of 20 starts at (20 - 16 - 2) /
    // 2 + 2 = 3.
    res.BlendText(&m_BmpBase, mark, (m_nIconWidth - int(mark->m_nWidth) - 2) / 2 + 2,
                  y + (h - int(mark->m_nHeight)) / 2, ink);
  } else if (item->bmpIcon.m_pBuffer) {
    const CTarnholtImage8& icon = item->bmpIcon;
    res.BlendImage(&m_BmpBase, &icon, (m_nIconWidth - int(icon.m_nWidth) - 2) / 2 + 2,
                   y + (h - int(icon.m_nHeight)) / 2, true, area, item->bEnabled ? 256 : 64);
  }
  if (item->bmpText.m_pBuffer) {
    res.BlendText(&m_BmpBase, &item->bmpText, m_nIconWidth + 8, y + (h - int(item->bmpText.m_nHeight)) / 2, ink, area);
  }
  if (item->bmpEnd.m_pBuffer) {
    TARNHOLT_ASSERT(int(item->bmpEnd.m_nWidth) <= w && int(item->bmpEnd.m_nHeight) <= h);
    res.BlendText(&m_BmpBase, &item->bmpEnd, w - int(item->bmpEnd.m_nWidth) - 4,
                  y + (h - int(item->bmpEnd.m_nHeight)) / 2, ink, area);
  }
}

int CSMenu::GetPhase() {
  CSpriteLock lock(this);
  return m_Animation.nType;
}

void CSMenu::EndPhase() {
  const int phase = m_Animation.nType;
  m_nAlpha = phase == kOpening ? 255 : 0;
  // Posted rather than called, because this runs on the render thread and the menu is closed on
  // the user-interface thread. The phase was copied at the top, so the message can still tell a
  // click from a cancel.
  if (phase != kOpening) PostMessage(SPM_MENU_END, phase == kClosingAfterClick ? 1 : 0, 0, nullptr);
  m_Animation.nType = kIdle;
  m_bRedraw = true;
}

void CSMenu::DrawAnimation(unsigned int) {
  const int phase = m_Animation.nType;
  const bool opening = phase == kOpening;
  // With animation switched off, a phase ends on its first frame and goes straight to its final
  // opacity.
  if (!g_bAnimation || (opening && m_nAlpha >= 255) || (!opening && m_nAlpha <= 0)) {
    EndPhase();
    return;
  }
  if (!m_BmpBase.m_pBuffer) return;
  std::fill(m_BmpBase.m_pBuffer, m_BmpBase.m_pBuffer + m_BmpBase.m_nTotalPixel, CPixel8());
  const int h = int(m_BmpBase.m_nHeight);
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    SPRITE_MENU_ITEM* const item = m_rgpItems[i].get();
    // Each frame covers two thirds of the distance, and the last 3 pixels are jumped: from 200
    // towards 50 the row goes 100, 66, 55, 51, 50.
    item->nAnimY = std::abs(item->nAnimY - item->nY) > 3 ? (2 * item->nY + item->nAnimY) / 3 : item->nY;
    if (item->nAnimY + item->nItemHeight <= 0 || item->nAnimY >= h) continue;
    // After a click the other items dim at once, so the chosen one stands out while the menu
    // fades.
    const int a = phase == kClosingAfterClick && int(i) != m_nClickedItem ? 64 : 255;
    DrawItem(item, item->nAnimY, true, a, false);
  }
  if (m_rgpItems.size() == 1) {
    m_nAlpha = opening ? 255 : 0;
  } else if (opening) {
    // Halves the distance to 255. From the 64 set by ShowMe it goes 159, 207, 231, and then 243,
    // which counts as 255; the next call ends the phase.
    m_nAlpha = (m_nAlpha + 255) / 2;
    if (m_nAlpha >= 240) m_nAlpha = 255;
  } else {
    // From 255 the menu fades through 191, 127 and 63 to 0, and the call after that ends the phase
    // and posts the message.
    m_nAlpha -= 64;
    if (m_nAlpha < 15) m_nAlpha = 0;
  }
  UpdateRectangle(Rect(), true);
}
