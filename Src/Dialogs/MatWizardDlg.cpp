/*
 * Fills a panel with three stacked tiles and turns a click on one into m_nChoice. OnInitDialog
 * builds the panel over the layout's frame control, CreatePanel draws each tile's picture and adds
 * it, and ProcessMessage stores the clicked tile's choice before it closes the dialog with OK.
 */
#include "MatWizardDlg.h"

#include <algorithm>

#include "Application.h"
#include "ImageList.h"

CMatWizardDlg::CMatWizardDlg() = default;

CMatWizardDlg::~CMatWizardDlg() = default;

bool CMatWizardDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kFrame);
  if (!frame || !m_Panel.Create(this, nullptr, kPanelId, frame->rect, 2) || !CreatePanel()) return false;
  m_rgpChild.push_back(&m_Panel);
  return true;
}

bool CMatWizardDlg::CreatePanel() {
  CTarnholtImageList icons;
  if (!icons.Create(g_App.m_ImageRes.GetSkinPath(L"matwizard.png"), kIconWidth) || icons.Size() < 3) return false;
  const int W = m_Panel.m_rectInParent.width, H = m_Panel.m_rectInParent.height;
  // Integer thirds with one free pixel row between tiles: H = 300 gives H1 = 100 and H2 = 200, so
  // the tiles cover rows 0-99, 101-199 and 201-299.
  const int H1 = H / 3, H2 = 2 * H / 3;
  const struct {
    Rect rect;
    const wchar_t *title, *tip;
  } kTiles[] = {
      {Rect(0, 0, W, H1), L"dlgMWStroke", L"dlgMWStrokeTip"},
      {Rect(0, H1 + 1, W, H2 - H1 - 1), L"dlgMWInOut", L"dlgMWInOutTip"},
      {Rect(0, H2 + 1, W, H - H2 - 1), L"dlgChroma", L"dlgChromaTip"},
  };
  CBasicImageResource& res = g_App.m_ImageRes;
  const int pw = W - 4, ph = H1 - 4;
  for (size_t i = 0; i < std::size(kTiles); ++i) {
    // Every picture has the first tile's size, also in the taller tiles below it.
    CTarnholtImage8 picture, text;
    if (pw <= 0 || ph <= 0 || !picture.Create(uint32_t(pw), uint32_t(ph))) return false;
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, CPixel8(0, 0, 0, 0));
    if (!res.StringToBitmap(Str(kTiles[i].title), &text, nullptr, 24)) return false;
    res.BlendText(&picture, &text, 15, 5, g_App.m_Skin.m_Palette[0]);
    // The text starts at 15 and wraps at pw - 150, so it ends by pw - 135, 25 pixels left of the
    // icon at pw - 110.
    if (!res.MultiLineStringToBitmap(&text, Str(kTiles[i].tip), std::max(1, pw - 150))) return false;
    res.BlendText(&picture, &text, 15, 32, g_App.m_Skin.m_Palette[1]);
    res.BlendImage(&picture, icons[int(i)], pw - 110, ph - 80, true);
    if (!m_Panel.AddMetroItem(unsigned(i + 1), kTiles[i].rect, 1, &picture, nullptr)) return false;
  }
  return true;
}

bool CMatWizardDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->pSender == &m_Panel) {
    // Item numbers start at 1, so the second tile gives 1, METHOD_KEEP_DROP.
    m_nChoice = int(pMes->wParam) - 1;
    CDialogSprite::OnOK();
  }
  return CDialogSprite::ProcessMessage(pMes);
}
