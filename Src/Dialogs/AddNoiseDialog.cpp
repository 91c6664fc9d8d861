/*
 * Runs the old-photo dialog: slider, radio and click changes go to Preview, which calls OnPreview,
 * where FillRecord gathers the members into m_param for the filter. The render step draws the
 * scaled photo and stores its place in m_rectPicture; the mouse handlers on the user-interface
 * thread use that place to turn a click into a centre in percent. The centre and that place are
 * shared between the two threads and guarded by the dialog's lock.
 */
#include "AddNoiseDialog.h"

#include "Application.h"
#include "PictureFit.h"
#include "Resample.h"

Point DarkCornerMarker(Rect picture, Point ptCenter) {
  // With a picture at x 10 and 200 wide, a centre of 50 gives 10 + 100 - 5 = 105.
  return Point(picture.x + ptCenter.x * picture.width / 100 - CAddNoiseDialog::kMarkerOffset,
               picture.y + ptCenter.y * picture.height / 100 - CAddNoiseDialog::kMarkerOffset);
}

Point DarkCornerCenter(Rect picture, Point pt) {
  // The picture must have a width and height above zero. Division rounds down, so in a picture 200
  // wide the last column gives 199 * 100 / 200 = 99, and 100 is not reached.
  return Point((pt.x - picture.x) * 100 / picture.width, (pt.y - picture.y) * 100 / picture.height);
}

bool CAddNoiseDialog::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  // DrawDrakCornerPicture takes entry 0 without a test, so an empty list has to stop the dialog
  // here.
  if (!m_listIndicator.Create(g_App.m_ImageRes.GetResourcePath(L"indicator.png"), kMarkerWidth) ||
      m_listIndicator.Size() < 1)
    return false;
  m_film = dynamic_cast<CSCheckBox*>(GetDlgItem(kFilmID));
  m_photo = dynamic_cast<CSCheckBox*>(GetDlgItem(kPhotoID));
  if (!m_film || !m_photo || !GetCtrlInfo(kPictureID)) return false;
  AddUpdateDataPair(kGrainID, &m_nGrain, DATA_INT, 0, 0);
  AddUpdateDataPair(kScratchID, &m_nScratch, DATA_INT, 0, 0);
  AddUpdateDataPair(kDarkCornerID, &m_nDarkCorner, DATA_INT, 0, 0);
  AddUpdateDataPair(kFadeID, &m_nFade, DATA_INT, 0, 0);
  // The photo stays as it is until the first change.
  UpdateInterface();
  return true;
}

void CAddNoiseDialog::UpdateInterface() {
  m_film->SetCheck(m_bFilm);
  m_photo->SetCheck(!m_bFilm);
}

bool CAddNoiseDialog::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kFilmID || pMes->wParam == kPhotoID) {
          // Both boxes follow m_bFilm, so a click on the one already marked leaves it marked.
          m_bFilm = pMes->wParam == kFilmID;
          UpdateInterface();
          Preview();
        }
        break;
      case SPM_VALUE_CHANGED: Preview(); break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

bool CAddNoiseDialog::FillRecord() {
  if (!UpdateData(true)) return false;
  m_param.m_nGrain = m_nGrain;
  m_param.m_bFilm = m_bFilm;
  m_param.m_nScratch = m_nScratch;
  m_param.m_nDarkCorner = m_nDarkCorner;
  // Only this thread writes the centre.
  m_param.m_ptCenter.x = m_ptCenter.x;
  m_param.m_ptCenter.y = m_ptCenter.y;
  m_param.m_nFade = m_nFade;
  return true;
}

void CAddNoiseDialog::OnPreview() {
  if (FillRecord()) RunPreview(&m_filter, &m_param);
}

void CAddNoiseDialog::RecordHistoryStep() {
  // An OK before any change previewed nothing: the step still carries what the controls show.
  FillRecord();
  CAddSomething::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisAddNoise", kStepKind, &stored, sizeof(stored));
}

bool CAddNoiseDialog::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  if (bDrawn) DrawDrakCornerPicture();
  return bDrawn;
}

void CAddNoiseDialog::DrawDrakCornerPicture() {
  const _CTRL_INFO_* frame = GetCtrlInfo(kPictureID);
  if (!frame || !m_BmpBase.m_pBuffer) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  Rect r = frame->rect;
  res.FillSolidRect(&m_BmpBase, r, CPixel8(0, 0, 0, 255), 255);
  // Marks the whole frame while r still holds it; the next line narrows r to the fitted picture.
  UpdateRectangle(r, true);
  r = FitPicture(r, Size(int(m_imgOrg.m_nWidth), int(m_imgOrg.m_nHeight)));
  CTarnholtImage8 picture;
  if (!FastSubSampleResize16(&m_imgOrg, &picture, r.width, r.height, 2, Rect(), 1)) return;
  m_rectPicture = r;
  res.BlendImage(&m_BmpBase, &picture, r.x, r.y, false);
  const Point marker = DarkCornerMarker(r, m_ptCenter);
  res.BlendImage(&m_BmpBase, m_listIndicator[0], marker.x, marker.y, false);
}

void CAddNoiseDialog::OnLButtonDown(Point pt, MouseEvent& event) {
  CFilterDialog::OnLButtonDown(pt, event);
  {
    CSpriteLock lock(this);
    // Until a picture has been drawn the rectangle is empty and a click stops here, which also
    // keeps DarkCornerCenter from dividing by zero.
    if (!m_rectPicture.Contains(pt)) return;
    m_ptCenter = DarkCornerCenter(m_rectPicture, pt);
  }
  SetRedrawFlag();
  Preview();
}

bool CAddNoiseDialog::InPicture(Point pt) {
  CSpriteLock lock(this);
  return m_rectPicture.Contains(pt);
}

void CAddNoiseDialog::OnMouseMove(Point pt, MouseEvent& event) {
  CFilterDialog::OnMouseMove(pt, event);
  if (InPicture(pt)) OnSetCursor(pt);
}

bool CAddNoiseDialog::OnSetCursor(Point pt) {
  if (!InPicture(pt)) return CFilterDialog::OnSetCursor(pt);
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(CursorKind::Cross);
  return true;
}
