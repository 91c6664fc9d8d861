/*
 * Lets the user edit a layer name and pick a fill, and keeps a swatch picture in step with that
 * fill. OnInitDialog sizes the swatch to its frame in the layout, UpdateBmpIcon repaints it after
 * each trip to the colour picker, and RenderBaseLayer blends it onto the dialog's base picture.
 * Painting and blending both take the sprite lock, so a render does not meet a half-painted
 * swatch.
 */
#include "NewLayerDlg.h"

#include "Application.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "EditSprite.h"
#include "RenderWindow.h"

namespace {
constexpr int kCheckerCell = 8;
constexpr int kCheckerLight = 255, kCheckerDark = 128;
}  // namespace

void PaintFillSwatch(CPixel16 fill, CTarnholtImage8* swatch) {
  CPixel8 colour;
  CColorSpace::PixelToSRGB8(&fill, &colour, 1);
  const int a = colour.a;
  for (uint32_t y = 0; y < swatch->m_nHeight; ++y) {
    CPixel8* p = swatch->GetBuffer(0, y);
    for (uint32_t x = 0; x < swatch->m_nWidth; ++x, ++p) {
      // Cell parity picks the shade: (8, 0) gives 1 + 0, dark; (8, 8) gives 1 + 1, light.
      const int back = (x / kCheckerCell + y / kCheckerCell) % 2 == 0 ? kCheckerLight : kCheckerDark;
      // With a = 128 over a dark cell, under is 128 * 127 / 255 = 63, so a red of 255 gives 128 +
      // 63 = 191.
      const int under = back * (255 - a) / 255;
      *p = CPixel8(uint8_t(colour.r * a / 255 + under), uint8_t(colour.g * a / 255 + under),
                   uint8_t(colour.b * a / 255 + under), 255);
    }
  }
}

CNewLayerDlg::CNewLayerDlg() = default;

CNewLayerDlg::~CNewLayerDlg() = default;

bool CNewLayerDlg::OnInitDialog() {
  AddUpdateDataPair(kNameID, &m_strName, DATA_STRING, 0, 0);
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kSwatchID);
  const _CTRL_INFO_* name = GetCtrlInfo(kNameID);
  // The type is checked first because the static_cast below is valid only for an edit control.
  if (!frame || !name || name->type != CTRL_TYPE_EDIT) return false;
  static_cast<CEditSprite*>(name->pSprite)->SetMaxLen(kMaxNameLength);
  UpdateData(false);
  // A fill set before the dialog opens is discarded here.
  m_pxFill = CPixel16();
  if (!m_imgSwatch.Create(uint32_t(frame->rect.width), uint32_t(frame->rect.height))) return false;
  UpdateBmpIcon();
  ArrangeOKCancel();
  return true;
}

void CNewLayerDlg::OnSetDefaultFocus() {
  if (CDialogControl* edit = GetDlgItem(kNameID)) m_pTopWnd->Focus(edit, false);
}

void CNewLayerDlg::UpdateBmpIcon() {
  CSpriteLock lock(this);
  PaintFillSwatch(m_pxFill, &m_imgSwatch);
  SetRedrawFlag();
}

bool CNewLayerDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kColorButtonID) {
    const CPixel16 chosen = TarnholtPickAColor(m_pxFill);
    // A cancelled choice (alpha 0) keeps the fill the layer had.
    if (chosen.a != 0) m_pxFill = chosen;
    UpdateBmpIcon();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

bool CNewLayerDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kSwatchID);
  if (!frame || !m_BmpBase.m_pBuffer) return true;
  CSpriteLock lock(this);
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgSwatch, frame->rect.x, frame->rect.y, true);
  return true;
}
