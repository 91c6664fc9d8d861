// The dialog backdrop: a grey, half-bright, opaque copy of the window canvas.
#include "DialogBaseLayer.h"

#include <gtest/gtest.h>

#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"

namespace {
TEST(DialogBaseLayerTest, TheBackdropIsTheCanvasAtHalfItsGrey) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  CDialogBaseLayer backdrop;
  ASSERT_TRUE(backdrop.Create(nullptr, &wnd, CRenderWindow::kTipID, Rect(0, 0, 8, 4), CRenderWindow::kBackdropZ));
  // Hit-tested, so that the clicks it receives stop there.
  EXPECT_EQ(backdrop.m_nClassID, SPRITE_KIND_ANIMATION | SPRITE_KIND_INTERACTIVE);
  const struct {
    CPixel8 shown;
    CPixel8 backdrop;
  } cases[] = {
      {CPixel8(255, 255, 255, 255), CPixel8(127, 127, 127, 255)},
      {CPixel8(0, 0, 0, 255), CPixel8(0, 0, 0, 255)},
      // (3 r + 6 g + b) / 10 = 125, halved; a transparent pixel becomes opaque.
      {CPixel8(200, 100, 50, 0), CPixel8(62, 62, 62, 255)},
  };
  for (const auto& c : cases) {
    CTarnholtImage8 canvas;
    ASSERT_TRUE(canvas.Create(8, 4));
    std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, c.shown);
    backdrop.Prepare(&canvas);
    ASSERT_EQ(backdrop.m_BmpBase.m_nTotalPixel, 32u);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(backdrop.m_BmpBase.m_pBuffer[i], c.backdrop) << i;
    // Announced once per preparation; the frames after it draw nothing.
    wnd.ClearDirtyTiles();
    EXPECT_TRUE(clock.Render(backdrop));
    EXPECT_EQ(wnd.DirtyTiles(1, 1), "1");
    EXPECT_FALSE(clock.Render(backdrop));
  }
  // A canvas that cannot be copied leaves the last backdrop.
  CTarnholtImage8 empty;
  backdrop.Prepare(&empty);
  EXPECT_EQ(backdrop.m_BmpBase.m_pBuffer[0], CPixel8(62, 62, 62, 255));
  EXPECT_FALSE(clock.Render(backdrop));
}
}  // namespace
