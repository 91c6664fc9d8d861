#include "AlgorithmDialog.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "AlgorithmThread.h"
#include "Application.h"
#include "DialogSprite.h"
#include "MainWindowServices.h"
#include "RenderWindowHooks.h"
#include "SButton.h"
#include "WideString.h"

namespace {
}  // namespace

bool CAlgorithmDialog::CRun::DoAlgorithm() {
  // The helpers' bands are put back before the algorithm returns.
  wxCriticalSectionLocker lock(m_csOutput);
  m_pAlgorithm->m_pSrcImage = m_pSrcImage;
  m_pAlgorithm->m_pDstImage = m_pDstImage;
  m_pAlgorithm->m_pParam = m_pParam;
  const bool bResult = m_pAlgorithm->DoAlgorithm();
  m_nResult = bResult ? 1 : 0;
  return bResult;
}

CAlgorithmDialog::CAlgorithmDialog() = default;

CAlgorithmDialog::~CAlgorithmDialog() = default;

bool CAlgorithmDialog::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  m_pDoc = GetDocument();
  if (m_bRecordHistory) {
    IMainWindowServices* services = MainWindowServices();
    m_pHistory = services ? services->GetCurHistory() : nullptr;
  }
  return true;
}

CBVDoc* CAlgorithmDialog::GetDocument() {
  IMainWindowServices* services = MainWindowServices();
  return services ? services->GetCurEditingDoc() : nullptr;
}

// ---- Runs

void CAlgorithmDialog::OnPreview() {}

void CAlgorithmDialog::Preview() {
  UpdateData(true);
  if (ClaimAlgorithmThread(this, &m_bRestart)) OnPreview();
}

bool ClaimAlgorithmThread(CMessageSprite* pCaller, bool* pRestart) {
  CAlgorithmThread* thread = g_AThread;
  if (!thread) return false;
  if (thread->IsBusy()) {
    *pRestart = true;
    thread->Abort();
    return false;
  }
  thread->SetCallSprite(pCaller, pCaller->m_nMemID);
  return true;
}

void CAlgorithmDialog::StartAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst,
                                      void* pParam, int nRequestID) {
  CAlgorithmThread* thread = g_AThread;
  if (!thread || !pAlgorithm) return;
  // m_run serves one run at a time.
  thread->WaitWhileBusy();
  m_run.m_pAlgorithm = pAlgorithm;
  m_run.m_nRequestID = nRequestID;
  m_run.m_nResult = 0;
  ++m_nRunSerial;
  thread->DoAlgorithm(&m_run, pSrc, pDst, pParam, nRequestID);
}

void CAlgorithmDialog::OnStepEnd(int, int nResult) {
  // A run the dialog aborted for a restart, or while it is cancelling, reports 0 as well; only
  // a run that failed by itself gets the box.
  if (nResult == 0 && !m_bRestart) {
    ShowOkBox(Str(L"algorithmerror"), MessageIcon::Notice);
  }
  // A run started after this one took the latest values; a restart still pending belongs to
  // its end. OnPreview writes the record and the images a run reads, so it only ever runs on
  // an idle thread: a busy one is asked to stop and its end restarts.
  if (m_bRestart && !IsSuperseded()) {
    m_bRestart = false;
    if (ClaimAlgorithmThread(this, &m_bRestart)) OnPreview();
  }
  SetRedrawFlag();
}

void CAlgorithmDialog::FinishRuns() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread) return;
  thread->WaitWhileBusy();
  if (m_bRestart) {
    m_bRestart = false;
    SettleRuns();
    thread->SetCallSprite(this, m_nMemID);
    OnPreview();
    thread->WaitWhileBusy();
  }
  if (m_nEndSerial < m_nRunSerial && m_nSettledSerial < m_nRunSerial) {
    SettleRuns();
    m_nEndingSerial = m_nRunSerial;
    OnStepEnd(m_run.m_nRequestID, m_run.m_nResult);
    SetProgress(0);
  }
}

void CAlgorithmDialog::OnOK() {
  FinishRuns();
  if (CAlgorithmThread* thread = g_AThread) thread->SetCallSprite(nullptr, 0);
  CDialogSprite::OnOK();
}

void CAlgorithmDialog::OnCancel() {
  if (CAlgorithmThread* thread = g_AThread) {
    thread->Abort();
    thread->WaitWhileBusy();
    thread->SetCallSprite(nullptr, 0);
  }
  // Whatever it posted is dropped: the window delivers nothing to a dialog that is closing.
  m_bRestart = false;
  CDialogSprite::OnCancel();
}

