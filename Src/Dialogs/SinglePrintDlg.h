#pragma once
// Prints the current document on one page: the printed size in inches, locked to the image's
// proportions and at most what fits the paper, an alignment across and down the paper, a
// preview of the sheet, and the job itself. The caller hands in the flattened image in 16 bits
// and an 8-bit copy of it. User-interface thread, apart from the render step.
#include "AlgorithmDialog.h"
#include "PrintManage.h"
#include "SMenu.h"
#include "TarnholtImage.h"

class CEditSprite;
class CSButton;

// The sprite base first: deleting the dialog then hands the sprite's delete the object's own
// address, as the compiler expects of a delete (it warns otherwise).
class CSinglePrintDlg : public CAlgorithmDialog, public CPrintDialog {
 public:
  static constexpr unsigned int kWidthEdit = 1001, kHeightEdit = 1002;
  static constexpr unsigned int kAlignHButton = 1192, kAlignVButton = 1193, kPreviewFrame = 1099;
  // Menu commands: the horizontal alignment is command - 200, the vertical command - 300.
  static constexpr unsigned int kAlignHCommand = 200, kAlignVCommand = 300;
  enum { ALIGN_START = 0, ALIGN_CENTRE = 1, ALIGN_END = 2 };
  // The printed image has this many pixels per inch.
  static constexpr int kPrintPpi = 300;
  // Typed sizes up to this are ignored.
  static constexpr double kMinTyped = 0.1;

  CSinglePrintDlg();
  ~CSinglePrintDlg() override;

  // False, so that the dialog does not open, without an image or when the page set-up is
  // declined.
  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Prints, then closes with OK; a job that failed says so and closes as cancelled. An OK
  // while the job runs (Return reaches the dialog from the toolkit's loop meanwhile) is ignored.
  void OnOK() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnSetDefaultFocus() override;

  // nMode 0: the height leads and the width edit is refreshed; 1: the width leads and the
  // height edit is refreshed; 2: the width leads and both are refreshed.
  void CheckAndUpdateSize(int nMode);
  // Both sides truncated to hundredths of an inch.
  void RestrictSize();
  void UpdateInterface();
  void PopHAlignMenu();
  void PopVAlignMenu();
  // The image's corner on the paper in inches, from the size and the alignments.
  void GetPaperPosition(double* x, double* y) const;
  // Where the image goes on the page being printed, in its printer pixels.
  Rect GetPrintRect() const;
  // The sheet and the image on it in the preview frame. Render thread, under the sprite lock.
  void DrawPreview();
  // The toolkit's print dialog and job; tests put their own outcome in its place.
  virtual wxPrinterError PrintNow();

  // One page: the image at 300 pixels per inch stretched into its place; false, with nothing
  // drawn, when the image cannot be resampled.
  bool OnPrintPage(int nPage, wxDC* pDC) override;
  bool HasPage(int nPage) override { return nPage == 1; }

  CTarnholtImage8 m_Image;
  CTarnholtImage16* m_pImage = nullptr;  // borrowed
  CPrintManage m_PrintManage;
  CSButton* m_alignH = nullptr;
  CSButton* m_alignV = nullptr;
  CEditSprite* m_width = nullptr;
  CEditSprite* m_height = nullptr;
  double m_dWidth = 0, m_dHeight = 0;
  double m_dPaperW = 0, m_dPaperH = 0;
  double m_dMaxWidth = 0, m_dMaxHeight = 0;
  Rect m_rcPreview;
  Rect m_rcPrint;  // set at page time from the job's page
  CSMenu m_Menu;
  int m_nAlignH = ALIGN_CENTRE;
  int m_nAlignV = ALIGN_CENTRE;

 private:
  // A typed side: limited to its maximum, ignored up to kMinTyped.
  void OnWidthTyped();
  void OnHeightTyped();
  void PopAlignMenu(CSButton* button, unsigned int first, const wchar_t* const (&keys)[3]);
  // The image's sides in pixels, at least 1.
  double ImageWidth() const;
  double ImageHeight() const;

  bool m_bPrinting = false;  // inside PrintNow
};
