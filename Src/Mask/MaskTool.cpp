#include "MaskTool.h"

#include <iterator>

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

void CMaskTool::CheckTool(bool checked) {
  if (m_nButtonHostType == 2) {
    static_cast<CPanelSprite*>(m_pButtonHost)->CheckItem(m_nID, checked);
  } else if (m_nButtonHostType == 1) {
    auto* button = static_cast<CSButton*>(m_pButtonHost);
    button->Check(checked);
    if (!checked) button->OnLossMouseCapture();
  }
}

void CMaskTool::EnableTool(bool enabled) {
  if (m_nButtonHostType == 2) {
    static_cast<CPanelSprite*>(m_pButtonHost)->EnableItem(m_nID, enabled);
  } else if (m_nButtonHostType == 1) {
    static_cast<CSButton*>(m_pButtonHost)->EnableButton(enabled);
  }
}
