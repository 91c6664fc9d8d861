/*
 * Shows the current image beside three computed versions and puts the chosen one into the
 * document. Preview starts a chain in which the end of each candidate's run, reported to
 * OnStepEnd, starts the next. OK waits for the thread, then runs the chosen algorithm on the
 * full-size image into a spare image, which is swapped into the document on success. m_bFinishing
 * separates the two phases, so late candidate ends and slider moves do not disturb the final run.
 * CCompareDlg holds this frame, and CColorEnhanceDlg supplies the algorithms, their records and
 * the closing step.
 */
#include "CompareDlg.h"

#include <cstring>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "ImageSize.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"

// For example, 4000 x 3000 becomes 1280 x 960. A large square takes the last line and gives 1280
// on both sides.
Size ComparePreviewSize(Size image) {
  const unsigned int w = unsigned(image.width), h = unsigned(image.height);
  const unsigned int side = CCompareDlg::kPreviewSide;
  if (w <= side && h <= side) return image;
  if (w > h) return Size(int(side), int(h * side / w));
  return Size(int(w * side / h), int(side));
}

COMPARE_LAYOUT CompareLayout(Size client) {
  const Rect r(0, 0, client.width, client.height);
  const Point c = RectCenterPoint(r);
  Rect a = r;
  DeflateRect(&a, 10, 35, 10, 35);
  // Leaves room for the progress strip between the views and the buttons.
  a.height -= 10;
  const Point d = RectCenterPoint(a);
  const int cw = a.width / 2 - 40, ch = a.height / 2 - 30;
  COMPARE_LAYOUT l;
  l.label = Rect(r.x + 30, r.GetBottom() - 38, 70, 23);
  l.slider = Rect(r.x + 100, r.GetBottom() - 35, 200, 25);
  l.ok = Rect(c.x - 110, r.GetBottom() - 35, 100, 25);
  l.cancel = Rect(c.x + 10, r.GetBottom() - 35, 100, 25);
  l.progress = Rect(a.x, a.GetBottom(), a.width, 5);
  // The rectangle a is split at its centre d, and every view is inset in its quarter. A 1000 x 700
  // client gives views of 450 x 280, with the first at (30, 50) and the second at x 520.
  l.views[0] = Rect(a.x + 20, a.y + 15, cw, ch);
  l.views[1] = Rect(d.x + 20, a.y + 15, cw, ch);
  l.views[2] = Rect(a.x + 20, d.y + 15, cw, ch);
  l.views[3] = Rect(d.x + 20, d.y + 15, cw, ch);
  return l;
}

Rect CheckMarkRect(Rect view) {
  return Rect(view.x + 30, view.y + 60, CCompareDlg::kCheckSide, CCompareDlg::kCheckSide);
}

void FillColorBoostRecord(CAFilmAdjust::_PARAM_* param, int amount) {
  *param = CAFilmAdjust::_PARAM_();
  // The division truncates: amount 50 gives 20, while amounts 1 and 2 give 0. The record is reset
  // first, so nothing but this field differs from the defaults.
  param->m_nColorBoost = amount * 40 / 100;
}

void FillSaturationRecord(CColorAdjust::_PARAM_* param, int amount) {
  *param = CColorAdjust::_PARAM_();
  param->m_nSaturation = amount * 50 / 100;
}

void FillColorContrastRecord(CColorContrast::_PARAM_* param, int amount) {
  *param = CColorContrast::_PARAM_();
  param->m_nAmount = amount * 3;
}

// ---- The dialog

CCompareDlg::CCompareDlg() {
  // The dialog covers the page; fading it out would only hide the chosen result.
  m_bFadeOut = false;
}

CCompareDlg::~CCompareDlg() = default;

int CCompareDlg::Amount() const { return int(m_sliderAmount.GetValue()); }