bool CAlgorithmDialog::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_ALGORITHM_PROGRESS) {
    if (pMes->wParam < unsigned(ALGORITHM_END_OFFSET)) {
      SetProgress(int(pMes->wParam));
    } else {
      // An end with no run of ours outstanding came from a run started elsewhere: it counts.
      bool bSettled = false;
      if (m_nEndSerial < m_nRunSerial) bSettled = ++m_nEndSerial <= m_nSettledSerial;
      if (!bSettled) {
        m_nEndingSerial = m_nEndSerial;
        OnStepEnd(int(pMes->wParam - ALGORITHM_END_OFFSET), int(pMes->lParam));
        SetProgress(0);
      }
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CAlgorithmDialog::EnableControl(unsigned int id, bool bEnable) {
  CDialogControl* control = GetDlgItem(id);
  if (auto* button = dynamic_cast<CSButton*>(control)) {
    button->EnableButton(bEnable);
  } else if (control) {
    control->Enable(bEnable);
  }
}

bool CAlgorithmDialog::SetBoldTitle(const wchar_t* text, int nMaxWidth) {
  wchar_t title[kTitleChars];
  CutCopy(title, text);
  CTarnholtImage8 bitmap;
  if (!g_App.m_ImageRes.StringToBitmap(title, &bitmap, nullptr, 0, nMaxWidth, nullptr, true)) return false;
  CSpriteLock lock(this);
  std::wmemcpy(m_szTitle, title, kTitleChars);
  m_imgTitle.Swap(bitmap);
  m_bRedraw = true;
  return true;
}

// ---- The progress bar

void CAlgorithmDialog::SetProgress(int nPercent) {
  nPercent = std::clamp(nPercent, 0, 100);
  CSpriteLock lock(this);
  if (nPercent == m_nProgress) return;
  m_nProgress = nPercent;
  m_bProgressChanged = true;
}

bool CAlgorithmDialog::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CDialogSprite::RenderBaseLayer(tick);
  if (!bDrawn && !m_bProgressChanged) return false;
  // A redrawn frame has painted over the bar.
  if (bDrawn) m_bProgressChanged = true;
  DrawProgress();
  return bDrawn || !m_bProgressChanged;
}

void CAlgorithmDialog::DrawProgress() {
  const Rect r = m_rectProgress;
  if (r.width == 0) return;
  const CTarnholtImage8& canvas = m_BmpBase;
  if (!canvas.m_pBuffer || r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 ||
      int64_t(r.x) + r.width > int64_t(canvas.m_nWidth) || int64_t(r.y) + r.height > int64_t(canvas.m_nHeight)) {
    return;
  }
  // The unlit track in the skin's dim grey: the dialog's own colour would hide it.
  const int bg = g_App.m_Skin.m_Palette[2].GetGray2();
  const int fg = g_App.m_Skin.m_Palette[0].GetGray2();
  // The weight of a lit step d of L: brighter towards the far end, every fifth step halved.
  const auto grey = [&](int d, int L, bool lit) {
    int w = 0;
    if (lit) {
      w = d * 128 / L + 64;
      if (d % 5 == 0) w /= 2;
    }
    return uint8_t((bg * (256 - w) + fg * w) >> 8);
  };
  const auto paint = [](CPixel8* p, uint8_t v) { p->b = p->g = p->r = v; };
  if (r.height >= r.width) {
    const int L = r.height;
    for (int y = r.y; y < r.y + r.height; ++y) {
      const int d = r.y + r.height - y;
      const uint8_t v = grey(d, L, L * m_nProgress / 100 >= d);
      CPixel8* p = m_BmpBase.GetBuffer(r.x, y);
      for (int i = 0; i < r.width; ++i) paint(p + i, v);
    }
  } else {
    const int L = r.width;
    for (int x = r.x; x < r.x + r.width; ++x) {
      const int d = x - r.x;
      // Strictly above: the first column counts from 0, and an empty bar lights none.
      const uint8_t v = grey(d, L, L * m_nProgress / 100 > d);
      for (int y = r.y; y < r.y + r.height; ++y) paint(m_BmpBase.GetBuffer(x, y), v);
    }
  }
  m_bProgressChanged = false;
  UpdateRectangle(r, true);
}

// ---- Placement

void CAlgorithmDialog::MovMax(int nMargin) {
  IMainWindowServices* services = MainWindowServices();
  CSprite* frame = services ? services->GetMainTabFrame() : nullptr;
  if (!frame) return;
  Rect area = frame->ClientToTop(Rect(0, 0, frame->m_rectInParent.width, frame->m_rectInParent.height));
  area = Rect(area.x + nMargin, area.y + nMargin / 2, area.width - 2 * nMargin, area.height - 2 * (nMargin / 2));
  MoveSprite(area);
  m_btnClose.MoveSprite(7, 1, kCloseSide, kCloseSide);
}
