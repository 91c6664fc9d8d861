/*
 * Asks for a larger canvas, an anchor and a fill colour, and applies them to the document
 * together. One table places the nine anchor ids on a 3 x 3 grid; the panel's cells, the arrow
 * icons and the offset of the old picture are all worked out from it, so they agree. Clicks on the
 * two panels change only the dialog's own fields and icons. OnOK then reads the edits, turns the
 * anchor into an offset, changes the document and records the step, in that order, and leaves the
 * dialog open when one of these fails.
 */
#include "CavasSizeDlg.h"

#include <algorithm>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "MainWindowServices.h"
#include "RenderWindowHooks.h"
#include "SimpleTransform.h"

namespace {

// Each anchor's cell in the 3 x 3 grid, by item id: column and row.
constexpr Point kCellOf[9] = {{1, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}, {2, 1}, {2, 2}, {1, 2}};
// The items in the order they are added: row by row.
constexpr unsigned int kAddOrder[9] = {1, 2, 3, 4, 0, 6, 5, 8, 7};

// Searches kCellOf backwards, from cell to id. The table holds each of the nine cells once, so the
// final 0 is reached only for a cell outside the grid, which CavasAnchorIcons rules out before
// calling.
unsigned int AnchorAt(int column, int row) {
  for (unsigned int id = 0; id < 9; ++id)
    if (kCellOf[id].x == column && kCellOf[id].y == row) return id;
  return 0;
}

}  // namespace

Point CavasAnchorOffset(unsigned int anchor, int dW, int dH) {
  if (anchor > 8) return Point(0, 0);
  const Point cell = kCellOf[anchor];
  // Column 0, 1 or 2 puts none, half or all of the growth to the left of the picture, and the row
  // does the same above it. Multiplying before halving keeps an odd growth whole in the last
  // column: 101 gives 0, 50 or 101.
  return Point(cell.x * dW / 2, cell.y * dH / 2);
}