bool CCompareDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  MovMax(50);
  const Size client(m_rectInParent.width, m_rectInParent.height);
  if (!SetBoldTitle(Str(L"dlgVividColor"), client.width - 40)) return false;
  const COMPARE_LAYOUT l = CompareLayout(client);
  if (CDialogControl* ok = GetDlgItem(kIdOK)) ok->MoveSprite(l.ok);
  if (CDialogControl* cancel = GetDlgItem(kIdCancel)) cancel->MoveSprite(l.cancel);
  if (!m_textAmount.Create(this, nullptr, kAmountID, l.label, 2, Str(L"dlgAmount"), 0, 0)) return false;
  m_rgpChild.push_back(&m_textAmount);
  if (!m_sliderAmount.Create(this, nullptr, kAmountID, l.slider, 2)) return false;
  m_rgpChild.push_back(&m_sliderAmount);
  m_sliderAmount.SetValue(50, true);
  m_rectProgress = l.progress;
  for (int i = 0; i < kCandidates; ++i) {
    CSPicView& view = m_viewCandidate[i];
    if (!view.Create(this, nullptr, kFirstViewID + unsigned(i), Rect(0, 0, 100, 100), 2)) return false;
    m_rgpChild.push_back(&view);
    view.MoveSprite(l.views[i]);
  }
  {
    CWaitCursor busy(m_pTopWnd);
    // Must come before Preview, because the runs read candidate 0 as their source.
    if (!PrepareImage()) return false;
  }
  if (!m_overlayCheck.Create(this, nullptr, kCheckID, CheckMarkRect(l.views[0]), 4)) return false;
  m_rgpChild.push_back(&m_overlayCheck);
  if (!m_imgCheck.LoadFile(g_App.m_ImageRes.GetSkinPath(L"bigcheck.png"))) return false;
  m_overlayCheck.m_nMergeMode = 1;
  m_overlayCheck.SetInterface(&m_imgCheck, nullptr);
  for (CSPicView& view : m_viewCandidate) {
    view.SetClickFeedbackMode(true);
    view.SetDefaultCursor(CursorKind::Hand);
  }
  UpdateSelect();
  Preview();
  return true;
}

bool CCompareDlg::PrepareImage() {
  CTarnholtImage16* image = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  if (!image || !image->m_pBuffer) return false;
  const Size full(int(image->m_nWidth), int(image->m_nHeight));
  const Size preview = ComparePreviewSize(full);
  if (preview == full) {
    if (!m_imgCandidate[0].DuplicateFrom(image)) return false;
  } else {
    CImageSize resize;
    if (!resize.BicubicResize(image, &m_imgCandidate[0], preview.width, preview.height, 0.8f, 0.3f)) return false;
  }
  for (int i = 1; i < kCandidates; ++i) {
    // The other views start as copies of the original, so they have a picture to show until their
    // runs end. The fifth image is left alone here; it is for the final run.
    if (!m_imgCandidate[i].DuplicateFrom(&m_imgCandidate[0])) return false;
  }
  for (int i = 0; i < kCandidates; ++i) {
    m_viewCandidate[i].SetBitmap(&m_imgCandidate[i], Str(kCandidateKeys[i]), true);
    // The runs write the candidates while the views are drawn.
    m_viewCandidate[i].SetPictureLock(&OutputLock());
  }
  return true;
}

void CCompareDlg::UpdateSelect() {
  m_overlayCheck.MoveSprite(CheckMarkRect(m_viewCandidate[m_nSelect].m_rectInParent));
  m_overlayCheck.SetRedrawFlag();
  SetRedrawFlag();
}

// ---- Runs

void CCompareDlg::OnPreview() { StartPreview(1); }

// A derived class has to supply this and OnRealOK. OnOK has already disabled the button and set
// m_bFinishing when it asks for the final request, so that call must lead to an OnStepEnd or close
// the dialog.
void CCompareDlg::StartPreview(int) {}

void CCompareDlg::OnRealOK() {}

// Handles three cases in order: the end of the final run, a candidate's end that arrives while
// finishing, and an ordinary candidate's end, which carries the chain on.
void CCompareDlg::OnStepEnd(int nRequestID, int nResult) {
  if (nRequestID == kFinalRequest) {
    if (nResult != 1) {
      // Nothing went into the document: the user may try again, choose another or cancel.
      CAlgorithmDialog::OnStepEnd(nRequestID, nResult);
      m_bFinishing = false;
      EnableControl(kIdOK, true);
      // If candidate 2 ended after OK was pressed, candidate 3 was not started. The whole chain
      // then runs again, so that the views match the amount.
      if (m_bChainCut) {
        m_bChainCut = false;
        Preview();
      }
      return;
    }
    {
      // The edit view draws the document's image; the result moves in without a copy that
      // could fail half-way.
      CRenderLock render(GetTopWnd());
      wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
      m_pDoc->GetCurImage()->Swap(m_imgCandidate[kFinalRequest - 1]);
    }
    // Called after the block above has released the render and document locks, because it waits
    // for the algorithm thread and records history.
    OnRealOK();
    return;
  }
  // A candidate from before OK: the final run is under way and the views are left as they are.
  if (m_bFinishing) {
    m_bChainCut = true;
    return;
  }
  CAlgorithmDialog::OnStepEnd(nRequestID, nResult);
  if (nRequestID == 1 || nRequestID == 2) StartPreview(nRequestID + 1);
  // Request numbers 1 to 3 are also the view indexes.
  if (nRequestID >= 1 && nRequestID < kCandidates) m_viewCandidate[nRequestID].SetRedrawFlag();
}

