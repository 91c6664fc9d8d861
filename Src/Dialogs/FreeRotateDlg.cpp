/*
 * Turns a slider value into algorithm parameters, runs them from the document's image into a
 * 16-bit working copy, and paints an 8-bit copy of the result. OnInitDialog makes both copies.
 * After that a slider message leads through Preview to OnPreview, and the end of a run comes back
 * to OnStepEnd, where the request number decides between refreshing the picture and changing the
 * document. Painting and mouse handling share the picture rectangle and the guide positions under
 * the sprite lock. The lens dialog reuses this path by pointing the base at its own algorithm and
 * record.
 */
#include "FreeRotateDlg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "MainWindowServices.h"
#include "PictureFit.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"

namespace {

constexpr int kIconWidth = 24;
constexpr CPixel8 kGuideGrey(230, 230, 230, 255);

}  // namespace

// With this constant 90 degrees gives 1.5707963 and 180 gives 3.1415926.
double RotationAngle(double degrees) { return degrees * 3.1415926 / 180; }

double DistortionCoefficient(double value) { return value / -100; }

// The slider and the check box share the middle two thirds of the width. At 1200 x 800, g is 800:
// the slider runs from x 200 to 750, the check box from 800 to 1000, both at y 730, and the view
// is 1180 x 680 at (10, 40). The slider's width is g - 250, so a dialog narrower than 377 pixels
// leaves it none.
FREE_ROTATE_LAYOUT FreeRotateLayout(Size dialog) {
  const int cx = dialog.width, cy = dialog.height;
  const int g = cx * 2 / 3;
  FREE_ROTATE_LAYOUT l;
  l.slider = Rect((cx - g) / 2, cy - 70, g - 250, 20);
  l.check = Rect(cx - (cx - g) / 2 - 200, cy - 70, 200, 25);
  l.line = Rect(10, cy - 40, cx - 20, 2);
  // A bar 4 pixels high under the slider, 40 pixels shorter.
  l.progress = Rect(l.slider.x, l.slider.y + 25, l.slider.width - 40, l.slider.height - 16);
  l.ok = Rect((cx - 220) / 2, cy - 30, 100, 25);
  l.cancel = Rect(l.ok.x + 110, cy - 30, 100, 25);
  l.view = Rect(10, 40, cx - 20, cy - 120);
  const Point centre = RectCenterPoint(l.view);
  // Edge plus twice the centre, over three, lies a third of the way in: for a view from 10 to 1190
  // with its centre at 600, 1210 / 3 gives 403.
  l.guides = Point((l.view.x + 2 * centre.x) / 3, (l.view.y + 2 * centre.y) / 3);
  return l;
}

// ---- The dialog

CFreeRotateDlg::CFreeRotateDlg() {
  // The dialog covers the page; fading it out would only hide the result.
  m_bFadeOut = false;
}

CFreeRotateDlg::~CFreeRotateDlg() = default;

bool CFreeRotateDlg::OnInitDialog() {
  if (!CAlgorithmDialog::OnInitDialog()) return false;
  MovMax(50);
  m_pImage = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  // The working copy starts as a duplicate, so there is a picture to show before a preview has
  // run.
  if (!m_pImage || !m_imgResult.DuplicateFrom(m_pImage)) return false;
  // The two frames beside the slider must be there: the list reads without a range check.
  if (!m_icons.Create(g_App.m_ImageRes.GetSkinPath(L"rotateandbarrel.png"), kIconWidth) ||
      m_icons.Size() < int(m_nIconIndex) + 2) {
    return false;
  }
  {
    CSpriteLock lock(this);
    if (!m_imgResult.To8Bit(&m_bmpResult, 1)) return false;
  }
  // The other methods use m_angle without testing it, so a dialog without its slider must not
  // open.
  m_angle = dynamic_cast<CSliderSprite*>(GetDlgItem(kSliderID));
  if (!m_angle) return false;
  m_angle->SetRange(-1800, 1800, 0, 10, nullptr);
  AddUpdateDataPair(kCropID, &m_bAutoCrop, DATA_UINT, 0, 0);
  UpdateData(false);
  return true;
}

