/*
 * Draws the window's border and title picture, and turns mouse input on them into moving, resizing
 * and maximising the window. OnSetCursor records the zone under the pointer in m_nHitZone, and the
 * drag and double-click handlers rely on that value, so a cursor request has to come before them.
 * A press outside the children starts tracking; the first movement is offered to the toolkit's own
 * drag, and if that is refused the frame computes and places the window rectangle itself. The
 * system buttons' clicks come back through ProcessMessage.
 */
#include "Frame.h"

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

namespace {
// Border zones by their place in the 3 x 3 grid.
bool OnLeftEdge(int zone) { return zone == 0 || zone == 4 || zone == 8; }
// A corner passes two of these tests: zone 2 is on the right and the top edge, so dragging it
// moves both.
bool OnRightEdge(int zone) { return zone == 2 || zone == 6 || zone == 10; }
bool OnTopEdge(int zone) { return zone == 0 || zone == 1 || zone == 2; }
bool OnBottomEdge(int zone) { return zone == 8 || zone == 9 || zone == 10; }
}  // namespace

// Rows count by 4 and columns by 1, so 3 never comes out and is free for the title strip. In a
// frame of 800 x 600 the point (795, 300) is in column 2 and row 1, which gives zone 6, the right
// edge.
int CFrame::HitZone(Size frame, Point pt) {
  const int column = pt.x < kBorder ? 0 : pt.x > frame.width - kBorder ? 2 : 1;
  const int row = pt.y < kBorder ? 0 : pt.y > frame.height - kBorder ? 2 : 1;
  return row * 4 + column;
}

bool CFrame::ZoneCursor(int zone, CursorKind* kind) {
  switch (zone) {
    case 0: case 10: *kind = CursorKind::SizeNWSE; return true;
    case 2: case 8: *kind = CursorKind::SizeNESW; return true;
    case 1: case 9: *kind = CursorKind::SizeNS; return true;
    case 4: case 6: *kind = CursorKind::SizeWE; return true;
    // *kind stays unwritten here, so the caller may use it only after a true result.
    default: return false;
  }
}

bool CFrame::OnCreate() {
  if (!m_imgTitle.LoadFile(g_App.m_ImageRes.GetSkinPath(L"title-matting.png"))) return false;
  const struct {
    CSButton* pButton;
    unsigned int nID;
    const wchar_t* pszIcon;
  } buttons[] = {
      {&m_btnClose, kCloseID, L"close.png"},
      {&m_btnMaximize, kMaximizeID, L"cross.png"},
      {&m_btnMinimize, kMinimizeID, L"minimal.png"},
      {&m_btnFullScreen, kFullScreenID, L"full_screen_dian.png"},
  };
  for (const auto& b : buttons) {
    // Placed for real by the first move.
    if (!b.pButton->Create(this, nullptr, b.nID, Rect(100, 10, 21, 15), 2, nullptr, b.pszIcon, false)) return false;
    // A failure returns with the earlier buttons already in the child list and without the base
    // class's OnCreate.
    m_rgpChild.push_back(b.pButton);
  }
  return CMessageSprite::OnCreate();
}

void CFrame::MoveSprite(int x, int y, int width, int height) {
  CMessageSprite::MoveSprite(Rect(x, y, width, height));
  const int s = kButtonSide;
  // In full screen this is the one button shown, so it takes the corner; the hidden ones keep
  // their old places until the next ordinary move.
  if (m_bFullScreen) {
    m_btnFullScreen.MoveSprite(width - s, 0, s, s);
    return;
  }
  m_btnClose.MoveSprite(width - s, 0, s, s);
  // The buttons line up from the right edge: in a frame 1000 wide, close is at 975, full screen at
  // 950, maximise at 925 and minimise at 900.
  m_btnFullScreen.MoveSprite(width - 2 * s, 0, s, s);
  m_btnMaximize.MoveSprite(width - 3 * s, 0, s, s);
  m_btnMinimize.MoveSprite(width - 4 * s, 0, s, s);
}

