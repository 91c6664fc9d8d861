/*
 * Asks for a new pixel size and a method, then resamples the document on the algorithm thread.
 * OnOK reads the controls and calls Preview, OnPreview fills m_param and starts the run, and
 * OnStepEnd commits or drops the held result and closes the dialog or lets the user try again.
 * Three flags tie these together: m_bRunning spans the time from OK to the handled end, m_bStarted
 * tells OnOK whether the run was handed over, and m_bCancelled makes OnStepEnd discard even a
 * successful result.
 */
#include "ImageSizeDlg.h"

#include <cwchar>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "EditSprite.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SCheckBox.h"

namespace {

// The methods' texts, by method number 1 to 5.
const wchar_t* MethodKey(int method) {
  // These are keys passed to Str, so their spelling has to stay as it is. Null marks an unknown
  // method, for which UpdateAlgorithm leaves the button's text and the dialog's width alone.
  switch (method) {
    case CImageSize::METHOD_NEAREST: return L"Nearest Neighbor";
    case CImageSize::METHOD_BILINEAR: return L"Biliner";
    case CImageSize::METHOD_BICUBIC: return L"BiCubic";
    case CImageSize::METHOD_ADVANCED: return L"Advanced";
    case CImageSize::METHOD_X2: return L"ISX2";
    default: return nullptr;
  }
}

void ShowNumber(CEditSprite* edit, int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  edit->SetText(text, false);
}

}  // namespace

CImageSizeDlg::CImageSizeDlg() = default;

CImageSizeDlg::~CImageSizeDlg() = default;

bool CImageSizeDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  m_pDocument = GetDocument();
  m_pEditWidth = dynamic_cast<CEditSprite*>(GetDlgItem(kWidthID));
  m_pEditHeight = dynamic_cast<CEditSprite*>(GetDlgItem(kHeightID));
  m_pBtnAlgorithm = dynamic_cast<CSButton*>(GetDlgItem(kMethodID));
  // The later methods use these pointers unchecked, and ChangeSize reads the rectangle of kLineID,
  // so a missing one ends the dialog here.
  if (!m_pDocument || !m_pEditWidth || !m_pEditHeight || !m_pBtnAlgorithm || !GetCtrlInfo(kLineID)) return false;
  for (CEditSprite* edit : {m_pEditWidth, m_pEditHeight}) {
    edit->SetMaxLen(7);
    edit->SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789");
  }
  const Size canvas = m_pDocument->m_sizeCavas;
  // Also keeps the ratio below from dividing by zero.
  if (canvas.width <= 0 || canvas.height <= 0) return false;
  m_nWidth = canvas.width;
  m_nHeight = canvas.height;
  AddUpdateDataPair(kWidthID, &m_nWidth, DATA_INT_RANGE, kMaxSide, 1);
  AddUpdateDataPair(kHeightID, &m_nHeight, DATA_INT_RANGE, kMaxSide, 1);
  m_dRatio = double(canvas.width) / canvas.height;
  // Has to be taken before UpdateAlgorithm, whose ChangeSize compares the dialog with it.
  m_rectFull = m_rectInParent;
  AddUpdateDataPair(kKeepRatioID, &m_bKeepRatio, DATA_UINT, 0, 0);
  m_pBtnAlgorithm->SetComboMode();
  UpdateAlgorithm(CImageSize::METHOD_ADVANCED);
  if (!m_menu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_rectProgress = GetCtrlInfo(kMethodID)->rect;
  m_rectProgress.y += 30;
  m_rectProgress.height = 15;
  AddUpdateDataPair(kDetailsID, &m_nDetails, DATA_UINT, 0, 0);
  AddUpdateDataPair(kSharpenID, &m_nSharpen, DATA_UINT, 0, 0);
  AddUpdateDataPair(kClearEdgeID, &m_bClearEdge, DATA_UINT, 0, 0);
  // Runs after the last pair is registered, so that each control shows its member's starting
  // value.
  UpdateData(false);
  return true;
}

