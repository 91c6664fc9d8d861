// The printing back end against the toolkit's real print data, device contexts and bitmaps.
#include "PrintManage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
#include "TarnholtImage.h"

namespace {
// Records what the print job asked.
class CRecordingDialog : public CPrintDialog {
 public:
  // Accepts any index, even one that HasPage denies, so tests can see exactly what the printout
  // passes on.
  bool OnPrintPage(int nPage, wxDC* pDC) override {
    m_rgPrinted.push_back(nPage);
    m_pLastDC = pDC;
    if (m_bDrawMark) {
      // Without an outline the mark is just its 4 x 4 filling, with no border pixels around it.
      pDC->SetPen(*wxTRANSPARENT_PEN);
      pDC->SetBrush(*wxRED_BRUSH);
      pDC->DrawRectangle(50, 60, 4, 4);
    }
    return true;
  }
  bool HasPage(int nPage) override {
    m_rgAsked.push_back(nPage);
    return nPage == 1;
  }
  std::vector<int> m_rgPrinted;
  std::vector<int> m_rgAsked;
  wxDC* m_pLastDC = nullptr;
  bool m_bDrawMark = false;
};

// Installs a page set-up answer for one test and removes it afterwards.
class PageSetupScope {
 public:
  PageSetupScope(wxPaperSize paper, wxPrintOrientation orientation, wxPrintQuality quality, bool accept = true) {
    // Captured by value: the function is kept in the process-wide hook and runs after the
    // constructor's arguments are gone. With accept false it still fills the data, as a cancelled
    // dialog might.
    CPrintManage::SetPageSetupForTest([=](wxPageSetupDialogData& data) {
      data.GetPrintData().SetPaperId(paper);
      data.GetPrintData().SetOrientation(orientation);
      data.GetPrintData().SetQuality(quality);
      return accept;
    });
  }
  // Clears the hook rather than restoring an earlier one, so two scopes must not overlap: the end
  // of one would also remove the other's answer.
  ~PageSetupScope() { CPrintManage::SetPageSetupForTest(nullptr); }
};

// A white page makes every pixel a test did not draw recognisable.
wxBitmap WhitePage(int w, int h) {
  wxBitmap page(w, h, 24);
  wxMemoryDC dc(page);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  return page;
}

// Allows each channel to be off by 8, so small differences from colour conversion or scaling do
// not fail a test.
bool Near(const wxImage& image, int x, int y, int r, int g, int b) {
  return std::abs(image.GetRed(x, y) - r) <= 8 && std::abs(image.GetGreen(x, y) - g) <= 8 &&
         std::abs(image.GetBlue(x, y) - b) <= 8;
}
}  // namespace

TEST(PrintManageGui, PageSetupMeasuresThePaper) {
  struct Case { wxPrintOrientation orientation; wxPrintQuality quality; int w, h, dpi; };
  // The set-up gives the paper upright, so landscape must swap the sides. The last case passes a
  // plain resolution in place of a named quality.
  const Case cases[] = {
      {wxPORTRAIT, wxPRINT_QUALITY_HIGH, 2100, 2970, 1200},
      {wxLANDSCAPE, wxPRINT_QUALITY_LOW, 2970, 2100, 300},
      {wxPORTRAIT, 360, 2100, 2970, 360},
  };
  for (const Case& c : cases) {
    PageSetupScope setup(wxPAPER_A4, c.orientation, c.quality);
    CRecordingDialog dialog;
    CPrintManage manage(&dialog);
    ASSERT_TRUE(manage.SetPrinter());
    EXPECT_EQ(manage.GetPaperDotWidth(), c.w);
    EXPECT_EQ(manage.GetPaperDotHeight(), c.h);
    EXPECT_EQ(manage.GetPrintLogicalPixelX(), c.dpi);
    EXPECT_EQ(manage.GetPrintLogicalPixelY(), c.dpi);
    // Truncation is part of the expectation: the landscape case at 300 per inch gives 3507 x 2480
    // from 3507.9 x 2480.3.
    EXPECT_EQ(manage.m_nPhyX, int(CPrintManage::GetInch(c.w) * c.dpi));
    EXPECT_EQ(manage.m_nPhyY, int(CPrintManage::GetInch(c.h) * c.dpi));
    double w = 0, h = 0;
    manage.GetPaperSize(w, h);
    // The short side of A4 is 8.27 inches and the long one 11.69; the orientation decides which is
    // the width.
    EXPECT_NEAR(w, c.w == 2100 ? 8.27 : 11.69, 0.005);
    EXPECT_NEAR(h, c.h == 2100 ? 8.27 : 11.69, 0.005);
    // The set-up's data goes to the job.
    EXPECT_EQ(manage.m_PrintData.GetPrintData().GetPaperId(), wxPAPER_A4);
    EXPECT_EQ(manage.m_PrintData.GetPrintData().GetOrientation(), c.orientation);
  }
}

