// A whole print job through GTK's "Print to File" printer: the pages come back as a PDF, which
// pdftoppm rasterises, and every colour patch must lie within a millimetre of its place on the
// paper. GTK finds no file printer for a job without its print dialog, so the test presses the
// dialog's default button, Print, with xdotool.
#include <gtest/gtest.h>

#include <vector>

#include "PrintManage.h"
#include "PrintToFile.h"
#include "TarnholtImage.h"

namespace {
struct Patch {
  Rect paper;  // paper units
  CPixel8 colour;
};

// Draws its patches on the one page, each an image of one colour stretched into its rectangle.
class CPatchDialog : public CPrintDialog {
 public:
  explicit CPatchDialog(std::vector<Patch> patches) : m_rgPatches(std::move(patches)), m_Manage(this) {}
  bool OnPrintPage(int nPage, wxDC* pDC) override {
    if (nPage != 0) return false;
    for (const Patch& patch : m_rgPatches) {
      CTarnholtImage8 image;
      if (!image.Create(4, 4)) return false;
      std::fill_n(image.m_pBuffer, image.m_nTotalPixel, patch.colour);
      m_Manage.PrintPhotoByBitmap(&image, m_Manage.PaperToPrinter(patch.paper), pDC);
    }
    return true;
  }
  bool HasPage(int nPage) override { return nPage == 1; }

  std::vector<Patch> m_rgPatches;
  CPrintManage m_Manage;
};

class PrintJobGui : public ::testing::Test {
 protected:
  void SetUp() override {
    CPrintManage::SetPageSetupForTest([](wxPageSetupDialogData& data) {
      data.GetPrintData().SetPaperId(wxPAPER_A4);
      data.GetPrintData().SetOrientation(wxPORTRAIT);
      data.GetPrintData().SetQuality(wxPRINT_QUALITY_HIGH);
      data.GetPrintData().SetPrinterName("Print to File");
      return true;
    });
  }
  void TearDown() override { CPrintManage::SetPageSetupForTest(nullptr); }

  CPrintToFile m_job;
};
}  // namespace

TEST_F(PrintJobGui, PatchesLandWhereThePaperSaysOnThePdf) {
  ASSERT_TRUE(m_job.Ready()) << "poppler-utils and xdotool are needed";
  // A4 in paper units: 2100 x 2970. A patch at each corner region and one in the middle.
  CPatchDialog dialog({{Rect(254, 254, 254, 127), CPixel8(255, 0, 0, 255)},
                       {Rect(1500, 300, 300, 300), CPixel8(0, 0, 255, 255)},
                       {Rect(100, 2600, 500, 254), CPixel8(0, 160, 0, 255)},
                       {Rect(1000, 1400, 100, 200), CPixel8(255, 160, 0, 255)}});
  ASSERT_TRUE(dialog.m_Manage.SetPrinter());
  ASSERT_EQ(m_job.Run([&] { return dialog.m_Manage.OnPrint(); }), wxPRINTER_NO_ERROR);
  // 150 pixels per inch: a millimetre is 5.9 pixels.
  CRaster page;
  ASSERT_TRUE(m_job.Rasterise(150, &page));
  EXPECT_NEAR(page.w, 1240, 2);  // 210 mm
  EXPECT_NEAR(page.h, 1754, 2);  // 297 mm
  const double pxPerUnit = 150.0 / 254.0, mm = 150.0 / 25.4;
  for (const Patch& patch : dialog.m_rgPatches) {
    const Rect found = page.Find(patch.colour);
    ASSERT_FALSE(found.IsEmpty()) << patch.paper.x << "," << patch.paper.y;
    EXPECT_NEAR(found.x, patch.paper.x * pxPerUnit, mm) << patch.paper.x << "," << patch.paper.y;
    EXPECT_NEAR(found.y, patch.paper.y * pxPerUnit, mm) << patch.paper.x << "," << patch.paper.y;
    EXPECT_NEAR(found.GetRight(), patch.paper.GetRight() * pxPerUnit, mm) << patch.paper.x << "," << patch.paper.y;
    EXPECT_NEAR(found.GetBottom(), patch.paper.GetBottom() * pxPerUnit, mm) << patch.paper.x << "," << patch.paper.y;
  }
}