bool CFrame::InValidRectangle(Rect block) {
  if (!m_BmpBase.m_pBuffer) return false;
  const Rect inner(kBorder, kInnerTop, m_rectInParent.width - 2 * kBorder, m_rectInParent.height - kInnerTop);
  // A block that only partly leaves the inner area still counts as the frame's.
  return !inner.Contains(block);
}

bool CFrame::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.ExpandImage(&m_BmpBase, &res.m_imgFrame, 0, 0);
  res.BlendImage(&m_BmpBase, &m_imgTitle, -1, -1, false, Rect(), 256);
  UpdateRectangle(Rect(), true);
  return true;
}

void CFrame::Free(bool bFlag) {
  {
    // Rendering blends this picture into the canvas, so it is freed under the sprite lock.
    CSpriteLock lock(this);
    m_imgTitle.Free();
  }
  CMessageSprite::Free(bFlag);
}

bool CFrame::OnSetCursor(Point pt) {
  // A drag keeps the zone it was pressed in; a new lookup would switch it to another edge as the
  // pointer moves.
  if (m_bTracking) return true;
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) return child->OnSetCursor(child->ParentToClient(pt));
  TARNHOLT_ASSERT(m_pTopWnd);
  if (!m_pTopWnd) return false;
  const int zone = HitZone(m_rectInParent.GetSize(), pt);
  // The top 8 pixels belong to the resize border, so the title strip is y 8 to 31 between the side
  // borders.
  const bool title = zone == kZoneInside && pt.y < kTitleHeight;
  // A maximised window is only moved, by its title.
  if (m_pTopWnd->IsMaximized()) {
    // The borders count as inside here, and OnMouseMove ignores a drag from there.
    m_nHitZone = title ? kZoneTitle : kZoneInside;
    return false;
  }
  m_nHitZone = title ? kZoneTitle : zone;
  CursorKind kind;
  if (ZoneCursor(zone, &kind)) {
    m_pTopWnd->SetCursorKind(kind);
    return true;
  }
  if (title) m_pTopWnd->SetCursorKind(CursorKind::Arrow);
  return false;
}

void CFrame::OnLButtonDown(Point pt, MouseEvent& event) {
  if (GetSpriteUnderCursor(pt)) {
    CMessageSprite::OnLButtonDown(pt, event);
    return;
  }
  if (!m_pTopWnd) return;
  SetMouseCapture();
  m_bTracking = true;
  // Moving by the title works from this point, resizing from the steps between screen positions.
  m_ptDown = pt;
  m_ptLastMouse = m_pTopWnd->GetScreenPointer();
}

void CFrame::OnMouseMove(Point pt, MouseEvent& event) {
  if (!m_bTracking || !m_pTopWnd) {
    CMessageSprite::OnMouseMove(pt, event);
    return;
  }
  // A drag whose release never came here (the capture was dropped under it) ends with the
  // first move without the button.
  if (!event.leftDown) {
    EndTracking();
    CMessageSprite::OnMouseMove(pt, event);
    return;
  }
  const Point m = m_pTopWnd->GetScreenPointer();
  // Without movement nothing starts, so a plain click on the title leaves the window alone.
  if (m == m_ptLastMouse || m_nHitZone == kZoneInside) return;
  // The window manager follows the pointer from here on, also where the program cannot move
  // its own window (Wayland); it takes the release too, so the drag ends here.
  const int edgeX = OnLeftEdge(m_nHitZone) ? -1 : OnRightEdge(m_nHitZone) ? 1 : 0;
  // The title is on no edge and passes 0, 0, a plain move; the bottom-left corner, zone 8, passes
  // -1, 1.
  const int edgeY = OnTopEdge(m_nHitZone) ? -1 : OnBottomEdge(m_nHitZone) ? 1 : 0;
  if (m_pTopWnd->BeginToolkitDrag(edgeX, edgeY, m_ptLastMouse)) {
    EndTracking();
    return;
  }
  const Rect r = DraggedWindowRect(m);
  {
    // The render thread must not compose the frame while the window changes size.
    CSpriteLock lock(this);
    if (r != m_pTopWnd->GetToolkitWindowRect()) m_pTopWnd->PlaceToolkitWindow(r);
  }
  // Taken over even if the window stood still, so the next step measures from here.
  m_ptLastMouse = m;
}