TEST(PrintManageGui, PaperInWholeMillimetres) {
  // Letter is 215.9 x 279.4 mm.
  PageSetupScope setup(wxPAPER_LETTER, wxPORTRAIT, wxPRINT_QUALITY_MEDIUM);
  CRecordingDialog dialog;
  CPrintManage manage(&dialog);
  ASSERT_TRUE(manage.SetPrinter());
  // The tenths are cut off, not rounded: 215.9 mm counts as 215 and gives 2150, where rounding
  // would give 2160.
  EXPECT_EQ(manage.GetPaperDotWidth(), 2150);
  EXPECT_EQ(manage.GetPaperDotHeight(), 2790);
}

TEST(PrintManageGui, DeclinedSetupChangesNothing) {
  CRecordingDialog dialog;
  CPrintManage manage(&dialog);
  {
    // The block ends this scope before the next one installs its own answer.
    PageSetupScope setup(wxPAPER_A4, wxPORTRAIT, wxPRINT_QUALITY_HIGH);
    ASSERT_TRUE(manage.SetPrinter());
  }
  // Paper, orientation and quality all differ from the accepted set-up, so a value that slipped
  // through would show.
  PageSetupScope declined(wxPAPER_A3, wxLANDSCAPE, wxPRINT_QUALITY_DRAFT, false);
  EXPECT_FALSE(manage.SetPrinter());
  EXPECT_EQ(manage.GetPaperDotWidth(), 2100);
  EXPECT_EQ(manage.GetPrintLogicalPixelX(), 1200);
  EXPECT_EQ(manage.m_PrintData.GetPrintData().GetPaperId(), wxPAPER_A4);
}

TEST(PrintManageGui, PrintoutHandsPagesToTheDialog) {
  CRecordingDialog dialog;
  CPrintout printout(&dialog);
  wxBitmap page = WhitePage(100, 100);
  wxMemoryDC dc(page);
  // No printer runs here, so the test supplies the context that a job would otherwise set.
  printout.SetDC(&dc);
  EXPECT_TRUE(printout.HasPage(1));
  EXPECT_FALSE(printout.HasPage(2));
  EXPECT_EQ(dialog.m_rgAsked, (std::vector<int>{1, 2}));
  EXPECT_TRUE(printout.OnPrintPage(1));
  // Page 3 is drawn although HasPage denies page 2: the printout does not check the number itself,
  // it only subtracts one.
  EXPECT_TRUE(printout.OnPrintPage(3));
  EXPECT_EQ(dialog.m_rgPrinted, (std::vector<int>{0, 2}));
  EXPECT_EQ(dialog.m_pLastDC, &dc);
}

TEST(PrintManageGui, PrintoutDrawsFromThePaperCorner) {
  // The device's origin is the printable area's corner, 30 and 40 pixels into the paper: a
  // mark at paper (50, 60) lands at (20, 20) of the device.
  CRecordingDialog dialog;
  dialog.m_bDrawMark = true;
  CPrintout printout(&dialog);
  wxBitmap page = WhitePage(100, 100);
  {
    // The block destroys the memory context, which releases the bitmap before its pixels are read.
    wxMemoryDC dc(page);
    printout.SetDC(&dc);
    printout.SetPaperRectPixels(wxRect(-30, -40, 130, 140));
    ASSERT_TRUE(printout.OnPrintPage(1));
    // The context is about to go, so the printout must not keep its address.
    printout.SetDC(nullptr);
  }
  const wxImage image = page.ConvertToImage();
  // The mark covers 20 to 23 both ways. The second point is where it would lie had the origin not
  // moved, and the third is just outside its corner.
  EXPECT_TRUE(Near(image, 21, 21, 255, 0, 0));
  EXPECT_TRUE(Near(image, 51, 61, 255, 255, 255));
  EXPECT_TRUE(Near(image, 18, 18, 255, 255, 255));
}

