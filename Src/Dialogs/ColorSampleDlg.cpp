/*
 * Runs an eyedropper item through its cycle: a click toggles picking, and a click in the before
 * view samples a colour, ends picking and previews with it.
 */
#include "ColorSampleDlg.h"

#include "Application.h"

bool CColorSampleDlg::SetUpPicker(uint8_t nType, int nSide) {
  const _CTRL_INFO_* frame = GetCtrlInfo(kPickFrameID);
  if (!frame) return false;
  // The strip must reach past kPickerIcon, since that entry is used for the item here and again in
  // UpdateSwatch.
  if (!m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"curvetool.png"), kIconWidth) ||
      m_listIcons.Size() <= kPickerIcon)
    return false;
  if (!m_panelPick.Create(this, nullptr, kPickPanelID, frame->rect, 2)) return false;
  m_rgpChild.push_back(&m_panelPick);
  m_panelPick.SetBackground(0);
  return m_panelPick.AddItem(m_nItemID, Rect(0, 0, nSide, nSide), nType, L"", nullptr, m_listIcons[kPickerIcon]);
}

void CColorSampleDlg::UpdateSwatch() {
  SetPickedSwatchIcon(&m_panelPick, m_nItemID, m_listIcons[kPickerIcon], m_clrSample);
}

bool CColorSampleDlg::OnPickerMessage(const SPRITE_MES& mes) {
  if (mes.nMsg == SPM_PANEL_ITEM_CLICKED && mes.pSender == &m_panelPick && mes.wParam == m_nItemID) {
    TogglePicking();
    return true;
  }
  if (mes.nMsg == SPM_PICVIEW_STATUS && mes.pSender == &m_viewBefore && mes.wParam == CSPicView::kStatusClick) {
    // The click position is packed with x in the low 16 bits and y above: 0x00C80064 means (100,
    // 200).
    TakeSample(Point(int(mes.lParam & 0xFFFF), int(mes.lParam >> 16)));
    return true;
  }
  return false;
}

void CColorSampleDlg::TogglePicking() {
  SetPicking(!m_bPicking);
  m_panelPick.CheckItem(m_nItemID, m_bPicking);
}

void CColorSampleDlg::TakeSample(Point pt) {
  SetPicking(false);
  m_panelPick.CheckItem(m_nItemID, false);
  m_clrSample = GetSourceSample(pt, m_nPickRadius);
  UpdateInterface();
  SetRedrawFlag();
  Preview();
}
