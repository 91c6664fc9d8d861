/*
 * Plays the edit view for tools under test: input goes to the one current preview object, and what
 * the object leaves over is counted. A tool becomes current through the tool page, which leaves
 * the old object, hands the new one to SetObject and only then enters it. SetObject ties the
 * object to the overlay and hangs a registered tool's panel among the view's children. The history
 * keeps its steps as plain records and restores no pixels, so tests read back the calls made.
 */
#include "FakeEditView.h"

#include <cmath>

#include <wx/defs.h>

#include "RenderWindow.h"
#include "ToolManagement.h"

// ---- CRecordingHistory

bool CRecordingHistory::Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
                               const unsigned char* param) {
  BACKUP_RECORD record{type, layer, label ? label : L"", automation, kind, Rect()};
  // Only type 13 has its param read, as the bytes of a Rect; for other types the recorded rect
  // stays empty.
  if (type == 13 && param) record.rect = *reinterpret_cast<const Rect*>(param);
  m_rgBackups.push_back(record);
  // A new step drops the ones after the current: with four steps and current 1, the list shrinks
  // to two, the new step becomes index 2. m_rgBackups still keeps every call.
  m_rgSteps.resize(size_t(m_nCurStep) + 1);
  m_rgSteps.push_back(record);
  m_nCurStep = int(m_rgSteps.size()) - 1;
  return true;
}

// The index is logged before it is checked, so refused calls show up too. With bSkipCurrent,
// asking for the current step succeeds and changes nothing.
bool CRecordingHistory::Restore(int index, bool bSkipCurrent) {
  m_rgRestores.push_back(index);
  if (index < 0 || index >= int(m_rgSteps.size())) return false;
  if (!(bSkipCurrent && index == m_nCurStep)) m_nCurStep = index;
  return true;
}

bool CRecordingHistory::RestoreTop() {
  ++m_nRestoreTops;
  return true;
}

// ---- CFakeToolPage

bool CFakeToolPage::Create(CRenderWindow* wnd, CFakeEditView* view) {
  m_pView = view;
  if (!m_Panel.Create(nullptr, wnd, 2, Rect(0, 0, 150, 120), 1)) return false;
  // Each tool's 30-pixel button at its cell (column, row); the red-eye tool has none.
  struct CELL {
    unsigned int id;
    int column, row;
  };
  // Cells are scaled by 30, so id 7 at column 2, row 1 gets its button at (60, 30).
  static constexpr CELL kCells[] = {{1, 0, 0},  {13, 1, 0}, {2, 2, 0},  {15, 3, 0}, {4, 4, 0},
                                    {16, 0, 1}, {17, 1, 1}, {7, 2, 1},  {8, 3, 1},  {5, 0, 2},
                                    {6, 1, 2},  {10, 2, 2}, {11, 3, 2}, {12, 4, 2}};
  for (const CELL& cell : kCells) {
    if (!m_Panel.AddItem(cell.id, Rect(cell.column * 30, cell.row * 30, 30, 30), 2, nullptr, nullptr, nullptr)) {
      return false;
    }
  }
  if (!m_Panel.AddItem(kDeselectButton, Rect(0, 90, 30, 30), 1, nullptr, L"notool", nullptr)) return false;
  m_Panel.EnableItem(kDeselectButton, false);
  return true;
}

// A disabled current object blocks the change altogether, leaving view and buttons as they were.
// OnLeaveTool exists only on tools, hence the type test before the cast.
void CFakeToolPage::SelectTool(CTool* tool) {
  if (!m_pView) return;
  if (CPreviewObject* current = m_pView->GetObject()) {
    if (current->InDisable()) return;
    if (current->GetToolType() >= CPreviewObject::kTool) static_cast<CTool*>(current)->OnLeaveTool();
  }
  m_pView->SetObject(tool);
  m_Panel.ResetCheck();
  if (tool) {
    if (!tool->OnEnterTool()) {
      // The refusing tool is already the view's object here, so the nested call also runs its
      // OnLeaveTool before clearing it. That call updates the buttons and the counter, and the
      // return keeps them from being counted twice.
      SelectTool(nullptr);
      return;
    }
    m_Panel.CheckItem(tool->m_nID, true);
  }
  m_Panel.EnableItem(kDeselectButton, m_pView->GetObject() != nullptr);
  ++m_nSelectionPanelUpdates;
}

