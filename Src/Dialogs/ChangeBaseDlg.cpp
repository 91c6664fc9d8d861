/*
 * Replaces the document's base layer with a photo the user picks. ChoosePhoto keeps the photo in
 * two forms, a 16-bit one that becomes the base and an 8-bit sRGB one for the preview, and swaps
 * both in under the sprite lock because the render step reads the preview. The mode button only
 * stores how the photo's size is to be matched to the canvas. OnOK acts on it: PrepareBase copies
 * or resizes the photo, then the document is changed under the render lock.
 */
#include "ChangeBaseDlg.h"

#include <cstdint>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "ImageSize.h"
#include "PictureFit.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SaveLocation.h"
#include "SimpleTransform.h"

namespace {

// The mode menu's commands are the modes plus one.
constexpr const wchar_t* kModeKeys[] = {L"cssmart", L"csasoriginal", L"csasnew"};

// The softer of the cubic filters: enlarged photos stay smooth rather than crisp.
constexpr float kCubicB = 0.8f, kCubicC = 0.3f;

}  // namespace

Size ChangeBaseFitSize(int mode, Size photo, Size canvas) {
  const int64_t pw = photo.width, ph = photo.height, cw = canvas.width, ch = canvas.height;
  // Smart mode keeps the photo's size only if it covers the canvas both ways; one side too short
  // is enough to have it scaled.
  if (mode == CChangeBaseDlg::kPhotoSize || (mode == CChangeBaseDlg::kSmart && pw >= cw && ph >= ch)) return photo;
  // Scales in proportion until the photo just covers the canvas: 400 x 200 on 300 x 300 becomes
  // 600 x 300, and 200 x 400 becomes 300 x 600. The comparison picks the side that would otherwise
  // fall short, so rounding down never leaves a gap. The products are 64-bit, as two large sides
  // could overflow an int.
  if (cw * ph < pw * ch) return Size(int(ch * pw / ph), canvas.height);
  return Size(canvas.width, int(cw * ph / pw));
}

CChangeBaseDlg::CChangeBaseDlg() = default;

CChangeBaseDlg::~CChangeBaseDlg() = default;

bool CChangeBaseDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog() || !m_pDoc) return false;
  m_nCanvasType = kSmart;
  m_pCanvasButton = dynamic_cast<CSButton*>(GetDlgItem(kModeId));
  if (!m_pCanvasButton || !GetCtrlInfo(kPreviewId)) return false;
  m_pCanvasButton->SetComboMode();
  if (!m_Menu.Create(nullptr, m_pTopWnd, kMenuId, Rect(0, 0, 100, 100), 201)) return false;
  ChoosePhoto();
  // ChoosePhoto returns no result, so an empty preview is the sign that no photo was chosen or
  // loaded, and the dialog does not open.
  if (!m_Preview.m_pBuffer) return false;
  UpdateModeText();
  ArrangeOKCancel();
  return true;
}

void CChangeBaseDlg::ChoosePhoto() {
  CFileChooserRequest request;
  request.message = Str(L"chooseBackground");
  request.folder = PhotoFolder(m_pDoc ? m_pDoc->m_szFileName : nullptr);
  request.wildcard = Str(L"AllSupportFile");
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths) || paths.empty() || paths.front().empty()) return;
  CBVDoc file;
  if (file.LoadFromFlatFile(paths.front().c_str()) == 0) return;
  const CTarnholtImage16* image = file.GetCurImage();
  if (!image || !image->m_pBuffer) return;
  // Built aside, so a failure leaves the photo there was.
  CTarnholtImage16 photo;
  CTarnholtImage8 preview;
  // The image belongs to the local document, which is gone on return, so the dialog needs a copy
  // of its own.
  if (!photo.DuplicateFrom(image) || !preview.Create(photo.m_nWidth, photo.m_nHeight)) return;
  CColorSpace::ToSRGB(&photo, &preview);
  {
    CSpriteLock lock(this);
    m_Photo.Swap(photo);
    m_Preview.Swap(preview);
  }
  SetRedrawFlag();
}

