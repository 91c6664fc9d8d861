// The window-wide services beside input routing: the keyboard focus with its marker and the
// Tab order, hotkeys, the popup stack, context menus and the native menu mirror's commands,
// the tooltip and the busy state. All of it runs on the user-interface thread.
#include <algorithm>

#include <wx/defs.h>

#include "JobWatch.h"
#include "MemIDList.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"
#include "WindowSprites.h"

namespace {
// The focus marker's opacities: after Tab, after a click, over a popup.
constexpr int kFocusKeyboardAlpha = 255;
constexpr int kFocusClickAlpha = 32;
constexpr int kFocusPopupAlpha = 0;
// A marker this close to the canvas bottom tells the point above it, where a hint still fits.
constexpr int kFocusBottomMargin = 30;
constexpr int kFocusHintRise = 40;
// Help is asked for with Alt+H, the layout with Ctrl+Shift+F12.
constexpr int kHelpKey = 'H';
constexpr int kLayoutKey = WXK_F12;
}  // namespace

Size CRenderWindow::GetClientLogicalSize() const {
  wxCriticalSectionLocker lock(m_csSize);
  return Size(int(m_sizeClient.width / m_dDPI), int(m_sizeClient.height / m_dDPI));
}

// ---- Focus

CMessageSprite* CRenderWindow::Focus(CMessageSprite* sprite, bool keyboard) {
  CMessageSprite* const old = m_pFocus;
  if (sprite == old) return old;
  m_pFocus = sprite;
  if (old) {
    {
      CSpriteLock lock(old);
      old->SetRedrawFlag();
    }
    old->PostMessage(SPM_FOCUS, 0, 0, sprite);
  }
  if (sprite) {
    {
      CSpriteLock lock(sprite);
      sprite->SetRedrawFlag();
    }
    sprite->PostMessage(SPM_FOCUS, 1, 0, sprite);
  }
  MoveFocusRect(keyboard);
  return old;
}

void CRenderWindow::MoveFocusRect(bool keyboard) {
  CSprite* const marker = m_pFocusIndicate.get();
  if (!marker) return;
  auto* const withTarget = dynamic_cast<CSFocusIndicateBase*>(marker);
  // The render thread composes the marker and reads its target.
  CRenderLock lock(this);
  if (!m_pFocus) {
    if (marker->IsVisible(false)) marker->ShowSprite(false);
    if (withTarget) withTarget->m_pTarget = nullptr;
    return;
  }
  Rect r = m_pFocus->GetFocusRectangle();
  if (r.width == 0) r = m_pFocus->ClientToTop(Rect(0, 0, m_pFocus->m_rectInParent.width, m_pFocus->m_rectInParent.height));
  marker->MoveSprite(r);
  if (r.GetBottom() < GetClientLogicalSize().height - kFocusBottomMargin) {
    MoveFocusPos(Point(r.GetLeft(), r.GetBottom()));
  } else {
    MoveFocusPos(Point(r.GetLeft(), r.GetBottom() - kFocusHintRise));
  }
  if (m_pFocus->ShowFocus()) {
    if (keyboard) {
      marker->m_nAlpha = kFocusKeyboardAlpha;
    } else {
      marker->m_nAlpha = (m_pFocus->m_nClassID & SPRITE_KIND_POPUP) ? kFocusPopupAlpha : kFocusClickAlpha;
    }
    if (!marker->IsVisible(false)) marker->ShowSprite(true);
  } else if (marker->IsVisible(false)) {
    marker->ShowSprite(false);
  }
  if (withTarget) withTarget->m_pTarget = m_pFocus;
}

void CRenderWindow::MoveFocusPos(Point) {}

