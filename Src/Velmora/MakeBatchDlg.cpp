/*
 * Two dialogs turn a document's recorded steps into a reusable scheme. In the recorder the step
 * vector is the source for the rest: the list is refilled from it, removal edits it, and saving
 * converts it into a scheme that is written to disk. The resize question edits a record that its
 * caller owns. AskImageSizeType runs that question on a local copy and writes the result into the
 * step only after OK.
 */
#include "MakeBatchDlg.h"

#include <algorithm>
#include <cstring>

#include <wx/string.h>

#include "Application.h"
#include "DialogSprite.h"
#include "FlatSimpleList.h"
#include "RenderWindowHooks.h"
#include "SCheckBox.h"
#include "SButton.h"
#include "SchemeFolders.h"
#include "WideString.h"

namespace {

constexpr size_t kMaxFormatted = 255;

// The formatted text, cut to what the controls take.
wxString Cut(const wxString& text) { return text.Left(kMaxFormatted); }

}  // namespace

// ---- The recorder

const uint8_t* CMakeBatchDlg::StepParam(const HIS_HEAD& step) {
  // Up to kParamBlock bytes lie in the step itself; a longer length is believed only when the heap
  // pointer is there. Negative lengths go first, because CreateScheme casts the length to
  // unsigned.
  if (step.nParamLength < 0) return nullptr;
  if (step.nParamLength > HIS_HEAD::kParamBlock && !step.pParam) return nullptr;
  return step.GetParam();
}

bool CMakeBatchDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* list = GetCtrlInfo(kStepList);
  // The static_cast below does no check of its own, so the control's type is tested first.
  if (!list || list->type != CTRL_TYPE_LIST) return false;
  m_list = static_cast<CFlatSimpleList*>(list->pSprite);
  UpdateList();
  UpdateData(false);
  UpdateInterface();
  return true;
}

void CMakeBatchDlg::UpdateList() {
  if (!m_list) return;
  m_list->ResetContents();
  // Rows go in vector order, so a row's index is also its step's index; OnRemoveStep erases by it.
  for (const HIS_HEAD& step : m_rgSteps) m_list->AddItem(step.Label().c_str(), nullptr);
}

void CMakeBatchDlg::UpdateInterface() {
  const bool bEnable = m_list && m_list->GetCurSelIndex() >= 0 && m_rgSteps.size() > 1;
  if (auto* button = dynamic_cast<CSButton*>(GetDlgItem(kRemoveButton))) button->EnableButton(bEnable);
}