bool CFakeToolPage::IsChecked(unsigned int id) const {
  const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(id);
  return item && item->bChecked;
}

bool CFakeToolPage::IsDeselectEnabled() const { return m_Panel.GetItem(kDeselectButton)->bEnabled; }

// ---- CFakeEditView

CFakeEditView::~CFakeEditView() {
  // Tools outlive the view: neither their panels nor their view pointer may lead back here.
  DetachPanel();
  // The object may have been given to another view since; its pointer is cleared only if it still
  // leads here.
  if (m_pObject && m_pObject->m_pEditView == this) m_pObject->m_pEditView = nullptr;
}

bool CFakeEditView::Create(CRenderWindow* wnd, Rect rect, Rect show) {
  if (!CMessageSprite::Create(nullptr, wnd, 1, rect, 1)) return false;
  wnd->AddTopSprite(this);
  m_rectShow = show;
  if (!m_Overlay.Create(this, wnd, kOverlayID, show, 0) || !m_Cursor.Create(this, wnd, kCursorID, Rect(0, 0, 1, 1), 0)) {
    return false;
  }
  {
    // The window's render lock covers changes to the child list, here and when a panel is attached
    // or detached.
    CRenderLock lock(wnd);
    m_rgpChild.push_back(&m_Overlay);
    m_rgpChild.push_back(&m_Cursor);
  }
  // Both stay hidden until SetObject receives an object.
  m_Overlay.ShowSprite(false);
  m_Cursor.ShowSprite(false);
  return m_ToolPage.Create(wnd, this);
}

void CFakeEditView::SetObject(CPreviewObject* object) {
  m_pObject = object;
  m_Overlay.SetInterface(nullptr, object);
  // The old panel has to go before the new one is attached, as m_pAttachedPanel remembers just
  // one.
  DetachPanel();
  if (!object) {
    m_Overlay.ShowSprite(false);
    m_Cursor.ShowSprite(false);
    return;
  }
  object->m_pEditView = this;
  m_Overlay.ShowSprite(true);
  m_Cursor.ShowSprite(true);
  if (CTool* tool = RegisteredTool(); tool && tool->m_pPanel) AttachPanel(tool->m_pPanel);
}

void CFakeEditView::SetRectShow(Rect show) {
  m_rectShow = show;
  m_Overlay.MoveSprite(show);
}

const CTarnholtImage8& CFakeEditView::RenderOverlay() {
  CSpriteLock lock(this);
  m_Overlay.OnRender(0);
  return m_Overlay.m_BmpBase;
}

bool CFakeEditView::HasChild(const CSprite* sprite) const {
  return std::find(m_rgpChild.begin(), m_rgpChild.end(), sprite) != m_rgpChild.end();
}

bool CFakeEditView::IsViewCommand(unsigned long long id) {
  return (id >= 1 && id <= 10) || (id >= 16001 && id <= 16010) || id == 22004;
}

// The panel is only borrowed: DetachPanel takes it out of the child list and clears its parent,
// but never deletes it.
void CFakeEditView::AttachPanel(CPanelSprite* panel) {
  {
    CRenderLock lock(GetTopWnd());
    m_rgpChild.push_back(panel);
    panel->SetParent(this);
  }
  panel->MoveSprite(kPanelX, 0, kPanelWidth, CTool::kPanelHeight);
  m_pAttachedPanel = panel;
}

void CFakeEditView::DetachPanel() {
  if (!m_pAttachedPanel) return;
  CRenderLock lock(GetTopWnd());
  std::erase(m_rgpChild, static_cast<CSprite*>(m_pAttachedPanel));
  m_pAttachedPanel->SetParent(nullptr);
  m_pAttachedPanel = nullptr;
}

// The current object may be a preview object that is no tool, so the registry is asked before the
// downcast.
CTool* CFakeEditView::RegisteredTool() const {
  return g_Tools.IsTool(m_pObject) ? static_cast<CTool*>(m_pObject) : nullptr;
}

