#pragma once
// The canvas size: the whole document's canvas grows to a new width and height, the old
// picture kept at one of nine anchors and the added area filled with a chosen colour. No
// preview and no algorithm thread: OK changes the document and records one whole-document
// step. The caller sets m_nWidth, m_nHeight (the canvas size) and m_pDoc after Create.
#include <array>

#include "DialogSprite.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "Pixel.h"

class CBVDoc;

// Where the old picture lies in the new canvas for an anchor (0 centre, 1 to 8 round the
// grid): dW and dH are the growth of each side, halves rounded down; (0, 0) for an anchor
// outside 0 to 8.
Point CavasAnchorOffset(unsigned int anchor, int dW, int dH);
// The icon of each anchor cell, by item id, for the chosen anchor: the frames of "Arrow.png"
// (0 left, 1 up, 2 right, 3 down) on the cells beside the anchor, pointing away from it, and
// the empty-cell mark (4) everywhere else.
std::array<int, 9> CavasAnchorIcons(unsigned int anchor);

class CCavasSizeDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kWidthID = 1001, kHeightID = 1002, kFillLabelID = 1063, kLineID = 1057;
  static constexpr unsigned int kAnchorPanelID = 9999, kColorPanelID = 9998, kSwatchItemID = 100;
  static constexpr int kMaxSide = 32768;
  static constexpr int kCell = 25;
  // The icons after the four arrows.
  static constexpr int kIconEmpty = 4, kIconSwatch = 5;

  CCavasSizeDlg();
  ~CCavasSizeDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnOK() override;
  bool OnInitDialog() override;

  // Checks the anchor's cell and sets the icons of all nine.
  void SetPanelIcons();
  // Paints the swatch in the fill colour, opaque, inside a light frame.
  void UpdateColor();

  CPanelSprite m_panelAnchor;
  CPanelSprite m_panelColor;
  CTarnholtImageList m_icons;
  int m_nWidth = 0;
  int m_nHeight = 0;
  unsigned int m_nAnchor = 0;
  CPixel16 m_colorFill;
  CBVDoc* m_pDoc = nullptr;  // borrowed
};
