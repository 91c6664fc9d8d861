/*
 * SetPrinter obtains a device context and takes the paper, resolution and page measures from it;
 * the context then serves one document. PrintPages shows the order of calls: OnPrint, then
 * StartPage, drawing and EndPage for each page, then EndDoc, which releases the context. Another
 * job therefore needs SetPrinter again. Without a context the page calls do nothing and OnPrint
 * still succeeds.
 */
#include "WindowsPrintManage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Application.h"
#include "PlatformServices.h"
#include "PrintManage.h"
#include "RenderWindowHooks.h"
#include "TarnholtImage.h"

namespace win {

namespace {

// The device mode holds paper sizes and resolutions in 16 bits.
int16_t ToShort(int value) { return int16_t(std::clamp(value, 0, 32767)); }
}  // namespace

bool CPrintManage::SetPrinter() {
  // Released before the dialog opens, so a cancelled set-up leaves no printer and GetInch goes
  // over to the device mode's scale.
  m_hPrinterDC.reset();
  PRINT_SETUP setup;
  const uint32_t flags = kPdNoSelection | kPdNoPageNums | kPdUseDevModeCopies | kPdHidePrintToFile | kPdReturnDC;
  if (!PrintSetupDialog()(flags, setup) || !setup.hDC) return false;
  IPrintDevice& dc = *setup.hDC;
  if (!(dc.GetDeviceCaps(kRasterCaps) & kRcStretchDib)) {
    PlatformMessageBox(L"Printer does not support StretchDIBits.");
    return false;
  }
  m_DevMode = setup.devMode;
  // The device reports millimetres and the paper is kept in tenths: 210 mm becomes 2100.
  m_DevMode.dmPaperWidth = ToShort(dc.GetDeviceCaps(kHorzSize) * 10);
  m_DevMode.dmPaperLength = ToShort(dc.GetDeviceCaps(kVertSize) * 10);
  m_DevMode.dmPrintQuality = ToShort(dc.GetDeviceCaps(kLogPixelsX));
  m_DevMode.dmYResolution = ToShort(dc.GetDeviceCaps(kLogPixelsY));
  m_nPhyWidth = dc.GetDeviceCaps(kPhysicalWidth);
  m_nPhyHeight = dc.GetDeviceCaps(kPhysicalHeight);
  m_hPrinterDC = std::move(setup.hDC);
  return true;
}

void CPrintManage::GetPaperSize(double& w, double& h) const {
  w = GetInch(m_DevMode.dmPaperWidth);
  h = GetInch(m_DevMode.dmPaperLength);
}

// With a printer open, 2100 gives 2100 / 100 / 2.54, about 8.27 inches.
double CPrintManage::GetInch(int d) const {
  // A device mode without a scale would divide by zero; it prints at full size.
  const double scale = m_hPrinterDC || m_DevMode.dmScale <= 0 ? 100.0 : m_DevMode.dmScale;
  return d / scale / 2.5399999618530273;
}

int CPrintManage::InchToDot(double x) { return ::CPrintManage::InchToDot(x); }

bool CPrintManage::OnPrint() {
  if (!m_hPrinterDC) return true;
  const std::wstring name = Str(L"brenvikprtfile");
  DOC_INFO info;
  info.lpszDocName = name.c_str();
  return m_hPrinterDC->StartDoc(info) > 0;
}

void CPrintManage::StartPage() {
  if (m_hPrinterDC) m_hPrinterDC->StartPage();
}

void CPrintManage::EndPage() {
  if (m_hPrinterDC) m_hPrinterDC->EndPage();
}

void CPrintManage::EndDoc() {
  if (m_hPrinterDC) m_hPrinterDC->EndDoc();
  m_hPrinterDC.reset();
}

int CPrintManage::PrintPhotoByBitmap(const CTarnholtImage8* pBmp, int left, int top, int right, int bottom) {
  if (!m_hPrinterDC || !pBmp || !pBmp->m_pBuffer) return 0;
  const uint32_t w = pBmp->m_nWidth, h = pBmp->m_nHeight;
  std::vector<uint8_t> rows(size_t(w) * h * 4);
  // Image row 0 is the top one and lands in the last row of the copy, since a positive biHeight
  // means bottom-up rows.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&rows[size_t(h - 1 - y) * w * 4], pBmp->GetBuffer(0, y), size_t(w) * 4);
  m_BitmapInfo = BITMAP_INFO_BLOCK();
  BITMAP_INFO_HEADER& head = m_BitmapInfo.header.info;
  head.biSize = sizeof(BITMAP_V5_HEADER);
  head.biWidth = int32_t(w);
  head.biHeight = int32_t(h);
  head.biBitCount = 32;
  m_BitmapInfo.header.bV5CSType = kLcsWindowsColorSpace;
  return m_hPrinterDC->StretchDIBits(left, top, right - left, bottom - top, 0, 0, int(w), int(h), rows.data(),
                                     &m_BitmapInfo, kDibRgbColors, kSrcCopy);
}

bool PrintPages(CPrintManage& manage, int pageCount, const std::function<bool(int nPage)>& drawPage) {
  bool ok = manage.OnPrint();
  for (int page = 0; ok && page < pageCount; ++page) {
    manage.StartPage();
    // A page whose photo failed is not put out half drawn.
    ok = drawPage(page);
    if (ok) manage.EndPage();
  }
  // Runs on failure as well, and before the message box, so the printer is not held while the box
  // waits for the user.
  manage.EndDoc();
  if (!ok) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
  }
  return ok;
}

}  // namespace win
