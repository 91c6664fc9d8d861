#pragma once
// The printing back end of the print dialogs: the page set-up, the paper and printer measures,
// the conversions between inches and the paper unit (a tenth of a millimetre, 254 per inch),
// the print job and the drawing of one image into a rectangle of a page. User-interface
// thread only: the toolkit runs the whole job inside OnPrint.
#include <functional>
#include <memory>

#include <wx/cmndata.h>
#include <wx/print.h>

#include "Rect.h"

class CTarnholtImage8;

// What a print job asks of the dialog that lays out its pages.
class CPrintDialog {
 public:
  // Draws the page with the 0-based index nPage on pDC; true when it was drawn.
  virtual bool OnPrintPage(int nPage, wxDC* pDC) = 0;
  // True when the 1-based page number nPage exists.
  virtual bool HasPage(int nPage) = 0;

 protected:
  ~CPrintDialog() = default;
};

// The toolkit's printout, handing each page to the dialog.
class CPrintout : public wxPrintout {
 public:
  explicit CPrintout(CPrintDialog* pDlg);
  ~CPrintout() override;

  // The toolkit's 1-based page becomes the dialog's 0-based index. The device context is the
  // printout's own, its origin moved to the corner of the paper.
  bool OnPrintPage(int nPage) override;
  bool HasPage(int nPage) override;

  CPrintDialog* m_pPrintDlg;  // borrowed
};

class CPrintManage {
 public:
  // Asks for the page set-up: fills the data and returns true when the user accepted it. The
  // program shows the toolkit's page set-up dialog; tests put their own in its place.
  using PageSetup = std::function<bool(wxPageSetupDialogData& data)>;

  explicit CPrintManage(CPrintDialog* pDlg);
  ~CPrintManage();
  CPrintManage(const CPrintManage&) = delete;
  CPrintManage& operator=(const CPrintManage&) = delete;

  // The page set-up step; false when the user declined it, with nothing changed. Measures the
  // paper and the resolution from the set-up itself: a printer device context exists only
  // inside a job on GTK.
  bool SetPrinter();
  // The paper in inches.
  void GetPaperSize(double& w, double& h) const;
  // Paper units to inches. The divisor is 2.54 as a float widened to double: with 2.54 itself
  // InchToDot(GetInch(d)) would lose a unit for d = 21, 25, 29, ...
  static double GetInch(int d) { return d / 100.0 / 2.5399999618530273; }
  // Inches to paper units, truncated toward zero.
  static int InchToDot(double x) { return int(254.0 * x); }
  int GetPaperDotWidth() const { return m_nPaperDotWidth; }
  int GetPaperDotHeight() const { return m_nPaperDotHeight; }
  int GetPrintLogicalPixelX() const { return m_nLogPixelX; }
  int GetPrintLogicalPixelY() const { return m_nLogPixelY; }
  // Runs the print job with the toolkit's print dialog; its outcome, wxPRINTER_NO_ERROR when
  // the pages went out, wxPRINTER_CANCELLED when the user cancelled.
  wxPrinterError OnPrint();
  // The paper of the page being printed in printer pixels: the job's own measure at page
  // time, the set-up's (m_nPhyX, m_nPhyY) outside a job.
  Size GetPagePixels() const;
  // A rectangle in paper units in the printer pixels of the page being printed.
  Rect PaperToPrinter(const Rect& rcPaper) const;
  // Draws the whole image stretched into rtPrint of pDC (printer pixels). An image that
  // cannot be converted is skipped.
  void PrintPhotoByBitmap(const CTarnholtImage8* pBmp, Rect rtPrint, wxDC* pDC);

  // The printer pixels per inch a print quality stands for.
  static int QualityToDpi(wxPrintQuality quality);
  // Test hook: the page set-up that SetPrinter runs instead of the toolkit's dialog; an empty
  // function restores the dialog.
  static void SetPageSetupForTest(PageSetup pageSetup);

  CPrintout m_Printout;
  wxPrintDialogData m_PrintData;
  int m_nPhyX = 0;  // the paper in printer pixels
  int m_nPhyY = 0;
  int m_nLogPixelX = 0;  // printer pixels per inch
  int m_nLogPixelY = 0;
  int m_nPaperDotWidth = 0;  // the paper in paper units
  int m_nPaperDotHeight = 0;
};
