/*
 * Edits a table of mixing coefficients, one output row at a time, through four shared sliders. The
 * parameter record is the master copy: a slider move writes into the chosen row and previews, and
 * choosing another row loads the sliders from it. The output menu picks both the row and the mode,
 * and its handler keeps the two in step, the luminance row belonging to luminance mode and the
 * colour rows to the other.
 */
#include "ColorMixerDlg.h"

#include "Application.h"
#include "RenderWindow.h"

namespace {
// Indexed by m_nOutput, so the order must match the cases in Row.
const wchar_t* const kRowKeys[] = {L"dlgRed", L"dlgGreen", L"dlgBlue", L"dlgY"};
}  // namespace

bool CColorMixerDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_param.Reset();
  if (!m_menuOutput.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_output = dynamic_cast<CSButton*>(GetDlgItem(kOutputID));
  if (!m_output) return false;
  m_output->SetComboMode();
  m_red = SetUpSlider(kRedID, -200, 200, 0);
  m_green = SetUpSlider(kGreenID, -200, 200, 0);
  m_blue = SetUpSlider(kBlueID, -200, 200, 0);
  m_c = SetUpSlider(kConstID, -200, 200, 0);
  if (!m_red || !m_green || !m_blue || !m_c) return false;
  UpdateInterface();
  return true;
}

// Returns the first of four adjacent fields, which callers index in slider order: red, green,
// blue, constant. For output 2, row[0] is m_nBlueFromR. The record's layout must keep each row
// together.
int32_t* CColorMixerDlg::Row(int nOutput) {
  switch (nOutput) {
    case 0: return &m_param.m_nRedFromR;
    case 1: return &m_param.m_nGreenFromR;
    case 2: return &m_param.m_nBlueFromR;
    case 3: return &m_param.m_nLumFromR;
    default: return nullptr;
  }
}

void CColorMixerDlg::UpdateInterface() {
  const int32_t* row = Row(m_nOutput);
  if (!row) return;
  m_output->SetText(Str(kRowKeys[m_nOutput]));
  CSliderSprite* const sliders[] = {m_red, m_green, m_blue, m_c};
  for (int i = 0; i < 4; ++i) sliders[i]->SetValue(row[i], true);
}

// Writes just the current row; the other rows keep what was set earlier.
void CColorMixerDlg::UpdateValue() {
  int32_t* row = Row(m_nOutput);
  if (!row) return;
  row[0] = int32_t(m_red->GetValue());
  row[1] = int32_t(m_green->GetValue());
  row[2] = int32_t(m_blue->GetValue());
  row[3] = int32_t(m_c->GetValue());
}

bool CColorMixerDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED:
        UpdateValue();
        Preview();
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kOutputID) OnOutput();
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_menuOutput) OnOutputCommand(unsigned(pMes->wParam));
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CColorMixerDlg::OnOutputCommand(unsigned int nCommand) {
  const bool bLuminance = m_param.m_bYUV != 0;
  if (nCommand == kCmdRGB || nCommand == kCmdYUV) {
    // Choosing the mode in force changes nothing.
    if ((nCommand == kCmdYUV) == bLuminance) return;
    m_param.m_bYUV = nCommand == kCmdYUV;
    // bLuminance still holds the old mode, so leaving luminance lands on the red row and entering
    // it lands on the luminance row.
    m_nOutput = bLuminance ? ROW_RED : ROW_LUMINANCE;
    UpdateInterface();
    Preview();
    return;
  }
  if (nCommand < kCmdRowRed || nCommand > kCmdRowLum) return;
  // The row commands run in row order: kCmdRowRed + 2 gives row 2, blue.
  const int row = int(nCommand - kCmdRowRed);
  if (row == m_nOutput) return;
  m_nOutput = row;
  const bool bWantLuminance = row == ROW_LUMINANCE;
  // Going from red to green only changes what the sliders show, so nothing is previewed. Going
  // from luminance to green also switches the mode, which changes the result.
  if (bWantLuminance != bLuminance) {
    m_param.m_bYUV = bWantLuminance;
    Preview();
  }
  UpdateInterface();
}

void CColorMixerDlg::OnOutput() {
  m_menuOutput.Free(false);
  const struct {
    unsigned int id;
    const wchar_t* key;
  } items[] = {{kCmdRGB, L"dlgCMRGB"}, {kCmdYUV, L"dlgCMYUV"}, {0, nullptr},          {kCmdRowRed, L"dlgRed"},
               {kCmdRowRed + 1, L"dlgGreen"}, {kCmdRowRed + 2, L"dlgBlue"}, {kCmdRowLum, L"dlgY"}};
  for (const auto& item : items) {
    if (item.key) {
      m_menuOutput.AddMenuItem(nullptr, item.id, Str(item.key), nullptr, nullptr, nullptr, wxITEM_NORMAL);
    } else {
      m_menuOutput.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
    }
  }
  // Two items are ticked, the mode and the row, as the menu offers both choices.
  m_menuOutput.CheckItem(m_param.m_bYUV ? kCmdYUV : kCmdRGB, true);
  m_menuOutput.CheckItem(kCmdRowRed + unsigned(m_nOutput), true);
  if (!m_pTopWnd) return;
  const Rect& button = m_output->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuOutput, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

void CColorMixerDlg::OnPreview() { RunPreview(&m_alg, &m_param); }

void CColorMixerDlg::OnApply() {
  CFilterDialog::OnApply();
  m_param.Reset();
  // The sliders are reloaded from the reset record; otherwise they would still show the applied
  // values.
  UpdateInterface();
}

void CColorMixerDlg::RecordHistoryStep() {
  CColorMixer::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisColorMix", kStepKind, &stored, sizeof(stored));
}
