// The tooltip: line splitting, reuse, sizes and placement for both looks, image tips.
#include "STip.h"
#include "WidgetTestSupport.h"

namespace {
class TipTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(tip.Create(nullptr, &wnd, CRenderWindow::kTipID, Rect(0, 0, 64, 16), CRenderWindow::kTipZ));
    tip.ShowSprite(false);
  }
  const Size client{400, 300};
  CSTip tip;
};

TEST_F(TipTest, IsPassive) { EXPECT_EQ(tip.m_nClassID, 0u); }

TEST_F(TipTest, LinesSplitAtBreaksAndEscapesGiveTheSameTip) {
  ASSERT_TRUE(tip.CreateFromText(L"Zoom", false));
  const uint32_t oneLine = tip.m_bmpText.m_nHeight;
  const struct {
    const wchar_t* text;
    uint32_t lines;
  } cases[] = {
      {L"Zoom\nin", 2}, {L"Zoom\\nin", 2}, {L"Zoom\r\n\n\rin", 2}, {L"\nZoom\n", 1}, {L"a\nb\nc", 3},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tip.CreateFromText(c.text, false));
    EXPECT_EQ(tip.m_bmpText.m_nHeight, oneLine * c.lines) << tip.m_szText;
  }
  CSTip real, escaped;
  ASSERT_TRUE(real.Create(nullptr, &wnd, 2, Rect(0, 0, 64, 16), 1));
  ASSERT_TRUE(escaped.Create(nullptr, &wnd, 3, Rect(0, 0, 64, 16), 1));
  ASSERT_TRUE(real.CreateFromText(L"Zoom\nin", false));
  ASSERT_TRUE(escaped.CreateFromText(L"Zoom\\nin", false));
  EXPECT_STREQ(real.m_szText, escaped.m_szText);
  EXPECT_EQ(real.m_bmpText.m_nWidth, escaped.m_bmpText.m_nWidth);
}

TEST_F(TipTest, EscapesAndTheSameTextAgain) {
  ASSERT_TRUE(tip.CreateFromText(L"a\\tb", false));
  EXPECT_STREQ(tip.m_szText, L"a b");
  ASSERT_TRUE(tip.CreateFromText(L"cut\\", false));
  EXPECT_STREQ(tip.m_szText, L"cut");
  // The same text keeps its bitmap.
  const CPixel8* before = tip.m_bmpText.m_pBuffer;
  ASSERT_TRUE(tip.CreateFromText(L"cut", true));
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, before);
  EXPECT_TRUE(tip.m_bPointer);
  // An empty text has no lines and draws nothing.
  ASSERT_TRUE(tip.CreateFromText(L"", false));
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, nullptr);
  EXPECT_FALSE(tip.ShowTextAt(10, 10, L"", false, false, false, client));
  EXPECT_FALSE(tip.m_bVisible);
}

TEST_F(TipTest, SizeAndPlaceForBothLooks) {
  ASSERT_TRUE(tip.CreateFromText(L"Best fit", false));
  const int tw = int(tip.m_bmpText.m_nWidth), th = int(tip.m_bmpText.m_nHeight);
  const struct {
    const char* name;
    Point at;
    bool pointer, left;
    Rect expected;
  } cases[] = {
      {"plain", {100, 50}, false, false, Rect(100, 50, tw + 8, th + 8)},
      {"pointer", {100, 50}, true, false, Rect(87, 50, tw + 8, th + 14)},
      {"left of the point", {100, 50}, false, true, Rect(100 - tw - 8, 50, tw + 8, th + 8)},
      {"pushed inside at the corner", {398, 299}, false, false, Rect(400 - tw - 8, 300 - th - 8, tw + 8, th + 8)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tip.ShowTextAt(c.at.x, c.at.y, L"Best fit", c.pointer, true, c.left, client)) << c.name;
    EXPECT_TRUE(tip.m_bVisible);
    EXPECT_EQ(tip.m_rectInParent, c.expected) << c.name;
    ASSERT_TRUE(clock.Render(tip)) << c.name;
    // Opaque inside the frame's border.
    EXPECT_EQ(At(tip, 3, tip.m_rectInParent.height / 2).a, 255) << c.name;
  }
}

TEST_F(TipTest, ImageTipReplacesTheText) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(30, 20));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel8(10, 20, 30, 255));
  ASSERT_TRUE(tip.ShowTextAt(10, 10, L"text", false, false, false, client));
  ASSERT_TRUE(tip.ShowImageAt(390, 10, &image, client));
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, nullptr);
  EXPECT_EQ(tip.m_rectInParent, Rect(370, 10, 30, 20));
  ASSERT_TRUE(clock.Render(tip));
  EXPECT_EQ(At(tip, 5, 5), CPixel8(10, 20, 30, 255));
  // A text tip after it drops the image.
  ASSERT_TRUE(tip.ShowTextAt(10, 10, L"text", false, false, false, client));
  EXPECT_EQ(tip.m_bmpImage.m_pBuffer, nullptr);
}
}  // namespace