std::array<int, 9> CavasAnchorIcons(unsigned int anchor) {
  std::array<int, 9> icons;
  icons.fill(CCavasSizeDlg::kIconEmpty);
  if (anchor > 8) return icons;
  const Point cell = kCellOf[anchor];
  // Left, up, right, down: the arrow frames in order.
  const Point steps[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (int arrow = 0; arrow < 4; ++arrow) {
    const int column = cell.x + steps[arrow].x, row = cell.y + steps[arrow].y;
    // Anchor 1 sits in the corner (0, 0), so only right and down stay inside: id 2 at (1, 0) gets
    // frame 2 and id 4 at (0, 1) gets frame 3. The anchor's own cell keeps the empty mark.
    if (column >= 0 && column < 3 && row >= 0 && row < 3) icons[AnchorAt(column, row)] = arrow;
  }
  return icons;
}

CCavasSizeDlg::CCavasSizeDlg() = default;

CCavasSizeDlg::~CCavasSizeDlg() = default;

bool CCavasSizeDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  if (!m_icons.Create(g_App.m_ImageRes.GetSkinPath(L"Arrow.png"), 16) || m_icons.Size() < 4) return false;
  CTarnholtImage8 empty;
  if (!empty.Create(16, 16)) return false;
  std::fill_n(empty.m_pBuffer, empty.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  g_App.m_ImageRes.Rectangle(&empty, Rect(0, 0, 15, 15), CPixel8(200, 200, 200, 255), 255);
  // Must be added before the swatch: kIconEmpty and kIconSwatch are fixed positions in the list.
  if (!m_icons.Add(&empty)) return false;

  const _CTRL_INFO_* width = GetCtrlInfo(kWidthID);
  const _CTRL_INFO_* height = GetCtrlInfo(kHeightID);
  const _CTRL_INFO_* label = GetCtrlInfo(kFillLabelID);
  const _CTRL_INFO_* line = GetCtrlInfo(kLineID);
  if (!width || !height || !label || !line || width->type != CTRL_TYPE_EDIT || height->type != CTRL_TYPE_EDIT)
    return false;
  for (const _CTRL_INFO_* edit : {width, height}) {
    auto* sprite = static_cast<CEditSprite*>(edit->pSprite);
    sprite->SetMaxLen(7);
    sprite->SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789");
  }
  // The canvas only grows.
  AddUpdateDataPair(kWidthID, &m_nWidth, DATA_INT_RANGE, kMaxSide, m_nWidth);
  // The fields serve as lower bounds here, so they must already hold the canvas size when the
  // dialog opens.
  AddUpdateDataPair(kHeightID, &m_nHeight, DATA_INT_RANGE, kMaxSide, m_nHeight);

  Rect square = line->rect;
  square.x += 10;
  square.SetRight(m_rectInParent.width - 10);
  // Centres the grid in the space beside the line. A space 152 wide loses 38 on each side, which
  // leaves 76, and SetSize takes off the odd pixel to reach 75.
  square.Deflate((square.width - 3 * kCell) / 2, (square.height - 3 * kCell) / 2);
  square.SetSize(Size(3 * kCell, 3 * kCell));
  if (!m_panelAnchor.Create(this, nullptr, kAnchorPanelID, square, 2)) return false;
  m_panelAnchor.SetBackground(0);
  m_rgpChild.push_back(&m_panelAnchor);
  for (unsigned int id : kAddOrder) {
    const Rect cell(kCellOf[id].x * kCell, kCellOf[id].y * kCell, kCell, kCell);
    if (!m_panelAnchor.AddItem(id, cell, 2, nullptr, nullptr, nullptr)) return false;
  }

  CTarnholtImage8 swatch;
  if (!swatch.Create(32, 32)) return false;
  std::fill_n(swatch.m_pBuffer, swatch.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  if (!m_icons.Add(&swatch)) return false;
  m_colorFill = CPixel16(0, 0, 0);
  const Rect swatchRect(line->rect.x / 2 - 20, label->rect.GetBottom() + 10, 40, 40);
  if (!m_panelColor.Create(this, nullptr, kColorPanelID, swatchRect, 2)) return false;
  m_panelColor.SetBackground(0);
  m_rgpChild.push_back(&m_panelColor);
  if (!m_panelColor.AddItem(kSwatchItemID, Rect(0, 0, 40, 40), 1, nullptr, Str(L"colorpicker"),
                            nullptr))
    return false;

  // These two need the full icon list and the items of both panels, so they come after all the
  // building.
  SetPanelIcons();
  UpdateColor();
  UpdateData(false);
  ArrangeOKCancel();
  return true;
}

void CCavasSizeDlg::SetPanelIcons() {
  const std::array<int, 9> icons = CavasAnchorIcons(m_nAnchor);
  for (unsigned int id = 0; id < 9; ++id) {
    m_panelAnchor.SetItemIcon(id, m_icons[icons[id]]);
    m_panelAnchor.CheckItem(id, id == m_nAnchor);
  }
}

void CCavasSizeDlg::UpdateColor() {
  CTarnholtImage8* swatch = m_icons[kIconSwatch];
  g_App.m_ImageRes.Rectangle(swatch, Rect(0, 0, 32, 32), CPixel8(230, 230, 230, 255), 255);
  CPixel8 colour;
  CColorSpace::PixelToSRGB8(&m_colorFill, &colour, 1);
  colour.a = 255;
  for (uint32_t y = 1; y <= 30; ++y) std::fill_n(swatch->GetBuffer(1, y), 30, colour);
  m_panelColor.SetItemIcon(kSwatchItemID, swatch);
}

bool CCavasSizeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    if (pMes->pSender == &m_panelAnchor && pMes->wParam <= 8) {
      // The panel's item ids are the anchor numbers themselves, so the clicked id is stored as it
      // is once it is known to be 0 to 8.
      m_nAnchor = unsigned(pMes->wParam);
      SetPanelIcons();
    } else if (pMes->pSender == &m_panelColor) {
      const CPixel16 chosen = TarnholtPickAColor(m_colorFill);
      // A cancelled choice (alpha 0) keeps the colour the swatch shows.
      if (chosen.a != 0) m_colorFill = chosen;
      UpdateColor();
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CCavasSizeDlg::OnOK() {
  if (!UpdateData(true) || !m_pDoc) return;
  const Size canvas = m_pDoc->m_sizeCavas;
  const Point offset = CavasAnchorOffset(m_nAnchor, m_nWidth - canvas.width, m_nHeight - canvas.height);
  IMainWindowServices* services = MainWindowServices();
  IDocumentHistory* history = services ? services->GetCurHistory() : nullptr;
  // The selection belongs to no step: what the change does to it is undone here when the
  // history refuses the step (and has taken back the layers, the canvas and the saved
  // selections itself).
  CChannel8 selection;
  CSimpleTransform transform;
  // The order of the tests matters: a missing history or a failed copy of the selection stops the
  // chain before CavasSize touches the document.
  if (!history || (m_pDoc->m_Selection.m_pBuffer && !selection.DuplicateFrom(&m_pDoc->m_Selection)) ||
      !transform.CavasSize(m_pDoc, Size(m_nWidth, m_nHeight), offset, m_colorFill, nullptr)) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  if (!history->Backup(255, 0, Str(L"hisCavasSize"), false, 0, nullptr, 0)) {
    // If there was no selection before, the copy is empty and the swap leaves the document without
    // one again.
    m_pDoc->m_Selection.Swap(selection);
    return;
  }
  CDialogSprite::OnOK();
}
