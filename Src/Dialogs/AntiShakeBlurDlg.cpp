/*
 * Previews as soon as the base dialog has opened, and backs up a history step only if recording is
 * on and a history exists.
 */
#include "AntiShakeBlurDlg.h"

#include "Application.h"
#include "MainWindowServices.h"

bool CAntiShakeBlurDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  Preview();
  return true;
}

void CAntiShakeBlurDlg::OnPreview() { RunPreview(&m_filter, nullptr); }

void CAntiShakeBlurDlg::RecordHistoryStep() {
  if (m_bRecordHistory && m_pHistory)
    m_pHistory->Backup(12, -1, Str(L"hisAntiShake"), false, 0, nullptr, 0);
}