void CRenderWindow::NextFocus(bool backward) {
  std::vector<CMessageSprite*> table;
  {
    CRenderLock lock(this);
    if (!m_rgPopup.empty()) {
      m_rgPopup.back()->BuildFocusTable(&table);
    } else {
      for (CSprite* top : m_rgTopSprite) {
        if (!g_MemID.IsMemValid(static_cast<const void*>(top)) || top->m_bRemoved) continue;
        CMessageSprite* const interactive = AsMessageSprite(top);
        if (interactive && interactive->IsVisible(true) && interactive->AcceptFocus()) table.push_back(interactive);
        top->BuildFocusTable(&table);
      }
    }
  }
  if (table.empty()) return;
  const auto found = m_pFocus ? std::find(table.begin(), table.end(), m_pFocus) : table.end();
  size_t next;
  if (found == table.end()) {
    next = backward ? table.size() - 1 : 0;
  } else {
    const size_t i = size_t(found - table.begin());
    next = backward ? (i == 0 ? table.size() - 1 : i - 1) : (i + 1) % table.size();
  }
  Focus(table[next], true);
}

// ---- Hotkeys

std::vector<const CMessageSprite*> CRenderWindow::CheckHotkey(KeyEvent& event, bool down) {
  // Once per press: the key-up of the same press asks for nothing.
  if (down && event.AltDown() && event.keyCode == kHelpKey) RequestHelp();
  if (down && event.ControlDown() && event.ShiftDown() && event.keyCode == kLayoutKey) WriteLayoutToLog();
  std::vector<const CMessageSprite*> served;
  // A hotkey's handler may register or drop hotkeys, or end sprites, which drops theirs.
  for (const _REG_HOT_KEY_ record : std::vector<_REG_HOT_KEY_>(m_rgHotkey)) {
    if (std::find(m_rgHotkey.begin(), m_rgHotkey.end(), record) == m_rgHotkey.end()) continue;
    CMessageSprite* const sprite = record.pSprite;
    if (record.nKeyCode != unsigned(event.keyCode) || record.bShift != event.ShiftDown() ||
        record.bCtrl != event.ControlDown() || record.bAlt != event.AltDown()) {
      continue;
    }
    if (!sprite->IsVisible(true) || !sprite->AcceptFocus()) continue;
    if (!m_rgPopup.empty() && !BelongToPopup(sprite)) continue;
    served.push_back(sprite);
    if (down) {
      sprite->OnKeyDown(event);
    } else {
      sprite->OnKeyUp(event);
    }
  }
  return served;
}

// ---- Popups and menus

void CRenderWindow::Popup(CPopupSprite* popup) {
  TARNHOLT_ASSERT(popup);
  if (!popup) return;
  {
    CRenderLock lock(this);
    if (std::find(m_rgTopSprite.begin(), m_rgTopSprite.end(), popup) != m_rgTopSprite.end()) {
      // Removed but not yet dropped by a frame: it is shown again.
      popup->m_bRemoved = false;
    } else {
      m_rgTopSprite.push_back(popup);
    }
    // A popup shown again also comes back on top of the stack, or it would be shown without
    // taking the input.
    std::erase(m_rgPopup, popup);
    m_rgPopup.push_back(popup);
  }
  popup->ShowMe();
  Focus(popup, false);
  DropMouseCaptures();
}

void CRenderWindow::RemovePopup(CPopupSprite* popup) {
  TARNHOLT_ASSERT(popup);
  if (!popup) return;
  std::erase(m_rgPopup, popup);
  Focus(m_rgPopup.empty() ? nullptr : m_rgPopup.back(), false);
  DropMouseCaptures();
  RemoveMe(popup);
  if (m_rgPopup.empty() && m_pDialogBaseLayer && m_pDialogBaseLayer->IsVisible(false)) {
    m_pDialogBaseLayer->ShowSprite(false);
  }
}

bool CRenderWindow::BelongToPopup(CSprite* sprite) const {
  if (m_rgPopup.empty() || !sprite) return false;
  const CSprite* const top = m_rgPopup.back();
  for (const CSprite* s = sprite; s; s = s->GetParent()) {
    if (s == top) return true;
  }
  return false;
}

