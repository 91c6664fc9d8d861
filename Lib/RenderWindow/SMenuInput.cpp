// The menu's behaviour: the highlight following the pointer and the keys, submenus opening
// and closing, a choice becoming the owner's command once the menu has faded, closing, presses
// outside the menu replayed to what lies under it, and the native mirror. User-interface
// thread; the phase and the positions set here are read by the render thread's animation.
#include <cstdlib>

#include <wx/defs.h>

#include "MemIDList.h"
#include "RenderWindow.h"
#include "SMenu.h"

#include <utility>

bool CSMenu::PointIn(Point pt) const {
  Rect band = m_rcShow;
  if (m_bCloseOnLeave) band.Inflate(kLeaveSlack, kLeaveSlack);
  return band.Contains(pt);
}

bool CSMenu::PtOnShowRange(Point pt) const {
  return PointIn(pt) && m_rcShow.GetTop() <= pt.y && pt.y <= m_rcShow.GetBottom();
}

int CSMenu::GetItemUnderPoint(Point pt) const {
  if (!PointIn(pt)) return -1;
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    const SPRITE_MENU_ITEM& item = *m_rgpItems[i];
    if (item.nY < pt.y && pt.y < item.nY + item.nItemHeight) return int(i);
  }
  return -1;
}

bool CSMenu::IsChoosable(int index) const {
  const SPRITE_MENU_ITEM* const item = GetItem(index);
  return item && item->bEnabled && !item->IsSeparator();
}

void CSMenu::SetTagPos(int index) {
  if (index == m_nTagItem) return;
  if (m_pTopWnd) m_pTopWnd->HideTip();
  SPRITE_MENU_ITEM* const item = GetItem(index);
  {
    // The render thread eases the band towards the target and tips the tagged item.
    CSpriteLock lock(this);
    m_nTagItem = item ? index : -1;
    if (!item) {
      m_nTagTop = -100;
      m_nTagHeight = 0;
      return;
    }
  }
  if (!item->pSubMenu) {
    // The item next to the one that opened the submenu keeps it: the pointer crosses it on
    // its way into the submenu.
    if (m_pSubMenu && std::abs(index - m_nSubMenuItem) > 1) {
      m_pSubMenu->HideMenu();
      m_pSubMenu = nullptr;
      m_nSubMenuItem = -1;
    }
  } else {
    if (m_pSubMenu) m_pSubMenu->HideMenu();
    m_pSubMenu = nullptr;
    if (m_pTopWnd) {
      m_pTopWnd->PopupMenu(item->pSubMenu, ClientToTop(Point(m_rectInParent.width + 1, item->nY)), true, true,
                           m_pOwner);
      m_pSubMenu = item->pSubMenu;
      m_nSubMenuItem = index;
    }
  }
  const int top = GetItemPos(index);
  CSpriteLock lock(this);
  if (top == m_nTagTop) return;
  if (IsChoosable(index)) {
    m_nTagTop = top;
    m_nTagHeight = item->nItemHeight;
  } else {
    // Nothing to choose here: the band shrinks to a line in the item's middle.
    m_nTagTop = top + item->nItemHeight / 2;
    m_nTagHeight = 0;
  }
  m_bRedraw = true;
}

void CSMenu::ClickMenuItem(int index) {
  if (!IsChoosable(index)) return;
  if (GetItem(index)->pSubMenu) {
    SetTagPos(index);
    return;
  }
  EndMenuOnClick(index, true);
  if (m_pTopWnd) m_pTopWnd->AddClickWave();
}

void CSMenu::EndMenuOnClick(int index, bool animate) {
  if (animate) {
    CSpriteLock lock(this);
    m_Animation.nType = kClosingAfterClick;
    m_nClickedItem = index;
    m_ScrollBar.ShowSprite(false);
    // The other items drift away from the chosen one while the menu fades.
    for (size_t i = 0; i < m_rgpItems.size(); ++i) m_rgpItems[i]->nY += (int(i) - index) * 8;
    return;
  }
  PostChosenCommand();
  // Closed meanwhile (a press outside as the fade ended): the rest was done then.
  if (!m_bVisible) return;
  {
    CSpriteLock lock(this);
    ShowSprite(false);
    m_nTagItem = -1;
  }
  if (m_pTopWnd) m_pTopWnd->RemovePopup(this);
  if (m_pParentMenu) m_pParentMenu->CancelMenu(false);
  if (CSMenu* const sub = m_pSubMenu) {
    m_pSubMenu = nullptr;
    sub->CancelMenu(false);
  }
}

