#include "StrokeTool.h"

#include "InOutMaskPage.h"
#include "MaskHistory.h"
#include "MaskView.h"

void CStrokeTool::OnStrokeEnd() {
  auto* page = m_pView ? dynamic_cast<CInOutMaskPage*>(m_pView->m_pPage) : nullptr;
  if (!page) return;
  const uint8_t status = page->GetStrokeStatus();
  if (m_nStrokeMode == MODE_SMART && m_nMark != MARK_UNSURE && (status & CInOutMaskPage::kHasDrop)) {
    page->GenerateTrimapByStroke(status == CInOutMaskPage::kHasDrop);
  }
  page->m_ParamPage.UpdateInterface();
  if (CMaskHistory* history = m_pView->m_pHistory) {
    history->Backup(3, m_szToolName, 0xFF, nullptr);
  }
}
