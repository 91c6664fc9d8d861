// The fade: its picture, its opacity frame by frame, and its end; the window's way of adding
// one over a region.
#include "SFadeEffect.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "Resample.h"
#include "SolidSprite.h"

namespace {
class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override { wnd.SetClientSizeCache(Size(400, 300)); }
  // The sprite the window added last.
  CSFadeEffect* Added() {
    const std::vector<CSprite*> top = wnd.GetTopSprites();
    return top.empty() ? nullptr : dynamic_cast<CSFadeEffect*>(top.back());
  }
  // A fade over a region, from a picture of its size in one colour.
  CSFadeEffect* FadeOver(Rect rect, CPixel8 colour) {
    CTarnholtImage8 picture;
    if (!picture.Create(uint32_t(rect.width), uint32_t(rect.height))) return nullptr;
    std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, colour);
    wnd.AddFadeEffect(rect, &picture);
    return Added();
  }
  CFakeRenderWindow wnd;
  unsigned int tick = 1000;
};

TEST_F(FadeTest, AFadeOverARegionFramesItsPictureAndLightensIt) {
  CSFadeEffect* fade = FadeOver(Rect(200, 100, 100, 50), CPixel8(100, 40, 0, 200));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->m_rectInParent, Rect(190, 90, 120, 70));
  EXPECT_EQ(fade->m_nZOrder, 170u);
  EXPECT_TRUE(fade->m_bAutoDelete);
  EXPECT_EQ(fade->m_nClassID, 0u);
  ASSERT_EQ(fade->m_imgOrg.m_nWidth, 120u);
  ASSERT_EQ(fade->m_imgOrg.m_nHeight, 70u);
  // A quarter of the way toward white; the image's own alpha stays; a clear border of 10.
  EXPECT_EQ(fade->m_imgOrg.GetPixel(10, 10), CPixel8(138, 93, 63, 200));
  EXPECT_EQ(fade->m_imgOrg.GetPixel(109, 59), CPixel8(138, 93, 63, 200));
  for (const auto& [x, y] : {std::pair{9, 30}, {60, 9}, {110, 30}, {60, 60}}) {
    EXPECT_EQ(fade->m_imgOrg.GetPixel(x, y), CPixel8()) << x << "," << y;
  }

  // The first frame: opacity 254, the picture blurred a little and tripled.
  CTarnholtImage8 blurred;
  ASSERT_TRUE(GaussBlurFlatLevel8(&fade->m_imgOrg, &blurred, 1));
  wnd.RenderOneTime(tick);
  EXPECT_EQ(fade->m_nAlpha, 254);
  EXPECT_EQ(fade->m_nStep, 1);
  for (const auto& [x, y] : {std::pair{60, 35}, {10, 10}, {5, 35}}) {
    const CPixel8 b = blurred.GetPixel(x, y), shown = fade->m_BmpBase.GetPixel(x, y);
    EXPECT_EQ(shown, CPixel8(uint8_t(std::min(3 * b.r, 255)), uint8_t(std::min(3 * b.g, 255)),
                             uint8_t(std::min(3 * b.b, 255)), b.a))
        << x << "," << y;
  }
}

TEST_F(FadeTest, ElevenFramesFadeOutAndTheTwelfthDeletesTheSprite) {
  CSFadeEffect* fade = FadeOver(Rect(50, 50, 40, 30), CPixel8(255, 255, 255, 255));
  ASSERT_NE(fade, nullptr);
  const unsigned int id = fade->m_nMemID;
  std::vector<int> alphas;
  for (int frame = 0; frame < 11; ++frame) {
    wnd.RenderOneTime(tick += 50);
    alphas.push_back(fade->m_nAlpha);
  }
  EXPECT_EQ(alphas, (std::vector<int>{254, 230, 206, 182, 158, 134, 110, 86, 62, 38, 14}));
  EXPECT_EQ(fade->m_nStep, 11);
  ASSERT_TRUE(g_MemID.IsMemValid(id));
  wnd.RenderOneTime(tick += 50);
  EXPECT_TRUE(wnd.GetTopSprites().empty());
  wnd.DeliverAll();
  EXPECT_FALSE(g_MemID.IsMemValid(id));
}

TEST_F(FadeTest, WithoutAFittingImageTheCanvasIsCopiedOpaqueAndCutToIt) {
  wnd.ActivateWindow(true);
  CSolid white(CPixel8(255, 255, 255, 255));
  ASSERT_TRUE(white.Create(nullptr, &wnd, 0, Rect(0, 0, 400, 300), 1));
  wnd.AddTopSprite(&white);
  wnd.RenderOneTime(tick);
  white.m_Color = CPixel8(0, 0, 0, 255);
  // Too small an image, and a region that leaves the canvas on the right.
  CTarnholtImage8 small;
  ASSERT_TRUE(small.Create(5, 5));
  wnd.AddFadeEffect(Rect(380, 10, 50, 20), &small);
  CSFadeEffect* fade = Added();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->m_rectInParent, Rect(370, 0, 40, 40));
  EXPECT_EQ(fade->m_imgOrg.GetPixel(10, 10), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(fade->m_imgOrg.GetPixel(29, 29), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(fade->m_imgOrg.GetPixel(30, 20), CPixel8());

  // Nothing of the region on the canvas: nothing to fade.
  const size_t before = wnd.GetTopSprites().size();
  wnd.AddFadeEffect(Rect(500, 10, 50, 20), nullptr);
  EXPECT_EQ(wnd.GetTopSprites().size(), before);
}

TEST(FadeEffectTest, AFadeWithNothingToShowStillRunsItsFramesAndEnds) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  CSFadeEffect fade;
  fade.SetFadeOriginal(nullptr, true);
  CTarnholtImage8 empty;
  fade.SetFadeOriginal(&empty, true);
  EXPECT_EQ(fade.m_imgOrg.m_pBuffer, nullptr);
  ASSERT_TRUE(fade.Create(nullptr, &wnd, 0, Rect(0, 0, 30, 30), 170));
  wnd.AddTopSprite(&fade);
  for (int frame = 0; frame < 11; ++frame) EXPECT_TRUE(clock.Render(fade));
  EXPECT_EQ(fade.m_nAlpha, 14);
  EXPECT_EQ(fade.m_nStep, 0);
  EXPECT_FALSE(fade.m_bDeleteMe);
  EXPECT_TRUE(clock.Render(fade));
  EXPECT_EQ(fade.m_nAlpha, 0);
  EXPECT_TRUE(fade.m_bDeleteMe);
}
}  // namespace