void CSMenu::PostChosenCommand() {
  int chosen;
  {
    CSpriteLock lock(this);
    chosen = std::exchange(m_nClickedItem, -1);
  }
  if (chosen >= 0) OnClick(chosen);
}

void CSMenu::CancelMenu(bool animate) {
  if (!m_bVisible) return;
  if (animate) {
    CSpriteLock lock(this);
    // A menu already fading out keeps its phase: a chosen command still arrives.
    if (m_Animation.nType == kClosingAfterClick || m_Animation.nType == kClosingAfterCancel) return;
    m_Animation.nType = kClosingAfterCancel;
    m_ScrollBar.ShowSprite(false);
  } else {
    // An item chosen before the press outside still gets its command.
    PostChosenCommand();
    {
      CSpriteLock lock(this);
      m_bEnable = false;
      ShowSprite(false);
      m_nTagItem = -1;
    }
    if (m_pTopWnd) m_pTopWnd->RemovePopup(this);
    // Hidden first, so that the partner's call back here ends the walk.
    if (CSMenu* const sub = m_pSubMenu) {
      m_pSubMenu = nullptr;
      sub->CancelMenu(false);
    }
    if (m_pParentMenu) m_pParentMenu->CancelMenu(false);
  }
  if (m_pTopWnd) m_pTopWnd->HideTip();
}

void CSMenu::HideMenu() {
  if (!m_bVisible) return;
  PostChosenCommand();
  {
    CSpriteLock lock(this);
    ShowSprite(false);
    m_nTagItem = -1;
  }
  if (m_pTopWnd) m_pTopWnd->RemovePopup(this);
  if (CSMenu* const sub = m_pSubMenu) {
    m_pSubMenu = nullptr;
    sub->HideMenu();
  }
}

void CSMenu::OnClick(int index) {
  SPRITE_MENU_ITEM* const item = GetItem(index);
  if (!item || !m_pOwner || !g_MemID.IsMemValid(static_cast<const void*>(m_pOwner))) return;
  m_pOwner->PostMessage(SPM_MENU_COMMAND, item->nID, reinterpret_cast<long long>(item), this);
}

wchar_t CSMenu::CharUp(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

bool CSMenu::CheckHotkeys(unsigned int key) {
  const wchar_t wanted = CharUp(wchar_t(key));
  for (size_t i = 0; i < m_rgpItems.size(); ++i) {
    const SPRITE_MENU_ITEM& item = *m_rgpItems[i];
    if (item.bEnabled && !item.IsSeparator() && item.szKey[0] && CharUp(item.szKey[0]) == wanted) {
      ClickMenuItem(int(i));
      return true;
    }
  }
  return m_pParentMenu && m_pParentMenu->CheckHotkeys(key);
}

void CSMenu::SearchTag(int start, int step) {
  const int n = int(m_rgpItems.size());
  for (int i = start; i >= 0 && i < n; i += step) {
    if (IsChoosable(i)) {
      SetTagPos(i);
      return;
    }
  }
  SetTagPos(-1);
}

void CSMenu::OnKeyDown(KeyEvent& event) {
  const int pos = m_nTagItem, n = int(m_rgpItems.size());
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
      ClickMenuItem(pos);
      break;
    case WXK_ESCAPE:
      CancelMenu(true);
      break;
    case WXK_DOWN:
      SearchTag(pos + 1 >= n ? 0 : pos + 1, 1);
      break;
    case WXK_UP:
      SearchTag(pos <= 0 ? n - 1 : pos - 1, -1);
      break;
    case WXK_HOME:
      SearchTag(0, 1);
      break;
    case WXK_END:
      SearchTag(n - 1, -1);
      break;
    default:
      CheckHotkeys(unsigned(event.GetKeyCode()));
      break;
  }
}

