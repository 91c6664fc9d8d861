/*
 * Runs one algorithm into a private result image and moves that result into the target only after
 * success. RunProgressBox fills in the dialog's fields before Create, since OnInitDialog chooses
 * the target from them and starts the run through Preview. OnStepEnd then masks the result by the
 * selection, commits it and closes the box; a failed run closes it without touching the target.
 * The closing code and m_bFailed together give the outcome.
 */
#include "ProgDlg.h"

#include <optional>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"

namespace {
constexpr Rect kProgressRect{10, 40, 280, 20};
constexpr int kCaptionWidth = 200;
constexpr int kEnter = 13;
}  // namespace

bool CProgDlg::OnInitDialog() {
  if (!m_pAlgorithm || !CAlgorithmDialog::OnInitDialog()) return false;
  const Rect old = m_rectInParent;
  // Keeps the centre where it was: x = 100 and width 500 give 100 + 250 - 150 = 200.
  MoveSprite(old.x + old.width / 2 - kWidth / 2, old.y + old.height / 2 - kHeight / 2, kWidth, kHeight);
  m_btnClose.MoveSprite(7, 1, kCloseSide, kCloseSide);
  for (const unsigned int id : {unsigned(kIdOK), unsigned(kIdCancel)}) {
    if (CDialogControl* button = GetDlgItem(id)) button->ShowSprite(false);
  }
  m_rectProgress = kProgressRect;

  // The caption is bold, which the dialog's own title is not.
  if (!SetBoldTitle(m_pszTitle, kCaptionWidth)) return false;

  m_pTarget = m_pImage ? m_pImage : m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  // Another caller's job still on the thread runs to its end rather than being aborted as a
  // restart would.
  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  Preview();
  return true;
}

void CProgDlg::OnPreview() {
  if (!m_pAlgorithm) return;
  // Without a target no result image is passed either, and CommitResult later returns false.
  StartAlgorithm(m_pAlgorithm, m_pTarget, m_pTarget ? &m_imgResult : nullptr, m_pParam, 0);
}

void CProgDlg::OnStepEnd(int, int nResult) {
  if (nResult == 0) {
    // Set before OnCancel, because the box then closes the same way as for a cancel by the user.
    m_bFailed = true;
    OnCancel();
    return;
  }
  // The mask goes first: it restores pixels from the target, which CommitResult overwrites.
  if (m_pDoc && !m_bWholeResult) {
    if (CChannel8* selection = m_pDoc->GetCurSelection()) ApplyMask(selection);
  }
  // A false from CommitResult is no failure: a job that wrote no image still closes with OK.
  if (CommitResult() && m_pDoc) m_pDoc->SetContentChangedFlag();
  OnOK();
}

void CProgDlg::OnKeyDown(KeyEvent& event) {
  if (event.GetKeyCode() == kEnter) return;
  CAlgorithmDialog::OnKeyDown(event);
}

int CProgDlg::TargetLayer() const { return m_pDoc && m_pTarget ? m_pDoc->GetLayerIndexByImage(m_pTarget) : -1; }

void CProgDlg::ApplyMask(CChannel8* selection) {
  CTarnholtImage16* target = m_pTarget;
  CTarnholtImage16& result = m_imgResult;
  if (!target || !selection || !m_pDoc || !target->m_pBuffer || !result.m_pBuffer) return;
  if (result.m_nWidth != target->m_nWidth || result.m_nHeight != target->m_nHeight) return;
  Point offset;
  if (const int layer = TargetLayer(); layer >= 0) {
    offset = m_pDoc->GetLayer(layer)->m_ptOffset;
  } else if (m_ptCanvasOffset) {
    offset = *m_ptCanvasOffset;
  }
  const Size canvas = m_pDoc->m_sizeCavas;
  if (!selection->m_pBuffer || int64_t(selection->m_nWidth) != canvas.width ||
      int64_t(selection->m_nHeight) != canvas.height) {
    return;
  }
  for (uint32_t y = 0; y < result.m_nHeight; ++y) {
    // From image to canvas coordinates: with offset.y = -5, rows 0 to 4 fall outside the canvas
    // and keep the result.
    const int64_t cy = int64_t(y) + offset.y;
    if (cy < 0 || cy >= canvas.height) continue;
    const CPixel16* before = target->GetBuffer(0, y);
    CPixel16* after = result.GetBuffer(0, y);
    for (uint32_t x = 0; x < result.m_nWidth; ++x) {
      const int64_t cx = int64_t(x) + offset.x;
      if (cx < 0 || cx >= canvas.width) continue;
      const int s = selection->GetBuffer(uint32_t(cx), uint32_t(cy))[0];
      if (s == 255) continue;
      if (s == 0) {
        after[x] = before[x];
        continue;
      }
      const auto blend = [s](uint16_t result, uint16_t before) {
        // With s = 128, a result of 1000 and a before of 2000 give 1000 + 1000 * 127 / 255 = 1498.
        // The signed difference lets a channel move either way, and 65535 * 255 still fits an int.
        return uint16_t(int(result) + (int(before) - int(result)) * (255 - s) / 255);
      };
      after[x].r = blend(after[x].r, before[x].r);
      after[x].g = blend(after[x].g, before[x].g);
      after[x].b = blend(after[x].b, before[x].b);
    }
  }
}

bool CProgDlg::CommitResult() {
  CTarnholtImage16* target = m_pTarget;
  // An algorithm that wrote nothing leaves the image as it was.
  if (!target || !m_imgResult.m_pBuffer) return false;
  // The shared pointer is declared before the lock, so the lock on m_csLayer is released before
  // this reference to the layer is dropped.
  wxSharedPtr<CBVLayer> layer;
  if (const int i = TargetLayer(); i >= 0) layer = m_pDoc->GetLayer(i);
  std::optional<wxCriticalSectionLocker> lock;
  if (layer) lock.emplace(layer->m_csLayer);
  // The same size keeps the target's block, which whoever draws it may hold on to.
  if (target->m_nBufferSize == m_imgResult.m_nBufferSize) {
    target->DuplicateFrom(&m_imgResult);
  } else {
    // A different buffer size exchanges the two images, so m_imgResult ends up with the target's
    // old picture.
    target->Swap(m_imgResult);
  }
  return true;
}

ProgressOutcome RunProgressBox(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitle, CTarnholtImage16* pImage,
                               const Point* pCanvasOffset, bool bWholeResult) {
  CProgDlg dlg;
  dlg.m_pAlgorithm = pAlgorithm;
  dlg.m_pParam = pParam;
  dlg.m_pszTitle = pszTitle;
  dlg.m_pImage = pImage;
  if (pCanvasOffset) dlg.m_ptCanvasOffset = *pCanvasOffset;
  dlg.m_bWholeResult = bWholeResult;
  if (!dlg.Create(L"IDD_DLG_OKCANCEL", Rect())) return ProgressOutcome::Failed;
  const int nResult = dlg.DoModal();
  if (nResult == CDialogSprite::kIdOK) return ProgressOutcome::Done;
  // A box that never opened returns 0.
  return nResult == 0 || dlg.m_bFailed ? ProgressOutcome::Failed : ProgressOutcome::Cancelled;
}

bool ProgressBox(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitle, CTarnholtImage16* pImage,
                 const Point* pCanvasOffset, bool bWholeResult) {
  return RunProgressBox(pAlgorithm, pParam, pszTitle, pImage, pCanvasOffset, bWholeResult) == ProgressOutcome::Done;
}