bool CMakeBatchDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_TREE_SELCHANGE) UpdateInterface();
  if (pMes && pMes->nMsg == SPM_BTNCLICKED) {
    if (pMes->wParam == kRemoveButton) OnRemoveStep();
    if (pMes->wParam == kSaveButton) OnSave();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CMakeBatchDlg::OnRemoveStep() {
  const int row = m_list ? m_list->GetCurSelIndex() : -1;
  // The rule of the button, kept here too: the last step stays.
  if (row < 0 || size_t(row) >= m_rgSteps.size() || m_rgSteps.size() < 2) return;
  m_rgSteps.erase(m_rgSteps.begin() + row);
  UpdateList();
  UpdateInterface();
}

std::shared_ptr<CAutoSchemeSteps> CMakeBatchDlg::CreateScheme() const {
  auto scheme = std::make_shared<CAutoSchemeSteps>();
  sscpy(scheme->m_szName, std::size(scheme->m_szName), Str(L"tempscheme"));
  for (const HIS_HEAD& head : m_rgSteps) {
    const uint8_t* param = StepParam(head);
    // A step whose parameters cannot be located is left out, while one that cannot be built gives
    // up the whole scheme.
    if (!param) continue;
    AUTO_STEP_PTR step = AUTO_STEP::Make(head.nKind, param, uint32_t(head.nParamLength));
    if (!step) return nullptr;
    scheme->m_rgSteps.push_back(std::move(step));
  }
  return scheme;
}

void CMakeBatchDlg::OnSave() {
  // Tested before a name is asked for. The dialog stays open, so the user can remove the nested
  // scheme and save again.
  const bool bNested = std::any_of(m_rgSteps.begin(), m_rgSteps.end(),
                                   [](const HIS_HEAD& s) { return s.nKind == CAutoSchemeSteps::KIND_NESTED; });
  if (bNested) {
    ShowOkBox(Str(L"SchemecannotcontainsScheme"), MessageIcon::Error);
    return;
  }
  wchar_t name[kMaxSchemeName + 1] = {};
  if (!GetFileNameStringFromUser(name, kMaxSchemeName, Str(L"dlgSavessheme"), nullptr, Point(-1, -1))) return;
  // An unusable name, an empty folder, a scheme that cannot be built and a failed write all end in
  // the one message below.
  const std::wstring folder = UserSchemeFolder();
  // A name must stay a file of the folder; nothing is ever written beside the program.
  const std::shared_ptr<CAutoSchemeSteps> scheme = IsSchemeFileName(name) && !folder.empty() ? CreateScheme() : nullptr;
  if (!scheme || !WriteSchemeFile((folder + name + SCHEME_EXTENSION).c_str(), *scheme)) {
    ShowOkBox(Str(L"cannotopensave"), MessageIcon::Notice);
  }
}

// ---- The resize question

bool CAskImageSizeTypeDlg::OnInitDialog() {
  if (!m_pParam || !CDialogSprite::OnInitDialog()) return false;
  const unsigned w = unsigned(std::max(m_pParam->nWidth, 0));
  const unsigned h = unsigned(std::max(m_pParam->nHeight, 0));
  // Multiplied in 64 bits and then capped: 100000 x 50000 is 5000000000, which is shown as
  // 4294967295 instead of wrapping round.
  const unsigned pixels = unsigned(std::min<uint64_t>(uint64_t(w) * h, UINT32_MAX));
  const struct {
    unsigned int id;
    wxString text;
  } kTexts[] = {
      {kTipText, Cut(wxString::Format(Str(L"ISTypeTip"), w, h))},
      {kWidthBox, Cut(wxString::Format(Str(L"ISResizetowidth"), w))},
      {kHeightBox, Cut(wxString::Format(Str(L"ISResizetoheight"), h))},
      {kLongBox, Cut(wxString::Format(Str(L"ISResizetolong"), std::max(w, h)))},
      {kPixelsBox, Cut(wxString::Format(Str(L"ISResizetopixel"), pixels))},
  };
  // Check boxes take their text through SetText, which can fail; other controls take it as their
  // value. A control missing from the layout fails the dialog.
  for (const auto& t : kTexts) {
    CDialogControl* control = GetDlgItem(t.id);
    if (auto* box = dynamic_cast<CSCheckBox*>(control)) {
      if (!box->SetText(t.text.wc_str())) return false;
    } else if (control) {
      control->SetValue(t.text.wc_str());
    } else {
      return false;
    }
  }
  UpdateInterface();
  return true;
}

namespace {
constexpr struct {
  unsigned int id;
  int32_t mode;
} kModes[] = {{CAskImageSizeTypeDlg::kWidthBox, 1},
              {CAskImageSizeTypeDlg::kHeightBox, 2},
              {CAskImageSizeTypeDlg::kLongBox, 3},
              {CAskImageSizeTypeDlg::kPixelsBox, 4}};
}  // namespace

// Reads m_pParam unchecked: both callers have tested it before they come here.
void CAskImageSizeTypeDlg::UpdateInterface() {
  for (const auto& m : kModes) {
    if (auto* box = dynamic_cast<CSCheckBox*>(GetDlgItem(m.id))) box->SetCheck(m_pParam->nSizeType == m.mode);
  }
  if (auto* ok = dynamic_cast<CSButton*>(GetDlgItem(kIdOK))) ok->EnableButton(m_pParam->nSizeType != 0);
}

bool CAskImageSizeTypeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_CHECK_TOGGLED && m_pParam) {
    for (const auto& m : kModes) {
      if (pMes->wParam == m.id) {
        // The boxes are redrawn from the record, not from their own toggles, so choosing one
        // clears the others and clicking the chosen one again leaves it checked.
        m_pParam->nSizeType = m.mode;
        UpdateInterface();
      }
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

int AskImageSizeType(HIS_HEAD* step) {
  if (!step || step->pParam || step->nParamLength < 0 || step->nParamLength > HIS_HEAD::kParamBlock) return 0;
  // The step's bytes need not be aligned for the record: the dialog edits an aligned copy.
  CImageSize::_PARAM_ record = CImageSize::ParamFromStored(step->byParam, size_t(step->nParamLength));
  CAskImageSizeTypeDlg dialog;
  dialog.m_pParam = &record;
  if (!dialog.Create(L"IDD_DLG_ASK_ISTYPE", Rect())) return 0;
  const int answer = dialog.DoModal();
  // Only the local record has been edited so far, so any other answer leaves the step as it was.
  if (answer != CDialogSprite::kIdOK) return answer;
  const CImageSize::_PARAM_ stored = record.StoredCopy();
  std::memcpy(step->byParam, &stored, sizeof stored);
  // The length only grows: a shorter record now counts as a full one, and a longer one keeps its
  // length and the bytes after the record.
  step->nParamLength = std::max<int32_t>(step->nParamLength, int32_t(sizeof stored));
  return answer;
}