void CSMenu::OnMouseMove(Point pt, MouseEvent& event) {
  if (GetPhase() != kIdle) return;
  if (m_ScrollBar.IsVisible(false) && m_ScrollBar.m_rectInParent.Contains(pt)) {
    m_ScrollBar.OnMouseMove(m_ScrollBar.ParentToClient(pt), event);
    return;
  }
  if (!PointIn(pt)) {
    if (m_pParentMenu) {
      m_pParentMenu->OnMouseMove(ToMenu(m_pParentMenu, pt), event);
      return;
    }
    if (m_pSubMenu && m_pSubMenu->PointIn(ToMenu(m_pSubMenu, pt))) {
      m_pSubMenu->OnMouseMove(ToMenu(m_pSubMenu, pt), event);
      return;
    }
    if (m_bCloseOnLeave) {
      CancelMenu(true);
      return;
    }
  }
  const int index = GetItemUnderPoint(pt);
  if (index >= 0) SetTagPos(index);
}

void CSMenu::OnLButtonDown(Point pt, MouseEvent& event) {
  if (m_ScrollBar.IsVisible(false) && m_ScrollBar.m_rectInParent.Contains(pt)) {
    m_ScrollBar.OnLButtonDown(m_ScrollBar.ParentToClient(pt), event);
    return;
  }
  if (m_pSubMenu && m_pSubMenu->IsVisible(false) && m_pSubMenu->PtOnShowRange(ToMenu(m_pSubMenu, pt))) {
    m_pSubMenu->OnLButtonDown(ToMenu(m_pSubMenu, pt), event);
    return;
  }
  if (PtOnShowRange(pt)) {
    ClickMenuItem(GetItemUnderPoint(pt));
    return;
  }
  if (m_pParentMenu) {
    m_pParentMenu->OnLButtonDown(ToMenu(m_pParentMenu, pt), event);
    return;
  }
  CancelMenu(false);
  ReplayPress(pt, false);
}

void CSMenu::OnRButtonDown(Point pt, MouseEvent&) {
  if (GetPhase() != kIdle || PtOnShowRange(pt)) return;
  CancelMenu(false);
  ReplayPress(pt, true);
}

void CSMenu::ReplayPress(Point pt, bool right) {
  CRenderWindow* const wnd = m_pTopWnd;
  if (!wnd) return;
  const Point device = wnd->iCT(ClientToTop(pt));
  // A timer, not a wait: the window keeps drawing the menu's disappearance meanwhile.
  wnd->CallAfterDelay(right ? kRightReplayMs : kLeftReplayMs, [wnd, device, right] {
    MouseEvent event;
    event.position = device;
    event.leftDown = !right;
    event.rightDown = right;
    wnd->OnMouseMove(event);
    if (right) {
      wnd->OnRButtonDown(event);
    } else {
      wnd->OnLButtonDown(event);
    }
    wnd->ResetUpdate();
  });
}

bool CSMenu::OnSetCursor(Point pt) {
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(IsChoosable(GetItemUnderPoint(pt)) ? CursorKind::Hand : CursorKind::Arrow);
  return true;
}

void CSMenu::OnLossMouseCapture() {
  if (GetPhase() == kIdle) CancelMenu(false);
}

void CSMenu::OnMenuBarPopup(MenuEvent&) { CancelMenu(false); }

// ---- The native mirror

void CSMenu::DescribeNativeMenu(CMessageSprite* owner, NATIVE_MENU* out) {
  if (owner) m_pOwner = owner;
  out->strTitle = m_szTitle;
  out->pMenu = this;
  out->rgItems.clear();
  for (const auto& item : m_rgpItems) {
    NATIVE_MENU::ITEM& native = out->rgItems.emplace_back();
    if (item->IsSeparator()) {
      native.bSeparator = true;
      continue;
    }
    native.nID = item->nID;
    native.strText = item->szText;
    native.nKind = int(item->nKind);
    native.bChecked = item->bChecked;
    native.bEnabled = item->bEnabled;
    if (item->pSubMenu) {
      native.pSubMenu = std::make_unique<NATIVE_MENU>();
      item->pSubMenu->DescribeNativeMenu(owner, native.pSubMenu.get());
    }
  }
}

wxMenu* CSMenu::ConvertToWxMenu(CMessageSprite* owner) {
  if (!m_pTopWnd) return nullptr;
  NATIVE_MENU native;
  DescribeNativeMenu(owner, &native);
  return m_pTopWnd->BuildNativeMenu(native);
}
