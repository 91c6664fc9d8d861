/*
 * Builds a page of picture tiles and turns a click on one into a choice code. OnInitDialog creates
 * the panel, CreatePanel fills it and drops the bottom row when the current layer is not floating,
 * and the buttons are placed last. A tile's id is its choice code, except that the background tile
 * opens m_Menu, whose entries carry the codes. Both ways end in Choose, which stores the code,
 * reads the check box and closes the dialog; saving leaves it open, and cancelling asks first.
 */
#include "AfterMattingDlg.h"

#include <algorithm>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "DialogSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SaveDlg.h"

namespace {

// A cleared picture for a tile.
bool Blank(CTarnholtImage8* image, int width, int height) {
  // A size that is zero or negative after the margins is refused here, before the cast to
  // unsigned.
  if (width <= 0 || height <= 0 || !image->Create(uint32_t(width), uint32_t(height))) return false;
  std::fill_n(image->m_pBuffer, image->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  return true;
}

}  // namespace

CAfterMattingDlg::CAfterMattingDlg() = default;

CAfterMattingDlg::~CAfterMattingDlg() = default;

bool CAfterMattingDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* frame = GetCtrlInfo(kFrame);
  CDialogControl* cancel = GetDlgItem(kIdCancel);
  CDialogControl* save = GetDlgItem(kSaveButton);
  if (!frame || !cancel || !save || !GetDlgItem(kMaskCheck)) return false;
  // The tiles use icons 0 to 5, so a shorter list is refused before any is drawn.
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"aftermat.png"), kIconWidth) || m_ImageList.Size() < kIcons)
    return false;
  if (!m_Panel.Create(this, nullptr, kPanelId, frame->rect, 2)) return false;
  m_Panel.SetBackground(0);
  if (!CreatePanel()) return false;
  m_rgpChild.push_back(&m_Panel);

  AddUpdateDataPair(kMaskCheck, &m_bMaskAsSelection, DATA_UINT, 0, 0);
  m_bMaskAsSelection = 0;
  // Shows the cleared flag in the check box; Choose reads it back the other way.
  UpdateData(false);
  if (!m_Menu.Create(nullptr, m_pTopWnd, kMenuId, Rect(0, 0, 100, 100), 201)) return false;

  const Rect band = GetBottomButtonArea();
  // One pixel stays free between the buttons: a band 201 wide gives two of 100, the second
  // starting at 101.
  const int half = (band.width - 1) / 2;
  cancel->MoveSprite(band.x, band.y, half, band.height);
  save->MoveSprite(band.x + half + 1, band.y, half, band.height);
  return true;
}

bool CAfterMattingDlg::AddLargeTile(unsigned int id, Rect rect, int icon, const wchar_t* title,
                                    const wchar_t* description, int W, int H) {
  CTarnholtImage8 picture, text;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!Blank(&picture, 2 * W - 2, H - 2)) return false;
  // Centres a block 85 high: with H at 125 the icon and title start at 20 and the description at
  // 50.
  const int top = (H - 85) / 2;
  res.BlendImage(&picture, m_ImageList[icon], 5, top, true);
  // The text starts at 90, so this limit ends it at the tile's right edge; max keeps the limit
  // positive on a narrow panel.
  if (!res.StringToBitmap(title, &text, nullptr, 20, std::max(1, 2 * W - 90))) return false;
  res.BlendText(&picture, &text, 90, top, g_App.m_Skin.m_Palette[0]);
  if (!res.MultiLineStringToBitmap(&text, description, std::max(1, 2 * W - 100))) return false;
  res.BlendText(&picture, &text, 90, top + 30, g_App.m_Skin.m_Palette[1]);
  return m_Panel.AddMetroItem(id, rect, 1, &picture, nullptr);
}

bool CAfterMattingDlg::AddSmallTile(unsigned int id, Rect rect, int icon, const wchar_t* title, const wchar_t* tip,
                                    int W, int H) {
  CTarnholtImage8 picture, text;
  CBasicImageResource& res = g_App.m_ImageRes;
  // The half-width tiles of the bottom row are wider than W; their pictures are not.
  if (!Blank(&picture, W - 2, H - 2)) return false;
  const int top = (H - 115) / 2;
  // The icon is centred by its width and the title sits 85 below its top: with H at 135 the two
  // start at 10 and 95.
  res.BlendImage(&picture, m_ImageList[icon], (W - kIconWidth) / 2, top, true);
  if (!res.StringToBitmap(title, &text, nullptr, 16, std::max(1, W))) return false;
  res.BlendText(&picture, &text, (W - int(text.m_nWidth)) / 2, top + 85, g_App.m_Skin.m_Palette[0]);
  return m_Panel.AddMetroItem(id, rect, 1, &picture, tip);
}

