#include "InOutParamPage.h"

#include "Application.h"
#include "InOutMaskPage.h"

namespace {
const CStringTab& Strings() { return g_App.m_StringTab; }
bool HoldsData(const wxSharedPtr<CChannel8>& channel) { return channel && channel->m_pBuffer; }
}  // namespace

CInOutParamPage::CInOutParamPage(const wchar_t* name) : CSTabPage(name) {
  m_InPolygon.m_nChannel = 0;
  m_OutPolygon.m_nChannel = 1;
}

CInOutParamPage::~CInOutParamPage() = default;

bool CInOutParamPage::OnCreate() {
  if (!CSTabPage::OnCreate() || !m_pPage) return false;
  const struct {
    CSButton* button;
    unsigned int id;
    Rect rect;
    const wchar_t* text;
  } buttons[] = {{&m_btnKeep, kKeepOutlineID, Rect(10, 10, 230, 40), L"maskInPolygon"},
                 {&m_btnDrop, kDropOutlineID, Rect(10, 56, 230, 40), L"maskOutPolygon"},
                 {&m_btnApply, kApplyID, Rect(10, 110, 230, 48), L"maskinoutapply"}};
  for (const auto& b : buttons) {
    if (!b.button->Create(this, nullptr, b.id, b.rect, 2, Strings().Str(b.text), nullptr, false)) return false;
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(b.button);
  }
  const struct {
    CMaskTool* tool;
    unsigned int id;
    const wchar_t* name;
    CSButton* button;
  } tools[] = {{&m_InPolygon, kKeepOutlineID, L"maskInPolygon", &m_btnKeep},
               {&m_OutPolygon, kDropOutlineID, L"maskOutPolygon", &m_btnDrop},
               {&m_StrokeIn, kStrokeInID, L"maskStrokeinTool", nullptr},
               {&m_StrokeMid, kStrokeMidID, L"maskStrokemidTool", nullptr},
               {&m_StrokeOut, kStrokeOutID, L"maskStrokeoutTool", nullptr},
               {&m_InPaint, kInPaintID, L"maskInPaint", nullptr},
               {&m_OutPaint, kOutPaintID, L"maskOutPaint", nullptr},
               {&m_InSegment, kInSegmentID, L"maskInSegment", nullptr},
               {&m_OutSegment, kOutSegmentID, L"maskOutSegment", nullptr}};
  for (const auto& t : tools) {
    if (t.button) {
      t.tool->m_pButtonHost = t.button;
      t.tool->m_nButtonHostType = 1;
    }
    if (!t.tool->Create(t.id, nullptr, Strings().Str(t.name))) return false;
    m_pPage->m_rgpTools.push_back(t.tool);
  }
  UpdateInterface();
  return true;
}

bool CInOutParamPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (m_pPage && pMes->nMsg == SPM_BTNCLICKED) {
    switch (pMes->wParam) {
      case kKeepOutlineID:
        m_pPage->SelectTool(&m_InPolygon);
        break;
      case kDropOutlineID:
        m_pPage->SelectTool(&m_OutPolygon);
        break;
      case kApplyID:
        m_btnApply.EnableButton(false);
        m_pPage->OnMatting(true);
        break;
      default:
        break;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CInOutParamPage::OnThreadEnd() {
  m_btnApply.EnableButton(true);
  m_btnApply.SetText(Strings().Str(L"maskinoutapply"));
}

void CInOutParamPage::UpdateCurve(const CTarnholtImage16* pImage) { m_Levels = CountMaskLevels(pImage); }

void CInOutParamPage::UpdateInterface() {
  if (!m_pPage) return;
  const auto& channels = m_pPage->m_Doc.m_rgpChannels;
  m_btnApply.EnableButton(channels.size() >= 2 && HoldsData(channels[0]) && HoldsData(channels[1]));
  SetRedrawFlag();
}

CStrokeTool* CInOutParamPage::FindStrokeTool(const CMaskTool* pTool) {
  for (CStrokeTool* tool : {&m_StrokeIn, &m_StrokeMid, &m_StrokeOut, &m_InPaint, &m_OutPaint, &m_InSegment, &m_OutSegment}) {
    if (tool == pTool) return tool;
  }
  return nullptr;
}

bool CInOutParamPage::KeepsOutlines(const CMaskTool* pTool) const { return pTool == &m_InPolygon || pTool == &m_OutPolygon; }
