// The exclusive-or merge mode once more on a real screen: a light overlay line over a grey
// sprite, composed by the render thread and drawn by the toolkit.
#include <algorithm>

#include "GuiTestSupport.h"
#include "SolidSprite.h"
#include "Sprite.h"

namespace {

// A white line across the middle row, the rest transparent.
class CLineOverlay : public CSprite {
 public:
  bool RenderBaseLayer(unsigned int) override {
    if (!m_bRedraw) return false;
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
    std::fill_n(m_BmpBase.GetBuffer(0, m_BmpBase.m_nHeight / 2), m_BmpBase.m_nWidth, CPixel8(255, 255, 255, 255));
    UpdateRectangle(Rect(), true);
    return true;
  }
};

TEST(MergeModeOnScreen, AnXorLineOverGrey192Shows63) {
  auto* frame = new CRenderWindowFrame(wxS("Velmora"));
  ASSERT_TRUE(frame->Create());
  frame->Show();
  ASSERT_TRUE(frame->OnInitDialog());
  auto* page = new CSolid(CPixel8(192, 192, 192, 255));
  page->m_bAutoDelete = true;
  ASSERT_TRUE(page->Create(nullptr, frame, 7, Rect(100, 60, 80, 50), 50));
  auto* overlay = new CLineOverlay;
  overlay->m_bAutoDelete = true;
  overlay->m_nMergeMode = 1;
  ASSERT_TRUE(overlay->Create(page, frame, 8, Rect(10, 0, 60, 51), 0));
  page->m_rgpChild.push_back(overlay);
  frame->AddTopSprite(page);
  frame->SetReady(true);

  // A window the window manager does not activate is shown darkened.
  const auto shown = [&](int v) {
    const int k = frame->IsActivatedWindow() ? 1 : 2;
    return wxColour(v / k, v / k, v / k);
  };
  // The line runs along row 25 of the page, from x 10 to 69.
  ASSERT_TRUE(Pump([&] { return ScreenAt(frame, Point(140, 85)) == shown(63); }))
      << ScreenAt(frame, Point(140, 85)).GetAsString().ToStdString();
  EXPECT_EQ(ScreenAt(frame, Point(111, 85)), shown(63));
  EXPECT_EQ(ScreenAt(frame, Point(169, 85)), shown(63));
  for (const Point beside : {Point(140, 84), Point(140, 86), Point(109, 85), Point(170, 85)}) {
    EXPECT_EQ(ScreenAt(frame, beside), shown(192)) << beside.x << "," << beside.y;
  }
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

}  // namespace
