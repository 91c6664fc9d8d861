// The Windows printing back end over the memory printer: the set-up and its measures, the
// paper in inches with and without a device context, the print document, the bitmap a photo
// becomes and the dialogs' page loop with a failing photo.
#include <gtest/gtest.h>

#include <cstring>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Application.h"
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "TarnholtImage.h"
#include "TestPaths.h"
#include "WindowsPrintManage.h"

using namespace win;

namespace {
// A memory printer whose photos fail from the given call on, and whose record outlives it.
class FailingDevice : public CMemoryPrintDevice {
 public:
  FailingDevice(std::vector<CAP> caps, int failAt, std::vector<std::string>* log)
      : CMemoryPrintDevice(std::move(caps)), m_nFailAt(failAt), m_pLog(log) {}
  // The base part, with its record, is still alive while this body runs, so the calls can be
  // copied out here. The vector behind m_pLog must outlive the device.
  ~FailingDevice() override { *m_pLog = m_rgCalls; }
  int StretchDIBits(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits, const void* info,
                    unsigned usage, uint32_t rop) override {
    // The count is raised before the comparison, so calls number from 1: with 2 the first photo
    // prints, and the second and later ones fail.
    if (++m_nCalls >= m_nFailAt) {
      m_rgCalls.push_back("StretchDIBits failed");
      return 0;
    }
    return CMemoryPrintDevice::StretchDIBits(xd, yd, wd, hd, xs, ys, ws, hs, bits, info, usage, rop);
  }
  int m_nFailAt, m_nCalls = 0;
  std::vector<std::string>* m_pLog;
};
}  // namespace

// Puts a memory printer behind the set-up dialog and collects message boxes instead of showing
// them. Tests set m_rgCaps, m_nFailAt and m_bAccept before they call SetPrinter, since the device
// is built from them at that moment.
class WindowsPrintManageTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    g_App.m_StringTab.Clear();
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(ProgramDir() + "/basic/resource.txt"));
    g_App.m_StringTab.Sort();
    WindowsPlatformTest::SetUp();
    // Both hooks are shared by the whole program, so the earlier ones are kept before being
    // replaced and go back in TearDown.
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons, bool) {
      m_boxes.push_back(text);
      EXPECT_EQ(icon, MessageIcon::Error);
      return CDialogSprite::kIdOK;
    };
    m_SavedSetUp = PrintSetupDialog();
    PrintSetupDialog() = [this](uint32_t flags, PRINT_SETUP& setup) {
      m_nFlags = flags;
      // A cancel returns before setup is touched, so the caller gets no device context from it.
      if (!m_bAccept) return false;
      setup.hDC = std::make_unique<FailingDevice>(m_rgCaps, m_nFailAt, &m_log);
      // A scale other than 100 lets a test tell whether the device context or the device mode
      // decided the size.
      setup.devMode.dmScale = 50;
      setup.devMode.dmCopies = 2;
      // The set-up owns the device and this pointer only looks at it. It dangles once the device
      // context is gone, and from then on m_log holds the calls.
      m_pDevice = static_cast<CMemoryPrintDevice*>(setup.hDC.get());
      return true;
    };
  }
  void TearDown() override {
    // The replacements capture this fixture, so they must not stay in place after it is destroyed.
    PrintSetupDialog() = m_SavedSetUp;
    RenderWindowHooks() = m_SavedHooks;
    WindowsPlatformTest::TearDown();
  }
  // Raster capabilities stay first, because the test of a printer that cannot stretch clears them
  // by position.
  std::vector<CMemoryPrintDevice::CAP> m_rgCaps = {{kRasterCaps, kRcStretchDib}, {kHorzSize, 254}, {kVertSize, 190},
                                                   {kLogPixelsX, 300},           {kLogPixelsY, 600}, {kPhysicalWidth, 40},
                                                   {kPhysicalHeight, 30}};
  // Far more calls than a test here makes, so by default no photo fails.
  int m_nFailAt = 1000;
  std::vector<std::string> m_log;  // the calls of the last device, once it is gone
  bool m_bAccept = true;
  uint32_t m_nFlags = 0;
  CMemoryPrintDevice* m_pDevice = nullptr;
  std::function<bool(uint32_t, PRINT_SETUP&)> m_SavedSetUp;
  CRenderWindowHooks m_SavedHooks;
  std::vector<std::wstring> m_boxes;
};