// The layout depends on the size alone, since the controls are placed inside the dialog. Each call
// also puts the guides back a third into the view, dropping the places the user dragged them to.
void CFreeRotateDlg::MoveSprite(const Rect& rect) {
  CAlgorithmDialog::MoveSprite(rect);
  const FREE_ROTATE_LAYOUT l = FreeRotateLayout(Size(rect.width, rect.height));
  const auto place = [this](unsigned int id, const Rect& r) {
    if (CDialogControl* control = GetDlgItem(id)) control->MoveSprite(r.x, r.y, r.width, r.height);
  };
  place(kSliderID, l.slider);
  place(kCropID, l.check);
  place(kLineID, l.line);
  place(kIdOK, l.ok);
  place(kIdCancel, l.cancel);
  m_btnClose.MoveSprite(7, 1, 31, 31);
  // View, progress bar and guides change together, so painting cannot pair the new view with the
  // old guides.
  CSpriteLock lock(this);
  m_rectProgress = l.progress;
  m_rectView = l.view;
  m_nGuideX = l.guides.x;
  m_nGuideY = l.guides.y;
}

// ---- Runs

void CFreeRotateDlg::FillParam(int32_t bCrop) {
  m_param.m_dAngle = RotationAngle(m_angle->GetValue());
  m_param.m_bCrop = bCrop;
}

void CFreeRotateDlg::OnPreview() {
  UpdateData(true);
  // The preview never crops: the guides judge the whole turned picture.
  FillParam(0);
  // Each run reads the document's image and not the previous result, so previews do not add up: 10
  // degrees followed by 20 shows 20, not 30.
  StartAlgorithm(m_pAlgorithm, m_pImage, &m_imgResult, m_pParam, kPreviewRequest);
}

bool CFreeRotateDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // Once OK's run is under way the slider changes nothing.
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED && !m_bFinalRun) Preview();
  return CAlgorithmDialog::ProcessMessage(pMes);
}

void CFreeRotateDlg::OnOK() {
  if (m_bFinalRun) return;
  UpdateData(true);
  EnableControl(kIdOK, false);
  CAlgorithmThread* thread = g_AThread;
  // FillParam below rewrites the record and the final run rewrites the working copy, so a preview
  // still using them has to end first.
  if (thread) thread->WaitWhileBusy();
  // The final run takes the slider as it is now; a restart would only preview it.
  m_bRestart = false;
  // Without the algorithm thread no result can come, so the dialog closes as it does for an angle
  // of 0.
  if (!thread || m_angle->GetValue() == 0) {
    CAlgorithmDialog::OnCancel();
    return;
  }
  FillParam(m_bAutoCrop ? 1 : 0);
  // Set before the start and cleared at the run's end. In between it holds back slider previews, a
  // second OK and the late end of an earlier preview.
  m_bFinalRun = true;
  thread->SetCallSprite(this, m_nMemID);
  StartAlgorithm(m_pAlgorithm, m_pImage, &m_imgResult, m_pParam, kFinalRequest);
}

void CFreeRotateDlg::OnStepEnd(int nRequestID, int nResult) {
  if (nRequestID == kFinalRequest) {
    m_bFinalRun = false;
    if (nResult != 1) {
      // Nothing changed: the user may try again or cancel.
      ShowOkBox(Str(L"algorithmerror"), MessageIcon::Notice);
      EnableControl(kIdOK, true);
      SetRedrawFlag();
      return;
    }
    {
      // The canvas changes with the image: the edit view and the layer rows read both.
      CRenderLock render(GetTopWnd());
      // Both locks stay held to the end of this block, so image, canvas size and selections change
      // as one for whoever takes either lock.
      wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
      // The working copy is not needed any more: the result moves in without a copy that
      // could fail half-way.
      m_pImage->Swap(m_imgResult);
      m_pDoc->m_sizeCavas = Size(int(m_pImage->m_nWidth), int(m_pImage->m_nHeight));
      // The corners the turn leaves uncovered become opaque black.
      for (uint32_t i = 0; i < m_pImage->m_nTotalPixel; ++i) m_pImage->m_pBuffer[i].a = 65535;
      m_pDoc->m_Selection.Free();
      // No saved selection can follow a free turn: each stays for the canvas before.
      m_pDoc->BeginCanvasChange([](const SEL_MASK&) { return false; });
    }
    m_pDoc->SetContentChangedFlag();
    // The step is recorded after the swap, with the record that produced the result. The length is
    // that of CRotate's record for both dialogs, so the lens record must not become smaller than
    // it.
    if (m_bRecordHistory && m_pHistory) {
      m_pHistory->Backup(m_nHistoryType, -1, Str(m_szHistoryLabel), true, m_nStepKind,
                         static_cast<const unsigned char*>(m_pParam), int(sizeof(CRotate::_PARAM_)));
    }
    CAlgorithmDialog::OnOK();
    return;
  }
  // A preview from before OK: the final run is writing the working copy.
  if (m_bFinalRun) return;
  // After a failed preview the last good 8-bit copy stays on show.
  if (nResult == 1) {
    CSpriteLock lock(this);
    m_imgResult.To8Bit(&m_bmpResult, 1);
  }
  SetRedrawFlag();
  // One flag is enough for several slider moves made during a run, because OnPreview reads the
  // slider afresh.
  if (m_bRestart) {
    m_bRestart = false;
    if (CAlgorithmThread* thread = g_AThread) thread->SetCallSprite(this, m_nMemID);
    OnPreview();
  }
}

