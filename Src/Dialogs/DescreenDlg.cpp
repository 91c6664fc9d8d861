/*
 * Previews the dot removal for one of three pattern sizes, with or without fast processing. A
 * click on a pattern or the box starts a new preview, which fills the record the history step is
 * later copied from.
 */
#include "DescreenDlg.h"

#include "Application.h"

bool CDescreenDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kPatternFrameID);
  // The sheet is cut into icons 60 wide and must yield at least three, since m_listIcons[i] is
  // read for each pattern below.
  if (!frame || !m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"descreen.png"), kPatternWidth) ||
      m_listIcons.Size() < kPatterns)
    return false;
  if (!m_panelPattern.Create(this, nullptr, kPatternPanelID, frame->rect, 2)) return false;
  m_rgpChild.push_back(&m_panelPattern);
  m_panelPattern.SetBackground(0);
  m_panelPattern.SetAlign(CPanelSprite::ALIGN_STACKED);
  // Whole pixels only: a frame 200 wide gives items of 66 and leaves 2 unused.
  const int t = frame->rect.width / kPatterns, h = frame->rect.height;
  static const wchar_t* const kKeys[kPatterns] = {L"dlgSmall", L"dlgMedium", L"dlgBig"};
  for (int i = 0; i < kPatterns; ++i) {
    if (!m_panelPattern.AddItem(kItemSmall + unsigned(i), Rect(i * t, 0, t, h), 2, Str(kKeys[i]),
                                nullptr, m_listIcons[i]))
      return false;
  }
  AddUpdateDataPair(kFastID, &m_bFast, DATA_UINT, 0, 0);
  UpdateInterface();
  // Puts the starting m_bFast into the box before Preview, because OnPreview reads the box back.
  UpdateData(false);
  Preview();
  return true;
}

void CDescreenDlg::UpdateInterface() {
  for (int i = 0; i < kPatterns; ++i) m_panelPattern.CheckItem(kItemSmall + unsigned(i), i == m_nPatternSize);
}

bool CDescreenDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kFastID) Preview();
        break;
      case SPM_PANEL_ITEM_CLICKED:
        // The range check keeps the size within 0 to 2; item 9001 gives size 1.
        if (pMes->pSender == &m_panelPattern && pMes->wParam >= kItemSmall &&
            pMes->wParam < kItemSmall + unsigned(kPatterns)) {
          m_nPatternSize = int(pMes->wParam - kItemSmall);
          UpdateInterface();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CDescreenDlg::OnPreview() {
  if (!UpdateData(true)) return;
  m_param.m_nPatternSize = m_nPatternSize;
  m_param.m_nCleanStrength = kStrength;
  m_param.m_bFastProcess = m_bFast ? 1 : 0;
  RunPreview(&m_filter, &m_param);
}

void CDescreenDlg::RecordHistoryStep() {
  CDescreen::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisDescreen", kStepKind, &stored, sizeof(stored));
}
