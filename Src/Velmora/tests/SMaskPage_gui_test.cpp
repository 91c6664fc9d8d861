// Copy and paste through the desktop clipboard, and the saved-selections page, in the running
// program on a real display (VELMORA_MASK_PAGE_DOCS names the folder the docs/ picture of the
// page with two saved selections goes to).
#include <cstdlib>
#include <filesystem>

#include "BVLayer.h"
#include "SEditPage.h"
#include "StartUpTestSupport.h"

namespace {

bool Near(CPixel8 a, CPixel8 b, int colour, int alpha) {
  return std::abs(a.r - b.r) <= colour && std::abs(a.g - b.g) <= colour && std::abs(a.b - b.b) <= colour &&
         std::abs(a.a - b.a) <= alpha;
}

TEST_F(StartUpTest, CopyAndPasteRoundTripThroughTheDesktopClipboardAndSavedSelectionsList) {
  ASSERT_TRUE(Start(10, m_program + "/samples/sample.jpg", true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  CBVDoc& doc = page->m_Doc;
  ASSERT_TRUE(Pump([&] { return page->m_View.m_BmpView.m_pBuffer != nullptr; }));

  // A soft square selection on the photo.
  const Rect part(40, 30, 64, 48);
  ASSERT_TRUE(doc.m_Selection.Create(uint32_t(doc.m_sizeCavas.width), uint32_t(doc.m_sizeCavas.height)));
  std::fill_n(doc.m_Selection.m_pBuffer, doc.m_Selection.m_nTotalPixel, uint8_t(0));
  for (int y = part.y; y < part.GetBottom(); ++y)
    for (int x = part.x; x < part.GetRight(); ++x) doc.m_Selection.Set(uint32_t(x), uint32_t(y), uint8_t(128 + x % 128));
  CTarnholtImage8 original;
  ASSERT_TRUE(doc.GetLayer(0)->m_Bmp.DitherTo8Bit(&original, 1));
  page->Copy();
  page->Paste();
  ASSERT_EQ(doc.GetLayerCount(), 2);
  CTarnholtImage8 pasted;
  ASSERT_TRUE(doc.GetLayer(1)->m_Bmp.DitherTo8Bit(&pasted, 1));
  ASSERT_EQ(pasted.m_nWidth, uint32_t(part.width));
  ASSERT_EQ(pasted.m_nHeight, uint32_t(part.height));
  int off = 0;
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; ++x) {
      CPixel8 want = original.GetPixel(uint32_t(part.x + x), uint32_t(part.y + y));
      want.a = uint8_t(want.a * doc.m_Selection.Get(uint32_t(part.x + x), uint32_t(part.y + y)) / 255);
      // Two conversions each way with their noise: a step or two of colour, one of alpha.
      if (!Near(pasted.GetPixel(uint32_t(x), uint32_t(y)), want, 2, 1)) ++off;
    }
  }
  EXPECT_EQ(off, 0);

  // Two saved selections in the list.
  ASSERT_TRUE(page->m_MaskPage.AddMaskWithName(L"Square"));
  for (int y = 100; y < 200; ++y)
    for (int x = 150; x < 300; ++x) doc.m_Selection.Set(uint32_t(x), uint32_t(y), 255);
  ASSERT_TRUE(page->m_MaskPage.AddMaskWithName(L"Square and band"));
  page->m_MaskPage.m_List.SelectItem(1, false, false);
  EXPECT_EQ(page->m_MaskPage.m_List.GetRowCount(), 2);
  if (const char* out = std::getenv("VELMORA_MASK_PAGE_DOCS")) {
    SaveSettledScreen((std::filesystem::path(out) / "saved-selections.png").string(),
                      ScreenGeometry(m_pWnd, page->m_MaskPage.ClientToTop(Rect(0, -26, 220, 200))));
  }
}
}  // namespace