// Null means the view handles the event itself. A held space key wins over everything when it
// matters; otherwise a capturing object gets the mouse even over a child sprite.
CPreviewObject* CFakeEditView::MouseTarget(Point pt, bool spaceMatters) const {
  if (!m_pObject) return nullptr;
  if (spaceMatters && GetTopWnd()->IsKeyDown(WXK_SPACE)) return nullptr;
  if (!m_pObject->m_bCapture && GetSpriteUnderCursor(pt)) return nullptr;
  return m_pObject;
}

void CFakeEditView::OnLButtonDown(Point pt, MouseEvent& event) {
  if (CPreviewObject* object = MouseTarget(pt, true)) {
    m_bLButton = true;
    m_ptPrev = ToolPoint(pt);
    if (object->OnButtonDown(true, ToolPoint(pt), event)) return;
  }
  ++m_nOwnMouse;
  CMessageSprite::OnLButtonDown(pt, event);
}

void CFakeEditView::OnLButtonUp(Point pt, MouseEvent& event) {
  // Cleared before the target is looked up, so a release with space held still ends the drag.
  m_bLButton = false;
  if (CPreviewObject* object = MouseTarget(pt, true)) {
    if (object->OnButtonUp(true, ToolPoint(pt), event)) return;
  }
  ++m_nOwnMouse;
  CMessageSprite::OnLButtonUp(pt, event);
}

void CFakeEditView::OnRButtonDown(Point pt, MouseEvent& event) {
  if (CPreviewObject* object = MouseTarget(pt, false)) {
    if (object->OnButtonDown(false, ToolPoint(pt), event)) return;
  }
  ++m_nOwnMouse;
  CMessageSprite::OnRButtonDown(pt, event);
}

void CFakeEditView::OnRButtonUp(Point pt, MouseEvent& event) {
  if (CPreviewObject* object = MouseTarget(pt, false)) {
    if (object->OnButtonUp(false, ToolPoint(pt), event)) return;
  }
  ++m_nOwnMouse;
  CMessageSprite::OnRButtonUp(pt, event);
}

void CFakeEditView::OnLButtonDbClk(Point pt, MouseEvent& event) {
  // The object's answer is ignored: a double click counts as the view's own even when the object
  // received it.
  if (CPreviewObject* object = MouseTarget(pt, false)) object->OnDbClick(true, ToolPoint(pt), event);
  ++m_nOwnMouse;
  CMessageSprite::OnLButtonDbClk(pt, event);
}

void CFakeEditView::OnMouseMove(Point pt, MouseEvent& event) {
  // Drops a press whose release never arrived, so the object isn't told of a drag with the button
  // up.
  if (!event.LeftIsDown()) m_bLButton = false;
  if (CPreviewObject* object = MouseTarget(pt, true)) {
    const Point current = ToolPoint(pt);
    const bool handled = object->OnMouseMove(event, m_bLButton, m_ptPrev, current);
    // Stored after the call, so the object sees the previous point and the current one as a pair.
    m_ptPrev = current;
    if (handled) return;
  }
  ++m_nOwnMouse;
  if (event.LeftIsDown() && m_pObject && GetTopWnd()->IsKeyDown(WXK_SPACE)) ++m_nPans;
  CMessageSprite::OnMouseMove(pt, event);
}

bool CFakeEditView::OnSetCursor(Point pt) {
  if (m_pObject && (m_pObject->m_bCapture || !GetSpriteUnderCursor(pt))) return true;
  return CMessageSprite::OnSetCursor(pt);
}

void CFakeEditView::OnKeyDown(KeyEvent& event) {
  const int code = event.GetKeyCode();
  if (code == WXK_SHIFT || code == WXK_CONTROL) {
    if (m_pObject) m_pObject->OnKeyStateChanged(event);
    return;
  }
  if (code == WXK_ESCAPE) {
    SelectTool(nullptr);
    return;
  }
  if (code == WXK_SPACE) {
    ++m_nSpaceCursorUpdates;
    return;
  }
  // Control codes, Delete, Insert and the End to Down range go to the object from here; OnChar
  // passes on printable characters, so neither group arrives twice.
  const bool forwarded = code < 32 || code == WXK_DELETE || (code >= WXK_END && code <= WXK_DOWN) || code == WXK_INSERT;
  const bool handled = forwarded && m_pObject && m_pObject->OnChar((unsigned short)code, true, event);
  // Delete becomes the view's delete command when there is no object or the object declines the
  // key.
  if (code == WXK_DELETE && !handled) PostMessage(SPM_MENU_COMMAND, kDeleteCommand, 0, this);
}

