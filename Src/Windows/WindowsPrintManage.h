#pragma once
// The printing back end of the Windows front end: the platform's print set-up hands out a
// printer device context, which the measures are read from, the print dialogs drive the pages
// themselves, and an image reaches a page as a bottom-up 32-bit bitmap stretched into its
// rectangle. Paper units are tenths of a millimetre, as in the toolkit build. User-interface
// thread.
#include <functional>
#include <memory>

#include "DibHeader.h"
#include "PrintDevice.h"

class CTarnholtImage8;

namespace win {

class CPrintManage {
 public:
  CPrintManage() = default;
  CPrintManage(const CPrintManage&) = delete;
  CPrintManage& operator=(const CPrintManage&) = delete;

  // Drops the open device context, runs the print set-up and measures the printer. False when
  // the user cancels or the printer cannot stretch bitmaps ("Printer does not support
  // StretchDIBits."); the device mode and measures stay from the last set-up then.
  bool SetPrinter();
  // The device mode's paper in inches.
  void GetPaperSize(double& w, double& h) const;
  // Paper units to inches: d / 100 / 2.54 (2.54 as a float, as in the toolkit build), with the
  // device mode's scale in place of 100 while no device context is open.
  double GetInch(int d) const;
  static int InchToDot(double x);
  int GetPaperDotWidth() const { return m_DevMode.dmPaperWidth; }
  int GetPaperDotHeight() const { return m_DevMode.dmPaperLength; }
  int GetPrintLogicalPixelX() const { return m_DevMode.dmPrintQuality; }
  int GetPrintLogicalPixelY() const { return m_DevMode.dmYResolution; }

  // Starts the document "brenvikprtfile" on the open device context. True unless the device
  // reports an error; true, with nothing started, when no device context is open.
  bool OnPrint();
  // Each does nothing while no device context is open.
  void StartPage();
  void EndPage();
  // Ends the document and deletes the device context.
  void EndDoc();
  bool HasPrinter() const { return bool(m_hPrinterDC); }
  // Draws the whole image into (left, top)-(right, bottom) of the page: the scan lines the
  // device drew, 0 on failure. The rows go bottom-up from a copy; the image stays as it was.
  int PrintPhotoByBitmap(const CTarnholtImage8* pBmp, int left, int top, int right, int bottom);

  // The header of the last bitmap drawn and its one colour entry.
  struct BITMAP_INFO_BLOCK {
    BITMAP_V5_HEADER header;
    uint32_t colour = 0;
  };
  BITMAP_INFO_BLOCK m_BitmapInfo;
  std::unique_ptr<IPrintDevice> m_hPrinterDC;
  // The set-up's device mode with the printable area in paper units as its paper, and the
  // pixels per inch across and down as its print quality and Y resolution.
  DEV_MODE m_DevMode;
  int m_nPhyWidth = 0;  // the physical page in printer pixels
  int m_nPhyHeight = 0;
};

// A print dialog's job: the document, then each page between StartPage and EndPage, drawn by
// drawPage (false when a photo of it failed). After the last page, or at a failed one, which
// is not ended, the document ends and the device context goes; a failure shows "unexpect".
// True when every page went.
bool PrintPages(CPrintManage& manage, int pageCount, const std::function<bool(int nPage)>& drawPage);

}  // namespace win
