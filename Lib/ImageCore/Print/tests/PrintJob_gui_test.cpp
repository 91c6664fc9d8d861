// A whole print job through GTK's "Print to File" printer: the pages come back as a PDF, which
// pdftoppm rasterises, and every colour patch must lie within a millimetre of its place on the
// paper. GTK finds no file printer for a job without its print dialog, so the test presses the
// dialog's default button, Print, with xdotool.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "PrintManage.h"
#include "TarnholtImage.h"

namespace fs = std::filesystem;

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

// A binary PPM (P6) as read from pdftoppm.
struct Raster {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return false;
    rgb.resize(size_t(w) * h * 3);
    return bool(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
  }
  // The bounding box of the pixels near a colour.
  Rect Find(CPixel8 c) const {
    int l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
        if (std::abs(p[0] - c.r) < 40 && std::abs(p[1] - c.g) < 40 && std::abs(p[2] - c.b) < 40) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
      }
    }
    return r < 0 ? Rect() : Rect(l, t, r - l + 1, b - t + 1);
  }
};

class PrintJobGui : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-printjob-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_folder = tmpl;
    m_previous = fs::current_path();
    // GTK's file printer writes output.pdf into the working folder.
    fs::current_path(m_folder);
    // Only the file printer: the CUPS backend would wait for a server.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    CPrintManage::SetPageSetupForTest([](wxPageSetupDialogData& data) {
      data.GetPrintData().SetPaperId(wxPAPER_A4);
      data.GetPrintData().SetOrientation(wxPORTRAIT);
      data.GetPrintData().SetQuality(wxPRINT_QUALITY_HIGH);
      // Chosen in the print dialog, which otherwise starts with no printer and Print disabled.
      data.GetPrintData().SetPrinterName("Print to File");
      return true;
    });
  }
  void TearDown() override {
    CPrintManage::SetPageSetupForTest(nullptr);
    fs::current_path(m_previous);
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
  fs::path m_previous;
};
}  // namespace

TEST_F(PrintJobGui, PatchesLandWhereThePaperSaysOnThePdf) {
  ASSERT_TRUE(RunTool("which pdftoppm") && RunTool("which xdotool")) << "poppler-utils and xdotool are needed";
  // A4 in paper units: 2100 x 2970. A patch at each corner region and one in the middle.
  CPatchDialog dialog({{Rect(254, 254, 254, 127), CPixel8(255, 0, 0, 255)},
                       {Rect(1500, 300, 300, 300), CPixel8(0, 0, 255, 255)},
                       {Rect(100, 2600, 500, 254), CPixel8(0, 160, 0, 255)},
                       {Rect(1000, 1400, 100, 200), CPixel8(255, 160, 0, 255)}});
  ASSERT_TRUE(dialog.m_Manage.SetPrinter());
  std::atomic<bool> done{false};
  // The print dialog runs its own loop on this thread; its default button is pressed from outside
  // until the job has gone through.
  std::thread presser([&] {
    for (int i = 0; i < 30 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      RunTool("xdotool search --name '^Print$' windowfocus --sync key Return");
    }
  });
  const wxPrinterError result = dialog.m_Manage.OnPrint();
  done = true;
  presser.join();
  ASSERT_EQ(result, wxPRINTER_NO_ERROR);
  ASSERT_TRUE(fs::exists(m_folder / "output.pdf"));
  // 150 pixels per inch: a millimetre is 5.9 pixels.
  ASSERT_TRUE(RunTool("pdftoppm -r 150 -singlefile '" + (m_folder / "output.pdf").string() + "' '" +
                      (m_folder / "page").string() + "'"));
  Raster page;
  ASSERT_TRUE(page.Load((m_folder / "page.ppm").string()));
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