void CRenderWindow::PopupMenu(CSMenuBase* menu, Point at, bool down, bool right, CMessageSprite* owner) {
  TARNHOLT_ASSERT(menu);
  if (!menu) return;
  HideTip();
  menu->m_pOwner = owner;
  if (!menu->PrepareItems()) return;
  const int w = menu->m_nMenuWidth, h = menu->m_nMenuHeight;
  const Size canvas = GetClientLogicalSize();
  // The preferred direction holds unless the menu does not fit that way; downward also needs
  // more room above than below before it turns.
  const bool upward = down ? canvas.height - at.y < h && at.y > canvas.height - at.y : at.y >= h;
  const bool leftward = right ? canvas.width - at.x < w : at.x >= w;
  menu->m_nAnchorY = at.y;
  menu->m_bUpward = upward;
  menu->m_bLeftward = leftward;
  {
    CRenderLock lock(this);
    // The sprite spans the whole height; the menu places its items from the anchor itself.
    menu->MoveSprite(leftward ? at.x - w : at.x, 0, w, canvas.height);
  }
  Popup(menu);
}

bool CRenderWindow::AppendToMenuBar(CSMenuBase*, const std::wstring&, CMessageSprite*) { return true; }

void CRenderWindow::AddNativeMenuItem(int itemId, CSMenuBase* menu, unsigned int command) {
  TARNHOLT_ASSERT(menu);
  if (!menu) return;
  // The newest conversion holds the id: a page's menu replaces the one before it.
  m_rgNativeMenuItem[itemId] = NATIVE_MENU_ITEM{menu, menu->m_nMemID, command};
}

wxMenu* CRenderWindow::BuildNativeMenu(const NATIVE_MENU&) { return nullptr; }

void CRenderWindow::OnHelpMenuProcess(int itemId) {
  const auto it = m_rgNativeMenuItem.find(itemId);
  if (it == m_rgNativeMenuItem.end()) return;
  const NATIVE_MENU_ITEM item = it->second;
  if (!g_MemID.IsMemValid(item.nMenuMemID)) {
    m_rgNativeMenuItem.erase(it);
    return;
  }
  const int index = item.pMenu->FindItem(nullptr, item.nCommand);
  if (index >= 0) item.pMenu->OnClick(index);
}

bool CRenderWindow::OnUpdateMenu(UpdateMenuEvent& event) {
  // Asked outside the render lock; the copy is checked sprite by sprite.
  for (CSprite* top : GetTopSprites()) {
    if (!g_MemID.IsMemValid(static_cast<const void*>(top))) continue;
    CMessageSprite* const interactive = AsMessageSprite(top);
    if (interactive && interactive->OnUpdateMenu(event)) return true;
  }
  return false;
}

void CRenderWindow::OnMenuBarPopup(MenuEvent& event) {
  if (!m_rgMouseCapture.empty()) {
    for (CMessageSprite* sprite : std::vector<CMessageSprite*>(m_rgMouseCapture)) {
      if (g_MemID.IsMemValid(static_cast<const void*>(sprite))) sprite->OnMenuBarPopup(event);
    }
    return;
  }
  if (CMessageSprite* hit = GetSpriteUnderCursor(CT(GetPointerPosition()))) hit->OnMenuBarPopup(event);
}

// ---- The tooltip and the busy state

void CRenderWindow::ShowTipAt(int x, int y, const wchar_t* text, bool pointer, bool opaque, bool left) {
  auto* const tip = dynamic_cast<CSTipBase*>(m_pTip.get());
  if (!tip) return;
  if (tip->IsVisible(false)) HideTip();
  if (!tip->CreateFromText(text ? text : L"", pointer)) return;
  const Size textSize = tip->GetTextSize();
  const int w = textSize.width + 8;
  // The balloon's pointer sticks out to the left and below.
  const int h = textSize.height + (pointer ? 14 : 8);
  if (pointer) x -= 13;
  if (left) x -= w;
  tip->m_bOpaque = opaque;
  PlaceTip(tip, x, y, w, h);
}

