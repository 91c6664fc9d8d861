// The layer page of a three-layer document in the running program on a real display: the rows
// drawn by the render thread, top layer first, with their eye, blend mode, opacity and name
// (VELMORA_LAYER_PAGE_DOCS names the folder the docs/ picture goes to).
#include <cstdlib>
#include <filesystem>

#include "BVLayer.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, TheLayerPageListsThreeLayersTopFirst) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CBVDoc& doc = page->m_Doc;

  // A warm disc, half transparent at its rim, and a cool band, over the photo.
  const Size canvas = doc.m_sizeCavas;
  CTarnholtImage16 disc, band;
  const int d = std::min(canvas.width, canvas.height) / 2;
  ASSERT_TRUE(disc.Create(uint32_t(d), uint32_t(d)));
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      const int dx = 2 * x - d, dy = 2 * y - d, r2 = dx * dx + dy * dy;
      const uint16_t a = r2 < d * d * 9 / 16 ? 65535 : r2 < d * d ? 32768 : 0;
      *disc.GetBuffer(uint32_t(x), uint32_t(y)) = CPixel16(60000, 30000, 5000, a);
    }
  }
  ASSERT_TRUE(band.Create(uint32_t(canvas.width), uint32_t(canvas.height / 4)));
  std::fill_n(band.m_pBuffer, band.m_nTotalPixel, CPixel16(8000, 30000, 60000, 65535));
  {
    CRenderLock render(m_pWnd);
    ASSERT_GT(doc.AddImageLayer(&disc, L"Sun", -1), 0);
    ASSERT_GT(doc.AddImageLayer(&band, L"Sky band", -1), 0);
    doc.GetLayer(2)->m_nBlendMode = 5;
    doc.GetLayer(2)->m_nOpacity = 160;
    doc.GetLayer(1)->m_ptOffset = Point(canvas.width / 8, canvas.height / 8);
    doc.SetCurLayer(1);
  }
  doc.SetContentChangedFlag();
  CSLayerPage& layers = page->m_LayerPage;
  ASSERT_TRUE(Pump([&] { return layers.m_List.GetRowCount() == 3; }));
  EXPECT_EQ(layers.m_List.GetCurSelIndex(), 1);
  EXPECT_TRUE(layers.m_Tools.GetItem(CSLayerPage::kUpItem)->bEnabled);
  EXPECT_FALSE(layers.m_Tools.GetItem(CSLayerPage::kDownItem)->bEnabled);
  // Every row's thumbnail is made by the render thread once it draws the rows.
  ASSERT_TRUE(Pump([&] {
    CSpriteLock lock(&layers.m_List);
    for (int row = 0; row < 3; ++row) {
      if (!layers.m_List.Node(row)->m_Thumb.m_pBuffer) return false;
    }
    return true;
  }));
  if (const char* out = std::getenv("VELMORA_LAYER_PAGE_DOCS")) {
    Pump([] { return false; }, std::chrono::milliseconds(1200));
    SaveScreenRegion(m_pWnd, layers.ClientToTop(Rect(0, -26, 220, 226)),
                     (std::filesystem::path(out) / "layer-page.png").string());
  }
}

}  // namespace