void CCompareDlg::OnOK() {
  // A second OK during the final run must not start another one.
  if (m_bFinishing) return;
  EnableControl(kIdOK, false);
  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  // The final run takes the amount as it is; a pending restart would only preview it.
  m_bRestart = false;
  // Set before the run starts: the end of a candidate that finished during the wait may still be
  // delivered, and OnStepEnd has to recognise it as late.
  m_bFinishing = true;
  StartPreview(kFinalRequest);
}

bool CCompareDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED && pMes->pSender == &m_sliderAmount && !m_bFinishing) Preview();
  if (pMes && pMes->nMsg == SPM_PICVIEW_STATUS) {
    for (int i = 0; i < kCandidates; ++i) {
      if (pMes->pSender != &m_viewCandidate[i]) continue;
      if (pMes->wParam == CSPicView::kStatusClick) {
        m_nSelect = i;
        UpdateSelect();
      } else {
        // Any other status of one view is copied to the whole set, which keeps the four in step.
        for (CSPicView& view : m_viewCandidate) view.CopyStatusFromOtherView(&m_viewCandidate[i]);
      }
    }
  }
  return CAlgorithmDialog::ProcessMessage(pMes);
}

// ---- The vivid-colour chooser

CAlgorithm* CColorEnhanceDlg::Algorithm(int nCandidate) {
  switch (nCandidate) {
    case 1: return &m_filmAdjust;
    case 2: return &m_colorAdjust;
    case 3: return &m_colorContrast;
    default: return nullptr;
  }
}

// Must pair every candidate with the same case as Algorithm above: the record is passed on as a
// void pointer, so the compiler cannot catch a mismatch.
void* CColorEnhanceDlg::Record(int nCandidate) {
  switch (nCandidate) {
    case 1: return &m_paramFilm;
    case 2: return &m_paramColorAdjust;
    case 3: return &m_paramColorContrast;
    default: return nullptr;
  }
}

void CColorEnhanceDlg::StartPreview(int nRequest) {
  CAlgorithmThread* thread = g_AThread;
  if (nRequest >= 1 && nRequest < kCandidates) {
    // A run of the old chain may still be reading this record.
    if (thread) thread->WaitWhileBusy();
    const int amount = Amount();
    if (nRequest == 1) FillColorBoostRecord(&m_paramFilm, amount);
    if (nRequest == 2) FillSaturationRecord(&m_paramColorAdjust, amount);
    if (nRequest == 3) FillColorContrastRecord(&m_paramColorContrast, amount);
    // Candidate 1 follows Preview, which has claimed the thread.
    if (nRequest != 1 && thread) thread->SetCallSprite(this, m_nMemID);
    // Every candidate starts from image 0, so the three effects do not build on one another.
    StartAlgorithm(Algorithm(nRequest), &m_imgCandidate[0], &m_imgCandidate[nRequest], Record(nRequest), nRequest);
    return;
  }
  if (nRequest != kFinalRequest) return;
  // Choosing the original needs no computation, so the dialog closes as Cancel does and the
  // document stays as it was.
  if (m_nSelect == 0 || !thread || !m_pDoc) {
    CAlgorithmDialog::OnCancel();
    return;
  }
  thread->SetCallSprite(this, m_nMemID);
  // Reads the document's image but writes to the spare one, so a failed run leaves the document
  // unchanged.
  StartAlgorithm(Algorithm(m_nSelect), m_pDoc->GetCurImage(), &m_imgCandidate[kFinalRequest - 1], Record(m_nSelect),
                 kFinalRequest);
}

void CColorEnhanceDlg::OnRealOK() {
  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  m_pDoc->SetContentChangedFlag();
  if (m_bRecordHistory && m_pHistory) {
    m_pHistory->Backup(255, -1, Str(kCandidateKeys[m_nSelect]), false, 0, nullptr, 0);
  }
  // Calls the base class directly: CCompareDlg::OnOK would return at once, as m_bFinishing is
  // still set.
  CAlgorithmDialog::OnOK();
}
