// The memory printer: what it records, where a stretched bitmap lands on the page and which
// bitmaps and calls it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DibHeader.h"
#include "PrintDevice.h"

using namespace win;

namespace {
// A 2 x 2 bitmap, bottom-up for a positive height: red, green on the top row; blue, white below.
struct SmallDib {
  // Pixels are stored blue, green, red and a fourth byte, so {0, 0, 255, 255} is red. The bit
  // count changes the header alone; the rows stay 32-bit.
  explicit SmallDib(int32_t height = 2, uint16_t bits = 32) {
    head.biWidth = 2;
    head.biHeight = height;
    head.biBitCount = bits;
    const uint8_t top[] = {0, 0, 255, 255, 0, 255, 0, 255}, bottom[] = {255, 0, 0, 255, 255, 255, 255, 255};
    const bool bottomUp = height > 0;
    // A positive height means the lower row comes first in memory, a negative one the upper row.
    rows.insert(rows.end(), bottomUp ? bottom : top, (bottomUp ? bottom : top) + 8);
    rows.insert(rows.end(), bottomUp ? top : bottom, (bottomUp ? top : bottom) + 8);
  }
  BITMAP_INFO_HEADER head;
  std::vector<uint8_t> rows;
};

// A page of 8 x 6 pixels that claims it can stretch bitmaps.
CMemoryPrintDevice Device() {
  return CMemoryPrintDevice({{kPhysicalWidth, 8}, {kPhysicalHeight, 6}, {kRasterCaps, kRcStretchDib}});
}
}  // namespace

// Both signs of the height describe the same picture, so both runs must give the same page.
TEST(PrintDeviceTest, StretchesABitmapOntoThePageAndRecordsTheCalls) {
  for (const int32_t height : {2, -2}) {
    SCOPED_TRACE(height);
    CMemoryPrintDevice dc = Device();
    DOC_INFO info;
    info.lpszDocName = L"Photos";
    ASSERT_GT(dc.StartDoc(info), 0);
    ASSERT_GT(dc.StartPage(), 0);
    const SmallDib dib(height);
    // The 2 x 2 source doubles to 4 x 4 with its corner at (2, 1). Red covers columns 2 to 3 and
    // rows 1 to 2, green lies to its right, blue below it and white across from it. The result, 2,
    // is the number of source rows, not of page rows.
    EXPECT_EQ(dc.StretchDIBits(2, 1, 4, 4, 0, 0, 2, 2, dib.rows.data(), &dib.head, kDibRgbColors, kSrcCopy), 2);
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    const std::vector<std::string> calls = {"StartDoc Photos", "StartPage", "StretchDIBits 2,1 4x4 <- 0,0 2x2",
                                            "EndPage", "EndDoc"};
    EXPECT_EQ(dc.m_rgCalls, calls);
    ASSERT_EQ(dc.m_rgPages.size(), 1u);
    const CTarnholtImage8& page = *dc.m_rgPages[0];
    ASSERT_EQ(page.m_nWidth, 8u);
    EXPECT_EQ(page.GetPixel(0, 0), CPixel8(255, 255, 255, 255));
    EXPECT_EQ(page.GetPixel(3, 2), CPixel8(255, 0, 0, 255));
    EXPECT_EQ(page.GetPixel(4, 2), CPixel8(0, 255, 0, 255));
    EXPECT_EQ(page.GetPixel(2, 4), CPixel8(0, 0, 255, 255));
    EXPECT_EQ(page.GetPixel(5, 4), CPixel8(255, 255, 255, 255));
    // Column 6 is the first one right of the bitmap and keeps the page's white.
    EXPECT_EQ(page.GetPixel(6, 2), CPixel8(255, 255, 255, 255));
  }
}

TEST(PrintDeviceTest, RefusesBitmapsAndCallsOutOfOrder) {
  CMemoryPrintDevice dc = Device();
  const SmallDib dib;
  EXPECT_EQ(dc.StartPage(), kSpError) << "a page outside a document";
  // With no page started, drawing gives 0, where the document and page calls give kSpError.
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, dib.rows.data(), &dib.head, kDibRgbColors, kSrcCopy), 0);
  DOC_INFO wrongSize;
  wrongSize.cbSize = 24;
  EXPECT_EQ(dc.StartDoc(wrongSize), kSpError);
  ASSERT_GT(dc.StartDoc(DOC_INFO()), 0);
  EXPECT_EQ(dc.StartDoc(DOC_INFO()), kSpError) << "a second document";
  ASSERT_GT(dc.StartPage(), 0);
  const SmallDib deep(2, 24);
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, deep.rows.data(), &deep.head, kDibRgbColors, kSrcCopy), 0);
  // Starting at column 1 and taking 2 would need a third column.
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 1, 0, 2, 2, dib.rows.data(), &dib.head, kDibRgbColors, kSrcCopy), 0)
      << "a source past the bitmap";
  EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, dib.rows.data(), &dib.head, kDibRgbColors, 0), 0);
  // The refused calls must leave no bits recorded.
  EXPECT_TRUE(dc.m_lastBits.empty());
  // Drawn partly off the page, the rest still lands.
  EXPECT_EQ(dc.StretchDIBits(7, 5, 2, 2, 0, 0, 2, 2, dib.rows.data(), &dib.head, kDibRgbColors, kSrcCopy), 2);
  ASSERT_GT(dc.EndPage(), 0);
  // The page's last pixel gets the bitmap's top left one, red; the other three fall outside.
  EXPECT_EQ(dc.m_rgPages[0]->GetPixel(7, 5), CPixel8(255, 0, 0, 255));
}

TEST(PrintDeviceTest, TheSetUpDialogAnswersAsACancelOnLinux) {
  PRINT_SETUP setup;
  // A cancel returns false and leaves no device context behind, so there is nothing for the caller
  // to print on.
  EXPECT_FALSE(PrintSetupDialog()(kPdReturnDC, setup));
  EXPECT_FALSE(setup.hDC);
}
