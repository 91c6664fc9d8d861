#pragma once
// Puts a photo from a file under a document as its new base layer. The file chooser opens at
// once; the photo shows in a small preview, and a drop-down button picks how it is fitted to
// the canvas. Nothing reaches the document before OK, where the canvas takes the prepared
// photo's size and the other layers stay centred. User-interface thread, apart from the render
// step.
#include "DialogSprite.h"
#include "Rect.h"
#include "SMenu.h"
#include "TarnholtImage.h"

class CBVDoc;

// The size the photo takes for a fitting mode: 0 smart (the photo as it is when it covers
// the canvas, else as in 1), 1 the smallest size of the photo's shape that covers the canvas,
// 2 the photo as it is. Sides are positive.
Size ChangeBaseFitSize(int mode, Size photo, Size canvas);

class CChangeBaseDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kBrowseId = 1253, kPreviewId = 1215, kModeId = 1256, kMenuId = 100;
  enum { kSmart = 0, kCanvasSize = 1, kPhotoSize = 2 };

  CChangeBaseDlg();
  ~CChangeBaseDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnOK() override;
  void OnBtnClicked(unsigned int id) override;
  bool OnInitDialog() override;

  // Asks for a photo file, starting in the folder of the document's photo, and takes it; a
  // cancelled chooser or a file that does not load keeps the photo there was.
  void ChoosePhoto();
  // The photo's image as the mode makes it; false when it cannot be made.
  bool PrepareBase(CTarnholtImage16* base);

  CBVDoc* m_pDoc = nullptr;  // borrowed; required
  CTarnholtImage16 m_Photo;
  CTarnholtImage8 m_Preview;  // empty until a photo is chosen; read by the render step
  CSButton* m_pCanvasButton = nullptr;
  CSMenu m_Menu;
  int m_nCanvasType = kSmart;

 private:
  void PopupModeMenu();
  void UpdateModeText();
};