void CFakeEditView::OnKeyUp(KeyEvent& event) {
  const int code = event.GetKeyCode();
  if ((code == WXK_SHIFT || code == WXK_CONTROL) && m_pObject) m_pObject->OnKeyStateChanged(event);
  if (code == WXK_SPACE) ++m_nSpaceCursorUpdates;
}

void CFakeEditView::OnChar(KeyEvent& event) {
  const int code = event.GetUnicodeKey() ? int(event.GetUnicodeKey()) : event.GetKeyCode();
  if (code > 31 && code != WXK_SPACE && code != WXK_DELETE && m_pObject) {
    m_pObject->OnChar((unsigned short)code, false, event);
  }
}

void CFakeEditView::OnLossMouseCapture() {
  if (m_pObject) m_pObject->OnLossCapture();
}

bool CFakeEditView::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  CTool* tool = RegisteredTool();
  if (tool) {
    bool fromPanel = false;
    // Climbs the sender's parents, so a message from a control nested in the tool's panel counts
    // as the panel's.
    for (const CSprite* s = pMes->pSender; s && tool->m_pPanel && !fromPanel; s = s->GetParent()) {
      fromPanel = s == tool->m_pPanel;
    }
    // Progress without a sender is taken as the tool's. These messages reach both the tool and the
    // base class.
    if (fromPanel || (pMes->nMsg == SPM_ALGORITHM_PROGRESS && !pMes->pSender)) {
      tool->ProcessMessage(pMes);
      return CMessageSprite::ProcessMessage(pMes);
    }
  }
  if (pMes->nMsg == SPM_MENU_COMMAND) {
    // View commands are recorded and kept from the tool; other menu commands go to a registered
    // tool, and either way the message counts as handled.
    if (IsViewCommand(pMes->wParam)) {
      m_rgViewCommands.push_back(pMes->wParam);
    } else if (tool) {
      tool->ProcessMessage(pMes);
    }
    return true;
  }
  return CMessageSprite::ProcessMessage(pMes);
}

bool CFakeEditView::PtInScrollBar(Point pt) {
  return std::any_of(m_rgScrollBars.begin(), m_rgScrollBars.end(), [pt](const Rect& r) { return r.Contains(pt); });
}

void CFakeEditView::ClearSelection() {
  if (!m_pDoc || !m_pDoc->GetCurSelection()) return;
  m_pDoc->m_Selection.Free();
  m_pDoc->SetContentChangedFlag();
  ++m_nSelectionsCleared;
}

bool CFakeEditView::FindBestFit() {
  ++m_nBestFits;
  return true;
}

void CFakeEditView::CaptureMouseForObject(bool capture) {
  if (capture) {
    SetMouseCapture();
  } else {
    ReleaseMouseCapture();
  }
}

void CFakeEditView::RedrawOverlay() {
  m_Overlay.SetRedrawFlag();
  ++m_nOverlayRedraws;
}

// Rounds to the nearest image pixel; floor keeps this even for negative offsets. At ratio 2,
// origin (10, 0) and show corner (0, 40), client (21, 45) gives image (21, 3), which ImageToClient
// returns as (22, 46): the round trip is not exact. The ratio must not be zero.
Point CFakeEditView::ClientToImage(Point client) const {
  const Point p = client - m_rectShow.GetTopLeft();
  return Point(m_ptSrcOrigin.x + int(std::floor(p.x / m_dRatio + 0.5)),
               m_ptSrcOrigin.y + int(std::floor(p.y / m_dRatio + 0.5)));
}

Point CFakeEditView::ImageToClient(Point image) const {
  const Point p = image - m_ptSrcOrigin;
  return m_rectShow.GetTopLeft() + Point(int(std::floor(p.x * m_dRatio + 0.5)), int(std::floor(p.y * m_dRatio + 0.5)));
}

bool CFakeEditView::Backup(int type, int layer, const wchar_t* label, bool automation, unsigned short kind,
                           const unsigned char* param, int) {
  return m_History.Backup(type, layer, label, automation, kind, param);
}