void CChangeBaseDlg::UpdateModeText() {
  if (m_pCanvasButton && m_nCanvasType >= 0 && m_nCanvasType < int(std::size(kModeKeys)))
    m_pCanvasButton->SetText(Str(kModeKeys[m_nCanvasType]));
}

void CChangeBaseDlg::PopupModeMenu() {
  // The items are made anew for each popup, so the previous ones have to go first.
  m_Menu.Free(false);
  for (int mode = 0; mode < int(std::size(kModeKeys)); ++mode) {
    if (!m_Menu.AddMenuItem(nullptr, unsigned(mode + 1), Str(kModeKeys[mode]), nullptr, nullptr, nullptr,
                            wxITEM_NORMAL))
      return;
  }
  if (!m_pTopWnd || !m_pCanvasButton) return;
  const Rect& button = m_pCanvasButton->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_Menu, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

void CChangeBaseDlg::OnBtnClicked(unsigned int id) {
  if (id == kModeId) {
    PopupModeMenu();
  } else if (id == kBrowseId) {
    ChoosePhoto();
  }
  CDialogSprite::OnBtnClicked(id);
}

bool CChangeBaseDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_Menu) {
    const int mode = int(pMes->wParam) - 1;
    // Keeps m_nCanvasType a valid index into kModeKeys; a command of 0 would give -1.
    if (mode >= 0 && mode < int(std::size(kModeKeys))) {
      // The preview shows the whole photo in every mode, so only the button's text has to follow.
      m_nCanvasType = mode;
      UpdateModeText();
    }
    return true;
  }
  return CDialogSprite::ProcessMessage(pMes);
}

bool CChangeBaseDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kPreviewId);
  if (!frame || !m_BmpBase.m_pBuffer) return true;
  CBasicImageResource& res = g_App.m_ImageRes;
  FillOpaque(&m_BmpBase, frame->rect, CPixel8(0, 0, 0, 255));
  // Held until the end of the drawing, since ChoosePhoto could otherwise swap m_Preview while it
  // is being resized.
  CSpriteLock lock(this);
  if (!m_Preview.m_pBuffer) return true;
  const Rect fit =
      FitPictureExactly(frame->rect, Size(int(m_Preview.m_nWidth), int(m_Preview.m_nHeight)));
  CTarnholtImage8 shown;
  if (FastSubSampleResize(&m_Preview, &shown, fit.width, fit.height, 2, Rect()))
    res.BlendImage(&m_BmpBase, &shown, fit.x, fit.y, true);
  return true;
}

bool CChangeBaseDlg::PrepareBase(CTarnholtImage16* base) {
  if (!m_pDoc || !m_Photo.m_pBuffer) return false;
  const Size photo(int(m_Photo.m_nWidth), int(m_Photo.m_nHeight));
  const Size size = ChangeBaseFitSize(m_nCanvasType, photo, m_pDoc->m_sizeCavas);
  // An unchanged size skips the filter, so the pixels are copied exactly. A 4000 x 3000 photo on a
  // 1920 x 1080 canvas takes this path in smart mode.
  if (size == photo) return base->DuplicateFrom(&m_Photo);
  if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
  CImageSize resize;
  const bool done = resize.BicubicResize(&m_Photo, base, size.width, size.height, kCubicB, kCubicC);
  if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
  return done;
}

void CChangeBaseDlg::OnOK() {
  CTarnholtImage16 base;
  // The resize can be slow, so it is done before the render lock is taken and does not hold up
  // drawing.
  if (!PrepareBase(&base)) {
    OnCancel();
    return;
  }
  bool bChanged = false;
  {
    // The canvas changes with the base: the layer rows read its size on the render thread.
    CRenderLock render(GetTopWnd());
    CSimpleTransform transform;
    bChanged = transform.ChangeBaseLayer(m_pDoc, &base);
  }
  // A refused change ends the dialog as a cancel, so it ends with OK only when the base was
  // replaced.
  if (!bChanged) {
    OnCancel();
    return;
  }
  m_pDoc->SetContentChangedFlag();
  CDialogSprite::OnOK();
}