void CImageSizeDlg::OnSetDefaultFocus() {
  if (m_pEditWidth && m_pTopWnd) m_pTopWnd->Focus(m_pEditWidth, false);
}

void CImageSizeDlg::UpdateAlgorithm(int nMethod) {
  m_nAlgorithm = nMethod;
  if (const wchar_t* key = MethodKey(nMethod)) {
    m_pBtnAlgorithm->SetText(Str(key));
    // Only the advanced method has the full width; the other four share the narrow one.
    ChangeSize(nMethod == CImageSize::METHOD_ADVANCED);
  }
  // A 3000 by 2000 document gives 6000 by 4000. Choosing another method afterwards enables the
  // edits again but leaves the doubled numbers in them.
  if (nMethod == CImageSize::METHOD_X2) {
    m_nWidth = 2 * m_pDocument->m_sizeCavas.width;
    m_nHeight = 2 * m_pDocument->m_sizeCavas.height;
    // The edits alone: the other controls keep what the user set in them.
    ShowNumber(m_pEditWidth, m_nWidth);
    ShowNumber(m_pEditHeight, m_nHeight);
  }
  m_pEditWidth->Enable(nMethod != CImageSize::METHOD_X2);
  m_pEditHeight->Enable(nMethod != CImageSize::METHOD_X2);
}

void CImageSizeDlg::ChangeSize(bool bFull) {
  if (!bFull) {
    // Narrows only from the full width, so going from one simple method to another moves nothing.
    // With the line at x = 400 the dialog becomes 399 wide.
    if (m_rectInParent.width == m_rectFull.width)
      MoveSprite(Rect(m_rectFull.x, m_rectFull.y, GetCtrlInfo(kLineID)->rect.x - 1, m_rectFull.height));
  } else if (m_rectInParent != m_rectFull) {
    MoveSprite(m_rectFull);
  }
}

void CImageSizeDlg::ShowAlgorithmMenu() {
  // The menu is filled anew at each opening; without emptying it first the five methods would pile
  // up.
  m_menu.Free(false);
  // The method number serves as the item's id, so ProcessMessage can hand the chosen id straight
  // to UpdateAlgorithm. The numbers must stay consecutive, each with a key.
  for (int method = CImageSize::METHOD_NEAREST; method <= CImageSize::METHOD_X2; ++method)
    m_menu.AddMenuItem(nullptr, unsigned(method), Str(MethodKey(method)), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_pBtnAlgorithm->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menu, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

bool CImageSizeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CHECK_TOGGLED:
        // The boxes themselves: the size edits may hold a number not yet acceptable.
        if (auto* keep = dynamic_cast<CSCheckBox*>(GetDlgItem(kKeepRatioID))) m_bKeepRatio = keep->IsCheck();
        if (auto* edge = dynamic_cast<CSCheckBox*>(GetDlgItem(kClearEdgeID))) m_bClearEdge = edge->IsCheck();
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kMethodID) ShowAlgorithmMenu();
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_menu) UpdateAlgorithm(int(pMes->wParam));
        break;
      case SPM_EDIT_CHANGED:
        // Only the edit the user changed drives the other one, so the sender decides the
        // direction.
        if (m_bKeepRatio && (pMes->pSender == m_pEditWidth || pMes->pSender == m_pEditHeight)) {
          const bool width = pMes->pSender == m_pEditWidth;
          wchar_t text[33] = {};
          (width ? m_pEditWidth : m_pEditHeight)->GetValueString(text, 33, 0);
          const double v = std::wcstod(text, nullptr);
          // Numbers up to 10 are mostly the first digits of a longer one, so the other side waits.
          // For a 3:2 document, typing 1500 does nothing at 1, sets the height to 10 at 15, to 100
          // at 150 and to 1000 at the end.
          if (v > 10 && v < kMaxSide) {
            if (width) {
              m_nHeight = int(v / m_dRatio + 0.5);
              ShowNumber(m_pEditHeight, m_nHeight);
            } else {
              m_nWidth = int(v * m_dRatio + 0.5);
              ShowNumber(m_pEditWidth, m_nWidth);
            }
          }
        }
        break;
      default: break;
    }
  }
  // The base gets each message too, also those handled above.
  return CAlgorithmDialog::ProcessMessage(pMes);
}