Rect CFrame::DraggedWindowRect(Point m) const {
  const Rect r = m_pTopWnd->GetToolkitWindowRect();
  // The press point stays under the pointer: pressed at (200, 10) with the pointer now at (700,
  // 310), the window's corner goes to (500, 300).
  if (m_nHitZone == kZoneTitle) return Rect(m - m_ptDown, r.GetSize());
  const Point p = m_ptLastMouse;
  const int minWidth = CRenderWindow::kRestoredWidth, minHeight = CRenderWindow::kRestoredHeight;
  int left = r.GetLeft(), top = r.GetTop(), right = r.GetRight(), bottom = r.GetBottom();
  // An edge follows the pointer only while the window stays wider or higher than its minimum.
  if (OnLeftEdge(m_nHitZone) && r.GetRight() - m.x > minWidth) left += m.x - p.x;
  // With the window's left at 100, a pointer going from 900 to 920 moves the right edge out by 20.
  if (OnRightEdge(m_nHitZone) && m.x - r.GetLeft() > minWidth) right += m.x - p.x;
  if (OnTopEdge(m_nHitZone) && r.GetBottom() - m.y > minHeight) top += m.y - p.y;
  if (OnBottomEdge(m_nHitZone) && m.y - r.GetTop() > minHeight) bottom += m.y - p.y;
  // Moving the left or top edge changes position and size together, so the opposite edge stays
  // where it is.
  return Rect(left, top, right - left, bottom - top);
}

void CFrame::OnLButtonUp(Point pt, MouseEvent& event) {
  if (m_bTracking) {
    EndTracking();
    return;
  }
  CMessageSprite::OnLButtonUp(pt, event);
}

void CFrame::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // A button hears the second click as a plain release: a double-click is one click.
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) {
    child->OnLButtonUp(child->ParentToClient(pt), event);
    return;
  }
  // OnSetCursor finds the title of a maximised window too, so another double-click restores it.
  if (m_pTopWnd && m_nHitZone == kZoneTitle && !m_pTopWnd->IsFullScreen()) {
    m_pTopWnd->Maximize(!m_pTopWnd->IsMaximized());
  }
}

void CFrame::OnEnterWindow(Point pt, MouseEvent& event) {
  if (m_bTracking) {
    EndTracking();
    return;
  }
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnEnterWindow(child->ParentToClient(pt), event);
}

void CFrame::EndTracking() {
  m_bTracking = false;
  ReleaseMouseCapture();
}

bool CFrame::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && m_pTopWnd) {
    switch (pMes->wParam) {
      case kHelpCommand:
        m_pTopWnd->RequestHelp();
        break;
      case kFullScreenID:
        // The window's own state decides, not the remembered flag. The flag is set before the
        // switch, so that a move caused by it already uses the right button layout.
        m_bFullScreen = !m_pTopWnd->IsFullScreen();
        m_pTopWnd->SetFullScreen(m_bFullScreen);
        FullScreen(m_bFullScreen);
        break;
      case kMinimizeID:
        m_pTopWnd->Iconize(false);
        m_pTopWnd->Iconize(true);
        break;
      case kMaximizeID:
        m_pTopWnd->Maximize(!m_pTopWnd->IsMaximized());
        break;
      case kCloseID:
        m_pTopWnd->RequestClose();
        break;
      default:
        break;
    }
  }
  return CMessageSprite::ProcessMessage(pMes);
}

void CFrame::FullScreen(bool on) {
  m_btnFullScreen.SetIcon(on ? L"recover_dian.png" : L"full_screen_dian.png");
  // The full-screen button is left out: its next click is what switches back.
  for (CSButton* button : {&m_btnClose, &m_btnMaximize, &m_btnMinimize}) {
    button->ShowSprite(!on);
    button->EnableButton(!on);
  }
}
