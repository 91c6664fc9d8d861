#pragma once
// Which way to cut an object out of the photo chosen in the album: three wide tiles, one per
// method (a stroke along the object, keep and drop marks, a keyed-out backdrop). A click
// chooses; Enter keeps the current choice, the stroke until a click; Escape chooses nothing.
// User-interface thread, apart from the render step.
#include "DialogSprite.h"
#include "PanelSprite.h"

class CMatWizardDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kPanelId = 101, kFrame = 1215;
  // The methods, as m_nChoice gives them; the tiles are numbered one higher.
  enum { METHOD_STROKE = 0, METHOD_KEEP_DROP = 1, METHOD_CHROMA = 2 };
  static constexpr int kIconWidth = 100;

  CMatWizardDlg();
  ~CMatWizardDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;

  CMetroPanel m_Panel;
  int m_nChoice = METHOD_STROKE;

 private:
  // The three tiles; false when the icons or a picture cannot be made.
  bool CreatePanel();
};