// ---- Painting

bool CFreeRotateDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CAlgorithmDialog::RenderBaseLayer(tick);
  if (!bDrawn || !m_bRedraw) return bDrawn;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.FillSolidRect(&m_BmpBase, m_rectView, CPixel8(0, 0, 0, 255), 255);
  if (m_angle) {
    const Rect& s = m_angle->m_rectInParent;
    // An icon 24 pixels wide placed 30 to the left leaves a gap of 6, the same as on the right.
    // OnInitDialog has checked that both frames exist.
    res.BlendImage(&m_BmpBase, m_icons[int(m_nIconIndex)], s.x - 30, s.y - 2, false);
    res.BlendImage(&m_BmpBase, m_icons[int(m_nIconIndex) + 1], s.GetRight() + 6, s.y - 2, false);
  }
  DrawResult();
  // DrawResult must come first, because it sets m_rectImage, from which the guides take their ends
  // and the handles their middle.
  if (!m_bmpResult.m_pBuffer) return true;
  const Point centre = RectCenterPoint(m_rectImage);
  const CTarnholtImage8* handle =
      res.m_listIcons.Size() > kHandleIcon ? res.m_listIcons[kHandleIcon] : nullptr;
  res.MoveTo(Point(m_nGuideX, m_rectImage.y));
  res.LineTo(&m_BmpBase, Point(m_nGuideX, m_rectImage.GetBottom()), kGuideGrey, 10, 1, 255);
  if (handle) res.BlendImage(&m_BmpBase, handle, m_nGuideX - 5, centre.y - 5, false);
  res.MoveTo(Point(m_rectImage.x, m_nGuideY));
  res.LineTo(&m_BmpBase, Point(m_rectImage.GetRight(), m_nGuideY), kGuideGrey, 10, 1, 255);
  if (handle) res.BlendImage(&m_BmpBase, handle, centre.x - 5, m_nGuideY - 5, false);
  return true;
}

void CFreeRotateDlg::DrawResult() {
  if (!m_bmpResult.m_pBuffer) return;
  // The 8-bit copy has the working copy's size; the working copy itself may be in a run.
  m_rectImage = FitPicture(m_rectView, Size(int(m_bmpResult.m_nWidth), int(m_bmpResult.m_nHeight)))
                    .Deflate(kViewInset, kViewInset);
  // The inset takes the same amount from both directions: a fitted 600 x 400 is drawn at 580 x
  // 380. If nothing is left, or the resize fails, the view stays black.
  CTarnholtImage8 shown;
  if (m_rectImage.width > 0 && m_rectImage.height > 0 &&
      FastSubSampleResize(&m_bmpResult, &shown, m_rectImage.width, m_rectImage.height, 2, Rect())) {
    g_App.m_ImageRes.BlendImage(&m_BmpBase, &shown, m_rectImage.x, m_rectImage.y, false);
  }
}

// ---- The guides

int CFreeRotateDlg::GuideAt(Point pt) {
  CSpriteLock lock(this);
  int guide = GUIDE_NONE;
  // The comparison is strict: 4 pixels away takes the guide, 5 does not. Where the guides cross,
  // the second test overwrites the first.
  if (std::abs(pt.x - m_nGuideX) < kGuideReach) guide = GUIDE_VERTICAL;
  if (std::abs(pt.y - m_nGuideY) < kGuideReach) guide = GUIDE_HORIZONTAL;
  return guide;
}

void CFreeRotateDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  Rect image;
  {
    CSpriteLock lock(this);
    image = m_rectImage;
  }
  if (!image.Contains(pt)) {
    CAlgorithmDialog::OnLButtonDown(pt, event);
    return;
  }
  // A press inside the picture stays here even if it misses both guides; the base sees presses
  // outside it.
  if (m_nDragLine != GUIDE_NONE) return;
  const int guide = GuideAt(pt);
  if (guide == GUIDE_NONE) return;
  m_nDragLine = guide;
  SetMouseCapture();
}

void CFreeRotateDlg::OnMouseMove(Point pt, MouseEvent& event) {
  // Cleared first, so that a pointer leaving the picture does not keep a guide's cursor.
  m_nHoverLine = GUIDE_NONE;
  if (m_nDragLine != GUIDE_NONE) {
    m_nHoverLine = m_nDragLine;
    {
      CSpriteLock lock(this);
      if (m_nDragLine == GUIDE_VERTICAL) {
        // std::clamp needs an upper bound not below the lower one. A very small view can deflate
        // to a negative width, and std::max then makes both bounds the left edge.
        m_nGuideX = std::clamp(pt.x, m_rectImage.x, std::max(m_rectImage.x, m_rectImage.GetRight()));
      } else {
        m_nGuideY = std::clamp(pt.y, m_rectImage.y, std::max(m_rectImage.y, m_rectImage.GetBottom()));
      }
    }
    SetRedrawFlag();
    OnSetCursor(pt);
    return;
  }
  Rect image;
  {
    CSpriteLock lock(this);
    image = m_rectImage;
  }
  if (!image.Contains(pt)) {
    CAlgorithmDialog::OnMouseMove(pt, event);
    return;
  }
  m_nHoverLine = GuideAt(pt);
  OnSetCursor(pt);
}

// The cursor follows m_nHoverLine and not the point, so OnMouseMove has to set that before calling
// here.
bool CFreeRotateDlg::OnSetCursor(Point) {
  const CursorKind kind = m_nHoverLine == GUIDE_HORIZONTAL ? CursorKind::SizeNS
                          : m_nHoverLine == GUIDE_VERTICAL ? CursorKind::SizeWE
                                                           : CursorKind::Arrow;
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(kind);
  return true;
}

void CFreeRotateDlg::OnLButtonUp(Point pt, MouseEvent& event) {
  if (m_nDragLine == GUIDE_NONE) {
    CAlgorithmDialog::OnLButtonUp(pt, event);
    return;
  }
  m_nDragLine = GUIDE_NONE;
  ReleaseMouseCapture();
}

// Losing the capture in mid-drag ends the drag and leaves the guide where it was last put.
void CFreeRotateDlg::OnLossMouseCapture() {
  if (m_nDragLine == GUIDE_NONE) {
    CAlgorithmDialog::OnLossMouseCapture();
    return;
  }
  m_nDragLine = GUIDE_NONE;
}

// ---- Lens distortion

CBarrelDistortDlg::CBarrelDistortDlg() {
  // The base starts its runs and records its step through these members, so setting them here
  // redirects both.
  m_pAlgorithm = &m_distort;
  m_pParam = &m_distortParam;
  m_szHistoryLabel = L"hisBarrel";
  m_nHistoryType = 255;
  m_nStepKind = 10;
}

bool CBarrelDistortDlg::OnInitDialog() {
  // Must be set before the base's OnInitDialog, which checks for the frames at this index and the
  // next; index 2 needs a list of at least 4.
  m_nIconIndex = 2;
  if (!CFreeRotateDlg::OnInitDialog()) return false;
  // Replaces the base's range, so it has to follow the base call, which also finds m_angle.
  m_angle->SetRange(-100, 100, 0, 1, nullptr);
  return SetTitle(L"Correct Barrel Distort", true);
}

void CBarrelDistortDlg::FillParam(int32_t bCrop) {
  m_distortParam.m_dDistort = DistortionCoefficient(m_angle->GetValue());
  m_distortParam.m_bCrop = bCrop;
}
