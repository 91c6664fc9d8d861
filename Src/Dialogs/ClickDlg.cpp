/*
 * Turns a click on the source view into a colour sample and a preview made from it. The shared
 * class sets up the view, unpacks the click and hands the point to OnSourceClick, which the two
 * corrections override to sample and start the preview. OnPreview then copies the sample into the
 * run's own record before the run begins.
 */
#include "ClickDlg.h"

#include <cmath>
#include <cwchar>

#include "Application.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"

CClickDlg::CClickDlg() = default;

CClickDlg::~CClickDlg() = default;

// The tip is copied before the initialisation that puts it into the control. The call names
// CClickDlg because a virtual call would reach the derived OnInitDialog, which calls InitTexts
// again without end.
bool CClickDlg::InitTexts(const wchar_t* tipKey, const wchar_t* titleKey) {
  m_pTitleKey = titleKey;
  std::wcsncpy(m_szTip, Str(tipKey), kTipChars - 1);
  // wcsncpy writes no terminator when the text fills the space.
  m_szTip[kTipChars - 1] = 0;
  if (!CClickDlg::OnInitDialog()) return false;
  return SetTitle(titleKey, true);
}

bool CClickDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_pTipText = GetDlgItem(kTipID);
  if (!m_pTipText) return false;
  m_pTipText->SetValue(m_szTip);
  SetViewMode(VIEW_BEFORE);
  m_viewBefore.SetClickFeedbackMode(true);
  m_viewBefore.SetDefaultCursor(CursorKind::SampleSpot);
  return true;
}

bool CClickDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PICVIEW_STATUS && pMes->pSender == &m_viewBefore &&
      pMes->wParam == CSPicView::kStatusClick) {
    const long long at = pMes->lParam;
    OnSourceClick(Point(int(at & 0xFFFF), int(at >> 16)));
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CClickDlg::OnStepEnd(int nRequestID, int nResult) {
  CFilterDialog::OnStepEnd(nRequestID, nResult);
  if (nResult == 1 && m_nViewMode == VIEW_BEFORE) SetViewMode(VIEW_SIDE_BY_SIDE);
}

void CClickDlg::RecordHistoryStep() {
  if (m_bRecordHistory && m_pHistory)
    m_pHistory->Backup(12, -1, Str(m_pTitleKey), false, 0, nullptr, 0);
}

void CClickDlg::OnSourceClick(Point) {}

int CClickDlg::SampleRadius(int nReach) const {
  const double zoom = m_viewBefore.GetRatio();
  // A reach of 16 gives radius 8 at zoom 2 and 32 at zoom 0.5; at zoom 20 it truncates to 0 and is
  // raised to 1. A zoom of 0 leaves the reach unscaled.
  const double radius = zoom > 0 ? std::trunc(nReach / zoom) : nReach;
  return radius < 1 ? 1 : radius > 65535 ? 65535 : int(radius);
}

// ---- White balance

bool CWBDlg::OnInitDialog() { return InitTexts(L"WBTip", L"WhiteBalance"); }

void CWBDlg::OnSourceClick(Point pt) {
  m_pxSample = GetSourceSample(pt, SampleRadius(1));
  // Any colour with some coverage is the one to neutralise; none means automatic.
  if (m_pxSample.a != 0) m_pxSample.a = 65535;
  Preview();
}

void CWBDlg::OnPreview() {
  m_pxRunSample = m_pxSample;
  RunPreview(&m_balance, &m_pxRunSample);
}

// ---- Spot metering

bool CSpotMeteringDlg::OnInitDialog() { return InitTexts(L"SpotMeteringTip", L"SpotMetering"); }

void CSpotMeteringDlg::OnSourceClick(Point pt) {
  m_pxSample = GetSourceSample(pt, SampleRadius(kReach));
  if (m_pxSample.a != 0) Preview();
}

void CSpotMeteringDlg::OnPreview() {
  // Covers a preview requested before any opaque spot was clicked, as the sample starts with alpha
  // 0.
  if (m_pxSample.a == 0) return;
  m_pxRunSample = m_pxSample;
  RunPreview(&m_metering, &m_pxRunSample);
}