TEST(PrintManageGui, PaperUnitsMapToThePagesPixels) {
  PageSetupScope setup(wxPAPER_A4, wxPORTRAIT, wxPRINT_QUALITY_HIGH);
  CRecordingDialog dialog;
  CPrintManage manage(&dialog);
  ASSERT_TRUE(manage.SetPrinter());
  // Outside a job the set-up's measure.
  EXPECT_EQ(manage.GetPagePixels(), Size(manage.m_nPhyX, manage.m_nPhyY));
  // In a job the job's: twice the paper units here.
  manage.m_Printout.SetPaperRectPixels(wxRect(0, 0, 4200, 5940));
  // Edges are mapped: left 288 goes to 576 and right 288 + 1524 = 1812 to 3624, so the width is
  // 3624 - 576 = 3048.
  EXPECT_EQ(manage.PaperToPrinter(Rect(288, 234, 1524, 1017)), Rect(576, 468, 3048, 2034));
  // The whole paper must cover the page exactly, with no pixel lost at the far edges.
  EXPECT_EQ(manage.PaperToPrinter(Rect(0, 0, 2100, 2970)), Rect(0, 0, 4200, 5940));
}

TEST(PrintManageGui, PhotoStretchedIntoItsRectangle) {
  PageSetupScope setup(wxPAPER_A4, wxPORTRAIT, wxPRINT_QUALITY_HIGH);
  CRecordingDialog dialog;
  CPrintManage manage(&dialog);
  // Needed before drawing, because PrintPhotoByBitmap compares the rectangle with the page size,
  // which comes from the set-up outside a job.
  ASSERT_TRUE(manage.SetPrinter());
  CTarnholtImage8 photo;
  ASSERT_TRUE(photo.Create(2, 2));
  // Four different colours, so a flip or a turn of the image would be noticed.
  photo.PutPixel(0, 0, CPixel8(255, 0, 0, 255));
  photo.PutPixel(1, 0, CPixel8(0, 255, 0, 255));
  photo.PutPixel(0, 1, CPixel8(0, 0, 255, 255));
  photo.PutPixel(1, 1, CPixel8(0, 0, 0, 255));
  wxBitmap page = WhitePage(120, 100);
  {
    wxMemoryDC dc(page);
    manage.PrintPhotoByBitmap(&photo, Rect(10, 20, 80, 60), &dc);
  }
  const wxImage image = page.ConvertToImage();
  // Each source pixel fills 40 x 30 of the 80 x 60 target, so the colours meet at x = 50 and y =
  // 50. The samples lie well inside their quarters, away from any blending at the seams.
  EXPECT_TRUE(Near(image, 25, 35, 255, 0, 0));
  EXPECT_TRUE(Near(image, 75, 35, 0, 255, 0));
  EXPECT_TRUE(Near(image, 25, 65, 0, 0, 255));
  EXPECT_TRUE(Near(image, 75, 65, 0, 0, 0));
  // Nothing outside the rectangle.
  for (const wxPoint& p : {wxPoint(9, 50), wxPoint(90, 50), wxPoint(50, 19), wxPoint(50, 80), wxPoint(115, 95)})
    EXPECT_TRUE(Near(image, p.x, p.y, 255, 255, 255)) << p.x << "," << p.y;
  // An empty image draws nothing.
  CTarnholtImage8 empty;
  wxBitmap untouched = WhitePage(20, 20);
  {
    wxMemoryDC dc(untouched);
    manage.PrintPhotoByBitmap(&empty, Rect(0, 0, 20, 20), &dc);
  }
  EXPECT_TRUE(Near(untouched.ConvertToImage(), 10, 10, 255, 255, 255));
}
