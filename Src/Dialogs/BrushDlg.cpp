/*
 * Runs a modal dialog around a brush object of its own, which holds the numbers being edited.
 * RunBrushDialog copies the caller's settings in and copies them back only after OK, so a cancel
 * leaves them untouched. In between, a notice from a slider rewrites the brush and rebuilds its
 * mask and icon, and the render step blends that icon into the dialog's base bitmap. The icon is
 * shared with rendering, so it is replaced under the sprite lock.
 */
#include "BrushDlg.h"

#include <algorithm>

#include "Application.h"
#include "SliderSprite.h"

namespace {
// The preview area's margins in the dialog, around the square.
constexpr int kPreviewLeft = 10, kPreviewTop = 40, kPreviewRightMargin = 10, kPreviewBottomMargin = 10;
}  // namespace

Rect BrushPreviewSquare(const Rect& area) {
  Rect square = area;
  // A 200 x 101 area loses 49 pixels at the left and at the right and becomes 102 x 101.
  if (area.width > area.height) {
    square.Deflate((area.width - area.height) / 2, 0);
  } else {
    square.Deflate(0, (area.height - area.width) / 2);
  }
  return square;
}

CBrushDlg::CBrushDlg() = default;

CBrushDlg::~CBrushDlg() = default;

CSliderSprite* CBrushDlg::SliderOf(unsigned int id) const {
  const _CTRL_INFO_* info = GetCtrlInfo(id);
  // The type is tested first because the cast itself checks nothing; a missing control or one of
  // another type gives null, and OnInitDialog then fails.
  return info && info->type == CTRL_TYPE_SLIDER ? static_cast<CSliderSprite*>(info->pSprite) : nullptr;
}

void CBrushDlg::RebuildPreview() {
  // The mask is ours alone; only the icon is drawn by the render step.
  m_brush.UpdateBrush();
  CSpriteLock lock(this);
  // The shorter side decides, since the square can be one pixel longer one way.
  m_brush.BuildIcon(std::min(m_rectPreview.width, m_rectPreview.height));
  SetRedrawFlag();
}

bool CBrushDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  m_pSizeSlider = SliderOf(kSizeID);
  m_pSoftSlider = SliderOf(kSoftID);
  m_pOpacitySlider = SliderOf(kOpacityID);
  const _CTRL_INFO_* separator = GetCtrlInfo(kSeparatorID);
  if (!m_pSizeSlider || !m_pSoftSlider || !m_pOpacitySlider || !separator) return false;

  m_pSizeSlider->SetRange(1, m_nMaxSize, m_brush.m_nSize, 1, nullptr);
  // Its notice arrives once all three sliders hold their values, and builds the preview
  // again from them.
  m_pSoftSlider->SetValue(m_brush.m_nSoftness, true);
  m_pOpacitySlider->SetRange(1, 100, m_brush.m_nOpacity, 1, nullptr);
  m_pSoftSlider->Enable(!m_bSizeOnly);
  m_pOpacitySlider->Enable(!m_bSizeOnly);

  if (m_ptPos.x != -1) MoveSprite(m_ptPos.x, m_ptPos.y, m_rectInParent.width, m_rectInParent.height);

  // A dialog 220 wide with the separator at 250 gives an area of 200 x 200 at (10, 40).
  const Rect area(kPreviewLeft, kPreviewTop, m_rectInParent.width - kPreviewLeft - kPreviewRightMargin,
                  separator->rect.y - kPreviewTop - kPreviewBottomMargin);
  m_rectPreview = BrushPreviewSquare(area);
  RebuildPreview();
  ArrangeOKCancel();
  return true;
}

bool CBrushDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // Before OnInitDialog has found the size slider there is nothing to read, so an earlier notice
  // goes straight to the base class.
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED && m_pSizeSlider &&
      (pMes->pSender == m_pSizeSlider || pMes->pSender == m_pSoftSlider || pMes->pSender == m_pOpacitySlider)) {
    m_brush.m_nSize = int(m_pSizeSlider->GetValue());
    m_brush.m_nSoftness = int(m_pSoftSlider->GetValue());
    m_brush.m_nOpacity = int(m_pOpacitySlider->GetValue());
    RebuildPreview();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

bool CBrushDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  const CTarnholtImage8& icon = m_brush.m_bmpIcon;
  if (!icon.m_pBuffer || !m_BmpBase.m_pBuffer) return true;
  // Opaque black behind the tip, past the frame's translucency, so the preview reads the same
  // over any page.
  Rect square = m_rectPreview;
  // The fill below writes straight into the bitmap's rows, so the square must first be cut to the
  // bitmap.
  square.Intersect(Rect(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight)));
  for (int y = square.GetTop(); y < square.GetBottom(); ++y) {
    std::fill_n(m_BmpBase.GetBuffer(uint32_t(square.x), uint32_t(y)), square.width, CPixel8(0, 0, 0, 255));
  }
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &icon, m_rectPreview.x, m_rectPreview.y, true);
  return true;
}

bool RunBrushDialog(BRUSH_SETTINGS& settings, int nMaxSize, Point pt, bool bSizeOnly) {
  CBrushDlg dialog;
  if (!dialog.Create(L"IDD_DLG_BRUSH", Rect())) return false;
  // The fields are filled before DoModal because OnInitDialog takes the slider ranges and
  // positions from them.
  dialog.m_brush.m_nSize = settings.nSize;
  dialog.m_brush.m_nSoftness = settings.nSoftness;
  dialog.m_brush.m_nOpacity = settings.nOpacity;
  // A slider needs a range that holds at least one size.
  dialog.m_nMaxSize = std::max(nMaxSize, 1);
  dialog.m_ptPos = pt;
  dialog.m_bSizeOnly = bSizeOnly;
  if (dialog.DoModal() != CDialogSprite::kIdOK) return false;
  settings = {dialog.m_brush.m_nSize, dialog.m_brush.m_nSoftness, dialog.m_brush.m_nOpacity};
  return true;
}

bool PaintBrushLabel(CTarnholtImage8* pIcon, const wchar_t* szText) {
  if (!pIcon || !pIcon->m_pBuffer || !szText) return false;
  CTarnholtImage8 text;
  // The text is drawn into a bitmap of its own, so a failure here leaves the icon as it was.
  if (!g_App.m_ImageRes.StringToBitmap(szText, &text, nullptr, 10, 0, nullptr, true)) return false;
  g_App.m_ImageRes.BlendText(pIcon, &text, 0, 0, g_App.m_Skin.m_Palette[1]);
  return true;
}

void InstallBrushDialog() {
  SetBrushDialogRunner(RunBrushDialog);
  SetBrushLabelPainter(PaintBrushLabel);
}
