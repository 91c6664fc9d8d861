// The single print dialog in the real window over an A4 set-up at 150 pixels per inch: its
// picture, and its page drawn onto a memory page, with and without resampling, each quarter
// of the photo in its quarter of the print rectangle and nothing outside; then the whole job
// from its OK through GTK's file printer, the PDF holding each quarter where the dialog put it.
// The picture goes into the file VELMORA_SINGLE_PRINT_DOCS names (docs/ when it is made for
// it).
#include "SinglePrintDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "EditSprite.h"
#include "support/DialogScreenTest.h"
#include "PrintToFile.h"
#include "support/PageSetup.h"

namespace {

class SinglePrintDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    AnswerA4PageSetup(wxPRINT_QUALITY_DRAFT);
  }
  void TearDown() override {
    ClearPageSetup();
    DialogScreenTest::TearDown();
  }
  // A 300 x 200 photo of red, green, blue and black quarters handed to the dialog, which is
  // then made.
  static void Open(CSinglePrintDlg& dialog, CTarnholtImage16* source);
  static bool Near(const wxImage& image, int x, int y, int r, int g, int b) {
    return std::abs(image.GetRed(x, y) - r) <= 8 && std::abs(image.GetGreen(x, y) - g) <= 8 &&
           std::abs(image.GetBlue(x, y) - b) <= 8;
  }
};

// Red, green, blue and black quarters.
constexpr int kQuarter[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};

void SinglePrintDlgGuiTest::Open(CSinglePrintDlg& dialog, CTarnholtImage16* source) {
  ASSERT_TRUE(source->Create(300, 200));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const int* c = kQuarter[(y >= 100) * 2 + (x >= 150)];
      source->PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(c[0] * 257), uint16_t(c[1] * 257),
                                                          uint16_t(c[2] * 257), 65535));
    }
  }
  ASSERT_TRUE(source->To8Bit(&dialog.m_Image, 1));
  dialog.m_pImage = source;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_PRINT", Rect()));
}