TEST_F(WindowsPrintManageTest, TheSetUpMeasuresThePrintableAreaInPaperUnits) {
  CPrintManage manage;
  ASSERT_TRUE(manage.SetPrinter());
  EXPECT_EQ(m_nFlags, kPdNoSelection | kPdNoPageNums | kPdUseDevModeCopies | kPdHidePrintToFile | kPdReturnDC);
  // The 254 mm of kHorzSize become 2540 units, ten to the millimetre; the height goes from 190 to
  // 1900 in the same way.
  EXPECT_EQ(manage.GetPaperDotWidth(), 2540);
  EXPECT_EQ(manage.GetPaperDotHeight(), 1900);
  EXPECT_EQ(manage.GetPrintLogicalPixelX(), 300);
  EXPECT_EQ(manage.GetPrintLogicalPixelY(), 600);
  EXPECT_EQ(manage.m_nPhyWidth, 40);
  EXPECT_EQ(manage.m_nPhyHeight, 30);
  EXPECT_EQ(manage.m_DevMode.dmCopies, 2) << "the rest of the device mode is the dialog's";
  double w = 0, h = 0;
  manage.GetPaperSize(w, h);
  // 2.54 as a float lies a little below 2.54.
  EXPECT_NEAR(w, 10.0, 1e-6);
  // 1900 / (100 x 2.54) is about 7.48. The dialog's scale of 50 plays no part while there is a
  // device context.
  EXPECT_NEAR(h, 7.48, 0.001);
  EXPECT_EQ(CPrintManage::InchToDot(manage.GetInch(2540)), 2540);

  // With the device context gone the device mode's scale takes the place of 100.
  manage.EndDoc();
  // 2540 / (50 x 2.54) = 20, twice the inches measured with the device context.
  EXPECT_NEAR(manage.GetInch(2540), 20.0, 1e-6);
  manage.m_DevMode.dmScale = 0;
  EXPECT_NEAR(manage.GetInch(2540), 10.0, 1e-6) << "no scale prints at full size";
}

TEST_F(WindowsPrintManageTest, ACancelOrAPrinterThatCannotStretchGivesFalse) {
  CPrintManage manage;
  ASSERT_TRUE(manage.SetPrinter());
  m_bAccept = false;
  // The refused dialog comes after a successful one, to show what is dropped and what stays.
  EXPECT_FALSE(manage.SetPrinter());
  EXPECT_FALSE(manage.HasPrinter()) << "the earlier device context is gone";
  EXPECT_EQ(manage.GetPaperDotWidth(), 2540) << "the measures stay";
  EXPECT_TRUE(m_platformBoxes.empty());

  m_bAccept = true;
  m_rgCaps[0].value = 0;
  EXPECT_FALSE(manage.SetPrinter());
  // This message arrives among the platform's boxes, not in m_boxes, which the render window hook
  // fills.
  EXPECT_EQ(m_platformBoxes, std::vector<std::wstring>{L"Printer does not support StretchDIBits."});
  EXPECT_FALSE(manage.HasPrinter());
}

