/*
 * Entering runs one modal dialog, skipped if its creation fails.
 */
#include "ColorRangeTool.h"

#include "SelColorDlg.h"

bool CColorRangeTool::OnEnterTool() {
  CSelColorDlg dialog;
  if (dialog.Create(L"IDD_DLG_COLOR_RANGE", Rect())) dialog.DoModal();
  return false;
}