void CImageSizeDlg::OnOK() {
  // Enter while the resampling runs.
  if (m_bRunning) return;
  // Brings the controls into the members; if that fails the dialog stays open and nothing starts.
  if (!UpdateData(true)) return;
  // Exactly 30000000 pixels, such as 6000 by 5000, pass without the question.
  if (static_cast<long long>(m_nWidth) * m_nHeight > kLargePixels &&
      TarnholtMessageBox(Str(L"toolarge"), MessageIcon::Warning, MessageButtons::YesNo) != kIdYes)
    return;
  auto* ok = dynamic_cast<CSButton*>(GetDlgItem(kIdOK));
  if (ok) ok->EnableButton(false);
  // Set before Preview, because OnStepEnd ignores an end that comes while it is false.
  m_bRunning = true;
  m_bStarted = false;
  Preview();
  if (m_bStarted) return;
  // No thread took the run.
  m_bRunning = m_bRestart = false;
  if (ok) ok->EnableButton(true);
  ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
}

void CImageSizeDlg::OnPreview() {
  // The run gets the address of m_param, so it must stay unchanged until the end; OnOK sees to
  // that by returning while m_bRunning is set.
  m_param.nWidth = m_nWidth;
  m_param.nHeight = m_nHeight;
  m_param.nMethod = m_nAlgorithm;
  m_param.pDoc = m_pDocument;
  m_param.bClearEdge = int32_t(m_bClearEdge);
  m_param.nDetail = int32_t(m_nDetails);
  m_param.nSharpen = int32_t(m_nSharpen);
  // The result waits for the run's end to be handled here: a Cancel up to then drops it.
  m_pRun->m_bHoldResult = true;
  m_bStarted = true;
  StartAlgorithm(m_pRun, nullptr, nullptr, &m_param, kRequestID);
}

void CImageSizeDlg::OnStepEnd(int nRequestID, int nResult) {
  // Leaves out the ends of other requests and a second end of the same run.
  if (nRequestID != kRequestID || !m_bRunning) return;
  m_bRunning = false;
  // A Cancel is heard until the end is handled, also after the run itself has ended.
  if (m_bCancelled) {
    // Tested ahead of nResult, so a run that finished well before the abort reached it is dropped
    // as well.
    m_pRun->DropHeld();
    CAlgorithmDialog::OnCancel();
    return;
  }
  // CommitHeld is called only after a successful run, and the step is recorded only once the
  // commit has worked, so the history never holds a resize the document did not get.
  if (nResult == 1 && m_pRun->CommitHeld()) {
    if (m_bRecordHistory && m_pHistory) {
      // The stored record: no document pointer and zero padding.
      const CImageSize::_PARAM_ stored = m_param.StoredCopy();
      m_pHistory->Backup(255, -1, Str(L"hisIS"), true, kStepKind, reinterpret_cast<const unsigned char*>(&stored),
                         int(sizeof stored));
    }
    CAlgorithmDialog::OnOK();
    return;
  }
  // The document is as it was; the run may be tried again.
  m_pRun->DropHeld();
  ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
  // OnOK turned the button off; m_bRunning is already false, so the next press starts a new run
  // with the values then in the controls.
  EnableControl(kIdOK, true);
}

void CImageSizeDlg::OnCancel() {
  if (!m_bRunning) {
    CAlgorithmDialog::OnCancel();
    return;
  }
  // The interface does not wait for the resampler: the abort ends it soon, and its end closes
  // the dialog.
  if (m_bCancelled) return;
  // Set before the abort, so that OnStepEnd finds it however soon the end arrives. It is not
  // cleared again, since that end closes the dialog.
  m_bCancelled = true;
  EnableControl(kIdCancel, false);
  if (CAlgorithmThread* thread = g_AThread) thread->Abort();
}