TEST_F(WindowsPrintManageTest, WithoutADeviceContextNothingIsPrinted) {
  CPrintManage manage;
  EXPECT_TRUE(manage.OnPrint());
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(2, 2));
  EXPECT_EQ(manage.PrintPhotoByBitmap(&image, 0, 0, 2, 2), 0);
  // Having no printer counts as success here, with no error box, although a single photo reports 0
  // rows.
  EXPECT_TRUE(PrintPages(manage, 2, [&](int) { return true; }));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(WindowsPrintManageTest, APhotoReachesThePrinterBottomRowFirstAndTheImageStaysAsItWas) {
  CPrintManage manage;
  ASSERT_TRUE(manage.SetPrinter());
  ASSERT_TRUE(manage.OnPrint());
  manage.StartPage();
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(1, 3));
  // Each row gets its own red value, 1 to 3 from the top, so the order in the printer's memory can
  // be read off.
  for (uint32_t y = 0; y < 3; ++y) image.PutPixel(0, y, CPixel8(uint8_t(y + 1), 0, 0, 255));
  // The last four numbers are left, top, right and bottom: 15 - 5 and 36 - 6 give the 10x30 in the
  // record. The result is the number of rows, 3.
  EXPECT_EQ(manage.PrintPhotoByBitmap(&image, 5, 6, 15, 36), 3);
  EXPECT_EQ(m_pDevice->m_rgCalls.back(), "StretchDIBits 5,6 10x30 <- 0,0 1x3");
  // Blue, green, red, alpha: the third row first in memory.
  const std::vector<uint8_t> rows = {0, 0, 3, 255, 0, 0, 2, 255, 0, 0, 1, 255};
  EXPECT_EQ(m_pDevice->m_lastBits, rows);
  // Row order for the printer must not leak into the caller's image, which still reads 1, 2, 3
  // from the top.
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(image.GetPixel(0, y).r, y + 1);

  BITMAP_V5_HEADER head;
  // Checked first, and fatal to the test, because the copy below reads 124 bytes.
  ASSERT_EQ(m_pDevice->m_lastHeader.size(), 124u);
  std::memcpy(&head, m_pDevice->m_lastHeader.data(), 124);
  EXPECT_EQ(head.info.biWidth, 1);
  // A positive height means a bottom-up bitmap, which is why the third row had to come first.
  EXPECT_EQ(head.info.biHeight, 3);
  EXPECT_EQ(head.info.biPlanes, 1);
  EXPECT_EQ(head.info.biBitCount, 32);
  EXPECT_EQ(head.info.biCompression, kBiRgb);
  // Zero is allowed for an uncompressed bitmap, whose size follows from its width, height and bit
  // count.
  EXPECT_EQ(head.info.biSizeImage, 0u);
  EXPECT_EQ(head.bV5CSType, kLcsWindowsColorSpace);
  EXPECT_EQ(manage.m_BitmapInfo.colour, 0u);
  // The 124 bytes of the header and 4 for the one colour after it.
  EXPECT_EQ(sizeof(manage.m_BitmapInfo), 128u);
}

TEST_F(WindowsPrintManageTest, ThePageLoopEndsTheDocumentAfterEveryPageOrAtAFailedPhoto) {
  CTarnholtImage8 photo;
  ASSERT_TRUE(photo.Create(2, 2));
  // The first run lets all three photos through; the second fails at the second photo.
  for (const int failAt : {1000, 2}) {
    SCOPED_TRACE(failAt);
    m_nFailAt = failAt;
    m_boxes.clear();
    CPrintManage manage;
    ASSERT_TRUE(manage.SetPrinter());
    std::vector<int> pages;
    const bool printed = PrintPages(manage, 3, [&](int page) {
      pages.push_back(page);
      // Page n prints from n to n + 4, so each record shows its page by its left edge and keeps a
      // width of 4. A result of 0 rows becomes false and stops the loop.
      return manage.PrintPhotoByBitmap(&photo, page, 0, page + 4, 4) > 0;
    });
    EXPECT_FALSE(manage.HasPrinter());
    std::vector<std::string> expected = {"StartDoc Velmora photos", "StartPage", "StretchDIBits 0,0 4x4 <- 0,0 2x2",
                                         "EndPage", "StartPage"};
    if (failAt == 2) {
      EXPECT_FALSE(printed);
      EXPECT_EQ(pages, (std::vector<int>{0, 1}));
      // The failed page gets no EndPage and the third page is not started, but the document is
      // still closed.
      expected.insert(expected.end(), {"StretchDIBits failed", "EndDoc"});
      EXPECT_EQ(m_boxes, std::vector<std::wstring>{Str(L"unexpect")});
    } else {
      EXPECT_TRUE(printed);
      expected.insert(expected.end(), {"StretchDIBits 1,0 4x4 <- 0,0 2x2", "EndPage", "StartPage",
                                       "StretchDIBits 2,0 4x4 <- 0,0 2x2", "EndPage", "EndDoc"});
      EXPECT_TRUE(m_boxes.empty());
    }
    // Readable only because the loop has released the device by now, and its destructor filled
    // m_log.
    EXPECT_EQ(m_log, expected);
  }
}
