/*
 * Supplies do-nothing answers to the view's events and the services that tools call back into.
 * Points and overlay redraws go through m_pView, so it must be set before those are used; checking
 * and enabling go through the button host instead and do nothing without one. Mouse capture is
 * kept twice, as this tool's flag and in the view, and both are changed together here.
 */
#include "MaskTool.h"

#include <iterator>

#include "MaskView.h"
#include "PanelSprite.h"
#include "SButton.h"
#include "WideString.h"

CMaskTool::CMaskTool() = default;

void CMaskTool::OnRender(CTarnholtImage8*, unsigned int) {}

bool CMaskTool::OnButtonDown(bool, Point, MouseEvent&) { return false; }

bool CMaskTool::OnButtonUp(bool, Point, MouseEvent&) { return false; }

bool CMaskTool::OnDbClick(bool, Point, MouseEvent&) { return false; }

bool CMaskTool::OnMouseMove(MouseEvent&, bool, Point, Point) { return false; }

bool CMaskTool::OnKeyStateChanged(KeyEvent&) { return false; }

bool CMaskTool::OnChar(unsigned short) { return false; }

bool CMaskTool::OnEnterTool() { return true; }

void CMaskTool::ProcessMessage(wxSharedPtr<SPRITE_MES>) {}

bool CMaskTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  m_nID = nID;
  m_pIcon = pIcon;
  sscpy(m_szToolName, std::size(m_szToolName), pName);
  return true;
}

void CMaskTool::OnLeaveTool() {}

void CMaskTool::OnLossCapture() {}

int CMaskTool::GetToolType() { return 0; }

Point CMaskTool::ScreenToLogic(Point pt) const {
  // The display area's corner is added before the view converts the point; LogicToScreen undoes
  // the two steps in the reverse order.
  return m_pView->ClientToSrc(pt + m_pView->GetRectShow().GetTopLeft(), false);
}

Point CMaskTool::LogicToScreen(Point q) const {
  return m_pView->SrcToClient(q) - m_pView->GetRectShow().GetTopLeft();
}

void CMaskTool::SetRedrawFlag() { m_pView->m_Overlay.SetRedrawFlag(); }

void CMaskTool::SetMouseCapture() {
  m_bMouseCapture = true;
  m_pView->SetMouseCapture();
}

void CMaskTool::ReleaseMouseCapture() {
  // First, so that the view's loss of the capture no longer routes presses here.
  m_bMouseCapture = false;
  m_pView->ReleaseMouseCapture();
}

void CMaskTool::SetCursor(int nCursor) { ToolSetCursor(nCursor); }

void CMaskTool::CheckTool(bool bCheck) {
  if (!m_pButtonHost) return;
  // A panel holds many items, so m_nID picks this tool's; a button stands for one tool and needs
  // no id. Any other host type is left alone.
  if (m_nButtonHostType == 2) {
    static_cast<CPanelSprite*>(m_pButtonHost)->CheckItem(m_nID, bCheck);
  } else if (m_nButtonHostType == 1) {
    CSButton* button = static_cast<CSButton*>(m_pButtonHost);
    button->Check(bCheck);
    if (!bCheck) button->OnLossMouseCapture();
  }
}

void CMaskTool::EnableTool(bool bEnable) {
  if (!m_pButtonHost) return;
  if (m_nButtonHostType == 2) {
    static_cast<CPanelSprite*>(m_pButtonHost)->EnableItem(m_nID, bEnable);
  } else if (m_nButtonHostType == 1) {
    static_cast<CSButton*>(m_pButtonHost)->EnableButton(bEnable);
  }
}