void CRenderWindow::ShowTipAt(int x, int y, CTarnholtImage8* image) {
  auto* const tip = dynamic_cast<CSTipBase*>(m_pTip.get());
  TARNHOLT_ASSERT(image);
  if (!tip || !image) return;
  if (tip->IsVisible(false)) HideTip();
  if (!tip->CreateFromImage(image)) return;
  tip->m_bOpaque = false;
  PlaceTip(tip, x, y, int(image->m_nWidth), int(image->m_nHeight));
}

void CRenderWindow::PlaceTip(CSprite* tip, int x, int y, int w, int h) {
  const Size client = GetClientLogicalSize();
  if (x + w > client.width) x = client.width - w;
  if (y + h > client.height) y = client.height - h;
  CRenderLock lock(this);
  tip->MoveSprite(x, y, w, h);
  tip->ShowSprite(true);
}

void CRenderWindow::HideTip() {
  if (m_pTip && m_pTip->IsVisible(false)) m_pTip->ShowSprite(false);
}

void CRenderWindow::CheckTipDistance(Point pointer) {
  if (!m_pTip || !m_pTip->IsVisible(false)) return;
  const Rect& tip = m_pTip->m_rectInParent;
  const int a = tip.width + 100;
  const Rect near(pointer.x - a, pointer.y - 200, 2 * a, 400);
  if (!near.Contains(RectCenterPoint(tip))) HideTip();
}

void CRenderWindow::BeginWaitCursor(Rect rect) {
  if (rect.width == 0) {
    const Size canvas = GetClientLogicalSize();
    const int a = canvas.height / 10;
    rect = Rect((canvas.width - 2 * a) / 2, (canvas.height - 2 * a) / 2, 2 * a, 2 * a);
  }
  WAIT_LEVEL& level = m_rgWaitLevels.back();
  level.rect = rect;
  if (m_pProgress) {
    CRenderLock lock(this);
    m_pProgress->MoveSprite(rect);
  }
  if (++level.nOwners == 1) ShowWaitCursor(true);
  g_JobWatch.Moved();
}

void CRenderWindow::EndWaitCursor() {
  g_JobWatch.Moved();
  WAIT_LEVEL& level = m_rgWaitLevels.back();
  if (level.nOwners > 0) {
    if (--level.nOwners == 0) ShowWaitCursor(false);
    return;
  }
  // Work begun before the open modal boxes ended under them: its ring is already stepped aside.
  for (auto it = m_rgWaitLevels.rbegin(); it != m_rgWaitLevels.rend(); ++it) {
    if (it->nOwners > 0) {
      --it->nOwners;
      return;
    }
  }
}

void CRenderWindow::SuspendWaitCursor() {
  if (IsWaitCursorShown()) ShowWaitCursor(false);
  m_rgWaitLevels.emplace_back();
}

void CRenderWindow::ResumeWaitCursor() {
  if (m_rgWaitLevels.size() < 2) return;
  const WAIT_LEVEL inner = m_rgWaitLevels.back();
  m_rgWaitLevels.pop_back();
  WAIT_LEVEL& level = m_rgWaitLevels.back();
  // Work begun under the box and still going is the outer level's now, at its place.
  if (inner.nOwners > 0) level.rect = inner.rect;
  const bool shownInside = inner.nOwners > 0;
  level.nOwners += inner.nOwners;
  if (level.nOwners == 0) {
    if (shownInside) ShowWaitCursor(false);
    return;
  }
  if (m_pProgress) {
    CRenderLock lock(this);
    m_pProgress->MoveSprite(level.rect);
  }
  if (!shownInside) ShowWaitCursor(true);
}

void CRenderWindow::ShowWaitCursor(bool show) {
  g_JobWatch.Moved();
  if (m_pProgress) m_pProgress->ShowSprite(show);
  SetToolkitBusy(show);
}
