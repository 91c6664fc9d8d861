/*
 * Turns an accepted page set-up into paper and printer measures, runs the print job and maps paper
 * rectangles to printer pixels. SetPrinter has to succeed first: the measures start at zero, and
 * PaperToPrinter gives an empty rectangle until they are set. OnPrint hands m_Printout to the
 * toolkit, which asks it for pages; the printout forwards each request to the dialog. While
 * drawing a page the dialog can call back into PaperToPrinter and PrintPhotoByBitmap, whose scale
 * comes from the page measure the running job gave the printout.
 */
#include "PrintManage.h"

#include <cstdint>
#include <utility>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/paper.h>
#include <wx/printdlg.h>

#include "ImageCoreWx.h"
#include "TarnholtAssert.h"
#include "TarnholtImage.h"

namespace {
// One hook for the whole process, shared by all CPrintManage objects. It starts empty, which makes
// SetPrinter show the real dialog.
CPrintManage::PageSetup& PageSetupForTest() {
  static CPrintManage::PageSetup s_pageSetup;
  return s_pageSetup;
}

bool ShowPageSetupDialog(wxPageSetupDialogData& data) {
  wxPageSetupDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  if (dialog.ShowModal() != wxID_OK) return false;
  data = dialog.GetPageSetupDialogData();
  return true;
}

// The paper of a set-up in whole millimetres, upright: a named paper from the toolkit's
// database (which holds tenths), otherwise the size the set-up carries.
wxSize PaperMillimetres(const wxPageSetupDialogData& data) {
  const wxPrintData& print = data.GetPrintData();
  // An id the database does not know falls through to the size carried by the set-up.
  if (print.GetPaperId() != wxPAPER_NONE && wxThePrintPaperDatabase) {
    if (const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(print.GetPaperId()))
      return wxSize(paper->GetWidth() / 10, paper->GetHeight() / 10);
  }
  const wxSize custom = print.GetPaperSize();
  // Both sides must be positive for the print data's size to count. The fallback may be empty too,
  // which SetPrinter rejects.
  return custom.x > 0 && custom.y > 0 ? custom : data.GetPaperSize();
}
}  // namespace

CPrintout::CPrintout(CPrintDialog* pDlg) : wxPrintout(_("Printout")), m_pPrintDlg(pDlg) {}

CPrintout::~CPrintout() = default;

bool CPrintout::OnPrintPage(int nPage) {
  wxDC* pDC = GetDC();
  if (!pDC) return false;
  // The layouts measure from the corner of the paper; the toolkit's origin may be the corner of
  // the printable area, which the paper rectangle then starts above and left of.
  const wxRect paper = GetPaperRectPixels();
  // Must come before the dialog draws, as it shifts every later coordinate on this context.
  pDC->SetDeviceOrigin(paper.x, paper.y);
  return m_pPrintDlg->OnPrintPage(nPage - 1, pDC);
}

bool CPrintout::HasPage(int nPage) { return m_pPrintDlg->HasPage(nPage); }

CPrintManage::CPrintManage(CPrintDialog* pDlg) : m_Printout(pDlg) {}

CPrintManage::~CPrintManage() = default;

int CPrintManage::QualityToDpi(wxPrintQuality quality) {
  // The toolkit's named qualities are negative constants, so they cannot collide with a resolution
  // given as a positive number.
  switch (quality) {
    case wxPRINT_QUALITY_HIGH:
      return 1200;
    case wxPRINT_QUALITY_MEDIUM:
      return 600;
    case wxPRINT_QUALITY_LOW:
      return 300;
    case wxPRINT_QUALITY_DRAFT:
      return 150;
    default:
      // Any other positive value is the resolution itself; anything else is a fault of the
      // set-up, printed at the medium resolution.
      return quality > 0 ? int(quality) : 600;
  }
}

void CPrintManage::SetPageSetupForTest(PageSetup pageSetup) { PageSetupForTest() = std::move(pageSetup); }