bool CAfterMattingDlg::CreatePanel() {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  const bool floating = layer && layer->m_bFloat;
  // Thirds of the full panel, taken before it may shrink: a height of 300 gives rows of 100, and
  // the shortened panel of 200 still holds two.
  const int W = m_Panel.m_rectInParent.width / 3;
  const int H = m_Panel.m_rectInParent.height / 3;
  if (!floating) {
    // No bottom row: everything below the panel moves up by it and the dialog shrinks.
    Rect panel = m_Panel.m_rectInParent;
    panel.height -= H;
    m_Panel.MoveSprite(panel);
    for (_CTRL_INFO_& info : m_rgCtrlInfo) {
      if (info.id == int(kFrame)) {
        info.rect.height -= H;
      } else if (info.id == int(kMaskCheck) || info.id == int(kSaveButton) || info.id == int(kIdCancel)) {
        info.rect.y -= H;
      } else {
        continue;
      }
      if (info.pSprite) info.pSprite->MoveSprite(info.rect);
    }
    Rect dialog = m_rectInParent;
    dialog.height -= H;
    m_sizeDialog.height -= H;
    MoveSprite(dialog);
  }
  // Two half tiles share the three columns: W at 101 gives 151 each, 302 of 303 pixels.
  const int half = int(1.5 * W);
  // The chain stops at the first tile that fails, and OnInitDialog then returns false.
  return AddLargeTile(kChangeBack, Rect(0, 0, 2 * W, H), 0, Str(L"matChangeBack"), Str(L"matChangeBackTip"), W,
                      H) &&
         AddLargeTile(kGraphicBack, Rect(0, H, 2 * W, H), 5, Str(L"PresetBack"), Str(L"PresetBackTip"), W, H) &&
         AddSmallTile(kBackMenu, Rect(2 * W, 0, W, H), 1, Str(L"popupfore"), Str(L"popupTip"), W, H) &&
         (!floating ||
          (AddSmallTile(kDeleteOutside, Rect(0, 2 * H, half, H), 2, Str(L"matDelete"), Str(L"matDeleteTip"), W, H) &&
           AddSmallTile(kSeparate, Rect(half, 2 * H, half, H), 3, Str(L"matSeperate"), Str(L"matSepTip"), W, H))) &&
         AddSmallTile(kDuplicate, Rect(2 * W, H, W, H), 4, Str(L"matduplicate"), Str(L"matDupTip"), W, H);
}

bool CAfterMattingDlg::PreparePopupBkMenu() {
  // Emptied first, since each opening adds all the rows again.
  m_Menu.Free(false);
  // Every effect the hand-over applies to the background, in the order of their codes.
  const struct {
    const wchar_t* hotkey;
    int code;
    const wchar_t* key;
  } kRows[] = {{L"B", kBackMenu, L"matBlurBack"},
               {nullptr, kNoiseBack, L"menuOldPhoto"},
               {L"F", kFilterBack, L"matFilter"},
               {nullptr, 0, nullptr},
               {nullptr, kFilmBack, L"Film adjustion"},
               {nullptr, kCurveBack, L"menuCurve"},
               {nullptr, kColourBack, L"menuColorAdjust"},
               {nullptr, kHSBCurveBack, L"menuHSBCurve"},
               {nullptr, kMixerBack, L"menuColorMixer"},
               {nullptr, kToningBack, L"menuToneMaker"}};
  for (const auto& row : kRows) {
    // A null key marks the separator, whose code 0 is no choice.
    const wxItemKind kind = row.key ? wxITEM_NORMAL : wxITEM_SEPARATOR;
    if (!m_Menu.AddMenuItem(row.hotkey, unsigned(row.code), row.key ? Str(row.key) : nullptr, nullptr, nullptr,
                            nullptr, kind)) {
      return false;
    }
  }
  return true;
}

void CAfterMattingDlg::Choose(int code) {
  m_nChoice = code;
  UpdateData(true);
  // The base's OnOK is named outright because this class's own OnOK leads to the cancel question.
  CDialogSprite::OnOK();
}

void CAfterMattingDlg::OnSaveMask() {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  CSaveDlg saver;
  saver.m_pszFileName = layer ? layer->m_szName : Str(L"untitle");
  saver.m_pDoc = m_pDoc;
  // Beside the photo under a name of its own: one Enter never replaces the photo or an
  // earlier cut-out.
  saver.OnSavePNGLayer(m_pImage, L"-cutout");
}

bool CAfterMattingDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kSaveButton) {
    OnSaveMask();
  } else if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->pSender == &m_Panel) {
    const int id = int(pMes->wParam);
    // kBackMenu from the tile only opens the menu; the same code from the menu's blur entry is a
    // real choice.
    if (id != kBackMenu) {
      Choose(id);
      return true;
    }
    if (const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(kBackMenu); item && PreparePopupBkMenu()) {
      const Point corner = m_Panel.ClientToTop(Point(item->rect.GetRight(), item->rect.y));
      m_pTopWnd->PopupMenu(&m_Menu, corner, true, false, this);
    }
  } else if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_Menu) {
    Choose(int(pMes->wParam));
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CAfterMattingDlg::OnCancel() {
  // Any answer but Yes keeps the dialog open. A Yes closes it without going through Choose, so no
  // choice code is stored.
  if (TarnholtMessageBox(Str(L"cancelmatwar"), MessageIcon::Question, MessageButtons::YesNo) == kIdYes)
    CDialogSprite::OnCancel();
}

void CAfterMattingDlg::OnOK() { OnCancel(); }
