#pragma once
// What to do with an object just cut out: a page of tiles (another photo behind it, a
// graphic background, the background menu, delete the outside, move or copy it to a new
// layer), a check box to keep the matte as the selection too, and a button that saves the
// cut-out at once. The dialog changes nothing itself: it hands one choice code and the check
// box back to its caller. Leaving it discards the cut-out, after a question. User-interface
// thread, apart from the render step.
#include "DialogSprite.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "SMenu.h"

class CBVDoc;
class CTarnholtImage16;

class CAfterMattingDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kPanelId = 9999, kMenuId = 9998;
  static constexpr unsigned int kFrame = 1121, kMaskCheck = 1208, kSaveButton = 1230;
  // The choice codes: tiles, and the background menu's entries.
  static constexpr int kChangeBack = 101, kBackMenu = 102, kGraphicBack = 103, kNoiseBack = 104, kFilterBack = 105,
                       kFilmBack = 106, kCurveBack = 107, kColourBack = 108, kHSBCurveBack = 109, kMixerBack = 110,
                       kToningBack = 111, kDeleteOutside = 10, kSeparate = 11, kDuplicate = 12;
  static constexpr int kIconWidth = 80, kIcons = 6;

  CAfterMattingDlg();
  ~CAfterMattingDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Escape, Enter and Discard alike: the cut-out goes only after a Yes.
  void OnCancel() override;
  void OnOK() override;
  bool OnInitDialog() override;

  // The tiles for the panel's grid; a base layer (or none) gets no bottom row, and the dialog
  // loses that row's height. False when a tile cannot be made.
  bool CreatePanel();
  // The background menu, filled afresh.
  bool PreparePopupBkMenu();

  CBVDoc* m_pDoc = nullptr;             // borrowed; may be null
  CTarnholtImage16* m_pImage = nullptr;  // the job's image, its alpha the matte; borrowed
  int m_nChoice = 0;
  unsigned int m_bMaskAsSelection = 0;
  CSMenu m_Menu;
  CMetroPanel m_Panel;
  CTarnholtImageList m_ImageList;

 private:
  // Ends the run with a choice and the check box as it stands.
  void Choose(int code);
  // Saves m_pImage as a PNG or PSD file, proposing the photo's name with "-cutout" (and a
  // number when that is taken) as a PNG; the dialog stays.
  void OnSaveMask();
  bool AddLargeTile(unsigned int id, Rect rect, int icon, const wchar_t* title, const wchar_t* description, int W,
                    int H);
  bool AddSmallTile(unsigned int id, Rect rect, int icon, const wchar_t* title, const wchar_t* tip, int W, int H);
};