bool CPrintManage::SetPrinter() {
  wxPageSetupDialogData setup;
  const PageSetup& forTest = PageSetupForTest();
  // The answer goes into a local object, so whatever a declined set-up filled in is dropped.
  if (!(forTest ? forTest(setup) : ShowPageSetupDialog(setup))) return false;
  const wxPrintData& print = setup.GetPrintData();
  wxSize mm = PaperMillimetres(setup);
  // Tested before the first member is written, so a set-up without a usable paper leaves the
  // previous measures whole.
  if (mm.x <= 0 || mm.y <= 0) return false;
  // PaperMillimetres gives the upright size, hence the swap: A4 becomes 297 x 210.
  if (print.GetOrientation() == wxLANDSCAPE) mm = wxSize(mm.y, mm.x);
  m_PrintData = wxPrintDialogData(print);
  m_nPaperDotWidth = mm.x * 10;
  m_nPaperDotHeight = mm.y * 10;
  m_nLogPixelX = m_nLogPixelY = QualityToDpi(print.GetQuality());
  // Truncated to whole pixels: 2100 units at 1200 per inch are 9921.26, stored as 9921.
  m_nPhyX = int(GetInch(m_nPaperDotWidth) * m_nLogPixelX);
  m_nPhyY = int(GetInch(m_nPaperDotHeight) * m_nLogPixelY);
  return true;
}

void CPrintManage::GetPaperSize(double& w, double& h) const {
  w = GetInch(m_nPaperDotWidth);
  h = GetInch(m_nPaperDotHeight);
}

wxPrinterError CPrintManage::OnPrint() {
  wxPrinter printer(&m_PrintData);
  printer.Print(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, &m_Printout, true);
  // Print returns a mere bool; the last error tells a cancelled job from a failed one.
  return wxPrinter::GetLastError();
}

Size CPrintManage::GetPagePixels() const {
  const wxRect paper = m_Printout.GetPaperRectPixels();
  // The whole paper is preferred to the printout's page size, because OnPrintPage puts the origin
  // at the corner of the paper.
  if (!paper.IsEmpty()) return Size(paper.width, paper.height);
  int w = 0, h = 0;
  m_Printout.GetPageSizePixels(&w, &h);
  return w > 0 && h > 0 ? Size(w, h) : Size(m_nPhyX, m_nPhyY);
}

Rect CPrintManage::PaperToPrinter(const Rect& rcPaper) const {
  // Both measures are divisors below.
  if (m_nPaperDotWidth <= 0 || m_nPaperDotHeight <= 0) return Rect();
  const Size page = GetPagePixels();
  // The product is formed in 64 bits, so a large paper at a high resolution cannot overflow before
  // the division.
  const auto across = [&](int x) { return int(int64_t(x) * page.width / m_nPaperDotWidth); };
  const auto down = [&](int y) { return int(int64_t(y) * page.height / m_nPaperDotHeight); };
  // Edges are mapped rather than widths, so rectangles that touch on the paper also touch in
  // pixels, without a gap or overlap from truncation.
  Rect mapped(across(rcPaper.GetLeft()), down(rcPaper.GetTop()), 0, 0);
  mapped.SetRight(across(rcPaper.GetRight()));
  mapped.SetBottom(down(rcPaper.GetBottom()));
  return mapped;
}

void CPrintManage::PrintPhotoByBitmap(const CTarnholtImage8* pBmp, Rect rtPrint, wxDC* pDC) {
  if (!pBmp || !pDC) return;
  wxImage image;
  if (!ConvertToImage(*pBmp, image, true)) return;
  // A scale factor of 1.0 keeps the bitmap's logical size equal to its pixels, which the source
  // size in StretchBlit relies on.
  wxBitmap bitmap(image, -1, 1.0);
  if (!bitmap.IsOk()) return;
  TARNHOLT_ASSERT(rtPrint.GetRight() <= GetPagePixels().width && rtPrint.GetBottom() <= GetPagePixels().height);
  // Declared after the bitmap, so it is destroyed first and lets go of the bitmap in time.
  wxMemoryDC memory(bitmap);
  pDC->StretchBlit(rtPrint.x, rtPrint.y, rtPrint.width, rtPrint.height, &memory, 0, 0, image.GetWidth(),
                   image.GetHeight(), wxCOPY, false);
}