TEST_F(SinglePrintDlgGuiTest, ThePageHoldsThePhotoInItsRectangle) {
  CTarnholtImage16 source;
  CSinglePrintDlg dialog;
  Open(dialog, &source);
  ASSERT_FALSE(HasFatalFailure());
  CTarnholtImage8 shot;
  struct Page {
    const wchar_t* width;
    int imageWidth;
    bool bSameImage;
    Rect print;
    wxImage image;
  } pages[] = {{L"1", 300, true, {}, {}}, {L"2", 600, false, {}, {}}};
  Later([&] {
    ASSERT_TRUE(Shoot(dialog, "VELMORA_SINGLE_PRINT_DOCS", "single-print-dialog.png", &shot));
    // Top left, then right and bottom.
    dialog.SendMessage(SPM_MENU_COMMAND, 200, 0, &dialog.m_Menu);
    dialog.SendMessage(SPM_MENU_COMMAND, 300, 0, &dialog.m_Menu);
    for (Page& p : pages) {
      if (&p == &pages[1]) {
        dialog.SendMessage(SPM_MENU_COMMAND, 202, 0, &dialog.m_Menu);
        dialog.SendMessage(SPM_MENU_COMMAND, 302, 0, &dialog.m_Menu);
      }
      dialog.m_width->SetText(p.width, false);
      dialog.SendMessage(SPM_EDIT_CHANGED, 1, 0, dialog.m_width);
      const CPixel8* before = dialog.m_Image.m_pBuffer;
      const Size size = dialog.m_PrintManage.GetPagePixels();
      wxBitmap page(size.width, size.height, 24);
      {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        EXPECT_TRUE(dialog.OnPrintPage(0, &dc));
      }
      p.bSameImage = dialog.m_Image.m_pBuffer == before;
      p.imageWidth = int(dialog.m_Image.m_nWidth);
      p.print = dialog.m_rcPrint;
      p.image = page.ConvertToImage();
    }
    Keys("Escape");
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  // 150 pixels per inch on the 1240 x 1753 pixels of A4; the second rectangle ends at the
  // paper's right and bottom edges.
  const Rect expected[] = {{0, 0, 150, 99}, {1240 - 300, 1753 - 199, 300, 199}};
  const int imageWidths[] = {300, 600};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Page& p = pages[i];
    EXPECT_EQ(p.bSameImage, i == 0);
    EXPECT_EQ(p.imageWidth, imageWidths[i]);
    EXPECT_NEAR(p.print.x, expected[i].x, 1);
    EXPECT_NEAR(p.print.y, expected[i].y, 1);
    EXPECT_NEAR(p.print.width, expected[i].width, 1);
    EXPECT_NEAR(p.print.height, expected[i].height, 1);
    const Rect& r = p.print;
    for (int q = 0; q < 4; ++q) {
      const int x = r.x + r.width * (1 + 2 * (q % 2)) / 4, y = r.y + r.height * (1 + 2 * (q / 2)) / 4;
      EXPECT_TRUE(Near(p.image, x, y, kQuarter[q][0], kQuarter[q][1], kQuarter[q][2])) << q;
    }
    // White around the rectangle.
    for (const wxPoint& w : {wxPoint(r.x - 2, r.y + r.height / 2), wxPoint(r.GetRight() + 2, r.y + r.height / 2),
                             wxPoint(r.x + r.width / 2, r.y - 2), wxPoint(r.x + r.width / 2, r.GetBottom() + 2)}) {
      if (w.x < 0 || w.y < 0 || w.x >= p.image.GetWidth() || w.y >= p.image.GetHeight()) continue;
      EXPECT_TRUE(Near(p.image, w.x, w.y, 255, 255, 255)) << w.x << "," << w.y;
    }
  }
}

TEST_F(SinglePrintDlgGuiTest, OkPrintsThePhotoToAPdfWhereTheDialogPlacedIt) {
  CPrintToFile job;
  ASSERT_TRUE(job.Ready()) << "poppler-utils and xdotool are needed";
  AnswerA4PageSetup(wxPRINT_QUALITY_HIGH, true, "Print to File");
  CTarnholtImage16 source;
  CSinglePrintDlg dialog;
  Open(dialog, &source);
  ASSERT_FALSE(HasFatalFailure());
  Later([&] {
    // 4 x 2.66 inches against the right and bottom edges.
    dialog.SendMessage(SPM_MENU_COMMAND, 202, 0, &dialog.m_Menu);
    dialog.SendMessage(SPM_MENU_COMMAND, 302, 0, &dialog.m_Menu);
    dialog.m_width->SetText(L"4", false);
    dialog.SendMessage(SPM_EDIT_CHANGED, 1, 0, dialog.m_width);
    job.Run([&] {
      dialog.OnOK();
      return 0;
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  CRaster page;
  ASSERT_TRUE(job.Rasterise(150, &page));
  EXPECT_NEAR(page.w, 1240, 2);
  EXPECT_NEAR(page.h, 1754, 2);
  // Inches to the PDF's pixels; a millimetre is 5.9 of them.
  const double ppi = 150, mm = 150 / 25.4;
  const double left = 2100 / 254.0 - 4, top = 2970 / 254.0 - 2.66;
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    const Rect found = page.Find(CPixel8(uint8_t(kQuarter[q][0]), uint8_t(kQuarter[q][1]), uint8_t(kQuarter[q][2]), 255));
    ASSERT_FALSE(found.IsEmpty());
    const double x = left + 2 * (q % 2), y = top + 1.33 * (q / 2);
    EXPECT_NEAR(found.x, x * ppi, mm);
    EXPECT_NEAR(found.y, y * ppi, mm);
    EXPECT_NEAR(found.GetRight(), (x + 2) * ppi, mm);
    EXPECT_NEAR(found.GetBottom(), (y + 1.33) * ppi, mm);
  }
}

}  // namespace
