#include "BlueMaskParamPage.h"

#include "Application.h"
#include "BlueMaskPage.h"

namespace {
const CStringTab& Strings() { return g_App.m_StringTab; }
}  // namespace

CBlueMaskParamPage::CBlueMaskParamPage(const wchar_t* name) : CSTabPage(name) {}

CBlueMaskParamPage::~CBlueMaskParamPage() = default;

bool CBlueMaskParamPage::OnCreate() {
  if (!CSTabPage::OnCreate() || !m_pPage) return false;
  // Shown as they stand in the record at the start.
  const CChromakey::_PARAM_& record = m_pPage->m_Param;
  m_fEdgeRefine = record.m_nEdgeRadius;
  m_fReflection = record.m_nReflection;
  m_fFeather = record.m_nFeather;
  const struct {
    CSButton* button;
    unsigned int id;
    Rect rect;
    const wchar_t* text;
  } buttons[] = {{&m_btnPicker, kPickerID, Rect(10, 10, 230, 40), L"backgroundpicker"},
                 {&m_btnBatch, kBatchID, Rect(10, 56, 230, 40), L"batchChromakey"},
                 {&m_btnApply, kApplyID, Rect(10, 110, 230, 48), L"maskinoutapply"}};
  for (const auto& b : buttons) {
    if (!b.button->Create(this, nullptr, b.id, b.rect, 2, Strings().Str(b.text), nullptr, false)) return false;
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(b.button);
  }
  m_btnBatch.EnableButton(false);
  m_btnApply.EnableButton(false);
  m_Picker.m_pButtonHost = &m_btnPicker;
  m_Picker.m_nButtonHostType = 1;
  if (!m_Picker.Create(kPickerID, nullptr, Strings().Str(L"backgroundpicker"))) return false;
  m_pPage->m_rgpTools.push_back(&m_Picker);
  return true;
}

bool CBlueMaskParamPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (m_pPage && pMes->nMsg == SPM_BTNCLICKED) {
    if (pMes->wParam == kPickerID) {
      m_nSavedShowMode = m_pPage->m_View.GetShowMode();
      m_pPage->SelectTool(&m_Picker);
    } else if (pMes->wParam == kApplyID && m_btnApply.m_bEnable) {
      m_btnApply.EnableButton(false);
      m_btnBatch.EnableButton(false);
      m_pPage->SelectTool(nullptr);
      m_pPage->Preview();
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CBlueMaskParamPage::UpdateCurve(const CTarnholtImage16* pImage) { m_Levels = CountMaskLevels(pImage); }
