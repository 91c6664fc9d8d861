#include "SToolPage.h"

#include "SEditView.h"

void CSToolPage::SelectTool(CTool* tool, bool bForce) {
  if (!m_pView) return;
  if (CPreviewObject* current = m_pView->GetObject()) {
    if (!bForce && current->InDisable()) return;
    if (current->GetToolType() >= CPreviewObject::kTool) static_cast<CTool*>(current)->OnLeaveTool();
  }
  m_pView->SetObject(tool);
  if (tool && !tool->OnEnterTool()) SelectTool(nullptr, true);
}
